/*
 * Calls the shared text, number, path, folder, random, timer and stack text helpers with fixed
 * input and compares the results, mostly exactly. Some of them work on state of the whole process:
 * the application data folder stays set after its check, while the random test closes the seeded
 * scopes it opens and leaves the generators moved on. The folder test works under a temporary
 * folder named after the process id and removes it at the end. The stack text test walks its own
 * stack, so its expectations depend on the name of the test program.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/system/random.h"
#include "velk/common/Common.h"
#include "velk/crash/StackText.h"

namespace fs = std::filesystem;
using namespace Velk;

TEST(Common, FormatStringKeepsLongResultsWhole) {
    // Lengths just below, at and just above 160, and one far beyond, would show a result cut off
    // at the edge of a fixed buffer.
    for (int n : {0, 159, 160, 161, 5000}) {
        const std::string s = FormatString("%s", std::string(n, 'x').c_str());
        EXPECT_EQ(s, std::string(n, 'x')) << n;
        const std::wstring w = FormatWString(L"%ls", std::wstring(n, L'y').c_str());
        EXPECT_EQ(w, std::wstring(n, L'y')) << n;
    }
    EXPECT_EQ(FormatString("%d-%s", 42, "a"), "42-a");
}

TEST(Common, NumbersAndCase) {
    EXPECT_EQ(FormatThousands(0), L"0");
    EXPECT_EQ(FormatThousands(999), L"999");
    EXPECT_EQ(FormatThousands(1000), L"1,000");
    EXPECT_EQ(FormatThousands(1000000), L"1,000,000");
    // Negative numbers give empty text, not a minus sign, in the int and the 64-bit call alike.
    EXPECT_EQ(FormatThousands(-1), L"");
    EXPECT_EQ(FormatThousands(int64_t{4294967296}), L"4,294,967,296"); // image totals pass 2^31
    EXPECT_EQ(FormatThousands(int64_t{-5}), L"");
    uint32_t v = 0;
    // Digits of either case are accepted: 1 * 256 + 10 * 16 + 15 = 431.
    EXPECT_TRUE(ParseHex("1aF", v));
    EXPECT_EQ(v, 431u);
    EXPECT_TRUE(ParseHex("FFFFFFFF", v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // Empty text counts as a valid zero and overwrites the old value. Nine digits or a letter past
    // F are refused.
    EXPECT_TRUE(ParseHex("", v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(ParseHex("12g4", v));
    EXPECT_FALSE(ParseHex("123456789", v));
    EXPECT_EQ(WStringToUpper(L"abc\u00e9\u0434"), L"ABC\u00c9\u0414");
    // The two bytes of the accented capital stay as they are: this function lowers ASCII letters,
    // whereas the wide one above also handles accented and Cyrillic letters.
    EXPECT_EQ(StringToLower("AbC\xC3\x89"), "abc\xC3\x89");
    EXPECT_TRUE(NoCaseLess("abc", "ABD"));
    // Texts that differ in case alone are equal, so neither is less. An ordered container needs
    // this from its comparison.
    EXPECT_FALSE(NoCaseLess("ABC", "abc"));
}

TEST(Common, TextConversionsRoundTrip) {
    EXPECT_EQ(StringToWString("a\xC3\xA9\xF0\x9F\x98\x80"), L"a\u00e9\U0001F600");
    const std::string bytes = "x\xFF\xC3\x28\xE9";
    const std::wstring w = StringToWString(bytes);
    EXPECT_EQ(w, std::wstring(L"x\u00ff\u00c3(\u00e9"));
    EXPECT_EQ(WStringToString(L"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    // Half of a surrogate pair is not a character and is dropped.
    EXPECT_EQ(WStringToString(std::wstring(1, wchar_t(0xD800))), "");
}

TEST(Common, PathFunctions) {
    const char* resolve[][3] = {
        {"images/a.png", "fonts", "fonts/images/a.png"},
        {"..\\x.png", "data\\fonts", "data\\x.png"},
        {"../../x", "a", "../x"},
        {"/x", "C:\\data", "C:\\x"},
        {"C:\\y.png", "any", "C:\\y.png"},
        {"./a/../b", "f/", "f/a/../b"},
    };
    // The columns are path, base folder and result. In "../../x" under "a" the first step up
    // cancels "a" and the second stays. A path starting with a slash keeps just the drive of the
    // base. A ".." further inside the path is left unresolved.
    for (const auto& c : resolve)
        EXPECT_EQ(ResolvePath(c[0], c[1]), c[2]) << c[0] << " in " << c[1];

    EXPECT_EQ(GetFileName("data\\fonts/big.fnt", true), "big");
    EXPECT_EQ(GetFileName("data\\fonts/big.fnt", false), "big.fnt");
    // The dot belongs to the folder, so it must not be taken for the start of an extension.
    EXPECT_EQ(GetFileName("ver1.2/readme", true), "readme");
    EXPECT_EQ(GetFileName("noext", true), "noext");
    EXPECT_EQ(GetFileName("a/", false), "");
    // One slash is removed, not the whole run of them.
    EXPECT_EQ(RemoveTrailingSlash("images//"), "images/");
    EXPECT_EQ(RemoveTrailingSlash(""), "");
    EXPECT_EQ(Trim("  a b \t"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(GetFolderOfPath("a/b\\c", true), "a/b\\");
    EXPECT_EQ(GetFolderOfPath("a\\b/c", false), "a\\b");
    EXPECT_EQ(GetFolderOfPath("file", true), "");
    EXPECT_EQ(DirectXErrorText(static_cast<HRESULT>(0x88760868u)), "D3DERR_DEVICELOST");
    EXPECT_EQ(DirectXErrorText(0), "S_OK");
    EXPECT_EQ(DirectXErrorText(static_cast<HRESULT>(0x8876086Cu)), "D3DERR_INVALIDCALL");
    EXPECT_EQ(DirectXErrorText(12345), "Unknown");
    SetAppDataDir("/tmp/x");
    // The getter returns the folder with a slash at the end, so file names can be appended
    // directly.
    EXPECT_EQ(GetAppDataDir(), "/tmp/x/");
}

TEST(Common, FoldersAreMadeAndDeleted) {
    const fs::path root = fs::temp_directory_path() / ("common_test_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(root);
    fs::create_directories(root);
    // Lies outside the tree to be deleted, so that the link made below leads out of it.
    const fs::path target = root / "target";
    fs::create_directories(target);
    std::ofstream(target / "keep.txt") << "keep";

    const std::string tree = (root / "out").string();
    MakeDir(tree + "/a/b");
    EXPECT_TRUE(fs::is_directory(tree + "/a/b"));
    MakeDir(tree + "/a/b"); // again: nothing changes
    std::ofstream(tree + "/a/b/f.txt") << "f";
    std::ofstream(tree + "/a/g.txt") << "g";
    fs::create_directory_symlink(target, tree + "/a/link");
    EXPECT_TRUE(FileExists(tree + "/a/b/f.txt"));
    // The pattern matches f.txt although the case differs, even on a file system that tells cases
    // apart.
    EXPECT_TRUE(FileExists(tree + "/a/b/F*.TXT"));
    EXPECT_FALSE(FileExists(tree + "/a/b/x*"));
    EXPECT_EQ(GetCurDir(), fs::current_path().string());

    EXPECT_FALSE(DeleteFolderTree("/"));
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(target / "keep.txt")); // the link's target is left alone
    fs::remove_all(root);
}

TEST(Common, RandFollowsTheSeededGenerator) {
    SeedRand(0);
    SeededRandomScope(false);
    // A seed of 0 gives the sequence of the standard generator seeded with 4357. The top bit is
    // masked off, so results are never negative.
    std::mt19937 reference(4357);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Rand(), static_cast<int32_t>(reference() & 0x7FFFFFFF)) << i;
    SaveRandState();
    const int32_t a = Rand(), b = Rand();
    RestoreRandState();
    EXPECT_EQ(Rand(), a);
    EXPECT_EQ(Rand(), b);
    SeededRandomScope(true);
    // This close has no open scope to match. If the count fell to -1, the next open would only
    // bring it back to 0 and Rand would stay on the platform generator.
    SeededRandomScope(true); // not below zero
    platform::srand(7);
    const int expected = platform::rand();
    // Seeded again because the line above used up the first number.
    platform::srand(7);
    EXPECT_EQ(Rand(), expected);
    for (int i = 0; i < 1000; ++i)
        ASSERT_LE(Rand(), 32767);
    SeededRandomScope(false);
    EXPECT_GT(Rand(), -1);
    SeededRandomScope(true);
    EXPECT_LE(Rand(), 32767);
}

TEST(Common, TimerAndLock) {
    PerfTimer t;
    EXPECT_EQ(t.GetDuration(), 0.0);
    t.Start();
    ::usleep(2000);
    // Durations are in milliseconds: the sleep of 2000 microseconds must show as at least 1.0,
    // which leaves some slack.
    EXPECT_GE(t.GetDuration(), 1.0);
    t.Stop();
    const double d = t.GetDuration();
    ::usleep(1000);
    EXPECT_EQ(t.GetDuration(), d);
    CriticalSection cs;
    std::lock_guard<CriticalSection> outer(cs);
    std::lock_guard<CriticalSection> inner(cs); // re-entrant
}

TEST(StackText, WalksTheCallersFrames) {
    const StackContext here = CurrentStackContext();
    const std::string frames = FormatStackByFrames(here);
    EXPECT_NE(frames.find("tests_velk"), std::string::npos) << frames;
    // The first line is 60 characters long: fields 16, 16, 4 and 8 wide with their gaps make 50,
    // and the module name adds 10. Renaming the test program breaks this.
    EXPECT_EQ(frames.find("\r\n"),
              16 + 2 + 16 + 2 + 4 + 1 + 8 + 1 + std::string("tests_velk").size());
    const std::string symbols = FormatStackWithSymbols(here, 0);
    EXPECT_NE(symbols.find("Params: "), std::string::npos);
    // The walk finishes with this line even when it went well up to the last frame.
    EXPECT_NE(symbols.find("StackWalk failed (error"), std::string::npos) << symbols;
    char name[256];
    uint32_t section = 0;
    uint64_t offset = 0;
    EXPECT_TRUE(LocateAddressInModule(reinterpret_cast<const void*>(here.pc), name, sizeof name,
                                      section, offset));
    EXPECT_GT(section, 0u); // an ELF section (0 is the null one)
    // A null address lies in no module, so the lookup reports failure.
    EXPECT_FALSE(LocateAddressInModule(nullptr, name, sizeof name, section, offset));
    const std::string version = GetWindowsVersionText();
    EXPECT_EQ(version.rfind("Windows Ver: NT ", 0), 0u);
    EXPECT_EQ(version.substr(version.size() - 2), "\r\n");
}
