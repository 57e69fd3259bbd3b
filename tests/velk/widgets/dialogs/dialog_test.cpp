// Message dialogs: layout of text and buttons, the panel's pixels, colour
// tables of their own, dragging, and waiting for a button, also when a
// listener closes the dialog inside the wait.
#include <functional>

#include "velk/graphics/image_helpers.h"
#include "velk/widgets/dialogs/Dialog.h"
#include "velk/widgets/dialogs/DialogButton.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;
using velk_test::At;

namespace {

// An application whose update step is a test's function, run one level
// deeper like the real step, with the deferred deletions of that level.
class StepApp : public VelkAppBase {
public:
    bool UpdateAppStep(bool* updated) override {
        if (updated)
            *updated = false;
        if (++steps > 100)
            return false;
        ++mUpdateDepth;
        if (step)
            step();
        ProcessSafeDeleteList();
        --mUpdateDepth;
        return true;
    }
    void DialogButtonPress(int dialogId, int buttonId) override {
        heard.push_back(Call("A", "Press", {dialogId, buttonId}));
        VelkAppBase::DialogButtonPress(dialogId, buttonId);
    }
    void DialogButtonDepress(int dialogId, int buttonId) override {
        heard.push_back(Call("A", "Depress", {dialogId, buttonId}));
        VelkAppBase::DialogButtonDepress(dialogId, buttonId);
        if (closeOnDepress)
            RemoveDialogById(dialogId);
    }
    std::function<void()> step;
    int steps = 0;
    bool closeOnDepress = false;
    Log heard;
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : wm(*app.GetWidgetManager()) {
        app.mWidth = 800;
        app.mHeight = 600;
        wm.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600));
    }
    Dialog* Make(int id, int mode, const std::wstring& header, const std::wstring& lines,
                 const std::wstring& footer, std::shared_ptr<Image> buttonImage = nullptr) {
        auto* d = new Dialog(nullptr, std::move(buttonImage), id, false, header, lines, footer, mode);
        d->SetHeaderFont(font);
        d->SetLinesFont(font);
        d->SetButtonFont(font);
        return d;
    }
    void Click(int px, int py) {
        wm.MouseMove(px, py);
        wm.MouseDown(px, py, 1);
        wm.MouseUp(px, py, 1);
    }

    StepApp app;
    WidgetManager& wm;
    std::shared_ptr<Font> font = std::make_shared<EightFont>();
};

} // namespace

TEST_F(DialogTest, PreferredHeightAndButtonLayout) {
    Dialog* d = Make(1, 1, L"Head", L"One line", L"Foot");
    EXPECT_EQ(d->GetPreferredHeight(400), 136);
    app.AddDialogWithId(1, d);
    d->Resize(200, 120, 400, 136);
    DialogButton* yes = d->mYesButton;
    DialogButton* no = d->mNoButton;
    EXPECT_EQ(yes->GetRect(), Rect(224, 208, 172, 24));
    EXPECT_EQ(no->GetRect(), Rect(404, 208, 172, 24));
    EXPECT_EQ(yes->label, L"YES");
    EXPECT_EQ(no->label, L"NO");
    // Top-level widgets just in front of the dialog.
    EXPECT_TRUE(wm.HasWidget(yes));
    EXPECT_TRUE(wm.IsBelow(d, yes));
    EXPECT_TRUE(wm.IsBelow(yes, no));
    FillWidget later(0, 0, 10, 10, Color(0, 0, 0));
    wm.AddWidget(&later);
    wm.BringToFront(d);
    EXPECT_TRUE(wm.IsBelow(&later, yes)) << "the buttons follow the dialog to the front";
    EXPECT_TRUE(wm.IsBelow(d, no));
    wm.RemoveWidget(&later);
    app.RemoveDialogById(1);
    EXPECT_FALSE(wm.HasWidget(yes)) << "the buttons leave with it";
    app.ProcessSafeDeleteList();

    std::unique_ptr<Dialog> lineOnly(Make(2, 0, L"", L"Only", L""));
    EXPECT_EQ(lineOnly->GetPreferredHeight(400), 58);
    EXPECT_EQ(lineOnly->mYesButton, nullptr);
    std::unique_ptr<Dialog> single(Make(3, 3, L"", L"", L"Go on"));
    EXPECT_EQ(single->mYesButton->label, L"Go on");
    EXPECT_EQ(single->mNoButton, nullptr);
    EXPECT_EQ(single->GetPreferredHeight(400), 48 + 24 + 8) << "no footer line in mode 3";
    single->SetColor(4, Color(1, 2, 3));
    EXPECT_EQ(single->mYesButton->GetColor(1), Color(1, 2, 3));
}

TEST_F(DialogTest, DrawsPanelWithShadow) {
    std::unique_ptr<Dialog> d(Make(1, 1, L"Head", L"One line", L"Foot"));
    d->Resize(0, 0, 400, 136);
    auto image = velk_test::MakeFilled(400, 136, 0xFF0000FF);
    Graphics g(image.get());
    d->Draw(g);
    EXPECT_EQ(At(*image, 12, 12), 0xFFFFFFFFu) << "outline";
    EXPECT_EQ(At(*image, 20, 20), 0xFF505050u) << "fill";
    EXPECT_EQ(At(*image, 394, 40), 0xFF00007Fu) << "shadow at half strength";
    EXPECT_EQ(At(*image, 5, 5), 0xFF0000FFu) << "outside the panel";
}

TEST_F(DialogTest, EachDialogHasItsOwnColourTable) {
    std::unique_ptr<Dialog> plain(Make(1, 1, L"", L"x", L""));
    EXPECT_EQ(plain->mYesButton->GetColor(0), Color(0, 0, 0));
    auto buttonImage = std::shared_ptr<Image>(velk_test::MakeFilled(30, 20, 0xFF808080).release());
    std::unique_ptr<Dialog> pictured(Make(2, 1, L"", L"x", L"", buttonImage));
    EXPECT_EQ(pictured->GetColor(3), Color(255, 255, 255));
    EXPECT_EQ(pictured->GetColor(4), Color(255, 255, 255));
    EXPECT_EQ(pictured->mNoButton->GetColor(1), Color(255, 255, 255));
    EXPECT_EQ(pictured->mButtonHeight, 20);
    std::unique_ptr<Dialog> none(Make(3, 0, L"", L"x", L""));
    none->SetColor(3, Color(1, 1, 1));
    none->Resize(0, 0, 100, 100);
    EXPECT_EQ(none->GetColor(3), Color(1, 1, 1)) << "no buttons to pass it to";
}

TEST_F(DialogTest, WaitEndsWithTheReleasedButton) {
    Dialog* d = Make(7, 1, L"Head", L"One line", L"Foot");
    app.AddDialogWithId(7, d);
    d->Resize(200, 120, 400, 136);
    app.step = [&] { Click(300, 220); };
    EXPECT_EQ(d->WaitForResult(true), 1000);
    EXPECT_EQ(app.heard, (Log{"A.Press(7,1000)", "A.Depress(7,1000)"}));
    EXPECT_EQ(app.GetDialog(7), nullptr);
    app.ProcessSafeDeleteList();
}

TEST_F(DialogTest, WaitSurvivesAListenerThatClosesTheDialog) {
    Dialog* d = Make(7, 1, L"Head", L"One line", L"Foot");
    app.AddDialogWithId(7, d);
    d->Resize(200, 120, 400, 136);
    app.closeOnDepress = true;
    app.step = [&] { Click(300, 220); };
    EXPECT_EQ(d->WaitForResult(true), 1000);
    EXPECT_EQ(app.GetDialog(7), nullptr);
}

TEST_F(DialogTest, WaitWithoutAReleaseAnswersNoResult) {
    Dialog* d = Make(7, 2, L"", L"text", L"");
    app.AddDialogWithId(7, d);
    app.step = [&] { app.RemoveDialogById(7); };
    EXPECT_EQ(d->WaitForResult(false), Dialog::kNoResult);

    Dialog* kept = Make(8, 2, L"", L"text", L"");
    app.AddDialogWithId(8, kept);
    app.step = [&] { app.RemoveDialogWithOptions(8, true, false); };
    EXPECT_EQ(kept->WaitForResult(false), Dialog::kNoResult);
    EXPECT_FALSE(wm.HasWidget(kept));
    delete kept;
}

TEST_F(DialogTest, DragStopsEightPixelsPastTheEdge) {
    Dialog* d = Make(1, 0, L"", L"text", L"");
    app.AddDialogWithId(1, d);
    d->Resize(200, 100, 300, 100);
    wm.MouseMove(250, 150);
    wm.MouseDown(250, 150, 1);
    wm.MouseMove(-500, 150);
    EXPECT_EQ(d->x, -8);
    wm.MouseMove(60, 150);
    EXPECT_EQ(d->x, 60 - 8) << "the grab point was clamped to 8 inside the dialog";
    wm.MouseMove(2000, 2000);
    EXPECT_EQ(d->x, 800 - 300 + 8);
    EXPECT_EQ(d->y, 600 - 100 + 8);
    wm.MouseUp(2000, 2000, 1);
    EXPECT_FALSE(d->mDragging);

    d->Move(100, 100);
    wm.MouseMove(150, 150);
    wm.MouseDown(150, 150, 1);
    wm.MouseUp(150, 150, 1);
    wm.MouseDown(150, 150, 2);
    wm.MouseMove(300, 300);
    EXPECT_EQ(d->x, 100) << "a double click does not drag";
    wm.MouseUp(300, 300, 1);
    app.RemoveDialogById(1);
    app.ProcessSafeDeleteList();
}
