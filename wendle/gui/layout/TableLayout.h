// Places controls and spots into the cells of a table described in an XML
// file: rows of cells with alignment and padding, cells merged by giving
// neighbours the same "cn" name, column widths and row heights taken from
// the largest content. Build one from a file and an element path, assign
// contents by cell name, lay it out, read its extent, destroy it (the
// destructor lays out a pending change). Cells never own their contents.
//
// The XML: the table element may carry "position" ("x y"); each child is a
// row and each child of a row a cell, both with "align" ("left", "right",
// "top", "bottom", "hcenter", "vcenter", "center") and "padding_left",
// "padding_right", "padding_top", "padding_bottom" and "padding" (which wins
// over the single margins). Rows shorter than the longest are padded at
// their end with unnamed cells that take the row's alignment and padding.
// Only the first group of cells with one name forms a merged cell.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
}

namespace tavik::wendle {

class BasicSpot;
class Control;

namespace xml {
class XmlNodeReader;
}

struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const CellRect&) const = default;
};

class TableLayout {
public:
    // The file's document from the document cache. An unknown file or
    // element path gives an empty table.
    TableLayout(const std::string& file, const std::string& element_path);
    // From a parsed document, without the cache.
    TableLayout(const xml::XmlNodeReader& document, const std::string& element_path);
    // Lays out first when a content was assigned since the last layout.
    ~TableLayout();
    TableLayout(const TableLayout&) = delete;
    TableLayout& operator=(const TableLayout&) = delete;

    // Assigns the content of the named cell; an unknown name does nothing.
    void set_control(Control* control, const std::string& cell_name);
    void set_spot(BasicSpot* spot, const std::string& cell_name);
    // Sizes rows and columns from their contents and moves every content
    // into its cell (in its parent's coordinates).
    void layout();

    // One past the right-most and bottom-most inner cell edges that hold
    // content, as of the last layout.
    math::Dimensions2<int>& extent();
    math::Point2<int>& position();
    // The named merged cell's edges now; all 0 for an unknown name.
    CellRect cell_rect(const std::string& cell_name) const;
    // Outlines every named cell in the current colour, in name order.
    void draw_cells(Velk::Graphics& g) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
