// The harness's own pieces: the scenario reader, the frame hash and the
// reduced reference pictures that mismatches are shown with.
#include <gtest/gtest.h>

#include "frames.h"
#include "scenario.h"
#include "sha256.h"

using namespace qv_e2e;

TEST(E2eScenario, ReadsStepsWithLinesAndKeepsTypedTextWhole) {
    const auto steps = parse_scenario("# logo\n\nwait screen MainMenuScreen\r\n"
                                      "type  Ann Lee \nclick at 10 -2\nkey Alt+Return\nclose\n");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].args, (std::vector<std::string>{"screen", "MainMenuScreen"}));
    EXPECT_EQ(steps[1].args, std::vector<std::string>{"Ann Lee "});
    EXPECT_EQ(steps[2].args, (std::vector<std::string>{"at", "10", "-2"}));
    EXPECT_EQ(steps[4].verb, "close");
}

TEST(E2eScenario, BadStepsNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"jump 3", "line 1: unknown step \"jump\""},
        {"\nwait updates 0", "line 2: wait: wants \"screen CLASS\", \"state QUERY VALUE\" or \"updates N\""},
        {"wait updates x", "line 1: wait: wants \"screen CLASS\", \"state QUERY VALUE\" or \"updates N\""},
        {"wait", "line 1: wait: wants screen, state or updates"},
        {"click at 3", "line 1: click: wants a skin path or \"at X Y\""},
        {"click", "line 1: click: wants a skin path or \"at X Y\""},
        {"drag 1 2 3", "line 1: drag: wants X1 Y1 X2 Y2"},
        {"type", "line 1: type: wants a text"},
        {"expect screen", "line 1: expect: wants QUERY VALUE"},
        {"snap", "line 1: snap: wants one name"},
        {"close now", "line 1: close: takes nothing"},
    };
    for (const auto& c : cases) {
        try {
            parse_scenario(c.text);
            ADD_FAILURE() << c.text;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(E2eFrames, Sha256MatchesKnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding: the length does not fit after 56 bytes.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(E2eFrames, HashTakesWordsLittleEndian) {
    Picture p{1, 1, {0x11223344}};
    EXPECT_EQ(frame_hash(p), sha256_hex(std::string("\x44\x33\x22\x11", 4)));
}

TEST(E2eFrames, ReducedReferenceAndDifferences) {
    Picture frame{4, 2, {0xFF000000, 0xFF000003, 0xFF0000FF, 0xFF0000FF,  //
                         0xFF000001, 0xFF000001, 0xFF0000FF, 0x000000FF}};
    const Picture small = box_reduce(frame, 2);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 1);
    // (0 + 3 + 1 + 1) / 4 rounds to 1; alpha (3 × 255 + 0) / 4 rounds to 191.
    EXPECT_EQ(small.words, (std::vector<uint32_t>{0xFF000001, 0xBF0000FF}));

    Picture other = small;
    EXPECT_EQ(first_difference(small, other), -1);
    other.words[1] ^= 1;
    EXPECT_EQ(first_difference(small, other), 1);
    EXPECT_EQ(first_difference(small, Picture{1, 1, {0}}), 0);
    const Picture diff = difference_picture(small, other);
    EXPECT_EQ(diff.words[1], 0xFFFF00FFu);
    EXPECT_NE(diff.words[0], 0xFFFF00FFu);
}
