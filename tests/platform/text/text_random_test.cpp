/*
 * Checks the random numbers against a fixed sequence, the UTF-16LE and UTF-8 conversions in both
 * directions, and ASCII case handling. The generator keeps its state per thread, so a test that
 * needs known numbers seeds it or starts a new thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/system/random.h"
#include "platform/text/text.h"

TEST(GameRandom, ReproducesTheOriginalSequence) {
    platform::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(platform::rand(), e);
}

TEST(GameRandom, ThreadsHaveIndependentSequencesStartingAtOne) {
    platform::srand(12345);
    platform::rand();
    int first_in_thread = -1;
    std::thread t([&] { first_in_thread = platform::rand(); });
    t.join();
    EXPECT_EQ(first_in_thread, 41); // a new thread starts from seed 1
}

TEST(Utf16le, RoundTripsUmlautAndSurrogatePairByteForByte) {
    const std::wstring text = L"a\u00fc\U0001F600z";
    const std::string bytes = platform::utf16le_from_wide(text);
    // The length is given because the text holds zero bytes: 2 + 2 + 4 + 2 = 10, the pair D83D
    // DE00 taking four.
    const std::string expected("a\0\xfc\0\x3d\xd8\x00\xde"
                               "z\0",
                               10);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(platform::wide_from_utf16le(bytes.data(), bytes.size()), text);
}

TEST(Utf16le, LoneSurrogateAndOddByteAreRecoveredSafely) {
    // The literal is split because "a" would otherwise be read as part of the hex escape. The
    // unpaired D83D becomes U+FFFD, and the odd last byte is dropped.
    const std::string lone("\x3d\xd8"
                           "a\0"
                           "x",
                           5);
    EXPECT_EQ(platform::wide_from_utf16le(lone.data(), lone.size()), L"\ufffda");
}

TEST(Utf8, RoundTripsAndReplacesMalformedInput) {
    const std::wstring text = L"Gr\u00fc\u00dfe \u4e16\U0001F600";
    EXPECT_EQ(platform::utf8_to_wide(platform::wide_to_utf8(text)), text);
    EXPECT_EQ(platform::utf8_to_wide("a\xff"
                                     "b\xc3"),
              L"a\ufffdb\ufffd");
    // The two bytes give one replacement character, not one each.
    EXPECT_EQ(platform::utf8_to_wide("\xc0\xaf"), L"\ufffd"); // overlong
}

TEST(AsciiCase, ComparesWithoutCase) {
    EXPECT_EQ(platform::ascii_icompare("Data/Music", "DATA/music"), 0);
    EXPECT_LT(platform::ascii_icompare("abc", "ABD"), 0);
    EXPECT_GT(platform::ascii_icompare("abcd", "ABC"), 0);
    EXPECT_EQ(platform::ascii_upper("xml/a.Pak"), "XML/A.PAK");
}
