/*
 * Places controls and spots in a grid read from an XML table, where equal names in neighbouring
 * cells merge them into one area. The constructor reads the cells, links them through shared edge
 * values and finds the merges; set_control() and set_spot() then put content into a named cell.
 * layout() sizes rows and columns from that content, widens merged areas that are still too small,
 * and positions the content by alignment and padding. Neighbours hold the same edge object, so
 * moving an edge moves it for both. If content was set after the last layout, the destructor runs
 * layout() once more.
 */
#include "wendle/gui/layout/TableLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <map>
#include <vector>

#include "platform/text/text.h"
#include "velk/graphics/Graphics.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/xml/XmlNodeReader.h"

namespace tavik::wendle {
namespace {

using EdgePtr = std::shared_ptr<int>;

// Sums are made in 64 bits and brought back here, so an extreme size or padding saturates at the
// int32 limit instead of overflowing.
int clamp32(int64_t v) {
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Moves an edge, in 64 bits clamped to int32.
void add(const EdgePtr& edge, int64_t delta) {
    *edge = clamp32(int64_t(*edge) + delta);
}

struct Style {
    int32_t h_align = 0; // 0 left, 1 centre, 2 right
    int32_t v_align = 0; // 0 top, 1 centre, 2 bottom
    int32_t padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
};

// The self pointers make an unmerged cell its own one-cell area. A copied Cell would still point
// at the old object, so cells are created once and held by pointer.
struct Cell {
    std::string name;
    Style style;
    EdgePtr left, top, right, bottom;
    // Both pointers are borrowed, and assign() leaves at most one of them set.
    Control* control = nullptr;
    BasicSpot* spot = nullptr;
    Cell* last_column_cell = this;
    Cell* last_row_cell = this;
    Cell* origin = this;
    int32_t column_span = 1;
    int32_t row_span = 1;

    math::Dimensions2<int> content_size() const {
        if (control)
            return control->dimensions();
        if (spot)
            return spot->dimensions();
        return {0, 0};
    }
};

using CellPtr = std::shared_ptr<Cell>;

// The alignment and padding attributes over `style`; "padding" last.
void read_style(const xml::Node& node, Style& style) {
    // A word for one axis leaves the other as it was, so a row's "right" with a cell's "bottom"
    // gives right and bottom. Unknown words change nothing.
    if (const xml::NodeAttribute* a = node.find_attribute("align")) {
        const std::wstring& v = a->value;
        if (v == L"left")
            style.h_align = 0;
        else if (v == L"top")
            style.v_align = 0;
        else if (v == L"right")
            style.h_align = 2;
        else if (v == L"bottom")
            style.v_align = 2;
        else if (v == L"hcenter")
            style.h_align = 1;
        else if (v == L"vcenter")
            style.v_align = 1;
        else if (v == L"center")
            style.h_align = style.v_align = 1;
    }
    const struct {
        const char* name;
        int32_t Style::*field;
    } margins[] = {{"padding_left", &Style::padding_left},
                   {"padding_right", &Style::padding_right},
                   {"padding_top", &Style::padding_top},
                   {"padding_bottom", &Style::padding_bottom}};
    for (const auto& m : margins)
        if (const xml::NodeAttribute* a = node.find_attribute(m.name))
            style.*m.field = a->as_int();
    // With padding_left 8 and padding 2 on the same node all four sides end as 2. A row's padding
    // still yields to a cell's padding_left, because the cell is read over the row's style.
    if (const xml::NodeAttribute* a = node.find_attribute("padding")) {
        const int32_t p = a->as_int();
        style.padding_left = style.padding_right = style.padding_top = style.padding_bottom = p;
    }
}

// Exactly two white-space separated decimal integers, clamped to int32.
bool read_position(const std::wstring& text, math::Point2<int>& out) {
    std::vector<int> numbers;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::iswspace(wint_t(text[i])))
            ++i;
        if (i == text.size())
            break;
        int64_t sign = 1, value = 0;
        if (text[i] == L'+' || text[i] == L'-')
            sign = text[i++] == L'-' ? -1 : 1;
        const size_t digits = i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            // The cap keeps a long run of digits from overflowing int64, yet lies far beyond
            // int32, so clamp32() still turns such a number into the int32 limit.
            value = std::min<int64_t>(value * 10 + (text[i] - L'0'), int64_t(1) << 40);
            ++i;
        }
        // A sign without digits, or a number that runs into another character as in "10,20",
        // rejects the whole text and leaves `out` untouched.
        if (i == digits || (i < text.size() && !std::iswspace(wint_t(text[i]))))
            return false;
        numbers.push_back(clamp32(sign * value));
    }
    if (numbers.size() != 2)
        return false;
    out = {numbers[0], numbers[1]};
    return true;
}

} // namespace

struct TableLayout::Impl {
    std::vector<std::vector<CellPtr>> rows;
    std::map<std::string, Cell*> names;
    math::Dimensions2<int> extent{0, 0};
    math::Point2<int> position{0, 0};
    bool laid_out = false;

    Cell& at(size_t r, size_t c) { return *rows[r][c]; }
    void read(const xml::Node& table);
    void make_edges();
    void merge_cells();
    void assign(const std::string& name, Control* control, BasicSpot* spot);
};

void TableLayout::Impl::read(const xml::Node& table) {
    // Malformed text is ignored and leaves the position at 0, 0.
    if (const xml::NodeAttribute* p = table.find_attribute("position"))
        read_position(p->value, position);
    std::vector<Style> row_styles;
    size_t columns = 0;
    for (const xml::NodePtr& row_node : table.children) {
        Style row_style;
        read_style(*row_node, row_style);
        row_styles.push_back(row_style);
        std::vector<CellPtr>& row = rows.emplace_back();
        for (const xml::NodePtr& cell_node : row_node->children) {
            auto cell = std::make_shared<Cell>();
            // Starting from the row's style lets the cell inherit whatever its own attributes do
            // not override.
            cell->style = row_style;
            read_style(*cell_node, cell->style);
            if (const xml::NodeAttribute* cn = cell_node->find_attribute("cn"))
                cell->name = platform::wide_to_utf8(cn->value);
            row.push_back(cell);
        }
        columns = std::max(columns, row.size());
    }
    // Rows shorter than the longest get unnamed cells in the row's style.
    for (size_t r = 0; r < rows.size(); ++r) {
        // The edges and layout() index each row up to one common column count, so the rows must be
        // of equal length before make_edges() runs.
        while (rows[r].size() < columns) {
            auto cell = std::make_shared<Cell>();
            cell->style = row_styles[r];
            rows[r].push_back(cell);
        }
    }
    // A table whose rows have no cells has nothing to lay out.
    if (columns == 0)
        rows.clear();
}

void TableLayout::Impl::make_edges() {
    // Each column boundary and each row boundary is one shared int, so 2 rows by 3 columns need 4
    // + 3 = 7 of them. The cells must be visited row by row, since each takes edges from the cell
    // to its left and the one above. All edges start at the table's position, so every cell is
    // empty until layout().
    const int x = position.x, y = position.y;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            Cell& cell = at(r, c);
            cell.left = c == 0 ? (r == 0 ? std::make_shared<int>(x) : at(r - 1, 0).left)
                               : at(r, c - 1).right;
            cell.top = r == 0 ? (c == 0 ? std::make_shared<int>(y) : at(0, c - 1).top)
                              : at(r - 1, c).bottom;
            cell.right = r == 0 ? std::make_shared<int>(x) : at(r - 1, c).right;
            cell.bottom = c == 0 ? std::make_shared<int>(y) : at(r, c - 1).bottom;
        }
    }
}

void TableLayout::Impl::merge_cells() {
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            Cell& d = at(r, c);
            // A name belongs to the first area found in reading order. A separate cell that
            // repeats it later stays a single cell which assign() cannot reach. Cells without a
            // name count as sharing one.
            if (names.count(d.name))
                continue;
            size_t last_column = c, last_row = r;
            // The span is measured along the first row and the first column, and the rectangle
            // they enclose is then taken whole.
            while (last_column + 1 < rows[r].size() && at(r, last_column + 1).name == d.name)
                ++last_column;
            while (last_row + 1 < rows.size() && at(last_row + 1, c).name == d.name)
                ++last_row;
            // The far cells are recorded on the origin; the other members keep pointing at
            // themselves, which decides how layout() counts them.
            d.last_column_cell = &at(r, last_column);
            d.last_row_cell = &at(last_row, c);
            for (size_t rr = r; rr <= last_row; ++rr) {
                for (size_t cc = c; cc <= last_column; ++cc) {
                    Cell& member = at(rr, cc);
                    member.origin = &d;
                    member.column_span = int32_t(last_column - c + 1);
                    member.row_span = int32_t(last_row - r + 1);
                }
            }
            names[d.name] = &d;
        }
    }
}

void TableLayout::Impl::assign(const std::string& name, Control* control, BasicSpot* spot) {
    // Names that the table does not have are ignored. Setting both pointers drops content of the
    // other kind, and a null argument empties the cell.
    const auto it = names.find(name);
    if (it == names.end())
        return;
    it->second->control = control;
    it->second->spot = spot;
    laid_out = false;
}

TableLayout::TableLayout(const std::string& file, const std::string& element_path)
    : TableLayout(*cached_xml_document(file), element_path) {}

TableLayout::TableLayout(const xml::XmlNodeReader& document, const std::string& element_path)
    : impl_(std::make_unique<Impl>()) {
    // An absent element leaves the rows empty; layout() then does nothing and cell_rect() returns
    // a default rectangle. The nodes are not kept after construction, since the cells hold copies
    // of what they need.
    const xml::NodePtr table = document.find(element_path);
    if (!table)
        return;
    impl_->read(*table);
    if (impl_->rows.empty())
        return;
    impl_->make_edges();
    impl_->merge_cells();
}

TableLayout::~TableLayout() {
    // Controls and spots set since the last layout must still be alive here, because this call may
    // move them.
    if (!impl_->laid_out)
        layout();
}

void TableLayout::set_control(Control* control, const std::string& cell_name) {
    impl_->assign(cell_name, control, nullptr);
}

void TableLayout::set_spot(BasicSpot* spot, const std::string& cell_name) {
    impl_->assign(cell_name, nullptr, spot);
}

void TableLayout::layout() {
    Impl& t = *impl_;
    if (t.rows.empty())
        return;
    // assign() clears this flag, but a control that changes its size does not, so the caller has
    // to run layout() again after that.
    t.laid_out = true;
    t.extent = {0, 0};
    const size_t row_count = t.rows.size(), column_count = t.rows[0].size();

    // Rows go from top to bottom because each starts at the bottom edge just set for the row
    // above. Computing the edges anew also discards the growth of an earlier layout().
    for (size_t r = 0; r < row_count; ++r) {
        int64_t h = 0;
        for (size_t c = 0; c < column_count; ++c) {
            const Cell& cell = t.at(r, c);
            // An area spanning several rows is left to the growth step below. Its other cells are
            // still counted here, without content, so they ask for their padding alone.
            if (cell.last_row_cell != &cell)
                continue;
            const Style& s = cell.style;
            // Content 20 high with padding of 3 and 4 asks for a row of 27.
            h = std::max(h, int64_t(cell.content_size().height) + s.padding_top + s.padding_bottom);
        }
        const Cell& first = t.at(r, 0);
        *first.bottom = clamp32(int64_t(*first.top) + h);
    }
    for (size_t c = 0; c < column_count; ++c) {
        int64_t w = 0;
        for (size_t r = 0; r < row_count; ++r) {
            const Cell& cell = t.at(r, c);
            if (cell.last_column_cell != &cell)
                continue;
            const Style& s = cell.style;
            w = std::max(w, int64_t(cell.content_size().width) + s.padding_left + s.padding_right);
        }
        // Setting the edge through the first row sets it for the whole column, since all rows
        // share it.
        const Cell& first = t.at(0, c);
        *first.right = clamp32(int64_t(*first.left) + w);
    }

    // Merged cells too small for their content grow inside themselves.
    for (size_t r = 0; r < row_count; ++r) {
        for (size_t c = 0; c < column_count; ++c) {
            Cell& cell = t.at(r, c);
            const Cell& o = *cell.origin;
            const math::Dimensions2<int> content = o.content_size();
            // The content is compared with the full area, without padding. Members of a merged
            // area check it too, but once the origin has grown it they normally find enough room.
            const int64_t width = int64_t(*o.last_column_cell->right) - *o.left;
            if (content.width > width) {
                // Content 100 wide over three columns that total 40 lacks 60, so the share is 20
                // and the right edges move by 20, 40 and 60, giving each column 20 more. Rounding
                // up avoids falling short: 10 missing over three columns gives 4 each.
                const float share = std::ceil(float(content.width - width) / float(o.column_span));
                add(cell.right, int64_t(share));
                // The loop stops once the area's last edge has moved. Edges further right stay, so
                // the next column gives up that room unless its own content makes it grow in turn.
                for (size_t k = 1; &t.at(r, c + k - 1) != cell.last_column_cell &&
                                   c + k < column_count;
                     ++k)
                    add(t.at(r, c + k).right, int64_t(float(k + 1) * share));
            }
            const int64_t height = int64_t(*o.last_row_cell->bottom) - *o.top;
            if (content.height > height) {
                const float share = std::ceil(float(content.height - height) / float(o.row_span));
                add(cell.bottom, int64_t(share));
                for (size_t k = 1; &t.at(r + k - 1, c) != cell.last_row_cell &&
                                   r + k < row_count;
                     ++k)
                    add(t.at(r + k, c).bottom, int64_t(float(k + 1) * share));
            }
        }
    }

    for (size_t r = 0; r < row_count; ++r) {
        for (size_t c = 0; c < column_count; ++c) {
            const Cell& cell = t.at(r, c);
            // Content sits on the origin of a merged area, so the other members are passed over
            // and it is placed once.
            if (!cell.control && !cell.spot)
                continue;
            const Style& s = cell.style;
            const int64_t left = int64_t(*cell.left) + s.padding_left;
            const int64_t right = int64_t(*cell.last_column_cell->right) - s.padding_right;
            const int64_t top = int64_t(*cell.top) + s.padding_top;
            const int64_t bottom = int64_t(*cell.last_row_cell->bottom) - s.padding_bottom;
            // The extent is a far coordinate counted from 0, not from the table's position: a
            // right edge of 120 with padding 5 gives 116.
            t.extent.width = std::max<int>(t.extent.width, clamp32(right + 1));
            t.extent.height = std::max<int>(t.extent.height, clamp32(bottom + 1));
            const math::Dimensions2<int> size = cell.content_size();
            int64_t x = left, y = top;
            // Centring a control 40 wide between 10 and 111 gives 10 + (50 - 20) = 40. Content
            // larger than its room gets a negative offset and hangs over on both sides.
            if (s.h_align == 2)
                x = right - size.width;
            else if (s.h_align == 1)
                x = left + ((right - left) / 2 - size.width / 2);
            if (s.v_align == 2)
                y = bottom - size.height;
            else if (s.v_align == 1)
                y = top + ((bottom - top) / 2 - size.height / 2);
            // The content's own far edge must stay inside int32 too.
            const math::Point2<int> place{
                int(std::clamp<int64_t>(x, INT32_MIN, int64_t(INT32_MAX) - std::max(size.width, 0))),
                int(std::clamp<int64_t>(y, INT32_MIN,
                                        int64_t(INT32_MAX) - std::max(size.height, 0)))};
            if (cell.control)
                cell.control->set_position(place);
            else
                cell.spot->set_position(place);
        }
    }
}

// Stays zero until layout(), which computes it anew from the content it places.
math::Dimensions2<int>& TableLayout::extent() {
    return impl_->extent;
}

// The outer left and top edges were taken from this value at construction.
math::Point2<int>& TableLayout::position() {
    return impl_->position;
}

CellRect TableLayout::cell_rect(const std::string& cell_name) const {
    const auto it = impl_->names.find(cell_name);
    if (it == impl_->names.end())
        return {};
    // The rectangle covers the whole merged area including its padding, and shows the edges as the
    // last layout() left them.
    const Cell& cell = *it->second;
    return {*cell.left, *cell.top, *cell.last_column_cell->right, *cell.last_row_cell->bottom};
}

void TableLayout::draw_cells(Velk::Graphics& g) const {
    // A merged area has one entry under its name, so it is drawn as one rectangle without inner
    // lines.
    for (const auto& [name, cell] : impl_->names) {
        const CellRect r = cell_rect(name);
        // The difference is taken in 64 bits because a negative left with a right near the int32
        // limit would overflow int.
        g.DrawRect(r.left, r.top, clamp32(int64_t(r.right) - r.left),
                   clamp32(int64_t(r.bottom) - r.top));
    }
}

} // namespace tavik::wendle
