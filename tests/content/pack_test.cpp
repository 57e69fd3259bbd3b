// The built pack read by the program's own loaders, in the program folder
// with both paks added, as the program reads it at start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "a3d/Animation.h"
#include "a3d/AnimationLoader.h"
#include "game/App.h"
#include "game/Factories.h"
#include "game/Farm.h"
#include "game/Game.h"
#include "game/HighScores.h"
#include "game/Ridge.h"
#include "game/StartupValues.h"
#include "game/Vegetation.h"
#include "game/Weapon.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "platform/folders.h"
#include "properties/PropertyManagerSelecter.h"
#include "velk/AudioDecoderOgg.h"
#include "velk/AudioDecoderWav.h"
#include "velk/Common.h"
#include "velk/DSoundManager.h"
#include "velk/Graphics.h"
#include "velk/ImageFont.h"
#include "velk/ImageLib.h"
#include "velk/MemoryImage.h"
#include "velk/ResourceManager.h"
#include "velk/VP8Stream.h"
#include "velk/VideoImage.h"
#include "velk/VelkAppBase.h"
#include "wendle/ConfigAttribute.h"
#include "wendle/PathManager.h"
#include "wendle/gui/Skin.h"

namespace {

namespace fs = std::filesystem;

// Names of a pak in its stored spelling.
std::set<std::string> pak_names(const std::string& pak) {
    std::set<std::string> names;
    for (const auto& [name, size] : paklib::ListPak(pak))
        names.insert(name);
    return names;
}

// The bytes of a file through the pak layer; empty when it cannot be read.
std::string pak_bytes(const std::string& path) {
    std::string bytes;
    paklib::PakFileHandle* f = paklib::pak_fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char block[4096];
    for (std::size_t n; (n = paklib::pak_fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, n);
    paklib::pak_fclose(f);
    return bytes;
}

class PackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(::chdir(QV_PROGRAM_DIR), 0) << QV_PROGRAM_DIR;
        // No profile or score file lands outside a temporary folder.
        home = platform::temp_folder() + "qv_pack_" + std::to_string(::getpid());
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        Velk::SetUserDataSubfolder("Tavishkorn/Quorvanel/");
        tavik::quorvanel::register_game_factories();
        paklib::get_pak_interface()->AddPakFile("xml.pak");
        paklib::get_pak_interface()->AddPakFile("main.pak");
        tavik::wendle::set_language_id(tavik::quorvanel::read_language_id());
        tavik::quorvanel::set_publisher_folder(tavik::quorvanel::read_publisher_folder());
    }
    void TearDown() override { fs::remove_all(home); }
    std::string home;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PackEnvironment);

TEST(Pack, ProgramFolderHoldsThePaksAndLooseFiles) {
    for (const char* f : {"xml.pak", "main.pak", "config/config.cfg.xml", "config/config_user.cfg.xml",
                          "publisher/app.xml"})
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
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
    EXPECT_EQ(tavik::quorvanel::read_language_id(), "en");
    const tavik::wendle::ConfigAttributeMap app("publisher/app.xml");
    EXPECT_FALSE(tavik::quorvanel::read_publisher_folder().empty());
    EXPECT_EQ(tavik::quorvanel::read_publisher_folder(), app.get("path/@folder"));

    // The skin's "root/app/@title": the pack's own title, not the bare name.
    const tavik::wendle::ConfigAttributeMap skin("xml/en/skin_en.xml");
    const std::string title = skin.get("app/@title");
    EXPECT_NE(title, "");
    EXPECT_NE(title, "Quorvanel");

    // Every registered application setting is in the shipped file.
    tavik::wendle::ConfigFile& config = tavik::wendle::application_config_file();
    ASSERT_TRUE(config.load("config/config.cfg.xml"));
    EXPECT_FALSE(config.init_values());
    EXPECT_FALSE(config.get_bool("game/@use_auto_patches_updates", true));

    tavik::wendle::ConfigFile user;
    ASSERT_TRUE(user.load("config/config_user.cfg.xml"));
    ASSERT_EQ(user.elements().count("options"), 1u);
    EXPECT_EQ(user.elements().at("options").size(), 7u);
    EXPECT_FALSE(user.get_bool("options/@full_screen", true));
}

TEST(Pack, ManifestGroupsLoadWithPicturesOfTheirFilesSize) {
    Velk::VelkAppBase app;
    app.soundManager = std::make_unique<Velk::DSoundManager>(); // sounds load without a device
    Velk::ResourceManager manager(&app);
    ASSERT_TRUE(manager.ReadManifestFile("xml/resource.xml"));
    ASSERT_TRUE(manager.ReadManifestFile("xml/resource_en.xml"));
    for (const char* group : {"Common", "Loading"})
        EXPECT_TRUE(manager.LoadGroup(group)) << group << ": " << manager.ErrorText();

    // Each image record of the two groups holds a picture of its file's size.
    pugi::xml_document doc;
    const std::string bytes = pak_bytes("xml/resource.xml");
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    int images = 0;
    std::string prefix;
    for (pugi::xml_node group : doc.child("ResourceManifest").children("Resources")) {
        const std::string id = group.attribute("id").value();
        for (pugi::xml_node record : group.children()) {
            if (std::string(record.name()) == "SetDefaults")
                prefix = std::string(record.attribute("path").value()) + "/";
            if (std::string(record.name()) != "Image" || (id != "Common" && id != "Loading"))
                continue;
            const std::string rid = record.attribute("id").value();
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
    EXPECT_GT(images, 0);
}

TEST(Pack, DefaultFontMeasuresAndDrawsText) {
    Velk::VelkAppBase app;
    Velk::ImageFont font(&app, "data/fonts/body.txt");
    EXPECT_GT(font.StringWidth(L"Harvest"), 0);
    Velk::MemoryImage img;
    img.SetBits(std::vector<uint32_t>(200 * 50, 0).data(), 200, 50, true);
    Velk::Graphics g(&img);
    font.DrawString(g, 10, 30, L"Harvest", Velk::Color(40, 30, 20), g.clipRect);
    const uint32_t* bits = img.GetBits();
    EXPECT_TRUE(std::any_of(bits, bits + 200 * 50, [](uint32_t w) { return (w >> 24) == 0xFF; }));
}

class NewGameOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId, "xml/properties.xml");
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId, "xml/properties_en.xml");
        selecter->register_property_manager("vegetation", "xml/vegetation.xml");
        selecter->register_property_manager("bugs", "xml/bugs.xml");
        selecter->register_property_manager("product", "xml/product.xml");
        selecter->close_files();
    }
    void TearDown() override { tavik::wendle::set_property_manager_selecter(nullptr); }
};

TEST_F(NewGameOnPack, StartsWithTheSwordTheTownAndThreeRidges) {
    tavik::quorvanel::Game game("adventure");
    ASSERT_NE(game.weapon(), nullptr);
    EXPECT_STREQ(game.weapon()->id(), "simple_sword");
    EXPECT_TRUE(game.is_town_enabled("location_1"));
    ASSERT_EQ(game.farms().count("location_1"), 1u);
    tavik::quorvanel::Farm& farm = *game.farms().at("location_1");
    EXPECT_EQ(farm.installed_ridge_count(), 3);
    int daisies = 0;
    for (const auto& ridge : farm.ridges())
        if (ridge->vegetation() && std::string(ridge->vegetation()->id()) == "romashka")
            ++daisies;
    EXPECT_EQ(daisies, 1);
}

TEST(Pack, DefaultHighScoresInFileOrder) {
    tavik::quorvanel::HighScoreTable& table = tavik::quorvanel::high_score_table("adventure");
    pugi::xml_document doc;
    const std::string bytes = pak_bytes("xml/en/default_scores_en.xml");
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    std::vector<std::string> names;
    for (pugi::xml_node s : doc.child("root").child("scores").child("adventure").children("score"))
        names.push_back(s.attribute("name").value());
    ASSERT_EQ(names.size(), 5u);
    ASSERT_EQ(table.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.at(i).name, names[std::size_t(i)]);
}

std::vector<std::string> play_list(const std::string& file) {
    std::vector<std::string> tracks;
    paklib::PakFileHandle* f = paklib::pak_fopen(file.c_str(), "r");
    if (!f)
        return tracks;
    char line[1024];
    while (paklib::pak_fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        tracks.push_back(s);
    }
    paklib::pak_fclose(f);
    return tracks;
}

std::size_t decoded_bytes(Velk::AudioDecoder& decoder) {
    std::vector<char> buffer(65536);
    std::size_t total = 0;
    for (int n; (n = decoder.decode(buffer.data(), uint32_t(buffer.size()))) > 0;)
        total += std::size_t(n);
    return total;
}

TEST(Pack, TracksStreamSoundsAre16BitAndTheVideoHas30Frames) {
    for (const char* list : {"data/music/menu_list.txt", "data/music/game_list.txt"}) {
        const auto tracks = play_list(list);
        EXPECT_FALSE(tracks.empty()) << list;
        for (const std::string& t : tracks) {
            Velk::AudioDecoderOgg decoder;
            ASSERT_TRUE(decoder.Open(t)) << t;
            EXPECT_GT(decoded_bytes(decoder), 200000u) << t;
        }
    }
    int sounds = 0;
    for (const auto& [name, size] : paklib::ListPak("main.pak")) {
        if (name.rfind("data\\sounds\\", 0) != 0)
            continue;
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        Velk::AudioDecoderWav decoder;
        ASSERT_TRUE(decoder.Open(path)) << path;
        EXPECT_EQ(decoder.GetFormat().wBitsPerSample, 16) << path;
        EXPECT_GT(decoded_bytes(decoder), 0u) << path;
        ++sounds;
    }
    EXPECT_GT(sounds, 20);

    Velk::VP8Stream video("data/quality_test.ivf");
    EXPECT_EQ(video.GetFrameCount(), 30);
    EXPECT_EQ(video.GetWidth(), 320);
    EXPECT_EQ(video.GetHeight(), 240);
    std::vector<uint32_t> pixels(320 * 240);
    for (int i = 0; i < video.GetFrameCount(); ++i) {
        video.DecodeToFrame(i);
        EXPECT_TRUE(video.CopyFrameToBuffer(pixels.data(), 320 * 4, 320, 240)) << i;
    }
}

} // namespace

namespace {

// Pictures of the pack through the picture library, misses kept.
class PackPictures : public tavik::wendle::a3d::AnimationLoaderBase {
public:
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
    std::string resolve_path(const std::string& path) override { return path; }
    std::vector<std::string> missing;
};

} // namespace

TEST(Pack, MainMenuSceneLoadsWithItsPicturesAndSounds) {
    using namespace tavik::wendle::a3d;
    register_scene_types();
    std::vector<std::string> requested;
    SoundHooks hooks;
    hooks.request = [&](const std::string& path) {
        requested.push_back(path);
        return SoundHandle{static_cast<int32_t>(requested.size()), nullptr};
    };
    set_sound_hooks(hooks);
    PackPictures pictures;
    auto meadow = create_animation("data/main_menu/meadow.a3d", 0, pictures);
    set_sound_hooks({});
    ASSERT_TRUE(meadow);
    EXPECT_EQ(pictures.missing, std::vector<std::string>{});
    for (const auto& o : meadow->objects) {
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
    ASSERT_EQ(found.size(), 1u);
    const Map& brook = found[0]->material.primary_map();
    auto* video = dynamic_cast<Velk::VideoImage*>(brook.image().get());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetFrameCount(), 12);
    EXPECT_EQ(video->GetWidth(), 128);
    EXPECT_EQ(video->GetHeight(), 64);
    ASSERT_EQ(brook.controllers().size(), 1u);
    EXPECT_EQ(brook.controllers().front()->mode(), tavik::g::Controller::loop);
    const auto& sounds = meadow->sound_infos();
    const auto birds = std::find_if(sounds.begin(), sounds.end(), [](const auto& s) { return s->name == "birds_loop"; });
    ASSERT_NE(birds, sounds.end());
    EXPECT_EQ((*birds)->sounds.size(), 2u);
    EXPECT_TRUE((*birds)->loop && (*birds)->fade_in);
    EXPECT_EQ(requested, (std::vector<std::string>{"data/main_menu/birds_loop_0", "data/main_menu/birds_loop_1",
                                                   "data/main_menu/bee_0"}));
    TextureImageCache::clear();
}
