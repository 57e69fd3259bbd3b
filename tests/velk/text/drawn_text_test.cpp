// The record of drawn texts: each text a widget draws on the screen, whole,
// with the widget and where it stands on the screen.
#include <vector>

#include "velk/graphics/image_helpers.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;

namespace {

std::vector<DrawnText> noted;

void Keep(const DrawnText& text) {
    noted.push_back(text);
}

// Draws a line with colour codes centred in 100 pixels, a centred text, and
// a text into a picture of its own.
class TextWidget : public Widget {
public:
    TextWidget() {
        x = 100;
        y = 50;
        width = 100;
        height = 40;
    }
    void Draw(Graphics& g) override {
        g.SetFont(font);
        DrawText(g, L"^FF0000^Coins: ^oldclr^12", 0, 10, 100, 0);
        DrawCenteredText(g, 30, L"Day 3");
        auto own = velk_test::MakeFilled(50, 10, 0);
        Graphics off(own.get());
        off.SetFont(font);
        off.DrawString(L"cached", 0, 6);
    }
    std::shared_ptr<FixedFont> font = std::make_shared<FixedFont>();
};

class DrawnTextTest : public WidgetTest {
protected:
    DrawnTextTest() {
        noted.clear();
        screen = velk_test::MakeFilled(400, 300, 0);
        wm.AddWidget(&parent);
        parent.AddWidget(&widget);
    }
    ~DrawnTextTest() override { drawn_text::SetHook(nullptr); }
    void Draw() {
        Graphics g(screen.get());
        wm.DrawWidgetsTo(g);
    }

    std::unique_ptr<MemoryImage> screen;
    FillWidget parent{10, 20, 300, 200, Color(0, 0, 0)};
    TextWidget widget;
};

} // namespace

TEST_F(DrawnTextTest, NotesEachScreenTextWholeWithItsWidgetAndScreenRectangle) {
    drawn_text::SetHook(Keep);
    Draw();
    ASSERT_EQ(noted.size(), 2u) << "the picture of its own is no screen text";
    // "Coins: 12" is 9 characters of 5: 45 wide, centred in 100 at 110.
    EXPECT_EQ(noted[0].text, L"Coins: 12") << "one note, the codes taken out";
    EXPECT_EQ(noted[0].widget, &widget);
    EXPECT_EQ(noted[0].rect, Rect(110 + 27, 70 + 10 - 6, 45, 8));
    EXPECT_EQ(noted[1].text, L"Day 3");
    EXPECT_EQ(noted[1].rect, Rect(110 + 37, 70 + 30 - 6, 25, 8));
}

TEST_F(DrawnTextTest, NothingIsNotedWithoutAHook) {
    Draw();
    drawn_text::SetHook(Keep);
    Graphics g(screen.get());
    g.SetFont(widget.font);
    g.DrawString(L"outside a draw pass", 0, 6);
    EXPECT_TRUE(noted.empty());
    ASSERT_FALSE(widget.font->drawn.empty());
    EXPECT_EQ(widget.font->drawn.back().text, L"outside a draw pass") << "drawn all the same";
}

TEST(DrawnTextCodes, ShownTextKeepsWhatTheWriterShows) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L"plain", L"plain"},
        {L"^00FF00^green^oldclr^ back", L"green back"},
        {L"a ^^ caret", L"a ^ caret"},
        {L"cut ^12", L"cut "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drawn_text::ShownText(c.text), c.shown) << std::wstring(c.text).size();
}
