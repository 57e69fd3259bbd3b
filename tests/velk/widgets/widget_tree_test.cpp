// The widget tree: z-order insertion and moves, the update pass under
// removal, ownership on destruction, colours, digits and centred text.
#include <climits>

#include "velk/graphics/image_helpers.h"
#include "widget_fixture.h"

using namespace Velk;
using namespace widget_test;

namespace {

// Lists the children from back to front. The cast is unchecked, so the container may hold
// LogWidgets only.
std::vector<std::string> Names(const WidgetContainer& c) {
    std::vector<std::string> out;
    for (Widget* w : c.GetChildren())
        out.push_back(static_cast<LogWidget*>(w)->name);
    return out;
}

using Names_t = std::vector<std::string>;

} // namespace

// The children are listed back to front. A move changes the place among widgets of equal z-order
// but does not carry a widget past one with a higher or lower value.
TEST(WidgetTree, ZOrderInsertionAndMoves) {
    LogWidget parent("P", nullptr), a("a", nullptr), b("b", nullptr), c("c", nullptr),
        d("d", nullptr);
    // Set before AddWidget, because insertion picks the place by z-order: b is added after c and
    // still ends up behind it.
    c.zOrder = 5;
    parent.AddWidget(&a);
    parent.AddWidget(&c);
    parent.AddWidget(&b);
    EXPECT_EQ(Names(parent), (Names_t{"a", "b", "c"}));
    parent.AddWidget(&d);
    EXPECT_EQ(Names(parent), (Names_t{"a", "b", "d", "c"})) << "behind the higher z-order";
    parent.AddWidget(&a);
    EXPECT_EQ(Names(parent), (Names_t{"a", "b", "d", "c"})) << "adding a child again";
    parent.BringToBack(&c);
    EXPECT_EQ(Names(parent), (Names_t{"a", "b", "d", "c"})) << "z-order 5 stays in front";
    parent.BringToBack(&d);
    EXPECT_EQ(Names(parent), (Names_t{"d", "a", "b", "c"}));
    // Places d directly in front of a: d, a, b, c becomes a, d, b, c. PutBehind below is the
    // mirror of this.
    parent.PutInFront(&d, &a);
    EXPECT_EQ(Names(parent), (Names_t{"a", "d", "b", "c"}));
    parent.PutBehind(&b, &a);
    EXPECT_EQ(Names(parent), (Names_t{"b", "a", "d", "c"}));
    parent.BringToFront(&b);
    EXPECT_EQ(Names(parent), (Names_t{"a", "d", "b", "c"}));
    // The request would put a beyond c, whose z-order is 5, so a stops just behind it.
    parent.PutInFront(&a, &c);
    EXPECT_EQ(Names(parent), (Names_t{"d", "b", "a", "c"})) << "never in front of a higher z";
}

TEST_F(WidgetTest, ChildRemovingItselfInUpdateLeavesSiblingsUpdatedOnce) {
    LogWidget parent("P", &log, 0, 0, 10, 10);
    LogWidget a("a", &log), b("b", &log), c("c", &log), d("d", &log);
    wm.AddWidget(&parent);
    for (LogWidget* w : {&a, &b, &c, &d})
        parent.AddWidget(w);
    // Runs inside the parent's pass over its children. Removing b shifts c and d down one place,
    // so a pass that simply counted on would skip c.
    b.onUpdate = [&] { parent.RemoveWidget(&b); };
    Take();
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"P.Update()", "a.Update()", "b.Update()", "c.Update()", "d.Update()"}));
    EXPECT_EQ(Names(parent), (Names_t{"a", "c", "d"}));
    // Moving the running child keeps the pass going over the others once.
    c.onUpdate = [&] { parent.BringToBack(&c); };
    // Here c moves to the back while it runs, which pushes a up to a place the pass has yet to
    // reach or has just left; a must not be updated a second time.
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"P.Update()", "a.Update()", "c.Update()", "d.Update()"}));
}

// Each block destroys the objects in a different order. Containers do not own their children, so
// whichever side goes first has to clear the pointers the other side holds to it.
TEST_F(WidgetTest, DestroyedWidgetsLeaveNoPointersBehind) {
    {
        // Not attached: the widget still leaves its parent.
        LogWidget parent("P", nullptr);
        auto child = std::make_unique<LogWidget>("c", nullptr);
        parent.AddWidget(child.get());
        // Without the destructor's detaching, the parent's list would keep a pointer to freed
        // memory.
        child.reset();
        EXPECT_TRUE(parent.GetChildren().empty());
    }
    {
        // Container first, then its children.
        auto parent = std::make_unique<LogWidget>("P", nullptr);
        auto child = std::make_unique<LogWidget>("c", nullptr);
        auto grandchild = std::make_unique<LogWidget>("g", nullptr);
        parent->AddWidget(child.get());
        child->AddWidget(grandchild.get());
        // The child outlives its parent and loses only its parent pointer; it still holds the
        // grandchild until it is destroyed itself.
        parent.reset();
        EXPECT_EQ(child->GetParent(), nullptr);
        child.reset();
        EXPECT_EQ(grandchild->GetParent(), nullptr);
    }
    {
        // Attached: the manager forgets its roles.
        auto w = std::make_unique<LogWidget>("w", &log, 0, 0, 10, 10);
        wm.AddWidget(w.get());
        wm.SetFocus(w.get());
        wm.MouseDown(5, 5, 1);
        // The widget is focus, pressed and pointer widget at once, with the button still down, so
        // its destruction has to clear all three roles.
        w.reset();
        EXPECT_TRUE(wm.GetChildren().empty());
        EXPECT_EQ(wm.focusWidget, nullptr);
        EXPECT_EQ(wm.pressedWidget, nullptr);
        EXPECT_EQ(wm.overWidget, nullptr);
    }
    {
        // Widgets that outlive their manager.
        LogWidget top("t", nullptr, 0, 0, 10, 10), inner("i", nullptr);
        auto m = std::make_unique<WidgetManager>(nullptr);
        m->AddWidget(&top);
        top.AddWidget(&inner);
        // The whole subtree loses its manager, inner included, but only top loses its parent: the
        // link between inner and top does not belong to the manager.
        m.reset();
        EXPECT_EQ(top.GetManager(), nullptr);
        EXPECT_EQ(top.GetParent(), nullptr);
        EXPECT_EQ(inner.GetManager(), nullptr);
        EXPECT_EQ(inner.GetParent(), &top);
    }
}

// While the subtree is being detached, inner is told of the leave, the release and the lost focus.
// Outer logs nothing, since inner in front of it held those roles. The subtree stays joined, so it
// could be added again as a whole.
TEST_F(WidgetTest, RemovedSubtreeIsDetachedChildrenFirst) {
    LogWidget outer("o", &log, 0, 0, 100, 100), inner("i", &log, 0, 0, 50, 50);
    inner.SetWantsFocus(true);
    wm.AddWidget(&outer);
    outer.AddWidget(&inner);
    EXPECT_EQ(inner.GetManager(), &wm);
    wm.MouseMove(10, 10);
    wm.MouseDown(10, 10, 1);
    Take();
    wm.RemoveWidget(&outer);
    EXPECT_EQ(Take(), (Log{"i.MouseLeave()", "i.MouseUp(10,10,0,1)", "i.LostFocus()"}));
    EXPECT_EQ(inner.GetManager(), nullptr);
    EXPECT_EQ(outer.GetManager(), nullptr);
    EXPECT_EQ(inner.GetParent(), &outer);
}

// Pre-order visits r, a, a1, b. IsBelow is true when the first widget is met before the second, so
// a parent lies below its child, and a1 lies below its parent's next sibling. A widget outside the
// tree is never met.
TEST(WidgetTree, IsBelowWalksPreOrder) {
    LogWidget root("r", nullptr), a("a", nullptr), a1("a1", nullptr), b("b", nullptr),
        outside("x", nullptr);
    root.AddWidget(&a);
    root.AddWidget(&b);
    a.AddWidget(&a1);
    EXPECT_TRUE(root.IsBelow(&a, &a1));
    EXPECT_TRUE(root.IsBelow(&a1, &b));
    EXPECT_FALSE(root.IsBelow(&b, &a1));
    EXPECT_FALSE(root.IsBelow(&outside, &root));
}

// A covers 0 to 9, so a neighbour starting at 10 shares no pixel with it, while one starting at 9
// shares (9, 9).
TEST(WidgetTree, RectanglesTouchingAlongAnEdgeDoNotIntersect) {
    LogWidget a("a", nullptr, 0, 0, 10, 10), right("r", nullptr, 10, 0, 10, 10),
        overlap("o", nullptr, 9, 9, 5, 5);
    EXPECT_FALSE(a.Intersects(&right));
    EXPECT_TRUE(a.Intersects(&overlap));
}

TEST(WidgetTree, ColourTable) {
    LogWidget w("w", nullptr);
    // An index without an entry gives opaque black from GetColor, and the caller's fallback from
    // GetColorOr.
    EXPECT_EQ(w.GetColor(3), Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColorOr(3, Color(1, 2, 3, 4)), Color(1, 2, 3, 4));
    // Setting index 5 grows the empty table to six entries. The five before it are filled with
    // opaque black and count as set, so the fallback no longer applies to them.
    w.SetColor(5, Color(9, 9, 9, 9));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.GetColorOr(i, Color(1, 1, 1, 1)), Color(0, 0, 0, 255)) << i;
    EXPECT_EQ(w.GetColor(5), Color(9, 9, 9, 9));
    // A negative index is ignored and must not grow the table: index 6 still yields the fallback.
    w.SetColor(-1, Color(7, 7, 7, 7));
    EXPECT_EQ(w.GetColorOr(6, Color(1, 1, 1, 1)), Color(1, 1, 1, 1));
    EXPECT_EQ(w.GetColor(-1), Color(0, 0, 0, 255));
    const int rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // The two rows replace the table and get alpha 255. Index 2 held black before and now yields
    // the fallback.
    w.SetColorsRGB(rows, 2);
    EXPECT_EQ(w.GetColor(1), Color(4, 5, 6, 255));
    EXPECT_EQ(w.GetColorOr(2, Color(1, 1, 1, 1)), Color(1, 1, 1, 1)) << "table emptied first";
}

// The sign is not counted: -10 has two digits. INT_MIN needs care, as its absolute value does not
// fit in an int.
TEST(WidgetTree, CountDigitsOfAnyInt) {
    LogWidget w("w", nullptr);
    const struct {
        int n, digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {999999999, 9}, {-5, 1}, {-10, 2}, {INT_MAX, 10},
                 {INT_MIN, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(w.CountDigits(c.n), c.digits) << c.n;
}

TEST(WidgetTree, DigitsFromStripDrawTheAbsoluteValue) {
    // Ten cells of 2 x 1, cell d coloured 0xFF0000dd.
    std::vector<uint32_t> words;
    // Both pixels of a cell carry its digit in the low byte, so each drawn pixel tells which digit
    // it came from.
    for (uint32_t d = 0; d < 10; ++d)
        words.insert(words.end(), {0xFF000000u | d, 0xFF000000u | d});
    auto strip = velk_test::MakeImage(20, 1, words);
    auto img = velk_test::MakeFilled(12, 1, 0xFFFFFFFFu);
    LogWidget w("w", nullptr);
    // The target is 12 pixels wide and holds six digits. 907 fills the first six pixels and leaves
    // the rest white; of 2147483648 only 214748 fits, the rest is clipped.
    const struct {
        int n;
        std::vector<uint32_t> expected;
    } cases[] = {
        {907, {9, 9, 0, 0, 7, 7, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
        {-907, {9, 9, 0, 0, 7, 7, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
        {INT_MIN, {2, 2, 1, 1, 4, 4, 7, 7, 4, 4, 8, 8}},
    };
    for (const auto& c : cases) {
        // A new white image for each case keeps the digits of the last one out. The Graphics is
        // made after it because it draws into that image.
        img = velk_test::MakeFilled(12, 1, 0xFFFFFFFFu);
        Graphics g(img.get());
        w.DrawDigitsFromStrip(g, c.n, 0, 0, strip.get(), 0);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(velk_test::At(*img, x, 0), 0xFF000000u | c.expected[size_t(x)])
                << c.n << " at " << x;
    }
}

TEST(WidgetTree, CenteredTextHalvesTowardZero) {
    auto img = velk_test::MakeFilled(4, 4, 0);
    Graphics g(img.get());
    auto font = std::make_shared<FixedFont>();
    g.SetFont(font);
    LogWidget w("w", nullptr, 0, 0, 10, 10);
    // 15 wide in 10: (10 - 15) / 2 is -2, not -3.
    EXPECT_EQ(w.DrawCenteredText(g, 20, L"abc"), Rect(-2, 14, 15, 8));
    ASSERT_EQ(font->drawn.size(), 1u);
    EXPECT_EQ(font->drawn[0].x, -2);
    // "a" is 5 wide, so its x is (10 - 5) / 2 = 2, and its top is 20 - 6 = 14. The shadow at
    // offset (-2, 3) starts at x 0 and reaches 3 further down, so the returned rectangle covers
    // both: (0, 14, 7, 11).
    EXPECT_EQ(w.DrawCenteredTextShadowed(g, 20, L"a", Color(), Color(), Point{-2, 3}),
              Rect(2 - 2, 14, 5 + 2, 8 + 3));
    ASSERT_EQ(font->drawn.size(), 3u);
    EXPECT_EQ(font->drawn[1].x, 0) << "shadow first, at the offset";
    EXPECT_EQ(font->drawn[1].y, 23);
    EXPECT_EQ(font->drawn[2].x, 2);
}

TEST_F(WidgetTest, DirtyMarkingStopsAtTheOpaqueWidgetThatCoversIt) {
    LogWidget back("back", nullptr, 0, 0, 50, 50), opaque("opaque", nullptr, 0, 0, 100, 100),
        small("small", nullptr, 10, 10, 20, 20), front("front", nullptr, 25, 25, 20, 20),
        apart("apart", nullptr, 200, 200, 10, 10);
    // Added from back to front. Small covers 10 to 29 and meets back, opaque and front; apart
    // touches none of them.
    for (LogWidget* w : {&back, &opaque, &small, &front, &apart})
        wm.AddWidget(w);
    // Adding widgets or an earlier marking may leave flags set, so each part starts by clearing
    // them on the widgets and on the manager.
    auto clean = [&] {
        wm.dirty = false;
        for (LogWidget* w : {&back, &opaque, &small, &front, &apart})
            w->dirty = false;
    };
    clean();
    small.MarkDirtyFull();
    EXPECT_TRUE(small.dirty);
    EXPECT_TRUE(opaque.dirty) << "the opaque widget behind is repainted";
    EXPECT_FALSE(back.dirty) << "and hides what lies further back";
    EXPECT_TRUE(front.dirty) << "what lies in front and overlaps";
    EXPECT_FALSE(apart.dirty);
    EXPECT_TRUE(wm.dirty);

    clean();
    // Opaque can no longer hide back, so the marking has to go one widget further behind.
    opaque.hasTransparencies = true;
    small.MarkDirtyFull();
    EXPECT_TRUE(back.dirty) << "a widget with transparencies does not hide it";

    clean();
    opaque.MarkDirty();
    EXPECT_TRUE(small.dirty);
    EXPECT_TRUE(front.dirty);
    EXPECT_FALSE(back.dirty) << "plain marking only goes forwards";
}

TEST_F(WidgetTest, UpdatePassFollowsTheFlags) {
    LogWidget a("A", &log), d("D", &log), e("E", &log);
    wm.AddWidget(&a);
    wm.AddWidget(&d);
    wm.AddWidget(&e);
    // The first argument of FlagChange adds flags, the second takes them away. The dirty flag is
    // cleared next so that only the pass can set it.
    a.flagsMod = FlagChange(WidgetFlag::AlwaysDirty, 0);
    a.dirty = false;
    wm.UpdateWidgets();
    EXPECT_TRUE(a.dirty);
    EXPECT_EQ(Take(), (Log{"A.Update()", "D.Update()", "E.Update()"}));
    // Under a modal widget whose mod takes Update away, only the widgets from
    // the modal one on are updated.
    wm.PushModal(&d, FlagChange(0, WidgetFlag::Update));
    Take();
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"D.Update()", "E.Update()"}));
    wm.PopModal(&d);
    d.SetVisible(false);
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"A.Update()", "D.Update()", "E.Update()"})) << "hidden ones too";
}

// Two calls in a row both run, with no full update between them. The parent comes before its
// child, and hiding the child does not leave it out.
TEST_F(WidgetTest, FractionalPassRunsEveryTimeOverTheWholeTree) {
    LogWidget a("A", &log), inner("I", &log);
    wm.AddWidget(&a);
    a.AddWidget(&inner);
    inner.SetVisible(false);
    Take();
    wm.UpdateWidgetsF(0.25f);
    wm.UpdateWidgetsF(0.5f);
    EXPECT_EQ(Take(), (Log{"A.UpdateF(25)", "I.UpdateF(25)", "A.UpdateF(50)", "I.UpdateF(50)"}));
    // The flags are real ones taken from wm, so it is the lack of a manager that keeps loose from
    // being updated.
    LogWidget loose("L", &log);
    PassFlags flags;
    wm.GetPassFlags(flags);
    loose.UpdateFAll(flags, 1.0f);
    EXPECT_TRUE(Take().empty()) << "only widgets of a manager's tree";
}

// The pointer stays at (5, 5) throughout; each change makes the manager look again at what lies
// under that point. Showing the widget brings a move along with the enter, so it knows the
// position. After Move it covers 20 to 29 and is left.
TEST_F(WidgetTest, ShowingHidingAndResizingRefreshTheMouseOver) {
    LogWidget w("W", &log, 0, 0, 10, 10);
    wm.AddWidget(&w);
    wm.MouseMove(5, 5);
    Take();
    w.SetVisible(false);
    EXPECT_EQ(Take(), (Log{"W.MouseLeave()"}));
    w.SetVisible(true);
    EXPECT_EQ(Take(), (Log{"W.MouseEnter()", "W.MouseMove(5,5)"}));
    w.Move(20, 0);
    EXPECT_EQ(Take(), (Log{"W.MouseLeave()"}));
    EXPECT_EQ(wm.overWidget, nullptr);
}
