// The game's shell services: the image cache by owner, state images and the
// transparency test, the cursor manager, number grouping, the data paths, the
// language id and the applying of the user options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/common/DataFilePaths.h"
#include "game/common/NumberFormat.h"
#include "game/common/ResourceManager.h"
#include "game/session/game_fixture.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/session/settings/GameSettings.h"
#include "game/shell/App.h"
#include "game/shell/CursorManager.h"
#include "game/shell/Factories.h"
#include "paklib/PakInterface.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "t/Factory.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/Control.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace fs = std::filesystem;
using tavik::quorvanel::CursorKind;
using tavik::quorvanel::CursorManager;
using tavik::quorvanel::ResourceManager;

namespace {

// A destination that records where pictures are drawn.
class DrawnAt : public Velk::Image {
public:
    DrawnAt() {
        width = 800;
        height = 600;
    }
    void BlitImage(Velk::Image* image, int x, int y, const Velk::Rect&, const Velk::Color&,
                   int) override {
        draws.push_back({image, x, y});
    }
    struct Draw {
        Velk::Image* image;
        int x, y;
    };
    std::vector<Draw> draws;
};

// Runs in a folder of its own (the pictures live under "data/"), with no
// application: the cache reads the picture files itself.
class ShellServices : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
        // Relative paths reach this folder on disk, whatever ran before.
        paklib::ClearFolderFiles();
        ResourceManager::instance().clear();
    }
    void TearDown() override {
        ResourceManager::instance().clear();
        fs::current_path(old_);
        GameTest::TearDown();
    }
    static void picture(const std::string& path, uint32_t argb = 0xFF336699u) {
        fs::create_directories(fs::path(path).parent_path());
        auto* bits = new uint32_t[4 * 4];
        for (int i = 0; i < 16; ++i)
            bits[i] = argb;
        ImageLib::Image image(4, 4, bits);
        ASSERT_TRUE(ImageLib::WritePNGImage(path + ".png", &image));
    }
    fs::path old_;
};

} // namespace

TEST_F(ShellServices, CacheLoadsOncePerOwnerAndKeepsNoFailure) {
    picture("data/a");
    ResourceManager& cache = ResourceManager::instance();
    auto first = cache.get_image("screen", "data/a");
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.get_image("screen", "data/a"), first); // loaded once
    auto other = cache.get_image("popup", "data/a");
    ASSERT_TRUE(other);
    EXPECT_NE(other, first); // another owner loads again
    cache.release("screen");
    EXPECT_EQ(cache.get_image("popup", "data/a"), other);
    EXPECT_NE(cache.get_image("screen", "data/a"), first);
    EXPECT_EQ(first->GetWidth(), 4); // still alive through the caller's pointer

    EXPECT_EQ(cache.get_image("screen", ""), nullptr);
    std::ofstream("data/broken.png", std::ios::binary) << "not a picture";
    EXPECT_EQ(cache.get_image("screen", "data/broken"), nullptr);
    EXPECT_EQ(cache.get_image("screen", "data/late"), nullptr);
    picture("data/late");
    EXPECT_NE(cache.get_image("screen", "data/late"), nullptr); // tried again

    // The holder: a copy keeps the cache alive, putting another back
    // replaces it.
    std::shared_ptr<ResourceManager> kept = ResourceManager::holder();
    ResourceManager::set_holder(std::make_shared<ResourceManager>());
    EXPECT_NE(&ResourceManager::instance(), kept.get());
    EXPECT_EQ(kept->get_image("popup", "data/a"), other);
    ResourceManager::set_holder(kept);
}

TEST_F(ShellServices, AWhitePictureThroughTheCacheStaysWhiteWhereverItIsDrawn) {
    picture("data/white", 0xFFFFFFFFu);
    auto white = ResourceManager::instance().get_image("screen", "data/white");
    ASSERT_TRUE(white);
    auto* bits = dynamic_cast<Velk::MemoryImage&>(*white).GetBits();
    EXPECT_EQ(std::count(bits, bits + 16, 0xFFFFFFFFu), 16);

    Velk::MemoryImage fresh; // made by Create: transparent black
    fresh.Create(8, 8);
    auto opaque = tavik::test::solid_image(8, 8, 0xFF000000u);
    for (Velk::MemoryImage* frame : {&fresh, opaque.get()}) {
        Velk::Graphics g(frame);
        g.DrawImage(white.get(), 0, 0);       // plain
        g.DrawImage(white.get(), 4, 0, 4, 4); // stretched
        g.SetTintImages(true);
        g.SetColor(Velk::Color(255, 0, 0, 255));
        g.DrawImage(white.get(), 0, 4); // tinted red
        g.SetColor(Velk::Color(255, 255, 255, 128));
        g.DrawImage(white.get(), 4, 4); // white at alpha 128
        EXPECT_EQ(frame->GetBits()[1 * 8 + 1], 0xFFFFFFFFu);
        EXPECT_EQ(frame->GetBits()[1 * 8 + 5], 0xFFFFFFFFu);
        EXPECT_EQ(frame->GetBits()[5 * 8 + 1], 0xFFFF0000u);
    }
    // Half of white over transparent black is white at alpha 128, over
    // opaque black grey 128.
    EXPECT_EQ(fresh.GetBits()[5 * 8 + 5], 0x80FFFFFFu);
    EXPECT_EQ(opaque->GetBits()[5 * 8 + 5], 0xFF808080u);
}

TEST_F(ShellServices, StateImagesFallBackToTheBaseAndNormalPictures) {
    picture("data/b");
    tavik::wendle::ImagePushButton plain;
    tavik::quorvanel::set_state_images(plain, "screen", "data/b");
    auto base = ResourceManager::instance().get_image("screen", "data/b");
    ASSERT_TRUE(base);
    for (const auto& image : {plain.normal_image(), plain.active_image(), plain.selected_image(),
                              plain.disabled_image(), plain.current_image()})
        EXPECT_EQ(image, base);

    picture("data/c_normal");
    picture("data/c_selected");
    tavik::wendle::ImagePushButton two;
    tavik::quorvanel::set_state_images(two, "screen", "data/c");
    auto normal = ResourceManager::instance().get_image("screen", "data/c_normal");
    auto selected = ResourceManager::instance().get_image("screen", "data/c_selected");
    EXPECT_EQ(two.normal_image(), normal);
    EXPECT_EQ(two.active_image(), normal);
    EXPECT_EQ(two.selected_image(), selected);
    EXPECT_EQ(two.disabled_image(), normal);
}

TEST(ShellHelpers, PixelTransparencyAndFittingToChildren) {
    Velk::MemoryImage image;
    auto* bits = new uint32_t[3 * 2]{0xFEFFFFFFu, 0xFF000000u, 0x00000000u,
                                     0xFFFFFFFFu, 0x80FF0000u, 0xFF123456u};
    image.SetBits(bits, 3, 2, true);
    delete[] bits;
    struct Case {
        int x, y;
        bool transparent;
    } cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, true}, {0, 1, false}, {1, 1, true},
                 {2, 1, false}, {3, 0, true}, {-1, 0, true}, {0, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(tavik::quorvanel::is_pixel_transparent(image, c.x, c.y), c.transparent)
            << c.x << "," << c.y;

    tavik::wendle::Control parent, a, b;
    tavik::quorvanel::fit_to_children(parent);
    EXPECT_EQ(parent.dimensions().width, 0);
    a.set_position({10, 5});
    a.set_dimensions({20, 30});
    b.set_position({50, 0});
    b.set_dimensions({5, 8});
    parent.add_control(&a);
    parent.add_control(&b);
    tavik::quorvanel::fit_to_children(parent);
    EXPECT_EQ(parent.dimensions(), tavik::math::Dimensions2<int>(55, 35));
}

TEST_F(ShellServices, CursorKindsPicturesOffsetsAndTheSwitch) {
    make_selecter("", "", "<root><cursors><sword offset=\"3; 4\"/></cursors></root>");
    for (const char* name : {"normal", "gather_product", "select", "select_helper", "pour",
                             "attack", "buy", "sell", "talk", "sword"})
        picture(std::string("data/cursors/") + name);
    Velk::VelkAppBase app;
    CursorManager cursors(&app);

    // Off: only the system cursor changes, nothing is drawn.
    cursors.set_cursor(CursorKind::pour);
    EXPECT_EQ(app.GetCursor(), 10);
    DrawnAt screen;
    {
        Velk::Graphics g(&screen);
        cursors.draw(g);
    }
    EXPECT_TRUE(screen.draws.empty());

    cursors.enable(true);
    EXPECT_EQ(cursors.current_kind(), CursorKind::normal);
    EXPECT_EQ(app.GetCursor(), 0);
    const auto normal = ResourceManager::instance().get_image("cursor", "data/cursors/normal");
    ASSERT_TRUE(normal);

    cursors.set_weapon_cursor("sword");
    cursors.set_cursor(CursorKind::attack);
    EXPECT_EQ(app.GetCursor(), 5);
    const auto sword = ResourceManager::instance().get_image("cursor", "data/cursors/sword");
    ASSERT_TRUE(sword);
    ASSERT_TRUE(cursors.current_data());
    EXPECT_EQ(cursors.current_data()->image, sword);
    EXPECT_EQ(cursors.current_data()->holder->path(), "root/cursors/sword");
    {
        // No position yet: nowhere to stand, nothing drawn.
        Velk::Graphics g(&screen);
        cursors.draw(g);
    }
    EXPECT_TRUE(screen.draws.empty());
    cursors.set_position(100, 200);
    {
        Velk::Graphics g(&screen);
        cursors.draw(g);
    }
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].image, sword.get());
    EXPECT_EQ(screen.draws[0].x, 103);
    EXPECT_EQ(screen.draws[0].y, 204);

    // The same kind again does nothing, even with another weapon cursor.
    cursors.set_weapon_cursor("axe");
    cursors.set_cursor(CursorKind::attack);
    EXPECT_EQ(cursors.current_data()->image, sword);

    // A kind cast from a number outside the list: cursor number 11, no picture.
    for (const int number : {12, -1}) {
        SCOPED_TRACE(number);
        cursors.set_cursor(CursorKind::normal);
        cursors.set_cursor(static_cast<CursorKind>(number));
        EXPECT_EQ(app.GetCursor(), 11);
        screen.draws.clear();
        {
            Velk::Graphics g(&screen);
            cursors.draw(g);
        }
        EXPECT_TRUE(screen.draws.empty());
    }

    // A widget set the hand: the manager follows with "select".
    app.SetCursor(1);
    {
        Velk::Graphics g(&screen);
        cursors.draw(g);
    }
    EXPECT_EQ(cursors.current_kind(), CursorKind::select);

    // Off and on again reloads the pictures.
    cursors.enable(false);
    EXPECT_FALSE(cursors.is_enabled());
    cursors.enable(true);
    EXPECT_NE(ResourceManager::instance().get_image("cursor", "data/cursors/normal"), normal);
    // The application's images go before the application.
    cursors.enable(false);
    ResourceManager::instance().clear();
}

// The application's start runs its loader and cursor threads.
using ShellServicesThreads = ShellServices;

TEST_F(ShellServicesThreads, TheImageCursorIsShownAtThePointerInEveryFrame) {
    make_selecter("", "", "<root/>");
    for (const char* name : {"normal", "gather_product", "select", "select_helper", "pour", "attack",
                             "buy", "sell", "talk"})
        picture(std::string("data/cursors/") + name, 0xFFFF0000u);
    qv_test::InFolder<tavik::quorvanel::App> app;
    app.mNoCommandLine = true;
    app.mProductName = "CursorFrames" + std::to_string(::getpid()); // an instance of its own
    app.mWidth = 800;
    app.mHeight = 600;
    app.Init();
    app.restore(); // the pictures are in the test's folder, not the program's
    paklib::ClearFolderFiles();
    ASSERT_TRUE(app.mD3DInterface && app.mD3DInterface->GetD3DDevice());
    platform::d3d9::testing::keep_presented_frames(true);
    CursorManager& cursors = app.cursor_manager();
    cursors.enable(true);
    const auto red_at = [&](int x, int y) {
        const auto frame = platform::d3d9::testing::presented_frame(app.mD3DInterface->GetD3DDevice());
        uint32_t word = 0;
        std::memcpy(&word, frame.pixels.data() + size_t(y) * frame.pitch + size_t(x) * 4, 4);
        return (word & 0xFFFFFFu) == 0xFF0000u;
    };

    // Not placed yet: the frame holds no cursor (the system pointer shows).
    app.Redraw(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_FALSE(red_at(x, y)) << x << "," << y;

    // Placed, but the pointer has left the window (no display here: no
    // window is under it): the picture goes with it.
    cursors.set_position(100, 200);
    app.mInLoop = true;
    app.WindowProc(app.mMainWindow, WM_TIMER, 100, 0);
    app.DispatchQueuedInput(false);
    app.Redraw(0);
    EXPECT_FALSE(red_at(100, 200)) << "drawn where the pointer left the window";

    // Back in the window: its 4 by 4 picture stands at the pointer.
    app.WindowProc(app.mMainWindow, WM_MOUSEMOVE, 0, LPARAM(200 << 16 | 100));
    app.DispatchQueuedInput(false);
    cursors.set_position(100, 200);
    app.Redraw(0);
    EXPECT_TRUE(red_at(100, 200));
    EXPECT_TRUE(red_at(103, 203));
    EXPECT_FALSE(red_at(104, 203));
    EXPECT_FALSE(red_at(99, 200));
    EXPECT_FALSE(red_at(100, 199));
    cursors.enable(false);
    platform::d3d9::testing::keep_presented_frames(false);
    app.Shutdown();
}

TEST(ShellNumbers, GroupDigits) {
    struct Case {
        int value;
        const wchar_t* separator;
        const wchar_t* text;
    } cases[] = {
        {1000000, L",", L"1,000,000"}, {2147483647, L",", L"2,147,483,647"},
        {-1000, L",", L"-1000"},       {100000, L".", L"100.000"},
        {1000, L".", L"1.000"},        {999, L",", L"999"},
        {0, L",", L"0"},               {1000000, L"", L"1000000"},
        {12345, L" x", L"12 345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavik::quorvanel::group_digits(c.value, c.separator), c.text) << c.value;
    // Without a language skin the separator text is empty.
    EXPECT_EQ(tavik::quorvanel::format_number(1000000, "root/delimiter/@text"), L"1000000");
}

TEST(ShellPaths, DataPathsOfTheLanguageAndLocations) {
    const std::string stored = tavik::wendle::language_id();
    tavik::wendle::set_language_id("en");
    EXPECT_EQ(tavik::quorvanel::skin_file_path(), "xml/en/skin_en.xml");
    EXPECT_EQ(tavik::quorvanel::default_scores_file_path(), "xml/en/default_scores_en.xml");
    // The language paths follow the id stored now, not the id of their first use.
    tavik::wendle::set_language_id("de");
    EXPECT_EQ(tavik::quorvanel::skin_file_path(), "xml/de/skin_de.xml");
    EXPECT_EQ(tavik::quorvanel::default_scores_file_path(), "xml/de/default_scores_de.xml");
    tavik::wendle::set_language_id(stored);
    EXPECT_EQ(tavik::quorvanel::location_quests_path("farm"), "xml/locations/farm_quests.xml");
    EXPECT_EQ(tavik::quorvanel::location_file_path("farm"), "xml/locations/farm.xml");
    EXPECT_EQ(tavik::quorvanel::location_items_path(), "xml/locations/items.xml");
    EXPECT_EQ(tavik::quorvanel::location_skills_path(), "xml/locations/skills.xml");
    EXPECT_EQ(tavik::quorvanel::saved_games_folder("P"), "P/saved_games");
}

TEST(ShellOptions, ApplyingTheUserOptions) {
    qv_test::InFolder<tavik::quorvanel::App> app;
    tavik::quorvanel::set_music_volume_option(30);
    tavik::quorvanel::set_sound_volume_option(70);
    tavik::quorvanel::set_full_screen_option(false);
    tavik::quorvanel::set_acceleration_option(true);
    tavik::quorvanel::set_custom_cursor_option(true);
    tavik::quorvanel::apply_user_options(app);
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.3);
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.7);
    EXPECT_TRUE(app.cursor_manager().is_enabled());
    tavik::quorvanel::set_custom_cursor_option(false);
    tavik::quorvanel::apply_user_options(app);
    EXPECT_FALSE(app.cursor_manager().is_enabled());
}

TEST(ShellFactories, TheFourteenStayRegisteredOnce) {
    const char* names[] = {"Vegetation", "Product", "Weapon", "Water", "WellItem", "UpgradeFarmItem",
                           "WaterStorageItem", "ProductStorageItem", "QuestItem",
                           "DropProductController", "DropBugItemController", "ProductBouquetItem",
                           "GameHolder", "GatherProductEffectController"};
    std::vector<tavik::AbstractFactory*> first;
    for (const char* name : names) {
        first.push_back(tavik::find_factory(std::string("class tavik::quorvanel::") + name));
        EXPECT_NE(first.back(), nullptr) << name;
    }
    tavik::quorvanel::register_game_factories();
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(tavik::find_factory(std::string("class tavik::quorvanel::") + names[i]), first[i])
            << names[i];
}

TEST_F(ShellServices, AFailedLegacyCopyLeavesBothSidesAlone) {
    // A legacy "users.id" that cannot be read as a file (a folder stands
    // there): nothing is copied, nothing is made at the new path.
    const std::string unreadable = dir_ + "/legacy_a/users.id";
    fs::create_directories(unreadable);
    const std::string target = dir_ + "/new/users.id";
    EXPECT_EQ(tavik::quorvanel::migrated_file(target, unreadable), target);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(unreadable));

    // A folder standing at the target: it stays a folder, the legacy file
    // stays as it was.
    const std::string legacy = dir_ + "/legacy_b/users.id";
    fs::create_directories(dir_ + "/legacy_b");
    std::ofstream(legacy, std::ios::binary) << "old users";
    const std::string blocked = dir_ + "/blocked/users.id";
    fs::create_directories(blocked);
    EXPECT_EQ(tavik::quorvanel::migrated_file(blocked, legacy), blocked);
    EXPECT_TRUE(fs::is_directory(blocked));
    std::ifstream in(legacy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old users");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/legacy_b"), fs::directory_iterator()), 1);

    // A readable legacy file and a free target: the copy is made.
    EXPECT_EQ(tavik::quorvanel::migrated_file(target, legacy), target);
    EXPECT_TRUE(fs::is_regular_file(target));
}
