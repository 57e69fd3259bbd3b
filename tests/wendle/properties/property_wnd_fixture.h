// The recording property window library (tests/support/
// recording_property_wnd.cpp) behind the bridge, with the two global
// managers over files of the test's folder.
#pragma once
#include <string>
#include <vector>

#include "platform/system/dynlib.h"
#include "property_fixture.h"
#include "tests/support/build_paths.h"
#include "wendle/prop_wnd/ProgramPropertyWndCallback.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/prop_wnd/PropertyWndInterface.h"

// Runs each test against a fresh property window bridge whose library records the calls it gets.
// SetUp loads that library itself to reach its recorder functions, and keeps pointers to the call
// list and selection stored inside it. Tests act through bridge() or callback() and then compare
// take() with the expected calls. The pointers are valid until TearDown frees the library, which
// it does last.
class PropertyWndTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        tavik::wendle::destroy_property_wnd();
        tavik::wendle::set_property_wnd_library_path(QV_TEST_PROPERTY_WND);
        module_ = platform::load_library(QV_TEST_PROPERTY_WND);
        ASSERT_NE(module_, nullptr);
        calls_ = reinterpret_cast<std::vector<std::string>* (*)()>(
            platform::library_symbol(module_, "recorded_calls"))();
        selection_ = reinterpret_cast<tavik::prop_wnd::NodeList* (*)()>(
            platform::library_symbol(module_, "recorded_selection"))();
        switches_ = reinterpret_cast<void (*)(bool, bool)>(
            platform::library_symbol(module_, "set_recorder_switches"));
        // Drops calls, selection and switches that an earlier test may have left in the library.
        reinterpret_cast<void (*)()>(platform::library_symbol(module_, "reset_recorder"))();
    }
    void TearDown() override {
        // The bridge must go while the library is still loaded, because destroying it makes a last
        // call to withdraw its callback.
        tavik::wendle::destroy_property_wnd();
        tavik::wendle::set_property_wnd_library_path("");
        PropertyTest::TearDown();
        platform::free_library(module_);
    }

    // The calls recorded since the last take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Swapping empties the recorder too, so the next take() returns just newer calls.
        out.swap(*calls_);
        return out;
    }
    // Each of these two helpers sets both switches, so turning one on turns the other off.
    void answer_none(bool on) { switches_(on, false); }
    void selection_none(bool on) { switches_(false, on); }
    static tavik::wendle::PropertyWnd& bridge() { return tavik::wendle::property_wnd(); }
    static tavik::wendle::PropertyWndCallback& callback() { return bridge().callback(); }
    // The paths the callback lists, in order.
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < callback().node_count(); ++i)
            out.push_back(callback().node(i)->path());
        return out;
    }

    platform::LibraryHandle module_ = nullptr;
    std::vector<std::string>* calls_ = nullptr;
    tavik::prop_wnd::NodeList* selection_ = nullptr;
    void (*switches_)(bool, bool) = nullptr;
};
