/*
 * Loads small font descriptors and checks the layers, defines and error boxes they produce. A test
 * passes its text to Load, which writes it to a scratch file and runs it through a new FontData,
 * then inspects the public records of that object. Commands take effect in order; a failed one
 * normally ends the load with initialized false and earlier results kept, which is why several
 * texts carry a further command that must not run. Error boxes are collected by the fixture and
 * not by FontData, so they pile up over several loads within one test.
 */
#include "font_fixture.h"

#include <climits>

using namespace Velk;

namespace {

class FontDataTest : public font_test::FontFixture {
protected:
    // Loads the text as fonts/t.txt into fresh data.
    std::unique_ptr<FontData> Load(const std::wstring& text) {
        Write("fonts/t.txt", text);
        auto data = std::make_unique<FontData>();
        // Load returns true even for a descriptor with a failing command; whether the commands
        // succeeded is told by initialized.
        EXPECT_TRUE(data->Load(&app, "fonts/t.txt"));
        return data;
    }
    static const CharData* Char(FontData& d, wchar_t c) {
        // Layer names are stored in upper case, so "Main" is looked up as MAIN. A missing layer
        // makes at() throw, which fails the test.
        return d.fontLayerMap.at(L"MAIN")->Find(c);
    }
};

// Gives Main the fixture's 32 x 6 sheet, the size against which image rectangles are checked.
const std::wstring kLayer = L"CreateLayer Main;\nLayerSetImage Main 'sheet.png';\n";

} // namespace

TEST_F(FontDataTest, AFailedCommandShowsOneFatalErrorBoxWithItsLineAndStops) {
    // Draw mode 2 is refused on the third line. The ascent staying 4 and not becoming 9 shows that
    // the fourth line did not run.
    auto d = Load(L"CreateLayer Main;\nLayerSetAscent Main 4;\nLayerSetDrawMode Main 2;\nLayerSetAscent Main 9;\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "FATAL ERROR");
    EXPECT_EQ(boxes[0].flags, platform::MB_OK | platform::MB_ICONHAND);
    EXPECT_EQ(boxes[0].text, "Font Descriptor Error in fonts/t.txt\r\nInvalid Paramater Type on Line 3:\r\n"
                             "\r\nLayerSetDrawMode Main 2");
    EXPECT_FALSE(d->initialized);
    EXPECT_EQ(d->fontLayerMap.at(L"MAIN")->ascent, 4); // earlier commands keep their effect
    EXPECT_EQ(d->currentLineNum, 0);
}

TEST_F(FontDataTest, CommandErrorsReportTheirOwnTexts) {
    // An undefined layer produces two boxes for one command, hence a list of messages. The
    // rectangle cases surround the 32 x 6 sheet: one that starts at 29 and is 4 wide ends at 33,
    // one column too far. With 2147483647 as the start, adding the size would overflow a 32-bit
    // int, and the rectangle still has to be refused.
    struct Case {
        const wchar_t* command;
        std::vector<std::string> messages;
    } cases[] = {
        {L"LayerSetAscent Other 3", {"Undefined Layer", "Invalid Paramater Type"}},
        {L"LayerSetAscent (Main) 3", {"Invalid Paramater Type"}},
        {L"LayerSetAscent Main", {"Invalid Number of Parameters"}},
        {L"NoSuchCommand 1", {"Unknown Command"}},
        {L"Define Size 4; LayerSetAscent Main Size", {"Invalid Paramater Type"}}, // literal ints only
        {L"LayerSetAscent Main +5", {"Invalid Paramater Type"}},
        {L"LayerSetCharWidths Main ('a' 'b') (1)", {"List Size Mismatch"}},
        {L"LayerSetColorMult Main (1 1 1)", {"Invalid Paramater Type"}},
        {L"LayerSetOffset Main (1 2 3)", {"Invalid Paramater Type"}},
        {L"CreateLayer Other; LayerSetImageMap Other ('a') ((0 0 1 1))", {"Layer image not set"}},
        {L"LayerSetImage Main 'missing.png'", {"Failed to Load Image"}},
        {L"LayerSetImageMap Main ('a') ((0 0 -1 6))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a') ((0 0 4 -1))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a') ((2147483647 0 10 6))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a') ((0 2147483647 1 10))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a') ((-1 0 1 1))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a') ((29 0 4 6))", {"Image rectangle out of bounds"}},
        {L"LayerSetImageMap Main ('a' 'b') ((0 0 4 6) (0 0 4))", {"Invalid Paramater Type"}},
        {L"LayerSetKerningPairs Main ('A') (1)", {"Invalid Paramater Type"}},
        {L"LayerSetCharWidths Main ('\U0001F600') (5)", {"Invalid Paramater Type"}},
        {L"(LayerSetAscent) Main 1", {"Missing Command"}},
        {L"Define 'x' 1", {"Invalid Paramater Type"}},
        {L"Define X (Y)", {"Unable to Dereference \"Y\""}},
    };
    for (const Case& c : cases) {
        // Without this, the boxes of earlier cases would be counted again.
        boxes.clear();
        auto d = Load(kLayer + c.command + L";\nLayerSetAscent Main 1;\n");
        EXPECT_EQ(Messages(), c.messages) << platform::wide_to_utf8(c.command);
        EXPECT_FALSE(d->initialized) << platform::wide_to_utf8(c.command);
        // The command after the failing one would have set the ascent to 1.
        EXPECT_EQ(d->fontLayerMap.at(L"MAIN")->ascent, 0) << platform::wide_to_utf8(c.command);
    }
}

TEST_F(FontDataTest, ADuplicateLayerIsReportedAndLoadingGoesOn) {
    auto d = Load(L"CreateLayer Main; createlayer main; LayerSetAscent MAIN 7;");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Layer Already Exists"});
    EXPECT_TRUE(d->initialized);
    // The second layer still enters the list, but the name keeps pointing to the first one, which
    // therefore receives the ascent. The mixed spelling also shows that commands and layer names
    // ignore case.
    EXPECT_EQ(d->fontLayerList.size(), 2u);
    EXPECT_EQ(d->fontLayerMap.at(L"MAIN"), &d->fontLayerList.front());
    EXPECT_EQ(d->fontLayerList.front().ascent, 7);
}

TEST_F(FontDataTest, PerItemListsApplyTheValidItemsThenFail) {
    // 'bc' is not a single character, so the second item fails after 'a' has received its 5, and
    // the width 6 is not stored.
    auto d = Load(kLayer + L"LayerSetCharWidths Main ('a' 'bc') (5 6);");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Paramater Type"});
    EXPECT_EQ(Char(*d, L'a')->width, 5);
    EXPECT_EQ(Char(*d, L'b')->width, 0);
}

TEST_F(FontDataTest, CharacterCommandsFillTheRecords) {
    auto d = Load(kLayer +
                  L"LayerSetImageMap Main ('a' '\u0416') ((0 0 4 6) (4 1 4 5));\n"
                  L"LayerSetCharOffsets Main ('a') ((1 -2));\n"
                  L"LayerSetCharOrders Main ('a') (3);\n"
                  L"LayerSetKerningPairs Main ('AV' 'ab' 'zq') (-300 7 1);\n"
                  L"LayerSetColorMult Main (1 0.5 0.5 1);\n"
                  L"LayerSetColorAdd Main (0 0 0 1000000000000);\n"
                  L"LayerPointRange Main 8 -1; LayerSetPointSize Main 12; LayerSetSpacing Main -1;\n"
                  L"LayerSetOffset Main (2 3); LayerSetBaseOrder Main -1; LayerSetDrawMode Main 1;\n"
                  L"LayerSetAscentPadding Main 2; LayerSetLineSpacingOffset Main -3; LayerSetAscent Main 11;\n"
                  L"LayerRequireTags Main ('bold' 'Big'); LayerExcludeTags Main ('small');\n"
                  L"SetDefaultPointSize 0x10;\n");
    ASSERT_TRUE(d->initialized) << (boxes.empty() ? "" : boxes[0].text);
    const FontLayer& L = *d->fontLayerMap.at(L"MAIN");
    EXPECT_EQ(Char(*d, L'a')->imageRect, Rect(0, 0, 4, 6));
    EXPECT_EQ(Char(*d, L'a')->offset.y, -2);
    EXPECT_EQ(Char(*d, L'a')->order, 3);
    EXPECT_EQ(Char(*d, 0x416)->imageRect, Rect(4, 1, 4, 5));
    EXPECT_EQ(L.defaultHeight, 6); // tallest height + offset y: max(6 - 2, 5)
    // The offset is kept in a signed byte, so -300 wraps to -300 + 256 = -44.
    EXPECT_EQ(L.charData[0]->at('A').kerningOffsets.at('V'), -44);
    EXPECT_EQ(L.charData[0]->at('a').kerningOffsets.at('b'), 7);
    // 'z' has a page (page 0), so its pair is kept too.
    EXPECT_EQ(L.charData[0]->at('z').kerningOffsets.at('q'), 1);
    // Colour parts are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127.
    EXPECT_EQ(L.colorMult, Color(255, 127, 127, 255));
    // A part too large for an int is held at INT_MAX instead of wrapping.
    EXPECT_EQ(L.colorAdd.alpha, INT_MAX);
    EXPECT_EQ(L.minPointSize, 8);
    EXPECT_EQ(L.maxPointSize, -1);
    EXPECT_EQ(L.pointSize, 12);
    EXPECT_EQ(L.spacing, -1);
    EXPECT_EQ(L.offset.x, 2);
    EXPECT_EQ(L.baseOrder, -1);
    EXPECT_EQ(L.ascentPadding, 2);
    EXPECT_EQ(L.lineSpacingOffset, -3);
    EXPECT_EQ(L.ascent, 11);
    EXPECT_EQ(L.drawMode, 1);
    // Tags are stored in upper case, in the order given.
    EXPECT_EQ(L.requiredTags, (std::vector<std::wstring>{L"BOLD", L"BIG"}));
    EXPECT_EQ(L.excludedTags, std::vector<std::wstring>{L"SMALL"});
    EXPECT_EQ(d->defaultPointSize, 16);
}

TEST_F(FontDataTest, KerningStopsAtTheFirstCharacterWithoutAPage) {
    auto d = Load(kLayer + L"LayerSetCharWidths Main ('a') (5);\n"
                           L"LayerSetKerningPairs Main ('ab' '\u0416a' 'ac') (1 2 3);");
    EXPECT_TRUE(d->initialized);
    const CharData& a = d->fontLayerMap.at(L"MAIN")->charData[0]->at('a');
    EXPECT_EQ(a.kerningOffsets.size(), 1u);
    // Looking for the missing page must not create it.
    EXPECT_FALSE(d->fontLayerMap.at(L"MAIN")->charData[4]);
}

TEST_F(FontDataTest, DefinesAndSpanListsAreStoredResolved) {
    auto d = Load(L"CreateHorzSpanRectList R (0 10 99 20) (4 6);\n"
                  L"Define Pair ('x' 'y2');\nDefine Copy Pair;\nDefine Word 'it''s';\n"
                  L"CreateHorzSpanRectList Wrap (2147483647 0 1 1) (1 1);\n");
    ASSERT_TRUE(d->initialized);
    // The spans lie side by side from x 0: the first is 4 wide, so the second starts at 4 and is 6
    // wide. Top and height come from the given rectangle, while its width of 99 is not used.
    EXPECT_EQ(d->DataElementToString(d->FindDefine(L"r")), L"((0, 10, 4, 20), (4, 10, 6, 20))");
    EXPECT_EQ(d->DataElementToString(d->FindDefine(L"COPY")), L"(x, y2)");
    // A string by itself is written with quotes, and a quote inside it is doubled; inside a list,
    // as above, strings appear bare.
    EXPECT_EQ(d->DataElementToString(d->FindDefine(L"word")), L"'it''s'");
    // The second span starts at 2147483647 + 1, which wraps to the lowest int and is not an error.
    EXPECT_EQ(d->DataElementToString(d->FindDefine(L"wrap")),
              L"((2147483647, 0, 1, 1), (-2147483648, 0, 1, 1))");
    EXPECT_FALSE(d->Load(&app, "fonts/t.txt")); // a second load is refused
}

TEST_F(FontDataTest, ImagesResolveBesideTheDescriptorAndAreLoadedOnce) {
    app.images["/abs/other.png"] = font_test::Sheet(2, 2, 0xFFFFFFFFu);
    auto d = Load(L"CreateLayer A; LayerSetImage A 'sheet.png'; CreateLayerFrom B A;"
                  L"LayerSetImage B 'sheet.png'; CreateLayer C; LayerSetImage C '/abs/other.png';");
    ASSERT_TRUE(d->initialized);
    // The relative name is looked up in the descriptor's folder and the absolute path is used as
    // it stands. Layers A and B both name sheet.png, yet it is requested once.
    EXPECT_EQ(app.requested, (std::vector<std::string>{"fonts/sheet.png", "/abs/other.png"}));
    EXPECT_EQ(d->fontLayerMap.at(L"B")->image, app.images["fonts/sheet.png"]);
    EXPECT_EQ(d->fontLayerMap.at(L"C")->image->GetWidth(), 2);
}

TEST_F(FontDataTest, LayerCopiesOwnTheirPages) {
    auto d = Load(kLayer + L"LayerSetCharWidths Main ('a') (5); CreateLayerFrom Copy Main;"
                           L"LayerSetCharWidths Copy ('a') (9); LayerSetAscent Copy 3;");
    ASSERT_TRUE(d->initialized);
    // The new width 9 in the copy must not reach the source layer. The image, by contrast, is the
    // same object in both.
    EXPECT_EQ(Char(*d, L'a')->width, 5);
    EXPECT_EQ(d->fontLayerMap.at(L"COPY")->Find(L'a')->width, 9);
    EXPECT_EQ(d->fontLayerMap.at(L"COPY")->image, d->fontLayerMap.at(L"MAIN")->image);
}

TEST_F(FontDataTest, LongErrorPartsAreCutAtACharacterBoundary) {
    // "Nosuch" takes 6 bytes in UTF-8 and each of the 200 accented letters takes 2, so the command
    // is 406 bytes long and has to be shortened.
    std::wstring command = L"Nosuch";
    for (int i = 0; i < 200; ++i)
        command += L"\u00e9";
    Load(command + L";");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    // The command follows the first blank line of the box; the 4 skips the two line ends
    // themselves.
    const std::string shown = text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_EQ(shown.size(), 6u + 2 * 124); // 255 bytes would split an é
    // Half a character at the end would not survive the conversion to wide text and back.
    EXPECT_EQ(platform::wide_to_utf8(platform::utf8_to_wide(shown)), shown);
}

TEST_F(FontDataTest, ManyLayersAndItemsLoad) {
    // Covers size in two directions: 3000 separate commands that each add a layer, then a single
    // command with a list of 5000 widths.
    std::wstring text;
    for (int i = 0; i < 3000; ++i)
        text += L"CreateLayer L" + std::to_wstring(i) + L";";
    text += L"CreateHorzSpanRectList R (0 0 1 1) (";
    for (int i = 0; i < 5000; ++i)
        text += L"1 ";
    text += L");";
    auto d = Load(text);
    EXPECT_TRUE(d->initialized);
    EXPECT_EQ(d->fontLayerList.size(), 3000u);
}

TEST_F(FontDataTest, WithoutAnApplicationNothingIsShown) {
    Write("fonts/t.txt", L"Nosuch;");
    // Built by hand, because the Load helper passes the test application. With a null application
    // the failure shows in initialized alone.
    FontData d;
    d.Load(nullptr, "fonts/t.txt");
    EXPECT_FALSE(d.initialized);
    EXPECT_TRUE(boxes.empty());
}
