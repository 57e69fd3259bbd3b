// The user options the game reads from the user configuration file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/session/settings/GameSettings.h"
#include "game/shell/App.h"
#include "support/test_app.h"
#include "wendle/config/ConfigAttribute.h"

TEST(GameSettings, VolumesThatDoNotReadTakeTheShippedDefaultWithinRange) {
    qv_test::InFolder<tavik::quorvanel::App> app;
    tavik::wendle::ConfigFile& options = tavik::wendle::user_config_file();
    // A key the file does not hold makes find_attribute return null and is added; a key already
    // there is overwritten, so each case replaces the one before it.
    auto put = [&](const std::string& key, const char* text) {
        if (tavik::wendle::ConfigAttribute* attribute = options.find_attribute(key))
            *attribute = text;
        else
            options.add_value(key, text);
    };
    // Text such as "1e3" takes the default instead of reading as 1 or 1000, while whole numbers
    // out of range are clamped: -500 gives 0 and 500 gives 100.
    struct Case {
        const char* text;
        int32_t music; // percent read back
        int32_t sound;
    };
    // The shipped options hold music 50 and sound 100.
    const Case cases[] = {{"abc", 50, 100}, {"", 50, 100},     {"1e3", 50, 100},
                          {"-500", 0, 0},   {"500", 100, 100}, {"40", 40, 40}};
    for (const Case& c : cases) {
        put("options/@music_volume", c.text);
        put("options/@sound_volume", c.text);
        EXPECT_EQ(tavik::quorvanel::music_volume_option(), c.music) << c.text;
        EXPECT_EQ(tavik::quorvanel::sound_volume_option(), c.sound) << c.text;
        tavik::quorvanel::apply_user_options(app);
        // The app holds volumes as fractions, so the option 40 must arrive as 0.4.
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), c.music / 100.0) << c.text;
        EXPECT_DOUBLE_EQ(app.GetSfxVolume(), c.sound / 100.0) << c.text;
    }
    // The options belong to user_config_file(), so without this the last case's 40 would stay in
    // them.
    tavik::quorvanel::set_music_volume_option(50);
    tavik::quorvanel::set_sound_volume_option(100);
}
