/*
 * Checks the number readers and path helpers against tables of input, success flag and value. The
 * integer rows go through both the narrow and the wide reader, which must agree.
 */
#include <gtest/gtest.h>

#include "platform/files/folders.h"
#include "velk/common/TextUtils.h"

namespace {

TEST(NumberReaders, IntegersAndDecimals) {
    struct IntRow {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {
        {"0X1f", true, 31}, {"0x1A", true, 26}, {"-12", true, -12}, {"-", true, 0},
        {"0x", true, 0},    {"1x2", false, 0},  {"", false, 0},     {"12a", false, 0},
        {"4294967297", true, 1}, // wraps at 32 bits
    };
    for (const IntRow& r : ints) {
        // Starts at 77 so that a refused text is seen to store 0 and not leave the old value. A
        // lone "-" or "0x" is accepted as 0.
        int32_t v = 77;
        EXPECT_EQ(Velk::ParseInt(r.text, v), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
        std::wstring wide(r.text, r.text + std::char_traits<char>::length(r.text));
        EXPECT_EQ(Velk::ParseWideInt(wide, v), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
    struct DoubleRow {
        const wchar_t* text;
        bool ok;
        double value;
    } doubles[] = {
        {L"-2.5", true, -2.5}, {L"10", true, 10}, {L".25", true, 0.25},
        {L"1.2.3", false, 0},  {L"1e3", false, 0}, {L"", false, 0},
    };
    for (const DoubleRow& r : doubles) {
        double v = 77;
        EXPECT_EQ(Velk::ParseWideDouble(r.text, v), r.ok);
        EXPECT_DOUBLE_EQ(v, r.value);
    }
}

TEST(PathHelpers, NormalizeAndFullPath) {
    std::string p = "Data\\Sub\\File.PNG";
    Velk::NormalizePath(p);
    EXPECT_EQ(p, "data/sub/file.png");
    // The expected path is built from the current folder, so the test can run anywhere: "../"
    // takes off its last part.
    const std::string cwd = platform::current_folder();
    const std::string parent = cwd.substr(0, cwd.rfind('/'));
    EXPECT_EQ(Velk::GetFullPath("../f.txt"), parent + "/f.txt");
}

} // namespace
