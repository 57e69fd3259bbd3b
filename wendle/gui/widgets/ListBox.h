// The layer's skinned list of single-line wide texts: a framework list that
// adds itself to a parent widget and takes its font ("/font", required),
// rectangle, optional "background" image and colours ("background",
// "border", "text", "hilite", "select", "select_text") from the language
// skin under its path. Lines wider than the list's width less 30 pixels are
// shown shortened with "..." while item() keeps the full text; a scroll bar
// exists only while the lines do not fit. Every list box has an id of its
// own registry (first id 1, never reused) through which the list's reports
// reach it; a construction that fails leaves no entry and no child behind.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "velk/widgets/lists/ListWidget.h"

namespace tavik::wendle {

class ScrollBar;

namespace impl {
class LBListener;
}

class ListBox : public Velk::ListWidget {
public:
    // Raises "Font resource not found: <path>/font" without a font.
    ListBox(Velk::Widget* parent, const std::string& skin_path);
    // Leaves the registry and its parent.
    ~ListBox() override;

    // Appends the line (shortened to fit) and answers its index.
    int add_item(const std::wstring& text);
    // An index outside the lines changes nothing.
    void remove_item(int index);
    void clear();
    // The full text of the line; "" outside the lines.
    std::wstring item(int index) const;
    int selected_index() const { return selectIdx; }
    // Writes the selection without redrawing or reporting.
    void set_selected_index(int index) { selectIdx = index; }
    int line_count();
    void take_focus();
    const std::string& skin_path() const;
    const std::shared_ptr<Velk::Font>& list_font() const { return font; }
    // The scroll bar while the lines do not fit, else null.
    ScrollBar* scroll_bar() const;

    void set_on_click(const std::function<void(int)>& on_click);
    void set_on_double_click(const std::function<void(int)>& on_double_click);

    void Sort(bool ascending) override;
    std::wstring GetStringAt(int index) override;
    void RemoveLine(int index) override;
    void RemoveAll() override;
    void Draw(Velk::Graphics& g) override;
    void MouseLeave() override;

    virtual void on_item_clicked(int index);
    virtual void on_item_double_clicked(int index);
    virtual void on_hilite_changed(int old_index, int new_index);
    // A new bar on the path + "/scrollbar"; the caller owns it.
    virtual ScrollBar* create_scroll_bar();

    // The list box registered under the id, or null.
    static ListBox* find(int id);

private:
    ListBox(Velk::Widget* parent, const std::string& skin_path, std::shared_ptr<Velk::Font> font);
    void read_style();
    void update_scroll_bar();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
