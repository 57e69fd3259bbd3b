// A property window library for tests: it records every call the program
// makes, as text, and keeps a selection that the program's `select`,
// `add_to_selection` and `clear_selection` change. It links nothing of the
// project; the nodes' paths are read through inline members only.
#include <string>
#include <vector>

#include "wendle/prop_wnd/PropertyWndCallback.h"
#include "wendle/prop_wnd/PropertyWndInterface.h"
#include "wendle/properties/Properties.h"

namespace {

using tavik::prop_wnd::NodeList;

// Joins the paths with commas, so nodes x, null and y give "x,null,y"; an empty list gives an
// empty text.
std::string paths(const NodeList& nodes) {
    std::string out;
    for (const tavik::properties::Properties* node : nodes)
        out += (out.empty() ? "" : ",") + (node ? node->path() : std::string("null"));
    return out;
}

// Most calls only append a line to the record. The selection calls also change the list that
// selection() hands out, so the program sees the effect of what it asked for.
class Recorder : public tavik::prop_wnd::PropertyWndInterface {
public:
    void set_callback(tavik::prop_wnd::PropertyWndCallback* c) override {
        calls.push_back(c ? "set_callback" : "set_callback(none)");
        // Kept as a plain pointer and not owned: show and remove_manager call through it later, so
        // it must stay valid until it is replaced or reset.
        callback = c;
    }
    void reserved() override { calls.push_back("reserved"); }
    void popup_at(const NodeList& nodes, int x, int y) override {
        calls.push_back("popup_at " + paths(nodes) + " " + std::to_string(x) + "," +
                        std::to_string(y));
        // Kept apart from the selection, which a popup leaves unchanged.
        popup_nodes = nodes;
    }
    // Hands out the live list, not a copy, so changes made through the pointer leave no line in
    // the record.
    NodeList* selection() override { return selection_none ? nullptr : &selected; }
    void select(const NodeList& nodes) override {
        calls.push_back("select " + paths(nodes));
        selected = nodes;
    }
    void add_to_selection(const NodeList& nodes) override {
        calls.push_back("add_to_selection " + paths(nodes));
        // Duplicates are kept: adding a node that is already selected lists it twice.
        selected.insert(selected.end(), nodes.begin(), nodes.end());
    }
    void clear_selection() override {
        calls.push_back("clear_selection");
        selected.clear();
    }
    // The nodes the callback lists at this moment.
    void show() override {
        // Built from the callback on each call and not stored. Without a callback the list stays
        // empty and the record is "show " with nothing after the space.
        NodeList nodes;
        for (int i = 0; callback && i < callback->node_count(); ++i)
            nodes.push_back(callback->node(i));
        calls.push_back("show " + paths(nodes));
    }
    void hide() override { calls.push_back("hide"); }
    void operation_10() override { calls.push_back("operation_10"); }
    void operation_11(int value) override { calls.push_back("operation_11 " + std::to_string(value)); }
    void on_property_value_changed(tavik::properties::Property*) override {
        calls.push_back("on_property_value_changed");
    }
    void on_properties_added(tavik::properties::Properties* node) override {
        // The path is turned into text during the call, so the record stays readable after the
        // node is gone. Unlike in paths(), the node must not be null.
        calls.push_back("on_properties_added " + node->path());
    }
    void on_properties_removed(tavik::properties::Properties* node) override {
        calls.push_back("on_properties_removed " + node->path());
    }
    void on_holder_added(tavik::properties::PropertyHolder*) override {
        calls.push_back("on_holder_added");
    }
    void on_holder_removed(tavik::properties::PropertyHolder*) override {
        calls.push_back("on_holder_removed");
    }
    void add_manager(tavik::properties::PropertyManager*) override { calls.push_back("add_manager"); }
    void remove_manager(tavik::properties::PropertyManager*) override {
        // The callback must hold no node of the manager by now.
        calls.push_back("remove_manager nodes=" +
                        std::to_string(callback ? callback->node_count() : -1));
    }
    void set_style(const std::string& style) override { calls.push_back("set_style " + style); }
    void set_text(const std::string& text) override { calls.push_back("set_text " + text); }

    std::vector<std::string> calls;
    NodeList selected;
    NodeList popup_nodes;
    // Makes selection() answer null; the selected list itself is kept.
    bool selection_none = false;
    // Makes property_wnd_interface() answer null, as a library without a window would.
    bool answer_none = false;
    tavik::prop_wnd::PropertyWndCallback* callback = nullptr;
};

// The one instance behind both the program's entry point and the test's functions. Its state
// carries over from test to test until reset_recorder is called.
Recorder recorder;

} // namespace

extern "C" {

// C linkage and default visibility let the function be looked up by its plain name. The switch is
// read on each call, so it must be set before the program asks; a pointer given out earlier keeps
// working.
__attribute__((visibility("default"))) tavik::prop_wnd::PropertyWndInterface*
property_wnd_interface() {
    return recorder.answer_none ? nullptr : &recorder;
}

// The test's side: the record, the selection and the switches.
__attribute__((visibility("default"))) std::vector<std::string>* recorded_calls() {
    // Points at the live record: later calls show up in it and a reset empties it. The type is a
    // C++ one despite the C linkage, so both sides must share the same standard library.
    return &recorder.calls;
}
// Answers the list even while selection_none hides it from the program.
__attribute__((visibility("default"))) NodeList* recorded_selection() {
    return &recorder.selected;
}
// Sets both switches at once, so a test that wants to change one must pass the other's value too.
__attribute__((visibility("default"))) void set_recorder_switches(bool answer_none,
                                                                  bool selection_none) {
    recorder.answer_none = answer_none;
    recorder.selection_none = selection_none;
}
__attribute__((visibility("default"))) void reset_recorder() {
    // The lists are emptied in place, so pointers the test already holds to them stay valid.
    recorder.calls.clear();
    recorder.selected.clear();
    recorder.popup_nodes.clear();
    recorder.answer_none = false;
    recorder.selection_none = false;
    // Dropped without a line in the record; show lists no nodes until the program sets a callback
    // again.
    recorder.callback = nullptr;
}
}
