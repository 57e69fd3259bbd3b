// A folder of its own for each test, a fresh selecter with the two global
// managers, no view holder, and the message boxes the test saw.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/msgbox.h"
#include "properties/PropertyManager.h"
#include "properties/PropertyManagerSelecter.h"
#include "properties/PropertyView.h"

// Gives each test an empty folder and puts the global state it touches (view holder, selecter,
// message box hook) into a known condition before and after it. SetUp creates no selecter: a test
// first writes the files it wants, then calls make_selecter(), which hands their paths to the two
// managers. Boxes raised meanwhile are answered with IDOK and kept in boxes_. EventLog turns
// manager events into short strings, so a test can compare their order as plain text.
class PropertyTest : public ::testing::Test {
protected:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags;
    };

    void SetUp() override {
        static int counter = 0;
        // The process id separates test processes running side by side, the counter the tests
        // inside one process: the first test of process 4321 gets a name ending in 4321_1. An id
        // can come round again, hence the remove_all below.
        dir_ = platform::temp_folder() + "qv_properties_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        tavik::properties::destroy_property_view_holder();
        // The lambda captures this, so TearDown has to clear the hook; a later box would otherwise
        // write into a destroyed boxes_.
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
        std::filesystem::remove_all(dir_);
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

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        // Lets a name contain subfolders, as in "a/b.xml".
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when its path is returned. Binary mode keeps the bytes as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // A file that cannot be opened gives an empty string, the same as an empty file.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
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
    // Starts as true, so a test that expects false cannot pass unless the removal event really
    // ran. Each removal overwrites it.
    bool found_inside_removal = true;
    std::vector<std::string> events;
};

// Looks the node up by its path while the removal is still being reported, which shows whether the
// manager's tree still holds it at that moment. Without a manager set, only the log line is
// written.
inline void EventLog::on_properties_removed(tavik::properties::Properties& node) {
    add("-node " + node.path());
    if (manager)
        found_inside_removal = manager->find_properties(node.path()) != nullptr;
}
