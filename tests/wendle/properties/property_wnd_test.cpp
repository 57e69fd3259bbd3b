// The property window bridge with and without its library, and the
// callback's answers: nodes, holder counts, copies, removals, saving and the
// managers' events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "property_wnd_fixture.h"
#include "t/Exception.h"
#include "tests/support/build_paths.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/PropertyManager.h"

using namespace tavik::wendle;
using tavik::properties::Properties;
using tavik::properties::PropertyHolder;
using tavik::properties::PropertyManager;
using Calls = std::vector<std::string>;

namespace {

// Checks the bridge between the property managers and the property window, from both ends. Calls
// on bridge() are compared with what the recording library received, while callback() is asked
// directly for the nodes, holder counts and edits the window would request. Two small files give
// the common manager root/a and root/shared, and the language manager root/shared and root/t, so
// one path exists in both. CallbackTest runs the same setup with the library path pointing
// nowhere, which shows that the callback does its work without a window.
class BridgeTest : public PropertyWndTest {
protected:
    void SetUp() override {
        PropertyWndTest::SetUp();
        write("common.xml", "<root><a x=\"1\"/><shared s=\"c\"/></root>");
        write("lang.xml", "<root><shared s=\"l\"/><t v=\"1\"/></root>");
        make_selecter();
        common_ = common_property_manager();
        lang_ = language_property_manager();
    }
    Properties* node(PropertyManager* m, const std::string& path) {
        return m->find_properties(path).get();
    }

    PropertyManager* common_ = nullptr;
    PropertyManager* lang_ = nullptr;
};

TEST_F(BridgeTest, WithoutTheLibraryNothingOpensAndItIsLookedForOnce) {
    // Two ways to fail: no file at all, and a file that exists but cannot be loaded as a library.
    for (const std::string& bad : {path("missing.so"), write("not_a_library.so", "plain text")}) {
        // The search result is kept by the bridge, so a new bridge is needed for each path to be
        // tried.
        destroy_property_wnd();
        set_property_wnd_library_path(bad);
        EXPECT_FALSE(bridge().is_available());
        bridge().open();
        EXPECT_FALSE(bridge().is_open());
        // The null entry is a marker: a failed call must leave the list with just this one
        // element.
        std::vector<Properties*> list{nullptr};
        EXPECT_FALSE(bridge().selection(list));
        EXPECT_EQ(list.size(), 1u);
        bridge().select(node(common_, "root/a"));
        bridge().clear_selection();
        // The one attempt was made: the real library is not looked for again.
        set_property_wnd_library_path(QV_TEST_PROPERTY_WND);
        EXPECT_FALSE(bridge().is_available());
        bridge().close();
    }
    // None of the calls above may have reached the real library.
    EXPECT_EQ(take(), Calls{});
}

TEST_F(BridgeTest, OpenGathersEveryManagersNodesThenShows) {
    bridge().open();
    EXPECT_TRUE(bridge().is_open());
    // Common ("common_property_manager_id") before language, each by path.
    EXPECT_EQ(take(), (Calls{"set_callback", "show root/a,root/shared,root/shared,root/t"}));
    bridge().close();
    EXPECT_FALSE(bridge().is_open());
    EXPECT_EQ(take(), Calls{"hide"});

    // An entry point that answers none counts as missing for that call.
    answer_none(true);
    EXPECT_FALSE(bridge().is_available());
    bridge().open();
    EXPECT_FALSE(bridge().is_open());
    answer_none(false);
    EXPECT_TRUE(bridge().is_available());

    // The window is told to forget the callback before it is destroyed; otherwise it would hold a
    // dangling pointer.
    destroy_property_wnd();
    EXPECT_EQ(take(), Calls{"set_callback(none)"});
}

TEST_F(BridgeTest, SelectionsCarryTheNodeOfTheSamePathInTheOtherManager) {
    Properties* lang_shared = node(lang_, "root/shared");
    Properties* common_shared = node(common_, "root/shared");
    bridge().popup_at(lang_shared, 30, 40);
    bridge().select(lang_shared);
    // The given node comes first and its namesake from the other manager follows. The window thus
    // gets two nodes for one call.
    EXPECT_EQ(*selection_, (tavik::prop_wnd::NodeList{lang_shared, common_shared}));
    bridge().add_to_selection(node(common_, "root/a")); // no namesake
    EXPECT_EQ(take(), (Calls{"set_callback", "popup_at root/shared,root/shared 30,40",
                             "select root/shared,root/shared", "add_to_selection root/a"}));

    // The marker stays in front afterwards, so selection() appends to the list and does not
    // replace its contents.
    std::vector<Properties*> list{nullptr};
    EXPECT_TRUE(bridge().selection(list));
    EXPECT_EQ(list, (std::vector<Properties*>{nullptr, lang_shared, common_shared,
                                              node(common_, "root/a")}));
    // An empty or absent selection answers false and leaves the list.
    bridge().clear_selection();
    EXPECT_FALSE(bridge().selection(list));
    // The recorder now answers with no selection at all, where before it gave an empty one.
    selection_none(true);
    EXPECT_FALSE(bridge().selection(list));
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(BridgeTest, AManagerThatGoesLeavesTheNodesBeforeTheWindowHears) {
    bridge().open();
    // Drops the calls made by open(), so the next take() shows just what the removal caused.
    take();
    property_manager_selecter()->unregister_property_manager(kLangPropertyManagerId);
    // The window heard of it when only the common manager's two nodes
    // were left, and nothing reads the freed nodes (AddressSanitizer).
    EXPECT_EQ(take(), Calls{"remove_manager nodes=2"});
    EXPECT_EQ(listed(), (std::vector<std::string>{"root/a", "root/shared"}));
    // Losing one manager must not cut the callback off from the other one's events.
    common_->create_properties("root/new");
    EXPECT_EQ(take(), Calls{"on_properties_added root/new"});
}

TEST_F(BridgeTest, HandlersFanOutInIdOrder) {
    EXPECT_TRUE(callback().request_strings_1("q").empty());
    std::string log;
    // The returned id is the key for removal. Ids start at 0, so 0 is a valid id and no sign of
    // failure.
    const unsigned first = bridge().add_handlers_a(
        [&](const std::string& t, std::list<std::string>& out) { out.push_back(t + "1"); },
        [&](const std::string& a, const std::string& b) { log += a + b + ";"; });
    // Either function of a pair may be null; the notification below then passes over this entry.
    bridge().add_handlers_a([&](const std::string& t, std::list<std::string>& out) {
        out.push_back(t + "2");
    }, nullptr);
    // Just the first and fourth strings are logged, so "a", "b", "c", "d" must arrive as "ad" if
    // the order is kept.
    bridge().add_handlers_b(nullptr, [&](const std::string& a, const std::string&,
                                         const std::string&, const std::string& d) {
        log += a + d + ";";
    });
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(callback().request_strings_1("q"), (std::list<std::string>{"q1", "q2"}));
    callback().notify_strings_2("x", "y");
    callback().notify_strings_4("a", "b", "c", "d");
    // The one handler of this kind has a null request function, so the answer is an empty list.
    EXPECT_TRUE(callback().request_strings_2("m", "n").empty());
    bridge().remove_handlers_a(first);
    // Removing an unknown id does nothing.
    bridge().remove_handlers_a(77);
    EXPECT_EQ(callback().request_strings_1("r"), (std::list<std::string>{"r2"}));
    EXPECT_EQ(log, "xy;ad;");
}

class CallbackTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // The path has to change before the first use of the bridge, because the library is looked
        // for once.
        set_property_wnd_library_path(path("missing.so")); // no window
    }
};

TEST_F(CallbackTest, CopyTakesThePathAndItsSubtreeOnly) {
    common_->create_properties("root/a/b")->add_property(
        std::make_shared<tavik::properties::Property>("y", "2"));
    // Shares the text "root/a" with the source but is no child of it. Matching by bare prefix
    // would copy it to root/cb.
    common_->create_properties("root/ab");
    common_->create_properties("root/c");
    // Makes the callback list the nodes and listen to the managers, so it hears of the nodes the
    // copy adds.
    callback().refresh();
    callback().copy_properties("root/a", "root/c");
    auto value = [&](const std::string& path, const std::string& name) {
        auto n = common_->find_properties(path);
        auto p = n ? n->property(name) : nullptr;
        return p ? p->effective_value() : std::string("<none>");
    };
    EXPECT_EQ(value("root/c", "x"), "1");
    EXPECT_EQ(value("root/c/b", "y"), "2");
    EXPECT_EQ(common_->find_properties("root/cb"), nullptr);
    // The copies were listed as the manager added them.
    const std::vector<std::string> paths = listed();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "root/c/b"), 1);
}

TEST_F(CallbackTest, RemovalsRefreshesAndHolderCounts) {
    callback().refresh();
    // The second refresh must neither list a node twice nor register a second listener; the count
    // of 4 and the later 5 prove it.
    callback().refresh();
    const std::vector<std::string> before = listed();
    EXPECT_EQ(before.size(), 4u);
    // One listener per manager: a new node is listed once.
    lang_->create_properties("root/u");
    EXPECT_EQ(listed().size(), 5u);
    callback().remove_properties("root/nowhere");
    EXPECT_EQ(listed().size(), 5u);
    // One path removes the nodes of both managers.
    callback().remove_properties("root/shared");
    const std::vector<std::string> paths = listed();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "root/shared"), 0);
    EXPECT_EQ(node(common_, "root/shared"), nullptr);
    EXPECT_EQ(node(lang_, "root/shared"), nullptr);

    Properties* a = node(common_, "root/a");
    EXPECT_FALSE(callback().has_holders(a));
    // Holders are counted, not just flagged: after the first of two goes, the node still has one.
    auto first = std::make_unique<PropertyHolder>(common_, "root/a");
    auto second = std::make_unique<PropertyHolder>(common_, "root/a");
    first.reset();
    EXPECT_TRUE(callback().has_holders(a));
    second.reset();
    EXPECT_FALSE(callback().has_holders(a));

    try {
        // The index equal to the count is one past the end and has to throw.
        callback().node(callback().node_count());
        ADD_FAILURE();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST_F(CallbackTest, SaveAllWritesEveryWritableManager) {
    // The two managers are changed by different routes: through the callback here, and directly on
    // the node below, followed by set_modified().
    callback().set_value(common_->find_properties("root/a")->property("x").get(), "5");
    lang_->find_properties("root/t")->add_property(
        std::make_shared<tavik::properties::Property>("z", "9"));
    lang_->set_modified();
    callback().save_all();
    EXPECT_NE(read(path("common.xml")).find("x=\"5\""), std::string::npos);
    EXPECT_NE(read(path("lang.xml")).find("z=\"9\""), std::string::npos);
    EXPECT_FALSE(common_->is_modified());
    EXPECT_FALSE(lang_->is_modified());
}

// The worker binds and releases holders on both managers 300 times while this thread rebuilds the
// node list and reads holder counts.
TEST_F(CallbackTest, HoldersBoundOnAnotherThreadWhileRefreshing) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            PropertyHolder holder(common_, "root/a");
            PropertyHolder other(lang_, "root/t");
        }
        done = true;
    });
    while (!done) {
        callback().refresh();
        callback().has_holders(node(common_, "root/a"));
    }
    // Joining first guarantees that the worker's last holders are destroyed, so the final count
    // must be zero.
    worker.join();
    callback().refresh();
    EXPECT_FALSE(callback().has_holders(node(common_, "root/a")));
}

} // namespace
