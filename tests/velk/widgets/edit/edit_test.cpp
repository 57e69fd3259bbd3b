// The edit field driven through the widget manager with the key codes and
// characters the shell delivers: caret moves, typing, undo, limits, the
// clipboard, mouse selection, scrolling and the pixels of caret and outline.
#include <string>

#include "velk/graphics/image_helpers.h"
#include "velk/widgets/edit/EditListener.h"
#include "velk/widgets/edit/EditWidget.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;
using velk_test::At;

namespace {

class Listener : public EditListener {
public:
    void TextEntered(int, const std::wstring& t) override { entered.push_back(t); }
    bool AllowKey(int, int) override { return true; }
    bool AllowChar(int, wchar_t c) override { return c != refuse; }
    bool AllowText(int, const std::wstring&) override { return allowText; }
    std::vector<std::wstring> entered;
    wchar_t refuse = 0;
    bool allowText = true;
};

class Field : public EditWidget {
public:
    using EditWidget::EditWidget;
    using EditWidget::font;
};

class EditTest : public WidgetTest {
protected:
    EditTest() {
        wm.SetInputProcessor(nullptr);
        edit.SetFont(std::make_shared<EightFont>());
        edit.Resize(0, 0, 100, 20);
        wm.AddWidget(&edit);
        wm.SetFocus(&edit);
    }
    void Type(const std::wstring& s) {
        for (wchar_t c : s)
            wm.KeyChar(c);
    }
    void Key(int key) {
        wm.KeyDown(key);
        wm.KeyUp(key);
    }
    // A key with Control (or Shift, 16) held.
    void With(int modifier, int key) {
        wm.KeyDown(modifier);
        Key(key);
        wm.KeyUp(modifier);
    }
    // Control plus a letter and its control character, as the shell sends.
    void Control(int letter, wchar_t c) {
        wm.KeyDown(17);
        wm.KeyDown(letter);
        wm.KeyChar(c);
        wm.KeyUp(letter);
        wm.KeyUp(17);
    }
    void Place(const std::wstring& t, int caret) {
        edit.SetText(t, true);
        edit.cursorPos = caret;
        edit.hilitePos = -1;
    }

    Listener listener;
    Field edit{3, &listener};
};

} // namespace

TEST_F(EditTest, WordMovesStopAtWordStarts) {
    Place(L"hello world", 0);
    With(17, 39);
    EXPECT_EQ(edit.cursorPos, 6);
    With(17, 37);
    EXPECT_EQ(edit.cursorPos, 0);
    Key(35);
    EXPECT_EQ(edit.cursorPos, 11);
    Key(36);
    Key(37);
    EXPECT_EQ(edit.cursorPos, 0) << "left stops at the start";
}

TEST_F(EditTest, TypingIsOneUndoStepThatToggles) {
    Type(L"abc");
    EXPECT_EQ(edit.text, L"abc");
    Control(90, 26);
    EXPECT_EQ(edit.text, L"");
    Control(90, 26);
    EXPECT_EQ(edit.text, L"abc");

    // Backspaces at falling positions group too.
    Place(L"abcd", 4);
    edit.lastModifyIndex = 0;
    Key(8);
    Key(8);
    EXPECT_EQ(edit.text, L"ab");
    Control(90, 26);
    EXPECT_EQ(edit.text, L"abcd");
    Place(L"ab", 0);
    Key(8);
    EXPECT_EQ(edit.text, L"ab");
    EXPECT_EQ(edit.cursorPos, 0);
    Key(46);
    EXPECT_EQ(edit.text, L"b");
}

// Backspace, Delete and a typed character take a selection whole and leave
// the caret at its start (the typed character after it); a run of them is
// one undo step with the text before the selection went.
TEST_F(EditTest, ASelectionGoesWholeAndComesBackWithUndo) {
    const struct {
        const char* what;
        int key;
        wchar_t c;
        const wchar_t* text;
        int caret;
    } cases[] = {
        {"backspace", 8, 0, L"ho", 1},
        {"delete", 46, 0, L"ho", 1},
        {"typing", 0, L'x', L"hxo", 2},
    };
    for (const auto& c : cases) {
        Place(L"hello", 1);
        edit.hilitePos = 4;
        if (c.key)
            Key(c.key);
        else
            wm.KeyChar(c.c);
        EXPECT_EQ(edit.text, c.text) << c.what;
        EXPECT_EQ(edit.cursorPos, c.caret) << c.what;
        EXPECT_EQ(edit.hilitePos, -1) << c.what;
        Control(90, 26);
        EXPECT_EQ(edit.text, L"hello") << c.what;
    }
    // Right without Shift ends a selection at its far end.
    Place(L"hello", 1);
    edit.hilitePos = 4;
    Key(39);
    EXPECT_EQ(edit.cursorPos, 4);
    EXPECT_EQ(edit.hilitePos, -1);
}

TEST_F(EditTest, LimitsCutTheEnd) {
    edit.maxChars = 5;
    Place(L"abcde", 2);
    Type(L"x");
    EXPECT_EQ(edit.text, L"abxcd");
    edit.maxChars = -1;
    edit.maxPixels = 24;
    Place(L"ab", 2);
    Type(L"cd");
    EXPECT_EQ(edit.text, L"abc");
    // A width-check font of its own limit measures the text too.
    edit.maxPixels = -1;
    edit.AddWidthCheckFont(std::make_shared<EightFont>(), 16);
    Place(L"", 0);
    Type(L"xyz");
    EXPECT_EQ(edit.text, L"xy");
}

TEST_F(EditTest, SetTextSelectsAllAndScrolls) {
    edit.SetText(L"abc", false);
    EXPECT_EQ(edit.cursorPos, 3);
    EXPECT_EQ(edit.hilitePos, 0);
    Type(L"z");
    EXPECT_EQ(edit.text, L"z");

    edit.Resize(0, 0, 12, 20);
    edit.SetText(L"abcdef", false);
    EXPECT_EQ(edit.leftPos, 5) << "stops at the last character";

    edit.Resize(0, 0, 40, 20);
    edit.SetText(L"abcdefghijklmnop", false);
    ASSERT_GT(edit.leftPos, 0);
    wm.MouseMove(2, 5);
    wm.MouseDown(2, 5, 1);
    wm.MouseUp(2, 5, 1);
    EXPECT_EQ(edit.cursorPos, 0);
    EXPECT_EQ(edit.leftPos, 0);
}

TEST_F(EditTest, EnterReportsTheTextAndNoCharacter) {
    Type(L"ok");
    Key(13);
    EXPECT_EQ(listener.entered, (std::vector<std::wstring>{L"ok"}));
    EXPECT_EQ(edit.text, L"ok");
    Key(9);
    wm.KeyChar(9);
    EXPECT_EQ(edit.text, L"ok") << "a tab has no width";
    wm.KeyChar(wchar_t(0x1F600));
    EXPECT_EQ(edit.text, std::wstring(L"ok") + wchar_t(0x1F600)) << "goes in whole";
}

TEST_F(EditTest, CopyTakesTheSelectionOrItsMask) {
    Place(L"hello", 0);
    Key(35);
    for (int i = 0; i < 3; ++i)
        With(16, 37);
    EXPECT_EQ(edit.cursorPos, 2);
    EXPECT_EQ(edit.hilitePos, 5);
    Control(67, 3);
    EXPECT_EQ(app.GetClipboardText(), "llo");
    EXPECT_EQ(edit.hilitePos, 5) << "copy keeps the selection";
    edit.passwordChar = L'*';
    Control(67, 3);
    EXPECT_EQ(app.GetClipboardText(), "***");
    edit.passwordChar = 0;
    Control(88, 24);
    EXPECT_EQ(edit.text, L"he");
    EXPECT_EQ(app.GetClipboardText(), "llo");

    Place(std::wstring(1, wchar_t(0xFC)), 0);
    edit.hilitePos = 1;
    Control(67, 3);
    EXPECT_EQ(app.GetClipboardText(), "\xC3\xBC");
    Place(L"", 0);
    Control(86, 22);
    EXPECT_EQ(edit.text, std::wstring(1, wchar_t(0xFC)));
}

TEST_F(EditTest, PasteStopsAtTheLineEndAndAsksEachCharacter) {
    app.SetClipboardText("ab\ncd");
    Control(86, 22);
    EXPECT_EQ(edit.text, L"ab");
    Place(L"", 0);
    listener.refuse = L'b';
    Control(86, 22);
    EXPECT_EQ(edit.text, L"a");
}

TEST_F(EditTest, HugePasteOfBadBytesKeepsWhatFits) {
    // 1 MiB of bytes that are not UTF-8, control characters and letters,
    // with the first line end far in.
    std::string bytes;
    for (size_t i = 0; bytes.size() < (1u << 20); ++i)
        bytes += char(i % 5 == 0 ? 0xFF : i % 5 == 1 ? 0x01 : 'a' + int(i % 26));
    bytes[900000] = '\r';
    app.SetClipboardText(bytes);
    edit.maxChars = 30000;
    Control(86, 22);
    ASSERT_EQ(edit.text.size(), 30000u);
    for (wchar_t c : edit.text)
        ASSERT_GE(c, 32) << "no character without width";
    edit.maxChars = -1;
    edit.maxPixels = 800;
    Place(L"", 0);
    Control(86, 22);
    EXPECT_EQ(edit.text.size(), 100u);
}

TEST_F(EditTest, VetoedPasteRestoresEverythingAndStillDraws) {
    edit.Resize(0, 0, 40, 20);
    Place(L"ab", 1);
    app.SetClipboardText(std::string(50, 'x'));
    listener.allowText = false;
    Control(86, 22);
    EXPECT_EQ(edit.text, L"ab");
    EXPECT_EQ(edit.cursorPos, 1);
    EXPECT_EQ(edit.hilitePos, -1);
    EXPECT_LE(edit.leftPos, 2);
    auto image = velk_test::MakeFilled(40, 20, 0xFF00FF00);
    Graphics g(image.get());
    edit.Draw(g);
    EXPECT_EQ(At(*image, 0, 0), 0xFF000000u);
}

TEST_F(EditTest, DoubleClickSelectsAWord) {
    Place(L"hello world", 0);
    wm.MouseMove(60, 5);
    wm.MouseDown(60, 5, 1);
    wm.MouseUp(60, 5, 1);
    wm.MouseDown(60, 5, 2);
    EXPECT_EQ(edit.hilitePos, 6);
    EXPECT_EQ(edit.cursorPos, 11);
    wm.MouseUp(60, 5, 1);
    EXPECT_EQ(edit.hilitePos, 6);
    EXPECT_EQ(edit.cursorPos, 11);
}

TEST_F(EditTest, CaretBlinksEvery41Updates) {
    Type(L"ab");
    auto draw = [&] {
        auto image = velk_test::MakeFilled(100, 20, 0xFF00FF00);
        Graphics g(image.get());
        edit.Draw(g);
        return image;
    };
    auto image = draw();
    for (int y = 5; y <= 14; ++y) {
        EXPECT_EQ(At(*image, 20, y), 0xFF000000u) << y;
        EXPECT_EQ(At(*image, 21, y), 0xFF000000u) << y;
    }
    EXPECT_EQ(At(*image, 22, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(*image, 20, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(*image, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(*image, 99, 19), 0xFF000000u);
    for (int i = 0; i < 41; ++i)
        wm.UpdateWidgets();
    image = draw();
    EXPECT_EQ(At(*image, 20, 10), 0xFFFFFFFFu);
}
