// The built pack read by the program's own loaders, in the program folder
// with both paks added, as the program reads it at start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "a3d/Animation.h"
#include "a3d/AnimationLoader.h"
#include "frozen_pack.h"
#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/ResourceManager.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/items/Weapon.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/QuestDialogScreen.h"
#include "game/screens/world/SelectQuestDialogScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/SavedGame.h"
#include "game/session/settings/StartupValues.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "pack_properties.h"
#include "pack_skin.h"
#include "pak_bytes.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "platform/files/folders.h"
#include "platform/text/text.h"
#include "src/resources/GroupResourceManager.h"
#include "support/game_area.h"
#include "support/test_app.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/AudioDecoderWav.h"
#include "velk/sound/DSoundManager.h"
#include "velk/text/ImageFont.h"
#include "velk/video/VideoImage.h"
#include "velk/video/VP8Stream.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/quests/Quest.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/xml/LanguageText.h"

namespace {

namespace fs = std::filesystem;

// Names of a pak in its stored spelling.
std::set<std::string> pak_names(const std::string& pak) {
    // Pak entries are stored with backslashes, so a caller looks up "xml\\en\\en.xml" here, while
    // the loaders are given "xml/en/en.xml". The sizes ListPak also gives are dropped. In a set a
    // name counts 0 or 1, which is what the tests compare with.
    std::set<std::string> names;
    for (const auto& [name, size] : paklib::ListPak(pak))
        names.insert(name);
    return names;
}

// The bytes of a file through the pak layer; empty when it cannot be read.
using pack_test::pak_bytes;

// Sets up the process once for the whole run: working folder, data folder, factories, paks and
// start-up values. The tests below lean on this state and don't build it again, so a test that
// changes a part of it, such as the publisher folder, has to leave a usable value behind.
class PackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // This has to come first: the pak names below and the paths in the tests are relative to
        // the program folder. A failed ASSERT leaves SetUp at once, and GoogleTest then runs no
        // tests, so they can't read some other folder by mistake.
        ASSERT_EQ(::chdir(QV_PROGRAM_DIR), 0) << QV_PROGRAM_DIR;
        // No profile or score file lands outside a temporary folder.
        home = platform::temp_folder() + "qv_pack_" + std::to_string(::getpid());
        // The process id keeps runs at the same time apart. Ids are reused, though, so a folder
        // left by a run that was killed could carry the same name; it is emptied before use, or
        // its old profiles would be seen as this run's.
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        // From here on the order follows the start-up: the data folder is redirected, the
        // factories are registered, and both paks are added before the start-up values are read,
        // because xml/language_id.xml is an entry of xml.pak. The values read are then handed to
        // the layer.
        Velk::SetAppDataSubfolder("Tavishkorn/Quorvanel/");
        tavik::quorvanel::register_game_factories();
        paklib::get_pak_interface()->AddPakFile("xml.pak");
        paklib::get_pak_interface()->AddPakFile("main.pak");
        const tavik::quorvanel::StartupValues startup = tavik::quorvanel::read_startup_values();
        tavik::wendle::set_language_id(startup.language_id);
        tavik::quorvanel::set_publisher_folder(startup.publisher_folder);
    }
    // Runs once, after the last test, so the tests share one data folder and can meet what an
    // earlier one left there.
    void TearDown() override { fs::remove_all(home); }
    std::string home;
};

// The initialiser runs before main, early enough for RUN_ALL_TESTS to find the environment.
// GoogleTest takes ownership of the object and deletes it, so nothing here may delete it through
// this pointer.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PackEnvironment);

// Uses EXPECT for each name instead of ASSERT, so one run lists all that is absent. The loose
// files are looked up on the disk, the others in the name lists of the two paks.
TEST(Pack, ProgramFolderHoldsThePaksAndLooseFiles) {
    for (const char* f : {"xml.pak", "main.pak", "config/config.cfg.xml", "config/config_user.cfg.xml",
                          "publisher/app.xml"})
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    // The names in the list leave out the top folder, which is put in front when they are looked
    // up: "en\\en.xml" is searched as "xml\\en\\en.xml". For main.pak the folder is "data\\".
    const auto xml = pak_names("xml.pak");
    for (const char* n : {"publisher.xml", "language_id.xml", "properties.xml", "properties_en.xml",
                          "vegetation.xml", "bugs.xml", "product.xml", "common_skin.xml", "resource.xml",
                          "resource_en.xml", "en\\skin_en.xml", "en\\en.xml", "en\\default_scores_en.xml",
                          "locations\\items.xml", "locations\\skills.xml", "locations\\location_1.xml",
                          "locations\\location_1_quests.xml"})
        EXPECT_EQ(xml.count(std::string("xml\\") + n), 1u) << n;
    const auto main = pak_names("main.pak");
    for (const char* n : {"music\\menu_list.txt", "music\\game_list.txt", "quality_test.ivf", "cursors\\normal.png",
                          "cursors\\gather_product.png", "cursors\\select.png", "cursors\\select_helper.png",
                          "cursors\\pour.png", "cursors\\attack.png", "cursors\\buy.png", "cursors\\sell.png",
                          "cursors\\talk.png", "cursors\\simple_sword.png"})
        EXPECT_EQ(main.count(std::string("data\\") + n), 1u) << n;
}

TEST(Pack, StartupSettingsAndConfiguration) {
    // The loose files of the program folder are read from the disk, whatever
    // list of folder files an earlier start left.
    paklib::ClearFolderFiles();
    // Read a second time, after the list of folder files was cleared, so the result doesn't rest
    // on what the environment's own read found.
    const tavik::quorvanel::StartupValues startup = tavik::quorvanel::read_startup_values();
    EXPECT_EQ(startup.language_id, "en");
    const tavik::wendle::ConfigAttributeMap app("publisher/app.xml");
    // Checked apart from the comparison below, since two empty strings would compare equal as
    // well.
    EXPECT_FALSE(startup.publisher_folder.empty());
    EXPECT_EQ(startup.publisher_folder, app.get("path/@folder"));
    {
        // The application reads the same once and hands the publisher folder
        // to the layer and the profile paths.
        tavik::quorvanel::set_publisher_folder("");
        // The folder was set to an empty string just before, wiping the value the environment had
        // put there. The last check of this block can therefore pass only if making the
        // application sets the folder again.
        qv_test::InFolder<tavik::quorvanel::App> game_app;
        EXPECT_EQ(game_app.startup_values().language_id, "en");
        EXPECT_EQ(game_app.startup_values().publisher_folder, startup.publisher_folder);
        EXPECT_EQ(game_app.publisher_folder(), startup.publisher_folder);
        EXPECT_EQ(tavik::quorvanel::publisher_folder(), startup.publisher_folder);
    }

    // The skin's "root/app/@title": the pack's own title, not the bare name.
    const tavik::wendle::ConfigAttributeMap skin("xml/en/skin_en.xml");
    const std::string title = skin.get("app/@title");
    EXPECT_NE(title, "");
    EXPECT_NE(title, "Quorvanel");

    // Every registered application setting is in the shipped file.
    tavik::wendle::ConfigFile& config = tavik::wendle::application_config_file();
    ASSERT_TRUE(config.load("config/config.cfg.xml"));
    // A setting that is registered in the code but left out of config.cfg.xml makes this true, so
    // a new setting has to be added to the shipped file too.
    EXPECT_FALSE(config.init_values());
    // The fallback is the opposite of the expected value: if the attribute were absent, get_bool
    // would give true and the check would fail. The full-screen check below works the same way.
    EXPECT_FALSE(config.get_bool("game/@use_auto_patches_updates", true));

    tavik::wendle::ConfigFile user;
    ASSERT_TRUE(user.load("config/config_user.cfg.xml"));
    ASSERT_EQ(user.elements().count("options"), 1u);
    // An exact count, so adding an option to the shipped user file, or taking one out, means
    // changing this number as well.
    EXPECT_EQ(user.elements().at("options").size(), 7u);
    EXPECT_FALSE(user.get_bool("options/@full_screen", true));
}

// Loads two groups through the resource manager, then reads the manifest a second time as plain
// XML and compares the picture of each image record with the file it names. Both manifests are
// read before a group is loaded, as a group's records come from them.
TEST(PackThreads, ManifestGroupsLoadWithPicturesOfTheirFilesSize) {
    Velk::VelkAppBase app;
    app.soundManager = std::make_unique<Velk::DSoundManager>(); // sounds load without a device
    Velk::ResourceManager manager(&app);
    ASSERT_TRUE(manager.ReadManifestFile("xml/resource.xml"));
    ASSERT_TRUE(manager.ReadManifestFile("xml/resource_en.xml"));
    for (const char* group : {"Common", "Loading"})
        EXPECT_TRUE(manager.LoadGroup(group)) << group << ": " << manager.ErrorText();

    // Each image record of the two groups holds a picture of its file's size.
    pugi::xml_document doc;
    // pak_bytes gives an empty string when the file can't be read; the parser finds no root
    // element in that and the ASSERT stops the test. load_buffer parses a copy of its own, so the
    // string isn't altered.
    const std::string bytes = pak_bytes("xml/resource.xml");
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    int images = 0;
    // Declared outside both loops because a SetDefaults record holds for the records after it,
    // until the next one. With the path "a" in SetDefaults and "b" in an Image, the file read is
    // "a/b".
    std::string prefix;
    for (pugi::xml_node group : doc.child("ResourceManifest").children("Resources")) {
        const std::string id = group.attribute("id").value();
        for (pugi::xml_node record : group.children()) {
            if (std::string(record.name()) == "SetDefaults")
                prefix = std::string(record.attribute("path").value()) + "/";
            // This filter stands after the SetDefaults step, so the prefix is followed through the
            // groups that aren't compared too.
            if (std::string(record.name()) != "Image" || (id != "Common" && id != "Loading"))
                continue;
            const std::string rid = record.attribute("id").value();
            // The two ASSERTs that follow guard the dereferences further down; the record's id in
            // the message tells which entry of the manifest is at fault.
            Velk::ResourceManager::ImageRes* res = manager.FindImageRes(rid);
            ASSERT_NE(res, nullptr) << rid;
            ASSERT_NE(res->image, nullptr) << rid;
            const ImageLib::ImagePtr file = ImageLib::GetImage(prefix + record.attribute("path").value(), true);
            ASSERT_NE(file, nullptr) << rid;
            EXPECT_EQ(res->image->GetWidth(), file->GetWidth()) << rid;
            EXPECT_EQ(res->image->GetHeight(), file->GetHeight()) << rid;
            ++images;
        }
    }
    // Without this the test would pass with nothing compared, for instance if the two groups were
    // renamed in the manifest.
    EXPECT_GT(images, 0);
}

// Draws on a picture in memory, so no window or device is needed, and looks for the result in the
// pixels.
TEST(Pack, DefaultFontMeasuresAndDrawsText) {
    Velk::VelkAppBase app;
    Velk::ImageFont font(&app, "data/fonts/body.txt");
    EXPECT_GT(font.StringWidth(L"Harvest"), 0);
    Velk::MemoryImage img;
    // A clear canvas, 200 by 50, with all pixels zero. The vector lives only to the end of this
    // statement, so the pixels are looked at later through img.GetBits().
    img.SetBits(std::vector<uint32_t>(200 * 50, 0).data(), 200, 50, true);
    Velk::Graphics g(&img);
    font.DrawString(g, 10, 30, L"Harvest", Velk::Color(40, 30, 20), g.clipRect);
    const uint32_t* bits = img.GetBits();
    // The top byte of a pixel is its opacity. A word 0xFF281E14 shifted right by 24 gives 0xFF and
    // counts as drawn; 0x80281E14, a half-covered edge, gives 0x80 and doesn't. One full pixel is
    // enough, so the exact shapes of the letters aren't fixed here.
    EXPECT_TRUE(std::any_of(bits, bits + 200 * 50, [](uint32_t w) { return (w >> 24) == 0xFF; }));
}

// Registers the pack's property managers before a test body makes its Game, and drops them
// afterwards. Games made as locals of the test body are gone by the time TearDown runs, so they
// don't outlive the managers.
class NewGameOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
    }
    void TearDown() override { tavik::wendle::set_property_manager_selecter(nullptr); }
};

// Checks what a new "adventure" game holds before the player has done anything: the weapon, the
// open town, and the farm with its ridges.
TEST_F(NewGameOnPack, StartsWithTheSwordTheTownAndThreeRidges) {
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    ASSERT_NE(game.weapon(), nullptr);
    EXPECT_STREQ(game.weapon()->id(), "simple_sword");
    EXPECT_TRUE(game.is_town_enabled("location_1"));
    ASSERT_EQ(game.farms().count("location_1"), 1u);
    tavik::quorvanel::Farm& farm = *game.farms().at("location_1");
    EXPECT_EQ(farm.installed_ridge_count(), 3);
    int daisies = 0;
    // A ridge may have nothing planted, in which case vegetation() is null; that is tested before
    // the id is read. Of the three installed ridges one is expected to carry the plant.
    for (const auto& ridge : farm.ridges())
        if (ridge->vegetation() && std::string(ridge->vegetation()->id()) == "romashka")
            ++daisies;
    EXPECT_EQ(daisies, 1);
}

// The meadow's bouquet screen: its first order is the tutorial's three
// daisies, the sell panel has its slots, and every text the screen, its
// tutorials and the panel ask for is in the language file.
TEST_F(NewGameOnPack, TheMeadowOrdersBouquetsStartingWithThreeDaisies) {
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    tavik::quorvanel::Farm& farm = *game.farms().at("location_1");
    // The number of orders and then the number of required items are asserted before they are
    // indexed.
    ASSERT_EQ(farm.bouquet_order_count(), 4);
    const tavik::quorvanel::BouquetOrder& first = farm.bouquet_order(0);
    ASSERT_EQ(first.required_count(), 3);
    for (int j = 0; j < 3; ++j) {
        // The cast is to a reference, so an item of another kind throws std::bad_cast and fails
        // the test instead of giving a null pointer to the next line.
        const auto& wanted =
            dynamic_cast<const tavik::quorvanel::ProductBouquetItem&>(*first.required(j));
        EXPECT_STREQ(wanted.product()->id(), "p_romashka_1");
    }

    tavik::wendle::WendlePropertyHolder panel(tavik::wendle::kLangPropertyManagerId,
                                              "root/shop_screen_farm/sell_products");
    // The fallback 0 differs from the expected 4, so an absent slots_count can't pass.
    EXPECT_EQ(panel.get_int("slots_count", 0), 4);

    // The paths are written out by hand: a new text asked for by the screen has to be added to the
    // list to be covered. An "@" marks an attribute, so "root/bouquet/@price" is the attribute
    // price of the element bouquet.
    tavik::wendle::LanguageText texts;
    texts.load("xml/en/en.xml");
    for (const char* path :
         {"root/bouquets_screen/@flower_shop_caption", "root/bouquets_screen/@bouquet_shop_caption",
          "root/bouquets_screen/@own_basket_caption", "root/bouquets_screen/@bouquet_orders_caption",
          "root/bouquet/@price", "root/button/back/@label", "root/tutorial/@bouquet_take_flower",
          "root/tutorial/@bouquet_drag_to_target", "root/tutorial/@bouquet_show_sell_button",
          "root/tutorial/@bouquet_show_back", "root/tutorial/@bouquets_1", "root/tutorial/@bouquets_2",
          "root/tutorial/@bouquets_3", "root/tutorial/@bouquets_4", "root/tutorial/@full_bouquet",
          "root/tutorial/@level_up", "root/button/ok/@label", "root/button/cancel_day/@label",
          "root/shop_screen_farm/sell_prod/@price",
          "root/button/shop/sell/@label", "root/button/shop/sell_all/@label",
          "root/item_names/@p_romashka_1_desc", "root/item_names/@p_sunbell_1_desc"})
        EXPECT_TRUE(texts.exists(path)) << path;
}

// Each check box of the options has a picture for every state the pointer
// gives it, ticked or not: none vanishes under the pointer or while pressed.
TEST(Pack, OptionsChecksShowAFaceInEveryState) {
    // Three boxes with six states make 18 pictures, with ids such as
    // "root/options/fullscreen/checked-normal". All share one size, 28 by 28, so a box keeps its
    // size when its state changes.
    for (const char* check : {"fullscreen", "custom_cursor", "game_warnings"})
        for (const char* state : {"normal", "active", "selected", "checked-normal", "checked-active",
                                  "checked-selected"}) {
            const std::string id = std::string("root/options/") + check + "/" + state;
            const std::string path = pack_test::manifest_picture(id);
            // An empty path means the manifest has no picture under this id. That stops the test
            // here, before the empty path is handed to the picture library.
            ASSERT_FALSE(path.empty()) << "no picture " << id;
            const ImageLib::ImagePtr picture = ImageLib::GetImage(path, true);
            ASSERT_NE(picture, nullptr) << id << ": " << path;
            EXPECT_EQ(picture->GetWidth(), 28) << id;
            EXPECT_EQ(picture->GetHeight(), 28) << id;
        }
}

// Compares the table the program fills with the names read straight from the XML, position by
// position, so a table that was sorted or turned round on loading would fail even with the right
// five names.
TEST(Pack, DefaultHighScoresInFileOrder) {
    tavik::quorvanel::HighScoreTable& table = tavik::quorvanel::high_score_table("adventure");
    pugi::xml_document doc;
    const std::string bytes = pak_bytes("xml/en/default_scores_en.xml");
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    std::vector<std::string> names;
    // In pugixml a child that doesn't exist is an empty node whose children are none, so a wrong
    // element name anywhere in this chain shows up as a count of 0 in the check below.
    for (pugi::xml_node s : doc.child("root").child("scores").child("adventure").children("score"))
        names.push_back(s.attribute("name").value());
    ASSERT_EQ(names.size(), 5u);
    ASSERT_EQ(table.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.at(i).name, names[std::size_t(i)]);
}

// Gives one name per line of the list, in the order of the file. A list that can't be opened gives
// an empty result, the same as an empty file; the caller rejects both.
std::vector<std::string> play_list(const std::string& file) {
    std::vector<std::string> tracks;
    paklib::PakFileHandle* f = paklib::pak_fopen(file.c_str(), "r");
    if (!f)
        return tracks;
    char line[1024];
    while (paklib::pak_fgets(line, sizeof line, f)) {
        std::string s(line);
        // Takes off the line end in either style: "a\r\n" loses two characters, "a\n" one, and a
        // last line without an end stays whole. A blank line is kept as an empty name.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        tracks.push_back(s);
    }
    paklib::pak_fclose(f);
    return tracks;
}

// Counts what the decoder gives and throws the samples away: the same buffer is filled again and
// again. The loop ends at 0 and also at a negative result, so a decoder that breaks off in the
// middle is seen by its caller as a smaller total.
std::size_t decoded_bytes(Velk::AudioDecoder& decoder) {
    std::vector<char> buffer(65536);
    std::size_t total = 0;
    for (int n; (n = decoder.decode(buffer.data(), uint32_t(buffer.size()))) > 0;)
        total += std::size_t(n);
    return total;
}

// Decodes the media for real instead of just opening it: the tracks of both play lists to their
// end, each sound file of main.pak, and the frames of the test video.
TEST(PackThreads, TracksStreamSoundsAre16BitAndTheVideoHas30Frames) {
    for (const char* list : {"data/music/menu_list.txt", "data/music/game_list.txt"}) {
        const auto tracks = play_list(list);
        EXPECT_FALSE(tracks.empty()) << list;
        for (const std::string& t : tracks) {
            Velk::AudioDecoderOgg decoder;
            ASSERT_TRUE(decoder.Open(t)) << t;
            // Three full buffers are 3 * 65536 = 196608 bytes, so a total above 200000 needs at
            // least four calls to decode: the track has to go on streaming past its first blocks.
            EXPECT_GT(decoded_bytes(decoder), 200000u) << t;
        }
    }
    int sounds = 0;
    for (const auto& [name, size] : paklib::ListPak("main.pak")) {
        // With a start position of 0, rfind can match only at the beginning, so this keeps the
        // names that start with the sounds folder and passes over the rest of the pak.
        if (name.rfind("data\\sounds\\", 0) != 0)
            continue;
        std::string path = name;
        // From the stored spelling to the one used for opening: "data\\sounds\\x" becomes
        // "data/sounds/x".
        std::replace(path.begin(), path.end(), '\\', '/');
        Velk::AudioDecoderWav decoder;
        ASSERT_TRUE(decoder.Open(path)) << path;
        EXPECT_EQ(decoder.GetFormat().wBitsPerSample, 16) << path;
        EXPECT_GT(decoded_bytes(decoder), 0u) << path;
        ++sounds;
    }
    // Guards the loop above: if the folder were renamed, no name would match and nothing would
    // have been checked.
    EXPECT_GT(sounds, 20);

    Velk::VP8Stream video("data/quality_test.ivf");
    EXPECT_EQ(video.GetFrameCount(), 30);
    EXPECT_EQ(video.GetWidth(), 320);
    EXPECT_EQ(video.GetHeight(), 240);
    // One 32-bit word per pixel. The copy below is given the row length in bytes, 320 * 4 = 1280,
    // while the vector is sized in pixels.
    std::vector<uint32_t> pixels(320 * 240);
    for (int i = 0; i < video.GetFrameCount(); ++i) {
        // The frames are asked for in order, 0 to 29. In VP8 a frame may be built on the ones
        // before it, so a damaged frame can also spoil those that follow.
        video.DecodeToFrame(i);
        EXPECT_TRUE(video.CopyFrameToBuffer(pixels.data(), 320 * 4, 320, 240)) << i;
    }
}

} // namespace

namespace {

// Pictures of the pack through the picture library, misses kept.
class PackPictures : public tavik::wendle::a3d::AnimationLoaderBase {
public:
    // Hands the scene a blank picture of the file's size; the pixels aren't copied, as the scene
    // test asks only whether a picture is there. A file that can't be read gives null and is noted
    // in `missing`, so the test can name all of them at the end.
    std::shared_ptr<Velk::Image> load_image(const std::string& name) override {
        const ImageLib::ImagePtr file = ImageLib::GetImage(name, true);
        if (!file) {
            missing.push_back(name);
            return nullptr;
        }
        auto image = std::make_shared<Velk::MemoryImage>();
        image->Create(file->GetWidth(), file->GetHeight());
        return image;
    }
    // The path is passed on unchanged, so names in the scene are taken as relative to the program
    // folder.
    std::string resolve_path(const std::string& path) override { return path; }
    std::vector<std::string> missing;
};

} // namespace

// Loads the menu scene with its pictures and sounds replaced by recorders, then checks what the
// scene asked for and what it was given.
TEST(PackThreads, MainMenuSceneLoadsWithItsPicturesAndSounds) {
    using namespace tavik::wendle::a3d;
    register_scene_types();
    std::vector<std::string> requested;
    SoundHooks hooks;
    // Notes the path and answers with a handle numbered by the length of the list: the first sound
    // gets 1, the second 2. No sound is loaded.
    hooks.request = [&](const std::string& path) {
        requested.push_back(path);
        return SoundHandle{static_cast<int32_t>(requested.size()), nullptr};
    };
    set_sound_hooks(hooks);
    PackPictures pictures;
    auto meadow = create_animation("data/main_menu/meadow.a3d", 0, pictures);
    // Taken out again as soon as the scene is loaded, because the hook refers to `requested`, a
    // local of this test, and must not be called after the test has ended.
    set_sound_hooks({});
    ASSERT_TRUE(meadow);
    // Compared with an empty list instead of asking empty(), so a failure prints the names of the
    // missing pictures.
    EXPECT_EQ(pictures.missing, std::vector<std::string>{});
    for (const auto& o : meadow->objects) {
        // A map without a name has no picture to wait for and is passed over. One with a name must
        // have its picture, and so must each frame of an animated map.
        const Map& map = o->material.primary_map();
        if (!map.name().empty()) {
            EXPECT_TRUE(map.image()) << o->name;
        }
        for (const auto& frame : map.frame_images())
            EXPECT_TRUE(frame) << o->name;
    }
    EXPECT_FALSE(meadow->untransformed_path);
    EXPECT_TRUE(meadow->cameras.empty());
    // The brook shows its looping video.
    std::vector<std::shared_ptr<Object>> found;
    for (const auto& o : meadow->objects)
        if (o->name == "brook")
            found.push_back(o);
    // All objects of the name are collected before counting, so a second "brook" in the scene
    // fails here instead of being hidden behind the first.
    ASSERT_EQ(found.size(), 1u);
    const Map& brook = found[0]->material.primary_map();
    // The brook's picture has to be a video; the pointer cast gives null for a still picture,
    // which the ASSERT catches before the frame count is read.
    auto* video = dynamic_cast<Velk::VideoImage*>(brook.image().get());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetFrameCount(), 12);
    EXPECT_EQ(video->GetWidth(), 128);
    EXPECT_EQ(video->GetHeight(), 32);
    ASSERT_EQ(brook.controllers().size(), 1u);
    EXPECT_EQ(brook.controllers().front()->mode(), tavik::g::Controller::loop);
    const auto& sounds = meadow->sound_infos();
    const auto birds = std::find_if(sounds.begin(), sounds.end(), [](const auto& s) { return s->name == "birds_loop"; });
    ASSERT_NE(birds, sounds.end());
    EXPECT_EQ((*birds)->sounds.size(), 2u);
    EXPECT_TRUE((*birds)->loop && (*birds)->fade_in);
    // Compares the whole list, so the order of the requests and the absence of others are checked
    // too: the two bird sounds, then the bee.
    EXPECT_EQ(requested, (std::vector<std::string>{"data/main_menu/birds_loop_0", "data/main_menu/birds_loop_1",
                                                   "data/main_menu/bee_0"}));
    // The cache belongs to the class and outlives this test, so it is emptied here, or later tests
    // could meet pictures from this scene.
    TextureImageCache::clear();
}

// The quest of "location_1" as it ended the game, played as a new user
// plays it (the first town's earlier story, laid over the pack).
class QuestsOnPack : public NewGameOnPack {
protected:
    // The order matters: the base registers the pack's property managers, then the earlier story
    // is laid over the pack, all before a test makes a game. TearDown goes the other way round.
    void SetUp() override {
        NewGameOnPack::SetUp();
        frozen_ = std::make_unique<pack_test::FrozenFirstTown>();
        // The name of the language file is a setting of the whole process; the old one is kept so
        // that TearDown can put it back for the tests that follow.
        old_texts_ = tavik::wendle::language_texts_file();
        tavik::wendle::set_language_texts_file("xml/en/en.xml");
    }
    void TearDown() override {
        tavik::wendle::set_language_texts_file(old_texts_);
        frozen_.reset();
        NewGameOnPack::TearDown();
    }

    // Writes a game to memory as a saved game. The tests use the bytes as a measure of equality:
    // two games whose saves are the same string have the same saved state.
    static std::string saved(const tavik::quorvanel::Game& game) {
        std::stringbuf buffer(std::ios::out | std::ios::binary);
        tavik::io::OStream out;
        out.attach(&buffer);
        out.write_header();
        tavik::quorvanel::write_game(out, game);
        // The stream is let go of the local buffer before the bytes are taken and both go out of
        // scope.
        out.detach();
        return buffer.str();
    }

    // Null when the stream failed.
    static std::unique_ptr<tavik::quorvanel::Game> loaded(const std::string& bytes) {
        // Mirrors saved(): the header has to be read before the game, as it was written. The game
        // is made from the makers alone, without a mode, and is filled by read_game.
        auto game = std::make_unique<tavik::quorvanel::Game>(tavik::quorvanel::game_makers());
        std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
        tavik::io::IStream in;
        in.attach(&buffer);
        in.read_header();
        tavik::quorvanel::read_game(in, *game);
        // The stream is asked once, after the whole read, so a game that was read halfway is
        // thrown away and not returned.
        return in.fail() ? nullptr : std::move(game);
    }

    static tavik::wendle::quests::SubQuest* only_step(tavik::quorvanel::Town& town,
                                                     const std::string& holder) {
        // Null both when the holder has no steps and when he has more than one, so a caller that
        // expects a single step also notices a second one. The pointer is borrowed: the step
        // belongs to the town's quests, so the game has to stay alive while it is used.
        tavik::quorvanel::SubQuestSet steps;
        if (!town.quest_manager().holder_sub_quests(holder, steps) || steps.size() != 1)
            return nullptr;
        return *steps.begin();
    }

    std::string old_texts_;
    std::unique_ptr<pack_test::FrozenFirstTown> frozen_;
};

// Plays the story without screens, by applying the actions of the steps and answers directly. The
// money is followed from one starting value: 50 for the first step and 120 for the second make
// 170.
TEST_F(QuestsOnPack, TheFirstQuestRunsToItsEndAndSurvivesSaving) {
    using tavik::wendle::quests::QuestCommand;
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    game.set_current_location("location_1");
    std::shared_ptr<tavik::quorvanel::Town> town = game.town("location_1");
    const tavik::wendle::quests::Quest* quest = town->quests().find("harvest_table");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->header, L"The harvest table");
    tavik::quorvanel::QuestManager& manager = town->quest_manager();
    // The holders with something to say are worked out here; the check of the active holders
    // depends on this call, as does the one for Tobin later.
    manager.update_quests();
    EXPECT_EQ(manager.active_holders(), std::set<std::string>{"ilse"});
    tavik::wendle::quests::SubQuest* ask = only_step(*town, "ilse");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->name, "ask");
    EXPECT_FALSE(ask->dialog->phrase_at(0)->text.empty());

    const int32_t money = game.money();
    ask->apply_actions(manager);
    EXPECT_TRUE(game.is_farm_enabled("location_1"));
    EXPECT_EQ(game.money(), money + 50);
    EXPECT_FALSE(game.all_quests_done());

    // Saved in the middle: the next step is waiting at its holder after loading.
    const std::string middle = saved(game);
    std::unique_ptr<tavik::quorvanel::Game> back = loaded(middle);
    ASSERT_NE(back, nullptr);
    // Loading and saving again must give the same bytes, so nothing that is saved may get lost or
    // changed on the way.
    EXPECT_EQ(saved(*back), middle);
    tavik::wendle::quests::SubQuest* waiting = only_step(*back->town("location_1"), "ilse");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->name, "bring");
    EXPECT_FALSE(waiting->dialog->question_at(0)->text.empty());

    tavik::wendle::quests::SubQuest* bring = only_step(*town, "ilse");
    ASSERT_NE(bring, nullptr);
    tavik::wendle::quests::QuestDialogAnswer* here = bring->dialog->question_at(0)->answer(0);
    // The answer needs the five blooms, so it is checked twice: closed before they are added and
    // open after.
    EXPECT_FALSE(here->is_active(manager));
    QuestCommand blooms("add_items");
    blooms.attributes = {{"name", "p_romashka_1"}, {"count", "5"}};
    // The items come in through the same command a quest uses, so no day has to be played to grow
    // them.
    manager.do_action(blooms);
    ASSERT_TRUE(here->is_active(manager));
    here->apply_actions(manager);
    EXPECT_FALSE(here->is_active(manager)); // the blooms were taken
    EXPECT_EQ(quest->status, 1);
    EXPECT_EQ(game.money(), money + 170);
    EXPECT_TRUE(manager.active_holders().empty());
    // The festival waits for the harvest table: not every quest is done.
    EXPECT_FALSE(game.all_quests_done());

    // Tobin offers two steps at once: the town shows the choice.
    manager.update_quests();
    EXPECT_EQ(manager.active_holders(), std::set<std::string>{"tobin"});
    tavik::quorvanel::SubQuestSet steps;
    ASSERT_TRUE(manager.holder_sub_quests("tobin", steps));
    ASSERT_EQ(steps.size(), 2u);
    // The steps are told apart by their place in the set, farewell first. The names are checked
    // right after, so a change of that order fails here and not in a confusing way further on.
    tavik::wendle::quests::SubQuest* farewell = *steps.begin();
    tavik::wendle::quests::SubQuest* lanterns = *std::next(steps.begin());
    EXPECT_EQ(farewell->name, "farewell");
    EXPECT_EQ(lanterns->name, "lanterns");
    tavik::wendle::quests::QuestDialogQuestion* question = lanterns->dialog->question_at(0);
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(question->answer_count(), 2);
    // The first answer tells a story of two phrases; the second waits a day.
    ASSERT_NE(question->answer(0)->dialog, nullptr);
    EXPECT_EQ(question->answer(0)->dialog->size(), 2);
    EXPECT_FALSE(question->answer(0)->dialog->phrase_at(1)->text.empty());
    EXPECT_TRUE(question->answer(0)->is_active(manager));
    EXPECT_FALSE(question->answer(1)->is_active(manager));
    // Moves the day from 0 to 1 without running a day start. That is enough for the second answer,
    // but leaves out the marks a day start sets, which matters for the comparison at the end.
    game.set_day(game.day() + 1);
    EXPECT_TRUE(question->answer(1)->is_active(manager));

    farewell->apply_actions(manager);
    EXPECT_TRUE(game.has_mark("win"));
    EXPECT_EQ(town->quests().find("festival")->status, 1);
    EXPECT_FALSE(town->quests().find("festival")->detail.empty());
    EXPECT_TRUE(game.all_quests_done());

    const std::string done = saved(game);
    back = loaded(done);
    ASSERT_NE(back, nullptr);
    // A loaded quest's detail stays empty until set_detail runs again; the
    // rest of the game comes back as it was saved.
    EXPECT_TRUE(back->town("location_1")->quests().find("festival")->detail.empty());
    // Emptied in the live game too, so that it is in the same state as the loaded one when the two
    // are compared.
    town->quests().find("festival")->set_detail(L"");
    // Reading applies the pack's day marks for the saved day (day 1: the
    // shop's new bed and the sale of planted beds, not yet the crate); the
    // game above changed its day without a day start.
    EXPECT_TRUE(back->has_mark("shop_ridges"));
    EXPECT_FALSE(game.has_mark("shop_ridges"));
    EXPECT_FALSE(back->has_mark("shop_box"));
    // The marks that loading added are set by hand in the live game; after that nothing is left to
    // tell the two apart and their saves must be equal.
    for (const char* mark : {"shop_ridges", "shop_vegetation"})
        game.set_mark(mark);
    EXPECT_EQ(saved(*back), saved(game));
    EXPECT_TRUE(back->all_quests_done());
    EXPECT_TRUE(back->has_mark("win"));
}

// A saved game that the program wrote before towns kept quests: its town
// record has no quests, an empty version-0 quest manager and no stored farm
// state. Each town reads the pack's quests as it loads.
TEST_F(QuestsOnPack, AnOlderSavedGameLoadsWithThePacksQuests) {
    // Read from the test data on the disk and in binary, so the bytes arrive unchanged. A file
    // that can't be opened gives an empty string, which the ASSERT below catches.
    const std::string bytes = [] {
        std::ifstream in(std::string(QV_TEST_DATA) + "/content/town_without_quests.game",
                         std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<tavik::quorvanel::Game> game = loaded(bytes);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->towns().count("location_1"), 1u);
    tavik::quorvanel::Town& town = *game->towns().at("location_1");
    const tavik::wendle::quests::Quest* quest = town.quests().find("harvest_table");
    ASSERT_NE(quest, nullptr);
    // The quest is there after loading but not yet enabled; update_quests below is what makes Ilse
    // an active holder.
    EXPECT_FALSE(quest->enabled);
    EXPECT_EQ(quest->header, L"The harvest table");
    town.quest_manager().update_quests();
    EXPECT_EQ(town.quest_manager().active_holders(), std::set<std::string>{"ilse"});
    const std::string again = saved(*game);
    // The round trip is measured against the new save, not the old bytes: the old record has no
    // quests, so the first save already differs from it. From then on the bytes must stay the
    // same.
    EXPECT_EQ(saved(*loaded(again)), again);
}

// The town of location_1 played on screen as a new player plays it: Mother
// Ilse's two steps, then Tobin's choice, the festival's farewell, the
// quests-done message and the town closing on the win.
using namespace tavik::quorvanel;

// Runs the screens by hand: a test clicks or presses, then calls step() so the screen system can
// carry out the change, then looks at which screen is on top. Nothing happens between steps, so a
// check made without one sees the state before the change.
class TownOnPack : public QuestsOnPack {
protected:
    void SetUp() override {
        QuestsOnPack::SetUp();
        qv_test::use_800_by_600(app_);
        tavik::wendle::set_screen_dimensions({800, 600});
        // The skin first, then the game, as the program makes them.
        pack_test::make_pack_skin(app_);
        // The user has to be set before the slot is used, and the game started before it is given
        // a location and entered.
        session_.set_user(std::make_shared<User>("Pia", "5"));
        session_.slot()->new_game("adventure");
        game().set_current_location("location_1");
        game().enter_town();
        game().clear_new_location_flag();
        // An empty screen under all others. When the town closes, this one is on top again, and
        // that is how the tests see that it has closed.
        below_ = std::make_shared<tavik::screens::Screen>();
        screens().switch_to(below_);
        step();
    }
    void TearDown() override {
        // Taken down in the reverse of SetUp. The screens go first, with one calculate to carry
        // out the clearing, then the town view, the user, the loaded resources and the skin, so
        // that nothing on screen is left using a game or a picture that is gone.
        screens().clear();
        screens().calculate();
        town_.reset();
        flow_.back_to_map();
        session_.set_user(nullptr);
        ResourceManager::instance().clear();
        tavik::wendle::destroy_skin();
        QuestsOnPack::TearDown();
    }

    // Asks the session again on each call, so it also follows when a test starts another game. It
    // needs a started game, as the pointer is dereferenced unchecked.
    Game& game() { return *session_.game(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    Velk::WidgetManager& wm() { return *app_.GetWidgetManager(); }
    // Some changes need more than one pass, as when a dialog closes and another screen opens after
    // it; the tests ask for two or three steps in such places.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            screens().calculate();
    }
    // Goes through the widget manager with a place on the screen, so the control has to be where
    // the test thinks it is and nothing may cover it.
    void click(int x, int y) { qv_test::left_click(wm(), x, y); }
    // Selects the button and lets it go, without the pointer. Where the button stands doesn't
    // matter, so this suits buttons whose place isn't part of the test.
    static void press(tavik::wendle::BasicButton& b) {
        b.set_selected(true);
        b.set_selected(false);
    }
    template <class T> std::shared_ptr<T> top_as() {
        // Null when the top screen is of another kind or there is none, so it serves both as a
        // question, as in the loop below, and to fetch the screen.
        return std::dynamic_pointer_cast<T>(screens().top());
    }
    // The town view of the current town, over the tutorials it opens first.
    void open_town_view() {
        flow_.show_town();
        town_ = flow_.town();
        step(2);
        // Goes on until something else is on top, as tutorials may be queued one behind the other.
        // The two steps let the closed one go and the next come up.
        while (auto tutorial = top_as<TutorialScreen>()) {
            tutorial->request_close();
            step(2);
        }
    }
    // A press on an opaque pixel of the control's picture, `dx`, `dy` into it.
    void press_in(const tavik::wendle::Control& c, int dx, int dy) {
        // Adds the offset to the control's place on the screen: for a control at (250, 300),
        // press_in with 40 and 100 clicks at (290, 400).
        const auto at = c.absolute_position();
        click(at.x + dx, at.y + dy);
    }

    // The order of these members matters: the session is built from the application and the flow
    // from the session, and C++ builds members in the order they are declared and destroys them in
    // reverse.
    qv_test::InFolder<App> app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    AdventureScreens flow_{session_};
    std::shared_ptr<tavik::screens::Screen> below_;
    std::shared_ptr<TownScreen> town_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using TownOnPackThreads = TownOnPack;

// Plays the earlier story through the screens, up to the town closing by itself. The town view is
// opened step by step instead of with open_town_view(), because the tutorial on top is part of
// what is checked.
TEST_F(TownOnPackThreads, TheTownsQuestsRunToTheWin) {
    flow_.show_town();
    town_ = flow_.town();
    step();
    // The tutorial the new game queued shows first; its button closes it.
    step();
    auto tutorial = top_as<TutorialScreen>();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->id(), "town_talker");
    tutorial->request_close();
    step(2);
    ASSERT_EQ(screens().top(), town_);
    // Hidden for now; the first step of Ilse enables the farm, and the same button is checked
    // again after it.
    EXPECT_FALSE(town_->farm_shop_button().is_visible());

    // Mother Ilse: her picture stands where the layout says, with its size.
    ASSERT_EQ(town_->holders().size(), 1u);
    const TownScreen::QuestHolderControl& ilse = *town_->holders().front();
    EXPECT_EQ(ilse.holder_name(), "ilse");
    ASSERT_NE(ilse.picture(), nullptr);
    EXPECT_EQ(ilse.position(), (tavik::math::Point2<int>{250, 300}));
    EXPECT_EQ(ilse.dimensions(), (tavik::math::Dimensions2<int>{80, 140}));
    ASSERT_NE(town_->large_portrait(), nullptr);
    ASSERT_NE(town_->large_portrait()->portrait(), nullptr);
    press_in(ilse, 40, 100);
    step();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    // The talk has to be turned to its last phrase before the OK button is pressed.
    press(dialog->root_page()->next_button());
    press(*dialog->root_page()->entry_buttons()[0]); // OK
    step();
    ASSERT_EQ(screens().top(), town_);
    EXPECT_TRUE(game().is_farm_enabled("location_1"));
    EXPECT_TRUE(town_->farm_shop_button().is_visible());
    EXPECT_TRUE(town_->farm_shop_button().is_enabled());

    // The daisies grew: Ilse, featured again at full opacity, takes them.
    Town& town = *game().current_town();
    tavik::wendle::quests::QuestCommand blooms("add_items");
    blooms.attributes = {{"name", "p_romashka_1"}, {"count", "5"}};
    town.quest_manager().do_action(blooms);
    ASSERT_NE(town_->large_portrait(), nullptr);
    EXPECT_TRUE(town_->large_portrait()->is_fully_shown());
    // This time the click goes to the large portrait, not the small picture: either one opens the
    // talker's dialog.
    press_in(*town_->large_portrait(), 80, 80);
    step();
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "bring");
    press(*dialog->root_page()->entry_buttons()[0]); // "Here they are"
    step();
    ASSERT_EQ(screens().top(), town_);
    EXPECT_EQ(town.quests().find("harvest_table")->status, 1);

    // Tobin appears with two steps: the choice, then the farewell.
    ASSERT_EQ(town_->holders().size(), 1u);
    // The list is read afresh, as Ilse has gone from it and its front is now Tobin.
    const TownScreen::QuestHolderControl& tobin = *town_->holders().front();
    EXPECT_EQ(tobin.holder_name(), "tobin");
    press_in(tobin, 40, 100);
    step();
    auto choice = top_as<SelectQuestDialogScreen>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->buttons().size(), 3u);
    // The farewell is chosen and the lanterns are left alone. In this earlier story the farewell
    // is enough to end the festival.
    press(*choice->buttons()[0]); // "Off to the festival"
    step(2);
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "farewell");
    press(*dialog->root_page()->entry_buttons()[0]);
    step();
    EXPECT_TRUE(game().has_mark("win"));

    // Every quest is done: the message once, then the town closes on the win.
    auto message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), L"Every errand you were given is done. Thank you, farmer!");
    press(*message->button(MessageScreen::ButtonType::ok));
    // Time for the message to close and for the town to close after it, which brings the empty
    // screen back to the top.
    step(3);
    EXPECT_EQ(screens().top(), below_);
    EXPECT_FALSE(game().is_in_town());
}

// The shown page's texts: the talker's line and each entry button's label.
std::vector<std::wstring> page_texts(QuestDialogScreen::DialogPage& page) {
    // The talker's line comes first, so the label of entry button 0 is at index 1. Buttons without
    // a text label are left out of the list.
    std::vector<std::wstring> texts{page.text_spot().spot()->text()};
    for (const auto& b : page.entry_buttons())
        if (const auto* answer = dynamic_cast<const tavik::wendle::StringPushButton*>(b.get()))
            texts.push_back(answer->label());
    return texts;
}

// The deepest page the dialog shows.
QuestDialogScreen::DialogPage& shown_page(QuestDialogScreen& dialog) {
    // Follows the chain of child pages while their text is visible and stops at the first hidden
    // one; with no visible child the root page is the answer. The page belongs to the dialog, so
    // the reference is good only as long as the dialog is.
    QuestDialogScreen::DialogPage* page = dialog.root_page();
    while (page->child() && page->child()->text_spot().spot()->is_visible())
        page = page->child();
    return *page;
}

// Corrin's ferry at Mossford on screen: the fare is asked of every player.
// One without the twenty coins answers "not yet" and stays in Mossford (the
// fare's dialog does not open again by itself); with coins in the purse the
// fare is paid, Corrin thanks the player, and the hill's town opens.
TEST_F(TownOnPackThreads, MossfordsFareIsPaidWithCoinsAndThanked) {
    // SetUp has already entered the first town, so that one is left before the second is enabled
    // and entered.
    game().leave_town();
    game().enable_town("location_2");
    game().set_current_location("location_2");
    game().enter_town();
    game().clear_new_location_flag();
    Town& mossford = *game().current_town();
    // Set to done by hand, so the test can begin at the ferry without playing the errand before
    // it.
    mossford.quests().find("mill_wheel")->set_status(1);
    game().set_money(0);
    open_town_view();
    ASSERT_EQ(screens().top(), town_);
    // Looks for Corrin by name, as his place in the list isn't fixed. If he isn't there nothing is
    // clicked, no dialog opens and the caller's ASSERT reports it.
    const auto open_corrin = [&] {
        for (const auto& h : town_->holders())
            if (h->holder_name() == "corrin")
                press_in(*h, 40, 100);
        step();
        return top_as<QuestDialogScreen>();
    };
    auto dialog = open_corrin();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "ferry");
    press(dialog->root_page()->next_button());
    press(*dialog->root_page()->entry_buttons()[0]); // OK
    // One step more than closing needs, to give a dialog that would open by itself the time to do
    // so.
    step(2);
    EXPECT_EQ(screens().top(), town_) << "the fare's dialog opened by itself";
    EXPECT_EQ(mossford.quests().find("river_crossing")->detail, L"Corrin waits for the fare.");

    dialog = open_corrin();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "fare");
    // An answer that isn't active gets no button, so without coins the paying answer is absent
    // from the list instead of greyed out.
    EXPECT_EQ(page_texts(*dialog->root_page()),
              (std::vector<std::wstring>{L"Have you the fare, twenty coins?", L"Not yet, later."}))
        << "no coins: no free passage either";
    press(*dialog->root_page()->entry_buttons()[0]);
    step(3);
    EXPECT_EQ(screens().top(), town_) << "without the fare the player stays";
    EXPECT_FALSE(game().is_town_enabled("location_3"));
    EXPECT_EQ(mossford.quests().find("river_crossing")->status, 0);

    game().set_money(205);
    dialog = open_corrin();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(page_texts(*dialog->root_page()),
              (std::vector<std::wstring>{L"Have you the fare, twenty coins?", L"Twenty coins.",
                                         L"Not yet, later."}));
    // Button 0 is now the payment, while in the dialog before it was "Not yet, later.": the open
    // answers move up to fill the places, so an index is good only for the list just checked.
    press(*dialog->root_page()->entry_buttons()[0]);
    step();
    // Compares the pointers: it must be the same dialog, now showing a further page, and not a new
    // one.
    ASSERT_EQ(top_as<QuestDialogScreen>(), dialog) << "the fare closed the dialog without a word";
    QuestDialogScreen::DialogPage& thanks = shown_page(*dialog);
    EXPECT_EQ(thanks.text_spot().spot()->text(),
              L"Thank you kindly! Hop aboard: we sail upriver to Larkspur Hill.");
    // 205 less the fare of 20. An odd sum to start with shows that the fare is taken off and the
    // purse not simply emptied.
    EXPECT_EQ(game().money(), 185);
    press(*thanks.entry_buttons()[0]); // OK
    step(3);
    EXPECT_EQ(top_as<QuestDialogScreen>(), nullptr);
    EXPECT_EQ(mossford.quests().find("river_crossing")->status, 1);
    EXPECT_TRUE(game().is_town_enabled("location_3"));
}

// Bramblewick's festival as the pack has it, on screen: Tobin's lanterns can
// be taken on (the story first, then back to his question), his thanks and
// coins follow, and only then does his farewell open, by itself; the
// errands-done message comes after the farewell. The featured Tobin wears
// the errand mark the small pictures carry, and the answers are drawn on
// the choice buttons' picture.
TEST_F(TownOnPackThreads, TobinsLanternsAreTakenOnThankedAndPaidBeforeTheFarewell) {
    // The screens of the first game are cleared, with one calculate to carry it out, before the
    // story and the game under them are changed.
    screens().clear();
    screens().calculate();
    frozen_.reset(); // the pack's own first town
    // Started after the earlier story is taken away, so this game reads the pack's own quests.
    // TearDown resets the same pointer again, which does nothing on an empty one.
    session_.slot()->new_game("adventure");
    game().set_current_location("location_1");
    game().enter_town();
    game().clear_new_location_flag();
    Town& bramblewick = *game().current_town();
    // Mother Ilse's errand done: her steps are over, her quest is done.
    bramblewick.quest_manager().update_quests();
    tavik::quorvanel::SubQuestSet ilse;
    // Her steps are collected in a set of the test's own and retired one by one, so the loop
    // doesn't walk a list that the manager may be changing. Setting the quest's status alone would
    // leave the steps unhandled.
    if (bramblewick.quest_manager().holder_sub_quests("ilse", ilse))
        for (tavik::wendle::quests::SubQuest* step : ilse)
            bramblewick.quest_manager().on_sub_quest_disabled(step);
    bramblewick.quests().find("harvest_table")->set_status(1);
    screens().switch_to(below_);
    step();
    open_town_view();
    ASSERT_EQ(screens().top(), town_);
    ASSERT_EQ(town_->holders().size(), 1u);
    EXPECT_EQ(town_->holders().front()->holder_name(), "tobin");
    ASSERT_NE(town_->large_portrait(), nullptr);
    ASSERT_NE(town_->large_portrait()->mark(), nullptr) << "the featured Tobin carries no errand mark";
    const std::shared_ptr<Velk::Image> badge = town_->large_portrait()->mark();
    EXPECT_LE(badge->GetWidth(), town_->large_portrait()->portrait()->GetWidth());

    const int32_t money = game().money();
    press_in(*town_->holders().front(), 40, 100);
    step();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr) << "Tobin offers one step";
    EXPECT_EQ(dialog->sub_quest()->name, "lanterns");
    // Kept for later: the same texts must come back after the story, and asked[1], the label of
    // button 0, is used to restore that button.
    const std::vector<std::wstring> asked{
        L"The festival is near! Will you help me hang the lanterns around the square?", L"Yes, I will help.",
        L"Tell me more first."};
    EXPECT_EQ(page_texts(*dialog->root_page()), asked);
    // Each answer is drawn on the button picture, not as bare text.
    for (const auto& b : dialog->root_page()->entry_buttons()) {
        const auto& answer = dynamic_cast<const tavik::wendle::StringPushButton&>(*b);
        EXPECT_GE(answer.dimensions().width, 200) << "no button picture behind the answer";
        EXPECT_GE(answer.dimensions().height, 30);
    }
    // Every answer of the story fits the button picture: a longer one
    // widened its button over the talker's portrait and the dialog's frame.
    {
        auto& probe = dynamic_cast<tavik::wendle::StringPushButton&>(*dialog->root_page()->entry_buttons()[0]);
        // The width with the usual label is the measure: a label that is too long would widen the
        // button, and the comparison in the loop would show which text it was.
        const int back = probe.dimensions().width;
        pugi::xml_document en;
        const std::string bytes = pak_bytes("xml/en/en.xml");
        ASSERT_TRUE(en.load_buffer(bytes.data(), bytes.size()));
        int answers = 0;
        // Picks the elements at any depth whose name begins with "answer_", so new answers in the
        // language file are covered without touching this test. The count below guards against a
        // renamed element matching nothing.
        for (pugi::xpath_node found : en.select_nodes("//*[starts-with(name(), 'answer_')]")) {
            const std::string text = found.node().attribute("text").value();
            probe.set_label(platform::utf8_to_wide(text));
            EXPECT_EQ(probe.dimensions().width, back) << text;
            ++answers;
        }
        EXPECT_GT(answers, 20);
        // The button is still needed, so it gets its own label back; otherwise the comparison with
        // `asked` after the story would fail.
        probe.set_label(asked[1]);
    }

    press(*dialog->root_page()->entry_buttons()[1]); // the story
    step();
    // The story opens as a child page in the same dialog, so the deepest shown page is no longer
    // the root.
    QuestDialogScreen::DialogPage* story = &shown_page(*dialog);
    ASSERT_NE(story, dialog->root_page());
    EXPECT_EQ(page_texts(*story),
              (std::vector<std::wstring>{L"The whole valley comes down to Bramblewick for the festival, and your "
                                         L"daisies go on every table!",
                                         L"To the lanterns."}));
    press(*story->entry_buttons()[0]);
    step();
    ASSERT_EQ(top_as<QuestDialogScreen>(), dialog);
    // Compares addresses: the root page itself is shown again, with the story's page hidden.
    EXPECT_EQ(&shown_page(*dialog), dialog->root_page());
    EXPECT_EQ(page_texts(*dialog->root_page()), asked) << "the question comes back with both answers";

    press(*dialog->root_page()->entry_buttons()[0]); // yes
    step();
    QuestDialogScreen::DialogPage& thanks = shown_page(*dialog);
    EXPECT_EQ(thanks.text_spot().spot()->text(),
              L"Up they go! Thank you, farmer: the square shines. Here are 30 coins.");
    EXPECT_EQ(game().money(), money + 30);
    EXPECT_FALSE(game().all_quests_done());
    press(*thanks.entry_buttons()[0]); // OK
    // Time for the dialog to close and for the farewell to open without a click.
    step(3);

    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr) << "the farewell opens by itself";
    EXPECT_EQ(dialog->sub_quest()->name, "farewell");
    press(*dialog->root_page()->entry_buttons()[0]);
    step();
    auto message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), L"Every errand you were given is done. Thank you, farmer!");
    EXPECT_EQ(bramblewick.quests().find("festival")->status, 1);
    EXPECT_TRUE(game().is_town_enabled("location_2"));
    // Still the 30 coins from the lanterns: the farewell adds nothing to them.
    EXPECT_EQ(game().money(), money + 30);
}
