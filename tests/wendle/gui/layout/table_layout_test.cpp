// Table layouts read from XML files, placing spots and controls, and the two
// caches of the layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_app.h"
#include "velk/text/Font.h"
#include "wendle/App.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/layout/TableLayout.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/wendle_fixture.h"
#include "wendle/xml/XmlNodeReader.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using namespace tavik::wendle;

class TableLayoutTest : public WendleTest {
protected:
    // A file of its own for every table, since documents are cached by name.
    std::string table(const std::string& body, const std::string& attributes = "") {
        // Static, so the count runs on across tests in the process and no file name comes back,
        // although the fixture object is rebuilt for each test.
        static int counter = 0;
        // The attributes are pasted directly behind the tag name, so a non-empty string must begin
        // with a space.
        return write("table" + std::to_string(++counter) + ".xml",
                     "<root><t" + attributes + ">" + body + "</t></root>");
    }
    // Gives a size and no position, since placing is the layout's task. The caller owns the spot
    // and must keep it alive while a layout holding its raw pointer is still pending.
    static std::unique_ptr<BasicSpot> spot(int w, int h) {
        auto s = std::make_unique<BasicSpot>();
        s->set_dimensions({w, h});
        return s;
    }
};

TEST_F(TableLayoutTest, CellsWithoutAttributesArePackedFromThePosition) {
    const std::string file = table("<r><c cn=\"a\"/><c cn=\"b\"/></r><r><c cn=\"c\"/><c cn=\"d\"/></r>",
                                   " position=\"5 7\"");
    // Columns take their widest content, max(10, 3) = 10 and max(20, 1) = 20; rows their tallest,
    // 6 and 8. From (5, 7) the second column starts at 15 and the second row at 13.
    auto a = spot(10, 4), b = spot(20, 6), c = spot(3, 8), d = spot(1, 1);
    TableLayout layout(file, "root/t");
    EXPECT_EQ(layout.position(), (Point2<int>{5, 7}));
    layout.set_spot(a.get(), "a");
    layout.set_spot(b.get(), "b");
    layout.set_spot(c.get(), "c");
    layout.set_spot(d.get(), "d");
    // A name the table does not have is ignored, and d keeps the cell it was given above.
    layout.set_spot(d.get(), "unknown");
    layout.layout();
    EXPECT_EQ(a->position(), (Point2<int>{5, 7}));
    EXPECT_EQ(b->position(), (Point2<int>{15, 7}));
    EXPECT_EQ(c->position(), (Point2<int>{5, 13}));
    EXPECT_EQ(d->position(), (Point2<int>{15, 13}));
    // The rectangle is the whole 20 x 8 cell, not the 1 x 1 spot in its corner: 15 + 20 = 35 and
    // 13 + 8 = 21.
    EXPECT_EQ(layout.cell_rect("d"), (CellRect{15, 13, 35, 21}));
    EXPECT_EQ(layout.cell_rect("unknown"), CellRect{});
    // One past the largest inner right and bottom edges.
    EXPECT_EQ(layout.extent(), (Dimensions2<int>{36, 22}));
}

TEST_F(TableLayoutTest, AlignmentAndPaddingFollowTheirReadingOrder) {
    const std::string file = table(
        "<r align=\"center\" padding=\"2\">"
        "<c cn=\"a\" padding_left=\"9\" padding=\"1\"/>"
        "<c cn=\"b\" padding=\"1\" padding_left=\"9\"/>"
        "<c cn=\"r\" align=\"right\"/>"
        "<c cn=\"big\"/></r>");
    // The row height comes from big: 30 plus the row's padding of 2 above and below is 34. Widths
    // are 10 + 2 for a and b, and 4 + 4 for r.
    auto a = spot(10, 10), b = spot(10, 10), r = spot(4, 4), big = spot(30, 30);
    TableLayout layout(file, "root/t");
    layout.set_spot(a.get(), "a");
    layout.set_spot(b.get(), "b");
    layout.set_spot(r.get(), "r");
    layout.set_spot(big.get(), "big");
    layout.layout();
    // "padding" wins in either order: every margin is 1, rows are 34 high.
    EXPECT_EQ(layout.cell_rect("a"), (CellRect{0, 0, 12, 34}));
    EXPECT_EQ(layout.cell_rect("b"), (CellRect{12, 0, 24, 34}));
    EXPECT_EQ(a->position(), (Point2<int>{1, 1 + (32 / 2 - 5)}));
    // Right-aligned, still vertically centred; the row's padding of 2.
    EXPECT_EQ(layout.cell_rect("r"), (CellRect{24, 0, 32, 34}));
    EXPECT_EQ(r->position(), (Point2<int>{32 - 2 - 4, 2 + (30 / 2 - 2)}));
}

TEST_F(TableLayoutTest, MergedCellsGrowTheirOwnColumnsOnly) {
    // The lower row makes columns of 20, 20 and 10 + 20 = 30, ending at 70. A merged width of 50
    // exceeds 40 by 10, so both columns grow by 5. For 47 the excess of 7 is halved and rounded up
    // to 4. A width of 30 already fits.
    struct Case {
        int merged_width, column_growth;
    } cases[] = {{50, 5}, {47, 4}, {30, 0}};
    for (const Case& k : cases) {
        // Neighbouring cells with the same name form one merged cell. The right padding on c gives
        // the third column room to narrow.
        const std::string file = table(
            "<r><c cn=\"m\"/><c cn=\"m\"/><c cn=\"x\"/></r>"
            "<r><c cn=\"a\"/><c cn=\"b\"/><c cn=\"c\" padding_right=\"20\"/></r>");
        auto m = spot(k.merged_width, 5), a = spot(20, 5), b = spot(20, 5), c = spot(10, 5);
        TableLayout layout(file, "root/t");
        layout.set_spot(m.get(), "m");
        layout.set_spot(a.get(), "a");
        layout.set_spot(b.get(), "b");
        layout.set_spot(c.get(), "c");
        layout.layout();
        const int g = k.column_growth;
        EXPECT_EQ(layout.cell_rect("a"), (CellRect{0, 5, 20 + g, 10})) << k.merged_width;
        EXPECT_EQ(layout.cell_rect("b"), (CellRect{20 + g, 5, 40 + 2 * g, 10}));
        // The next column keeps its right edge and so narrows.
        EXPECT_EQ(layout.cell_rect("c"), (CellRect{40 + 2 * g, 5, 70, 10}));
        EXPECT_EQ(layout.cell_rect("m"), (CellRect{0, 0, 40 + 2 * g, 5}));
        EXPECT_EQ(m->position(), (Point2<int>{0, 0}));
    }
}

TEST_F(TableLayoutTest, DestroyingAPendingLayoutStillPlacesTheContent) {
    const std::string file = table("<r><c cn=\"a\" padding=\"3\"/></r>");
    Control control;
    control.set_dimensions({10, 10});
    {
        // No call to layout() follows: leaving the block destroys the layout, which then does the
        // placing. The control is declared outside so that it is still alive at that moment.
        TableLayout layout(file, "root/t");
        layout.set_control(&control, "a");
    }
    EXPECT_EQ(control.position(), (Point2<int>{3, 3}));
}

TEST_F(TableLayoutTest, BadTablesNeitherOverflowNorReadOutsideTheCells) {
    // Rows of 3, 2 and 3 cells: the short row is padded at its end.
    {
        const std::string file = table("<r><c cn=\"a\"/><c cn=\"b\"/><c cn=\"c\"/></r>"
                                       "<r padding=\"1\"><c cn=\"d\"/><c cn=\"e\"/></r>"
                                       "<r><c cn=\"f\"/><c cn=\"g\"/><c cn=\"h\"/></r>");
        auto s = spot(4, 4), h = spot(6, 6);
        TableLayout layout(file, "root/t");
        layout.set_spot(s.get(), "e");
        layout.set_spot(h.get(), "h");
        layout.layout();
        // Column 0 is 2 wide from the padded row's margins.
        EXPECT_EQ(s->position(), (Point2<int>{3, 1}));
        // Column 1 is 4 + 1 + 1 = 6 wide, running from 2 to 8, where column 2 begins.
        EXPECT_EQ(layout.cell_rect("h").left, 8);
    }
    // A missing element is an empty table; a repeated name in a separate
    // group takes no content; three numbers are no position.
    {
        const std::string file = table("<r><c cn=\"n\"/><c cn=\"o\"/><c cn=\"n\"/></r>",
                                       " position=\"1 2 3\"");
        TableLayout missing(file, "root/none");
        auto s = spot(5, 5);
        missing.set_spot(s.get(), "n");
        missing.layout();
        // An empty table reports zero, not the one-past-the-edge value of 1 that a table with
        // cells would give.
        EXPECT_EQ(missing.extent(), (Dimensions2<int>{0, 0}));
        TableLayout repeated(file, "root/t");
        EXPECT_EQ(repeated.position(), (Point2<int>{0, 0}));
        repeated.set_spot(s.get(), "n");
        repeated.layout();
        // The first n takes the spot, and cell_rect reports that cell.
        EXPECT_EQ(repeated.cell_rect("n"), (CellRect{0, 0, 5, 5}));
    }
    // Paddings beyond int32 clamp, and the edge sums stay inside it.
    {
        const std::string file = table("<r><c cn=\"a\" padding=\"99999999999\"/><c cn=\"b\"/></r>");
        auto a = spot(5, 5), b = spot(5, 5);
        TableLayout layout(file, "root/t");
        layout.set_spot(a.get(), "a");
        layout.set_spot(b.get(), "b");
        layout.layout();
        // The right edge saturates at the largest int32 and does not wrap to a negative number.
        EXPECT_EQ(layout.cell_rect("a").right, 2147483647);
        // Placed so that the content's own far edges stay inside int32.
        EXPECT_EQ(a->position(), (Point2<int>{2147483642, 2147483642}));
        // Cell b starts at the saturated edge, so its x is pulled back by its width, 2147483647 -
        // 5. It has no padding, so y stays 0.
        EXPECT_EQ(b->position(), (Point2<int>{2147483642, 0}));
    }
}

TEST_F(TableLayoutTest, TablesOfOneFileShareOneParsedDocument) {
    const std::string file = table("<r><c cn=\"a\"/></r>");
    xml::XmlNodeReader* first = cached_xml_document(file);
    TableLayout one(file, "root/t");
    // Replaces the file on disk after it was parsed. write takes a name relative to the test
    // directory, hence the cut after dir_ and its separator.
    write(file.substr(dir_.size() + 1), "<root><u><r><c cn=\"b\"/></r></u></root>");
    TableLayout other(file, "root/u");
    EXPECT_EQ(cached_xml_document(file), first);
    // The cached document has no root/u, so this table is empty even though the file now contains
    // one.
    EXPECT_EQ(other.cell_rect("b"), CellRect{});
    auto s = spot(5, 5);
    one.set_spot(s.get(), "a");
    one.layout();
    EXPECT_EQ(one.extent(), (Dimensions2<int>{6, 6}));
}

TEST_F(TableLayoutTest, SystemFontsAreSharedUntilTheApplicationGoes) {
    // Kept outside the block so the font outlives the application. While it is held its address
    // cannot be reused, which makes the last comparison meaningful.
    std::shared_ptr<Velk::Font> first;
    {
        qv_test::LayerApp app;
        first = sys_font("Courier New", 12);
        ASSERT_TRUE(first);
        EXPECT_EQ(sys_font("Courier New", 12), first);
        EXPECT_NE(sys_font("Courier New", 10), first);
    }
    EXPECT_NE(sys_font("Courier New", 12), first);
    // Drops the font requested just above, so it does not stay cached for later tests.
    clear_sys_font_cache();
}

} // namespace
