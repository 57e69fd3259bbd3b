/*
 * Checks the settings that stand for single keys of a config file: the defaults they add, when
 * they read and cache a value, what becomes of texts that do not convert, and how a session
 * recording stores and restores them. A setting is built on a ConfigFile with a key and a default,
 * and init_values on that file then adds the missing keys. The tests therefore build the settings
 * and fill or load the file first, call init_values, and read the values last. Some tests use the
 * application's and the user's shared file objects and clear them at the end, so that no values
 * reach the next test.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "t/File.h"
#include "tests/support/build_paths.h"
#include "velk/app/SessionRecording.h"
#include "wendle/config/ConfigValue.h"
#include "wendle/config/Settings.h"
#include "wendle/files/FileNotices.h"
#include "wendle/wendle_fixture.h"

using namespace tavik::wendle;

namespace {

// Gives the exact bits of a float, because playback has to restore the very same number and not
// just a close one.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The attribute names of an element, in file order.
std::string names(const ConfigFile& file, const std::string& element) {
    // Values and order are part of the text, so a comparison also notices a changed default or a
    // moved attribute. An element that is missing makes at() throw, which fails the test.
    std::string out;
    for (const auto& [name, value] : file.elements().at(element))
        out += name + "=" + value.text() + " ";
    return out;
}

// Every value of a file by its key; a number by the value it reads as, so
// that "0.032" and "0.0320000015" are the same float.
std::map<std::string, std::string> values(const ConfigFile& file) {
    std::map<std::string, std::string> out;
    for (const auto& [element, attributes] : file.elements())
        for (const auto& [name, value] : attributes) {
            std::string text = value.text();
            // The conversion itself decides what counts as a number: a text such as "true" throws
            // and keeps its own spelling.
            try {
                char number[32];
                std::snprintf(number, sizeof number, "%.9g", double(static_cast<float>(value)));
                text = number;
            } catch (const std::domain_error&) {
            }
            out[element + "/@" + name] = text;
        }
    return out;
}

// The session recording is one object shared by the tests. It is reset on both sides of each test,
// since a recording or playing flag left on would affect the first reads of settings in the next
// one.
class Settings : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        Velk::session_recording().Reset();
    }
    void TearDown() override {
        Velk::session_recording().Reset();
        WendleTest::TearDown();
    }
};

} // namespace

TEST_F(Settings, FirstRunWritesEveryApplicationDefault) {
    ConfigFile& app = application_config_file();
    EXPECT_EQ(settings::dt().key(), "app/@dt");
    EXPECT_FALSE(app.load(path("config/config.cfg.xml")));
    // The load above found no file, so the defaults are added, and true reports that there is
    // something new to save.
    EXPECT_TRUE(app.init_values());
    ASSERT_TRUE(app.save(path("config.cfg.xml")));
    const std::string saved = read(path("config.cfg.xml"));
    // find gives npos, the largest value, for a missing element. A missing "<app" or "<debug" thus
    // breaks the chain of comparisons by itself, and only the last position needs its own check.
    const std::size_t a = saved.find("<app"), d = saved.find("<debug"), g = saved.find("<game");
    EXPECT_TRUE(a < d && d < g && g != std::string::npos) << saved;

    EXPECT_EQ(names(app, "app"), "grm_create=false profile_frames=false "
                                 "resources_enable_reload=false dt=0.0320000015 dt_fixed=false "
                                 "allow_sleep=true use_visual_property_holders=false "
                                 "mouse_hover_time=-1 save_window_pos=false ");
    EXPECT_EQ(names(app, "debug"), "debug_quests=false product_placement=false "
                                   "draw_veg_masks=false cheats_enabled=false "
                                   "show_load_progress=true create_path_in_language_xml=false "
                                   "can_edit_text=false ");
    EXPECT_EQ(names(app, "game"), "use_auto_patches_updates=false use_patches=false ");
    EXPECT_EQ(app.elements().size(), 3u);
    EXPECT_FALSE(settings::profile_frames().value());
    EXPECT_FALSE(settings::cheats_enabled().value());

    ASSERT_TRUE(app.load(path("config.cfg.xml")));
    // The file just saved holds each key, so nothing is added this time.
    EXPECT_FALSE(app.init_values());
    EXPECT_FALSE(settings::use_patches().value());
    EXPECT_TRUE(settings::allow_sleep().value());

    // A switch turned on in the file is read at the next start.
    app.set_bool("debug/@cheats_enabled", true);
    // set_bool changed only the file's text; this call makes the setting take it. It returns false
    // because the key was already there.
    EXPECT_FALSE(app.init_values());
    EXPECT_TRUE(settings::cheats_enabled().value());
    // The object outlives the test, and the switch turned on above must not carry over.
    app.clear();
}

// A file written again from the defaults (missing, empty or damaged) holds
// the values the game ships.
TEST_F(Settings, TheDefaultsAreTheShippedApplicationFile) {
    ConfigFile shipped;
    // Reads the real file from the source tree, so a default and the shipped file have to be
    // changed together.
    ASSERT_TRUE(shipped.load(std::string(QV_SOURCE_DIR) + "/content/program/config/config.cfg.xml"));
    ConfigFile& app = application_config_file();
    app.clear();
    EXPECT_TRUE(app.init_values());
    EXPECT_EQ(values(app), values(shipped));
    app.clear();
}

TEST_F(Settings, UserFileFromNothingAndMissingKeys) {
    ConfigFile& user = user_config_file();
    user.clear();
    EXPECT_TRUE(user.init_values());
    EXPECT_EQ(names(user, "options"), "show_capacity=1 music_volume=50 sound_volume=100 "
                                      "full_screen=true acceleration=true custom_cursor=true "
                                      "game_warnings=true ");
    EXPECT_EQ(settings::music_volume().get(), 50);
    // A user option writes straight through to its file object, where the next line finds the new
    // value.
    settings::full_screen().set(false);
    EXPECT_FALSE(user.get_bool("options/@full_screen", true));
    user_config_set_int("options/@music_volume", 20);
    EXPECT_EQ(user_config_get_int("options/@music_volume", 0), 20);

    // A file without music_volume gains it with its default; the others stay.
    ASSERT_TRUE(user.load(write("u.cfg.xml", "<root><options sound_volume=\"7\"/></root>")));
    EXPECT_TRUE(user.init_values());
    EXPECT_EQ(user.get_int("options/@sound_volume", 0), 7);
    EXPECT_EQ(user.find_attribute("options/@music_volume")->text(), "50");
    user.clear();
}

TEST_F(Settings, ReadOnlyKindsAddDefaultsAndCacheValues) {
    ConfigFile file;
    ConfigValueReadOnly<bool> flag(file, "d/@flag", true);
    DemoConfigValueReadOnly<int32_t> number(file, "d/@n", 4);
    // Both keys are filled after the settings are built but before init_values, which therefore
    // finds them present, adds nothing and returns false.
    file.add_value("d/@n", "12");
    file.add_value("d/@flag", "nonsense"); // an unreadable bool is false
    EXPECT_FALSE(file.init_values());
    EXPECT_FALSE(flag.value());
    EXPECT_EQ(number.value(), 12);
    EXPECT_EQ(file.elements().at("d").size(), 2u);

    // A user option caches nothing and reports true even when present.
    UserConfigValue<int32_t> option(file, "o/@v", 9);
    EXPECT_TRUE(option.init_value());
    EXPECT_TRUE(option.init_value());
    EXPECT_EQ(file.elements().at("o").size(), 1u);
    // No second init_value is needed for the change to show, because get reads the file's current
    // text.
    file.set_int("o/@v", 3);
    EXPECT_EQ(option.get(), 3);
}

TEST_F(Settings, NumbersThatDoNotConvertTakeTheirDefaults) {
    // One text is given to a float and two int settings, and each case lists what the three must
    // then hold.
    struct Case {
        const char* text; // of every number below
        float step;
        int32_t hover;
        int32_t music;
        const char* told; // the values the player hears of, or null
    };
    // Each "%" is replaced by the text of the case before the comparison.
    const char* all_three = "dt=\"%\", mouse_hover_time=\"%\", music_volume=\"%\"";
    // Whether a text is refused depends on the type: "1.5" and "99999999999" are good floats but
    // not ints, so step takes them, while the two int settings fall back and are the only ones
    // named to the player.
    const Case cases[] = {
        {"abc", 0.032f, -1, 50, all_three},
        {"", 0.032f, -1, 50, all_three},
        {" 7", 0.032f, -1, 50, all_three},
        {"1.5", 1.5f, -1, 50, "mouse_hover_time=\"1.5\", music_volume=\"1.5\""},
        {"1e99", 0.032f, -1, 50, all_three},
        {"99999999999", 1e11f, -1, 50,
         "mouse_hover_time=\"99999999999\", music_volume=\"99999999999\""},
        {"250", 250.0f, 250, 250, nullptr}};
    for (const Case& c : cases) {
        // Notices are collected outside the file object, so those of the previous case have to go
        // before this one is counted.
        reset_file_notices();
        const std::string file_path =
            write("config.cfg.xml", std::string("<root><app dt=\"") + c.text +
                                        "\" mouse_hover_time=\"" + c.text +
                                        "\"/><options music_volume=\"" + c.text +
                                        "\"/></root>");
        ConfigFile file;
        DemoConfigValueReadOnly<float> step(file, "app/@dt", 0.032f);
        DemoConfigValueReadOnly<int32_t> hover(file, "app/@mouse_hover_time", -1);
        UserConfigValue<int32_t> music(file, "options/@music_volume", 50);
        ASSERT_TRUE(file.load(file_path)) << c.text;
        // The conversion reports a bad text by throwing. That must not get out of init_values, or
        // one mistyped number would stop the start of the program.
        EXPECT_NO_THROW(file.init_values()) << c.text;
        EXPECT_EQ(step.value(), c.step) << c.text;
        EXPECT_EQ(hover.value(), c.hover) << c.text;
        EXPECT_EQ(music.get(), c.music) << c.text;
        // The file keeps what the player wrote.
        EXPECT_EQ(file.find_attribute("app/@dt")->text(), c.text);
        // Told once, in one notice for the file, however often it is read.
        EXPECT_EQ(music.get(), c.music);
        const std::vector<FileNotice> notices = take_file_notices();
        if (!c.told) {
            EXPECT_TRUE(notices.empty()) << c.text;
            continue;
        }
        std::string told = c.told;
        // Each turn replaces the first "%" left, until find returns npos. This ends only because
        // no text in the cases contains a "%" itself.
        for (std::size_t at; (at = told.find('%')) != std::string::npos;)
            told.replace(at, 1, c.text);
        // Up to three refused values and the repeated read of music_volume are gathered into a
        // single notice.
        ASSERT_EQ(notices.size(), 1u) << c.text;
        EXPECT_EQ(notices[0].kind, FileNoticeKind::unread_values);
        EXPECT_EQ(notices[0].file, file_path);
        EXPECT_EQ(notices[0].values, told);
    }
}

TEST_F(Settings, RecordingStoresTheFirstReadTexts) {
    ConfigFile file;
    DemoConfigValueReadOnly<float> dt(file, "app/@dt", 0.032f);
    DemoConfigValueReadOnly<bool> fixed(file, "app/@dt_fixed", false);
    DemoConfigValueReadOnly<int32_t> hover(file, "app/@mouse_hover_time", -1);
    // Runs before recording is switched on, so the entries checked below come from the calls of
    // value().
    EXPECT_TRUE(file.init_values());
    Velk::SessionRecording& session = Velk::session_recording();
    session.recording = true;
    EXPECT_EQ(bits(dt.value()), 0x3D03126Fu);
    EXPECT_FALSE(fixed.value());
    EXPECT_EQ(hover.value(), -1);
    // Stored with nine significant digits, which is what lets playback bring back the bits checked
    // above.
    EXPECT_EQ(session.settings["app/@dt"], "0.0320000015");
    EXPECT_EQ(session.settings["app/@dt_fixed"], "false");
    EXPECT_EQ(session.settings["app/@mouse_hover_time"], "-1");

    // Only the first read records.
    session.settings.clear();
    dt.value();
    EXPECT_TRUE(session.settings.empty());
}

TEST_F(Settings, PlaybackRestoresRecordedTexts) {
    // A recorded text for app/@dt, and the bits the setting must have after its first read in
    // playback.
    struct Case {
        const char* recorded; // null: the recording lacks the key
        uint32_t expected;
    };
    const Case cases[] = {{"0.05", 0x3D4CCCCDu},         // bit for bit
                          {"0.03", 0x3CF5C28Fu},         // older recordings with two decimals
                          {"0.0320000015", 0x3D03126Fu}, // what recording now writes
                          {nullptr, 0x3D03126Fu},        // the file's value stays
                          {"garbage", 0x3D03126Fu}};
    for (const Case& c : cases) {
        ConfigFile file;
        DemoConfigValueReadOnly<float> dt(file, "app/@dt", 0.5f);
        DemoConfigValueReadOnly<bool> fixed(file, "app/@dt_fixed", false);
        DemoConfigValueReadOnly<int32_t> hover(file, "app/@mouse_hover_time", -1);
        // Set before init_values, so the file's 0.032 is used and not the default 0.5. The cases
        // that expect 0x3D03126F without a usable recorded text thus show that the file's value
        // stays.
        file.set_float("app/@dt", 0.032f);
        file.init_values();
        Velk::SessionRecording& session = Velk::session_recording();
        // Also removes the "0.25" that the previous case left under app/@dt; the case without a
        // recorded text would otherwise find it.
        session.Reset();
        session.playing = true;
        if (c.recorded)
            session.settings["app/@dt"] = c.recorded;
        session.settings["app/@dt_fixed"] = "true";
        // The file holds -1 here and false for dt_fixed, so the 400 and true expected below can
        // only come from the recording.
        session.settings["app/@mouse_hover_time"] = "400";
        EXPECT_EQ(bits(dt.value()), c.expected) << (c.recorded ? c.recorded : "(none)");
        EXPECT_TRUE(fixed.value());
        EXPECT_EQ(hover.value(), 400);

        session.settings["app/@dt"] = "0.25";
        EXPECT_EQ(bits(dt.value()), c.expected); // fixed at the first read
    }
}

TEST_F(Settings, UserFileStartsFromTheShippedDefault) {
    // The start-up sequence: the user's file, else the shipped default; then
    // every missing option is added and the user's file is written.
    const std::string shipped =
        write("program/config/config_user.cfg.xml",
              "<root><options music_volume=\"30\" full_screen=\"false\"/></root>");
    const std::string user_path = path("data/config/config_user.cfg.xml");
    // On the first call the user's file does not exist and the shipped one is loaded instead; the
    // second call finds the file that the first one wrote.
    auto start = [&] {
        ConfigFile& user = user_config_file();
        if (!user.load(user_path)) {
            EXPECT_TRUE(user.load(shipped));
        }
        user.init_values();
        // The folder data/config has not been made by anything before the first start, and the
        // save needs it.
        EXPECT_TRUE(tavik::create_parent_directories(user_path));
        EXPECT_TRUE(user.save(user_path));
    };
    start();
    ConfigFile& user = user_config_file();
    EXPECT_EQ(user.get_int("options/@music_volume", 0), 30);
    EXPECT_FALSE(user.get_bool("options/@full_screen", true));
    // The shipped file does not have this option, so the 1 is the default added by init_values.
    EXPECT_EQ(user.get_int("options/@show_capacity", 0), 1);

    user.set_int("options/@music_volume", 80);
    ASSERT_TRUE(user.save(user_path));
    start();
    // A value of 30 here would mean that the shipped file had been loaded over the player's
    // choice.
    EXPECT_EQ(user.get_int("options/@music_volume", 0), 80);
    // Two options came from the shipped file and five from the defaults; the second start added
    // none of them again.
    EXPECT_EQ(user.elements().at("options").size(), 7u);
    user.clear();
}
