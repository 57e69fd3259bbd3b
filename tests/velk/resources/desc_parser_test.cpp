/*
 * Feeds small files to the command parser and compares what comes out. A recording subclass turns
 * each parsed command into text, so a whole parse can be checked as a list of strings. The fixture
 * writes raw bytes to a scratch folder, which lets cases use 8-bit and 16-bit text alike, and the
 * parser reads them back by path. The last tests call the number, quote and define conversions
 * directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "utf16_file.h"
#include "velk/resources/DescParser.h"

namespace fs = std::filesystem;
using namespace Velk;

namespace {

// Records every command as text and every error with its line.
class Recorder : public DescParserW {
public:
    // Returning false for Fail stops the parse: in "A 1; Fail; B 2" the third command never
    // arrives, and ParseFile fails with no error text.
    bool ExecuteCommand(ListDataElement* command) override {
        commands.push_back(DataElementToString(command));
        lineOfCommand.push_back(currentLineNum);
        // Compares the whole rendered command, so a Define with a further argument stores nothing.
        // SetDefine takes over the new list that GetValues filled from the third element.
        if (commands.back() == L"(Define, Pair, (1, 2))") {
            auto* values = new ListDataElement;
            GetValues(static_cast<ListDataElement*>(command->elements[2]), values);
            SetDefine(L"pair", values);
        }
        return static_cast<SingleDataElementW*>(command->elements[0])->text != L"Fail";
    }
    // Copies the line number and command text at once, because both are back to 0 and empty when
    // ParseFile returns.
    bool ReportError(const std::wstring& message) override {
        errors.push_back(message);
        errorLine = currentLineNum;
        errorCommand = currentLine;
        return DescParserW::ReportError(message);
    }
    std::vector<std::wstring> commands, errors;
    std::vector<int> lineOfCommand;
    int errorLine = -1;
    std::wstring errorCommand;
};

class DescTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("desc_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& bytes) {
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        const std::string path = (dir / ("d" + std::to_string(++n) + ".txt")).string();
#pragma GCC diagnostic pop
        // Binary mode keeps line endings and 16-bit bytes as given. The temporary stream closes at
        // the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path dir;
    int n = 0;
};

} // namespace

TEST_F(DescTest, FilesOfOneLine) {
    // With the default separators a line feed only parts words, so "A a#b\n# B\n C" is one
    // command: the "#" inside a word is kept, the one starting a line hides B, and C becomes the
    // last argument.
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::wstring> commands;
        const wchar_t* error;
    } cases[] = {
        {"A 1; B 2", true, {L"(A, 1)", L"(B, 2)"}, L""},
        {"A 1; # note", true, {L"(A, 1)"}, L""},
        {"A (1 2", false, {}, L"Unterminated List"},
        {"A 1)", false, {}, L"Unexpected List End"},
        {"A x(1)", false, {}, L"Unexpected List Start"},
        {"A 'x", false, {}, L"Unterminated Single Quotes"},
        {"A \"x", false, {}, L"Unterminated Double Quotes"},
        {"(1 2) A", false, {}, L"Missing Command"},
        {"A 'x;y' \"a, b\"", true, {L"(A, 'x;y', \"a, b\")"}, L""},
        {"Define Pair (1, 2) 'a b'", true, {L"(Define, Pair, (1, 2), 'a b')"}, L""},
        {"# c\n\n   \n", true, {}, L""},
        {"A a#b\n# B\n C", true, {L"(A, a#b, C)"}, L""},
        {"A 'it\\'s'", true, {L"(A, 'it's')"}, L""},
        {"A x\\(y", true, {L"(A, x(y)"}, L""},
        {"A 'd\\\\\\\\f'", true, {L"(A, 'd\\\\f')"}, L""},
        {"A 1; Fail; B 2", false, {L"(A, 1)", L"(Fail)"}, L""},
        // After a ";" the blanks are skipped and a "#" comments out the rest
        // of the line, its ";" included.
        {"A 1;\t# x; B 2", true, {L"(A, 1)"}, L""},
        // An escaped line feed inside quotes is kept; the next line's
        // leading blanks are not.
        {"A 'a\\\n  b'", true, {L"(A, 'a\nb')"}, L""},
    };
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_EQ(r.ParseFile(Write(c.text)), c.ok) << c.text;
        EXPECT_EQ(r.commands, c.commands) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.currentLineNum, 0);
        EXPECT_TRUE(r.currentLine.empty());
    }
}

TEST_F(DescTest, ErrorsSeeTheCommandsFirstLine) {
    Recorder r;
    EXPECT_FALSE(r.ParseFile(Write("\n\nA (1\n2")));
    EXPECT_EQ(r.errors, std::vector<std::wstring>{L"Unterminated List"});
    EXPECT_EQ(r.errorLine, 3);
    EXPECT_EQ(r.errorCommand, L"A (1\n2");
    EXPECT_EQ(r.currentLineNum, 0);

    Recorder missing;
    EXPECT_FALSE(missing.ParseFile((dir / "none.txt").string()));
    EXPECT_TRUE(missing.errors.empty());
}

TEST_F(DescTest, SixteenBitFilesReadTheSame) {
    const std::wstring text = L"A 1; B '\u00e9\U0001F600';\r\nC (x y)";
    for (bool big : {false, true}) {
        Recorder r;
        // The unit FFFF ends the text in either byte order, so the junk after it must not reach a
        // command.
        EXPECT_TRUE(r.ParseFile(Write(Utf16File(text, big) + "\xFF\xFF" + "junk")));
        EXPECT_EQ(r.commands, (std::vector<std::wstring>{L"(A, 1)", L"(B, '\u00e9\U0001F600')",
                                                         L"(C, (x, y))"}))
            << big;
    }
    Recorder odd;
    EXPECT_TRUE(odd.ParseFile(Write(Utf16File(L"A 1", false) + "Z")));
    EXPECT_EQ(odd.commands, std::vector<std::wstring>{L"(A, 1)"});

    // FFFF ends the text also where a high surrogate waits for its low half.
    Recorder cut;
    // The bytes 3D D8 are the high surrogate D83D. What becomes of the lone half is left open; the
    // checks ask only that A comes first and that nothing after FFFF is read.
    EXPECT_TRUE(cut.ParseFile(Write(Utf16File(L"A 1;", false) + std::string("\x3D\xD8", 2) +
                                    "\xFF\xFF" + platform::utf16le_from_wide(L";B 2"))));
    ASSERT_FALSE(cut.commands.empty());
    EXPECT_EQ(cut.commands.front(), L"(A, 1)");
    for (const std::wstring& command : cut.commands)
        EXPECT_EQ(command.find(L'B'), std::wstring::npos);
}

TEST_F(DescTest, UnindentedLinesStartCommandsWithFlagTwo) {
    Recorder r;
    // With this value a line starting in the first column begins a command and an indented one
    // continues it. A ";" is then ordinary text, so "3;4" stays one word, and the empty line does
    // not part C from B.
    r.cmdSep = 2;
    EXPECT_TRUE(r.ParseFile(Write("A 1\n  2\nB 3;4\n\n\tC")));
    EXPECT_EQ(r.commands, (std::vector<std::wstring>{L"(A, 1, 2)", L"(B, 3;4, C)"}));
    EXPECT_EQ(r.lineOfCommand, (std::vector<int>{1, 3}));
}

TEST_F(DescTest, DeepNestingFailsWithoutExhaustingTheStack) {
    Recorder r;
    // Too deep a nesting is refused as an unexpected list start, while 200 levels must still
    // parse. The limit has to lie between the two.
    EXPECT_FALSE(r.ParseFile(Write("A " + std::string(100000, '('))));
    EXPECT_EQ(r.error, L"Unexpected List Start");
    Recorder ok;
    EXPECT_TRUE(ok.ParseFile(Write("A " + std::string(200, '(') + std::string(200, ')'))));
}

TEST(DescParser, NumbersAndQuotes) {
    int v = 7;
    EXPECT_TRUE(DescParserW::StringToInt(L"0x1F", v));
    EXPECT_EQ(v, 31);
    EXPECT_TRUE(DescParserW::StringToInt(L"-12", v));
    EXPECT_EQ(v, -12);
    // A failed conversion sets the value to 0 instead of leaving the old one. A minus sign is
    // accepted for decimal numbers but not before "0x".
    for (const wchar_t* bad : {L"-0x10", L"+5", L"1e3", L"", L"12a"}) {
        EXPECT_FALSE(DescParserW::StringToInt(bad, v)) << bad;
        EXPECT_EQ(v, 0);
    }
    EXPECT_TRUE(DescParserW::StringToInt(L"-", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(DescParserW::StringToInt(L"99999999999", v)); // wraps, no overflow
    EXPECT_TRUE(DescParserW::StringToInt(L"0xFFFFFFFF", v));
    EXPECT_EQ(v, -1);
    double d = 1;
    EXPECT_TRUE(DescParserW::StringToDouble(L"-2.5", d));
    EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(DescParserW::StringToDouble(L"2.", d));
    EXPECT_EQ(d, 2.0);
    EXPECT_TRUE(DescParserW::StringToDouble(L"-", d));
    EXPECT_EQ(d, 0.0);
    for (const wchar_t* bad : {L"1.2.3", L"1e3", L"", L"+1"})
        EXPECT_FALSE(DescParserW::StringToDouble(bad, d)) << bad;

    Recorder r;
    // Inside quotes a doubled quote of the same kind stands for one, while the other kind is plain
    // text.
    EXPECT_EQ(r.Unquote(L"'it''s'"), L"it's");
    EXPECT_EQ(r.Unquote(L"\"a'b\"\"c\""), L"a'b\"c");
    EXPECT_EQ(r.Unquote(L"plain"), L"plain");
    EXPECT_TRUE(r.IsLiteral(L"-1"));
    EXPECT_TRUE(r.IsLiteral(L"'x'"));
    EXPECT_FALSE(r.IsLiteral(L"Width"));
    EXPECT_FALSE(r.IsLiteral(L""));
}

TEST_F(DescTest, DefinesAndConversions) {
    Recorder r;
    ASSERT_TRUE(r.ParseFile(Write("Define Pair (1, 2)")));
    ListDataElement cmd;
    // The elements by index: 0 x, 1 pair, 2 the list ('a b' 3), 3 Name, 4 the list (pair), 5 the
    // quoted '(q)', whose brackets open no list.
    ASSERT_TRUE(r.SplitIntoElements(L"x pair ('a b' 3) Name (pair) '(q)'", &cmd, false));
    ASSERT_EQ(cmd.elements.size(), 6u);
    std::vector<int> ints;
    EXPECT_TRUE(r.DataToIntVector(cmd.elements[1], ints)); // a define holding a list
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));
    std::vector<std::wstring> strings;
    EXPECT_TRUE(r.DataToStringVector(cmd.elements[2], strings));
    EXPECT_EQ(strings, (std::vector<std::wstring>{L"a b", L"3"}));
    EXPECT_FALSE(r.DataToIntVector(cmd.elements[2], ints));
    std::wstring s;
    EXPECT_TRUE(r.DataToString(cmd.elements[3], s));
    EXPECT_EQ(s, L"Name");                            // not a define: the name itself
    EXPECT_FALSE(r.DataToString(cmd.elements[1], s)); // a list define
    EXPECT_TRUE(r.DataToString(cmd.elements[5], s));
    EXPECT_EQ(s, L"(q)");
    // The list (pair) holds a name that resolves to a list, which cannot become one string. The
    // failure also empties the two strings left from before.
    EXPECT_FALSE(r.DataToStringVector(cmd.elements[4], strings)); // nested list
    EXPECT_TRUE(strings.empty());
    ListDataElement list;
    EXPECT_TRUE(r.DataToList(cmd.elements[1], &list));
    EXPECT_EQ(r.DataElementToString(&list), L"(1, 2)");
    EXPECT_FALSE(r.DataToList(cmd.elements[3], &list));
    // DataToString falls back to the bare name, but a conversion that needs a list has no such
    // fallback and reports the unknown define.
    EXPECT_FALSE(r.DataToStringVector(cmd.elements[3], strings));
    EXPECT_EQ(r.error, L"Unable to Dereference \"Name\"");

    // Replacing a define frees the old value; the parser frees the rest.
    r.SetDefine(L"Pair", new SingleDataElementW(L"5"));
    // Names ignore case, so this replaces the 5 just stored under "Pair", and every spelling finds
    // 6.
    r.SetDefine(L"pair", new SingleDataElementW(L"6"));
    ASSERT_NE(r.FindDefine(L"PAIR"), nullptr);
    EXPECT_EQ(static_cast<SingleDataElementW*>(r.FindDefine(L"pAiR"))->text, L"6");
}
