// The playback dialogs headless: the scripted answer, none without a script,
// the prompt's 500-character limit and entries outside the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/dialogs.h"
#include "platform/window/msgbox.h"

TEST(PlaybackDialogs, HeadlessAnswersComeFromTheScript) {
    ASSERT_TRUE(platform::is_headless());
    const std::vector<std::string> entries = {"boss (00:00:36)", "end (00:00:01)"};
    EXPECT_EQ(platform::choose_from_list_dialog("Marker List", entries), std::nullopt);
    EXPECT_EQ(platform::prompt_text_dialog("Jump To Time", "1:30", 500), std::nullopt);

    // Answers are indexes from 0, so with two entries 1 is the last valid one; 2 and -1 count as
    // no choice, like an empty answer.
    for (auto [scripted, expected] : {std::pair{std::optional<int>(1), std::optional<int>(1)},
                                      {std::optional<int>(2), std::nullopt},
                                      {std::optional<int>(-1), std::nullopt},
                                      {std::nullopt, std::nullopt}}) {
        // The hook holds its own copy of the answer, taken through an initialiser because C++17
        // does not let a lambda capture a structured binding directly.
        platform::set_list_dialog_hook(
            [s = scripted](const std::string&, const std::vector<std::string>&) { return s; });
        EXPECT_EQ(platform::choose_from_list_dialog("Marker List", entries), expected);
    }
    platform::set_list_dialog_hook({});

    std::string seen;
    platform::set_prompt_dialog_hook([&](const std::string&, const std::string& initial) {
        seen = initial;
        // The limit applies both ways: the 700-character initial text reaches the hook as 500, and
        // this 602-byte answer is cut to its first 500.
        return std::optional<std::string>(std::string(600, 'x') + "\xC3\xA9");
    });
    auto answer = platform::prompt_text_dialog("Jump To Time", std::string(700, '1'), 500);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::string(500, 'x'));
    EXPECT_EQ(seen, std::string(500, '1'));
    // This hook refers to the local string above, so it must be removed before the test returns.
    platform::set_prompt_dialog_hook({});
}
