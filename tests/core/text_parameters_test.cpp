/*
 * Checks how placeholders in a text are replaced from a map, for wide and narrow texts, and how
 * such a map is stored in a stream. The keys are applied one after another in map order, so a
 * value may bring in a placeholder that a later key fills. That makes both the key order and the
 * limit on the text's length part of the behaviour tested here.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "t/Stream.h"
#include "t/TextParameters.h"

#include "stream_helpers.h"

using tavik::TextParameters;
using tavik::test::hex;

namespace {

std::wstring applied(const TextParameters& parameters, std::wstring text) {
    tavik::apply_text_parameters(parameters, text);
    return text;
}

} // namespace

TEST(TextParameters, FillsPlaceholdersInKeyOrder) {
    struct Case {
        TextParameters parameters;
        std::wstring text;
        std::wstring expected;
    };
    // In the first case %a% becomes "x%b%" and the later key %b% turns that into "xy". In the
    // second, %b% brings in %a% after that key has had its turn, so it stays. A value that holds
    // its own key is not searched again, or the replacement would never end.
    const Case cases[] = {
        {{{L"%a%", L"x%b%"}, {L"%b%", L"y"}}, L"%a%", L"xy"},
        {{{L"%a%", L"y"}, {L"%b%", L"x%a%"}}, L"%b%", L"x%a%"},
        {{{L"%price%", L"15"}}, L"%price% and %price%", L"15 and 15"},
        {{{L"%a%", L"x%a%"}}, L"%a%", L"x%a%"},
        {{{L"%a%", L"%a%%a%"}}, L"<%a%>", L"<%a%%a%>"},
        {{{L"", L"boom"}, {L"%n%", L"1"}}, L"n=%n%", L"n=1"},
        {{{L"%q%", L"1"}}, L"nothing here", L"nothing here"},
        {{}, L"%a%", L"%a%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applied(c.parameters, c.text), c.expected) << c.text.size();
}

TEST(TextParameters, ChainedValuesStopAtTheLengthCap) {
    // Each of n keys names the next one twice: the text doubles per key.
    const auto chain = [](int n) {
        TextParameters parameters;
        for (int i = 0; i < n; ++i) {
            // A key such as %k00% has 5 characters and the closing zero, which fits into 8.
            wchar_t key[8], next[8];
            std::swprintf(key, 8, L"%%k%02d%%", i);
            std::swprintf(next, 8, L"%%k%02d%%", i + 1);
            parameters[key] = i + 1 < n ? std::wstring(next) + next : L"ab";
        }
        return parameters;
    };
    std::wstring doubled;
    for (int i = 0; i < 512; ++i)
        doubled += L"ab";
    // Ten keys double the text nine times, the last one giving "ab": 512 copies.
    EXPECT_EQ(applied(chain(10), L"<%k00%>"), L"<" + doubled + L">");

    std::wstring text = L"<%k00%>";
    try {
        // Placeholders are 5 characters long, so 18 doublings make 262144 * 5 = 1310720 characters
        // and pass the cap; 30 keys are more than enough.
        tavik::apply_text_parameters(chain(30), text);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Text parameters make a text longer than 1048576 characters");
    }
    // A failed call leaves the caller's text as it was.
    EXPECT_EQ(text, L"<%k00%>");

    tavik::StringParameters narrow;
    // Starting at 100 keeps each number at three digits, so the text order of the keys is also
    // their numeric order.
    for (int i = 0; i < 30; ++i)
        narrow["%k" + std::to_string(100 + i) + "%"] =
            "%k" + std::to_string(101 + i) + "%%k" + std::to_string(101 + i) + "%";
    std::string small = "%k100%";
    EXPECT_THROW(tavik::apply_string_parameters(narrow, small), std::runtime_error);
}

TEST(TextParameters, KeysOrderByUtf16Units) {
    // U+FF01 sorts after U+1F600 in UTF-16 (after its surrogate D83D), unlike UTF-32.
    TextParameters p{{L"\uFF01", L"a"}, {L"\U0001F600", L"b"}, {L"x", L"c"}, {L"xy", L"d"}};
    std::vector<std::wstring> keys;
    for (const auto& [k, v] : p)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"x", L"xy", L"\U0001F600", L"\uFF01"}));
}

namespace {
struct Grouping : std::numpunct<wchar_t> {
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L','; }
};
} // namespace

TEST(TextParameters, IntegersAreFormattedWithoutGrouping) {
    // The locale owns the facet and deletes it. With it 1234567 would print as "1,234,567" through
    // a stream that takes the global locale, which must be reset below for the tests that follow.
    std::locale::global(std::locale(std::locale::classic(), new Grouping));
    TextParameters p;
    tavik::set_text_parameter_int(p, L"%n%", -7);
    EXPECT_EQ(p[L"%n%"], L"-7");
    tavik::set_text_parameter_int(p, L"%n%", 1234567);
    EXPECT_EQ(p[L"%n%"], L"1234567");
    // The lowest int32 has no positive counterpart, so code that negates first would overflow
    // here.
    tavik::set_text_parameter_int(p, L"%m%", INT32_MIN);
    EXPECT_EQ(p[L"%m%"], L"-2147483648");
    tavik::set_text_parameter(p, L"%n%", L"second");
    EXPECT_EQ(p[L"%n%"], L"second");
    std::locale::global(std::locale::classic());
}

TEST(StringParameters, ApplyAndStreamForm) {
    tavik::StringParameters map;
    tavik::set_string_parameter(map, "%state%", "on");
    std::string text = "is %state%";
    tavik::apply_string_parameters(map, text);
    EXPECT_EQ(text, "is on");

    std::stringbuf buffer(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&buffer);
    tavik::io::write_string_to_string_map(out, {{"a", "bc"}});
    tavik::io::write_string_to_string_map(out, {});
    EXPECT_EQ(buffer.str(), hex("01000000 01000000 61 02000000 6263") + hex("00000000"));

    std::stringbuf in_buffer(buffer.str() + hex("02000000 01000000 6B 01000000 31 01000000 6B"),
                             std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&in_buffer);
    tavik::StringParameters read{{"old", "x"}};
    tavik::io::read_string_to_string_map(in, read);
    EXPECT_EQ(read, (tavik::StringParameters{{"a", "bc"}}));
    tavik::io::read_string_to_string_map(in, read);
    EXPECT_TRUE(read.empty());
    // Damaged: the second pair is cut short; the first is kept.
    tavik::io::read_string_to_string_map(in, read);
    EXPECT_TRUE(in.fail());
    // The cut pair repeats the key "k" without a value, yet "1" stays: a pair is stored only once
    // both halves are read.
    EXPECT_EQ(read, (tavik::StringParameters{{"k", "1"}}));
}
