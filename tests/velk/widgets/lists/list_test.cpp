// Lists: insertion, sorting and chained columns, the hilite under the
// pointer, clicks, removals and their indices, and out-of-range calls.
#include "velk/graphics/image_helpers.h"
#include "velk/widgets/lists/ListListener.h"
#include "velk/widgets/lists/ListWidget.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/scrollbars/ScrollListener.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;

namespace {

class LogList : public ListListener {
public:
    explicit LogList(Log* callLog) : log(callLog) {}
    void LineClicked(int id, int index, int count) override {
        log->push_back(Call("L", "LineClicked", {id, index, count}));
    }
    void ListClosed(int id) override { log->push_back(Call("L", "ListClosed", {id})); }
    void HiliteChanged(int id, int from, int to) override {
        log->push_back(Call("L", "HiliteChanged", {id, from, to}));
    }
    Log* log;
};

std::vector<std::wstring> Lines(ListWidget& l) { return l.lines; }

class ListTest : public WidgetTest {
protected:
    ListTest() {
        wm.SetInputProcessor(nullptr);
        list.Resize(0, 0, 100, 100);
        wm.AddWidget(&list);
    }
    void Fill(ListWidget& l, std::initializer_list<const wchar_t*> texts) {
        for (const wchar_t* t : texts)
            l.AddLine(t, false);
    }

    std::shared_ptr<Font> font = std::make_shared<EightFont>();
    LogList listener{&log};
    ListWidget list{4, font, &listener};
};

} // namespace

TEST_F(ListTest, SortedInsertionGoesBeforeTheFirstGreaterLine) {
    Fill(list, {L"b", L"d"});
    EXPECT_EQ(list.AddLine(L"c", true), 1);
    EXPECT_EQ(list.AddLine(L"d", true), 3) << "after the existing d";
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"b", L"c", L"d", L"d"}));
    // Code-unit order: U+1F600 is a lead surrogate (D83D) and sorts below
    // U+E000, which a 32-bit comparison would put the other way round.
    ListWidget units(1, font, nullptr);
    units.AddLine(std::wstring(1, wchar_t(0xE000)), true);
    EXPECT_EQ(units.AddLine(std::wstring(1, wchar_t(0x1F600)), true), 0);
    EXPECT_EQ(units.GetLineIdx(std::wstring(1, wchar_t(0xE000))), 1);
    EXPECT_EQ(units.GetLineIdx(L"x"), -1);
}

TEST_F(ListTest, ChainedColumnsMoveTogether) {
    ListWidget mid(5, font, nullptr), right(6, font, nullptr);
    list.childList = &mid;
    mid.parentList = &list;
    mid.childList = &right;
    right.parentList = &mid;
    Fill(list, {L"a", L"b"});
    mid.SetLine(0, L"1");
    mid.SetLine(1, L"2");
    mid.SetColor(2, Color(9, 9, 9));
    EXPECT_EQ(mid.AddLine(L"x", false), 2);
    mid.RemoveLine(0);
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"b", L"-"}));
    EXPECT_EQ(Lines(mid), (std::vector<std::wstring>{L"2", L"x"}));
    EXPECT_EQ(Lines(right), (std::vector<std::wstring>{L"-", L"-"}));
    EXPECT_EQ(right.lineColors[1], Color(9, 9, 9)) << "the called column's new-line colour";
    EXPECT_EQ(mid.AddLine(L"1", true), 0);
    EXPECT_EQ(Lines(right), (std::vector<std::wstring>{L"-", L"-", L"-"}));
    right.SetSelect(2);
    EXPECT_EQ(list.selectIdx, 2);
    list.SetLineColor(0, Color(1, 2, 3));
    EXPECT_EQ(right.lineColors[0], Color(1, 2, 3));

    // Sorting by the joined keys of all columns orders every column.
    list.RemoveAll();
    EXPECT_EQ(right.selectIdx, -1);
    Fill(list, {L"b", L"b", L"a"});
    mid.SetLine(0, L"2");
    mid.SetLine(1, L"1");
    list.Sort(true);
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"a", L"b", L"b"}));
    EXPECT_EQ(Lines(mid), (std::vector<std::wstring>{L"-", L"1", L"2"}));
    right.sortChildFirst = true;
    EXPECT_EQ(right.GetSortKey(0), L"-") << "no child: the line's own key";
}

TEST_F(ListTest, SortIsStableAndPadsKeys) {
    Fill(list, {L"b", L"a", L"b"});
    list.lineColors[0] = Color(255, 0, 0);
    list.lineColors[2] = Color(0, 0, 255);
    list.Sort(false);
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"b", L"b", L"a"}));
    EXPECT_EQ(list.lineColors[0], Color(255, 0, 0));
    EXPECT_EQ(list.lineColors[1], Color(0, 0, 255));

    list.RemoveAll();
    Fill(list, {L"12", L"7"});
    list.Sort(true);
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"12", L"7"})) << "unpadded: text order";
    list.sortPadLength = 3;
    EXPECT_EQ(list.GetSortKey(1), L"007");
    list.Sort(true);
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"7", L"12"}));
}

TEST_F(ListTest, PointerHilitesAndPressReportsTheLine) {
    Fill(list, {L"a", L"b", L"c"});
    wm.MouseMove(50, 2);
    EXPECT_EQ(list.hiliteIdx, 0) << "the top margin belongs to line 0";
    wm.MouseMove(50, 25);
    wm.MouseDown(50, 25, 2);
    wm.MouseUp(50, 25, 1);
    wm.MouseMove(50, 99);
    EXPECT_EQ(Take(), (Log{"L.HiliteChanged(4,-1,0)", "L.HiliteChanged(4,0,2)",
                           "L.LineClicked(4,2,2)", "L.HiliteChanged(4,2,-1)"}));

    list.Resize(0, 0, 100, 18);
    EXPECT_EQ(list.pageSize, 1.0);
    list.Resize(0, 0, 100, 48);
    EXPECT_EQ(list.pageSize, 4.0);
}

TEST_F(ListTest, RemovalDropsIndicesPastTheEnd) {
    Fill(list, {L"a", L"b", L"c"});
    wm.MouseMove(50, 25);
    list.SetSelect(2);
    Take();
    list.RemoveLine(2);
    EXPECT_EQ(Take(), (Log{"L.HiliteChanged(4,2,-1)"}));
    EXPECT_EQ(list.selectIdx, -1);
    wm.MouseDown(50, 25, 1);
    wm.MouseUp(50, 25, 1);
    EXPECT_EQ(Take(), Log{}) << "no click on a line that is gone";

    list.SetSelect(0);
    list.RemoveLine(1);
    EXPECT_EQ(list.selectIdx, 0) << "indices still in range keep their numbers";
}

TEST_F(ListTest, OutOfRangeIndicesChangeNothing) {
    Fill(list, {L"a", L"b"});
    for (int bad : {-2, 2, 1000}) {
        list.SetLine(bad, L"z");
        list.RemoveLine(bad);
        list.SetLineColor(bad, Color(1, 1, 1));
        EXPECT_EQ(list.GetStringAt(bad), L"") << bad;
    }
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(list.lineColors[0], Color(0, 0, 0));
}

TEST_F(ListTest, ScrollBarFollowsCountAndDrivesPosition) {
    struct Route : ScrollListener {
        ListWidget* l;
        void ScrollPosition(int id, double v) override { l->ScrollPosition(id, v); }
    } route;
    route.l = &list;
    ScrollbarWidget bar(9, &route);
    bar.ResizeScrollbar(100, 0, 16, 100);
    list.scrollbar = &bar;
    list.Resize(0, 0, 100, 48);
    for (int i = 0; i < 10; ++i)
        list.AddLine(std::to_wstring(i), false);
    EXPECT_EQ(bar.maxValue, 10);
    EXPECT_EQ(bar.pageSize, 4);
    list.MouseWheel(-1);
    EXPECT_EQ(list.position, 5);
    wm.MouseMove(50, 5);
    EXPECT_EQ(list.hiliteIdx, 5);
    list.RemoveLine(-1);
    EXPECT_EQ(list.GetLineCount(), 10);
    list.RemoveAll();
    EXPECT_EQ(bar.maxValue, 0);
    EXPECT_EQ(list.position, 0);
}

TEST_F(ListTest, WithoutAFontMeasuresNothingAndDraws) {
    ListWidget bare(2, nullptr, &listener);
    bare.Resize(0, 0, 40, 30);
    bare.AddLine(L"abc", false);
    EXPECT_EQ(bare.GetOptimalWidth(), 16);
    EXPECT_EQ(bare.GetOptimalHeight(), 8);
    bare.MouseMove(5, 4);
    EXPECT_EQ(bare.hiliteIdx, 0);
    auto image = velk_test::MakeFilled(40, 30, 0xFF000000);
    Graphics g(image.get());
    bare.SetSelect(0);
    bare.Draw(g);
    EXPECT_EQ(velk_test::At(*image, 20, 4), 0xFF000080u) << "selection fill of a 1-high line";
    EXPECT_EQ(velk_test::At(*image, 20, 10), 0xFFFFFFFFu) << "background";
}

TEST_F(ListTest, LeavingTheTreeReportsClosing) {
    Take();
    wm.RemoveWidget(&list);
    EXPECT_EQ(Take(), (Log{"L.ListClosed(4)"}));
}
