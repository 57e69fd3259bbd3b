// A folder of its own for each test, a fresh selecter with the two global
// managers, no view holder, and the message boxes the test saw.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/msgbox.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/wendle_fixture.h"

class PropertyTest : public WendleTest {
protected:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags;
    };

    void SetUp() override {
        WendleTest::SetUp();
        tavik::properties::destroy_property_view_holder();
        platform::set_message_box_hook(
            [this](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
                boxes_.push_back({text, caption, flags});
                return platform::IDOK;
            });
    }

    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        tavik::properties::destroy_property_view_holder();
        platform::set_message_box_hook({});
        WendleTest::TearDown();
    }

    // A selecter in the global accessor with the common and language
    // managers loaded from the given files (missing files are empty trees).
    tavik::wendle::PropertyManagerSelecter&
    make_selecter(const std::string& common = "common.xml",
                  const std::string& language = "lang.xml") {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId, path(common));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId, path(language));
        return *selecter;
    }

    std::vector<Box> boxes_;
};

// Records every event of a manager, in order.
class EventLog : public tavik::properties::PropertyManagerEvents {
public:
    void on_properties_added(tavik::properties::Properties& node) override {
        add("+node " + node.path());
    }
    void on_properties_removed(tavik::properties::Properties& node) override;
    void on_property_added(tavik::properties::Property& p) override { add("+prop " + p.name()); }
    void on_property_removed(tavik::properties::Property& p) override { add("-prop " + p.name()); }
    void on_property_value_changed(tavik::properties::Property& p) override {
        add("change " + p.name() + "=" + p.effective_value());
    }
    void on_holder_added(tavik::properties::PropertyHolder&) override { add("+holder"); }
    void on_holder_removed(tavik::properties::PropertyHolder&) override { add("-holder"); }

    void add(const std::string& e) { events.push_back(e); }

    // Set by tests that look at the manager inside the removal event.
    tavik::properties::PropertyManager* manager = nullptr;
    bool found_inside_removal = true;
    std::vector<std::string> events;
};

inline void EventLog::on_properties_removed(tavik::properties::Properties& node) {
    add("-node " + node.path());
    if (manager)
        found_inside_removal = manager->find_properties(node.path()) != nullptr;
}
