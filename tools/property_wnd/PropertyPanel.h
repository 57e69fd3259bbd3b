// The property window of the developer tools: a panel inside the game window
// built from the program's own control and framework widgets. It lists the
// nodes of every property manager (filtered by a text), the properties of the
// first selected node, and edits the chosen property's value by hand, from a
// list selecter or through a custom selecter on the game window. It lives in
// the library "property_wnd" and reaches the program only through the two
// property window interfaces and the symbols the program exports.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/edit/EditListener.h"
#include "velk/widgets/lists/ListListener.h"
#include "velk/widgets/lists/ListWidget.h"
#include "wendle/gui/Control.h"
#include "wendle/prop_wnd/PropertyWndCallback.h"
#include "wendle/prop_wnd/PropertyWndInterface.h"

namespace Velk {
class ButtonWidget;
class EditWidget;
class Font;
class MemoryImage;
class ScrollbarWidget;
class Widget;
class WidgetManager;
} // namespace Velk

namespace tavik::properties {
class CustomPropertyValueSelecter;
}

namespace tavik::prop_wnd {

class PanelWindow;

// The panel's layout, in panel coordinates.
struct PanelLayout {
    static constexpr int width = 320;
    static constexpr int height = 600;
    static constexpr int title_height = 16;
    static constexpr int close_box = 14;
};

class PropertyPanel : public wendle::Control,
                      public Velk::EditListener,
                      public Velk::ListListener,
                      public Velk::ButtonListener {
public:
    enum Id { filter_id = 1, nodes_id, properties_id, value_id, choose_id, save_id, choices_id };

    explicit PropertyPanel(PanelWindow& window);
    ~PropertyPanel() override;

    // ---- what the window asks of it
    void mark_nodes_dirty() { nodes_dirty_ = true; }
    void mark_properties_dirty() { properties_dirty_ = true; }
    // Ends a custom selection without a result (the panel goes).
    void cancel_selection();
    // Applies a running custom selection's outcome; every frame while the
    // panel is out of the widget manager.
    void poll_selection();
    bool is_selecting() const { return selecter_ != nullptr; }
    // The node and property the value field shows ("" when none).
    properties::Properties* shown_node() const { return shown_node_; }
    const std::string& chosen_name() const { return chosen_; }
    // The lines of a list as they are shown (inline: tests read them
    // without linking the library).
    std::vector<std::wstring> lines(Id id) const {
        std::vector<std::wstring> out;
        if (Velk::ListWidget* l = list(id))
            for (int i = 0; i < l->GetLineCount(); ++i)
                out.push_back(l->GetStringAt(i));
        return out;
    }
    Velk::EditWidget* filter() const { return filter_; }
    Velk::EditWidget* value_field() const { return value_; }
    Velk::ButtonWidget* choose_button() const { return choose_; }
    Velk::ButtonWidget* save_button() const { return save_; }
    Velk::ListWidget* list(Id id) const {
        return id == nodes_id        ? nodes_
               : id == properties_id ? properties_
               : id == choices_id    ? choices_
                                     : nullptr;
    }
    // The picture of the chosen property, or null.
    Velk::MemoryImage* preview() const { return preview_.get(); }
    // Brings the panel into the manager, at the front, with the focus kept.
    void enter(Velk::WidgetManager& manager);
    void leave();
    // A node that goes: out of the value field and the selection flow.
    void forget_node(properties::Properties* node);

    // ---- the control
    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_update(float seconds) override;
    void on_draw(Velk::Graphics& g) override;
    void on_left_press(int x, int y) override;

    // ---- the widgets' reports
    void TextEntered(int id, const std::wstring& text) override;
    bool AllowKey(int, int) override { return true; }
    bool AllowChar(int, wchar_t) override { return true; }
    bool AllowText(int, const std::wstring&) override { return true; }
    void LineClicked(int id, int index, int click_count) override;
    void ListClosed(int) override {}
    void HiliteChanged(int, int, int) override {}
    using Velk::ButtonListener::ButtonPress;
    void ButtonPress(int id) override;

private:
    class Poller;

    void rebuild_nodes();
    void rebuild_properties();
    void choose_property(const std::string& name);
    void update_choose();
    void update_preview();
    void set_value(const std::string& text);
    void start_choice();
    void finish_selection(const std::string* result);
    bool has_focus() const;
    // Takes the window's marks; a removed node leaves the panel's state.
    void sync();
    std::string cut(const std::string& line) const;

    PanelWindow& window_;
    std::shared_ptr<Velk::Font> font_;
    Velk::EditWidget* filter_ = nullptr;
    Velk::ListWidget* nodes_ = nullptr;
    Velk::ScrollbarWidget* nodes_bar_ = nullptr;
    Velk::ListWidget* properties_ = nullptr;
    Velk::ScrollbarWidget* properties_bar_ = nullptr;
    Velk::ListWidget* choices_ = nullptr;
    Velk::EditWidget* value_ = nullptr;
    Velk::ButtonWidget* choose_ = nullptr;
    Velk::ButtonWidget* save_ = nullptr;
    std::unique_ptr<Poller> poller_;
    std::wstring shown_filter_;
    std::vector<properties::Properties*> listed_nodes_;
    std::vector<std::string> listed_properties_;
    std::vector<std::string> choice_items_;
    properties::Properties* shown_node_ = nullptr;
    std::string chosen_;
    std::shared_ptr<properties::CustomPropertyValueSelecter> selecter_;
    properties::Properties* selecting_node_ = nullptr;
    std::string selecting_name_;
    std::shared_ptr<Velk::MemoryImage> preview_;
    bool nodes_dirty_ = true;
    bool properties_dirty_ = true;
    bool dragging_ = false;
    int drag_x_ = 0;
    int drag_y_ = 0;
};

// The module's one window: the interface the program calls. Calls that come
// from other threads (the managers' events) only mark what changed, under a
// lock; the panel applies them in its update.
class PanelWindow : public PropertyWndInterface {
public:
    PanelWindow();
    ~PanelWindow() override;

    void set_callback(PropertyWndCallback* callback) override;
    void reserved() override {}
    void popup_at(const NodeList& nodes, int x, int y) override;
    NodeList* selection() override;
    void select(const NodeList& nodes) override;
    void add_to_selection(const NodeList& nodes) override;
    void clear_selection() override;
    void show() override;
    void hide() override;
    void operation_10() override {}
    void operation_11(int) override {}
    void on_property_value_changed(properties::Property* property) override;
    void on_properties_added(properties::Properties* node) override;
    void on_properties_removed(properties::Properties* node) override;
    void on_holder_added(properties::PropertyHolder* holder) override;
    void on_holder_removed(properties::PropertyHolder* holder) override;
    void add_manager(properties::PropertyManager* manager) override;
    void remove_manager(properties::PropertyManager* manager) override;
    void set_style(const std::string& style) override;
    void set_text(const std::string& text) override;

    PropertyWndCallback* callback() const { return callback_; }
    PropertyPanel* panel() const { return panel_.get(); }
    // Whether the panel is in the widget manager (or out of it for a
    // custom selection).
    bool is_shown() const { return shown_; }
    // The panel's close box: hidden without telling the program.
    void close_box() { hide(); }
    // The selection as it stands, copied under the lock.
    NodeList selected();
    // Ctrl+click on a listed node: in or out of the selection.
    void toggle(properties::Properties* node);
    void select_one(properties::Properties* node);
    // Takes the marks left by the events since the last call.
    // and the nodes removed meanwhile.
    void take_marks(bool& nodes, bool& properties, NodeList& removed);
    // Where the point of the last popup fell on the game area.
    math::Point2<int> popup_point() const { return popup_point_; }
    const std::string& style() const { return style_; }
    const std::string& text() const { return text_; }

private:
    void mark(bool nodes, bool properties);
    // Takes the panel out and deletes it.
    void release();

    PropertyWndCallback* callback_ = nullptr;
    std::unique_ptr<PropertyPanel> panel_;
    std::mutex lock_;
    NodeList selection_;
    NodeList answer_;
    NodeList removed_;
    bool nodes_mark_ = false;
    bool properties_mark_ = false;
    bool shown_ = false;
    math::Point2<int> popup_point_{};
    std::string style_;
    std::string text_;
};

} // namespace tavik::prop_wnd

// The library's entry point.
extern "C" tavik::prop_wnd::PropertyWndInterface* property_wnd_interface();
