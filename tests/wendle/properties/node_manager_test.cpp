// Nodes, change dispatch, links and the manager's bookkeeping.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/files/file.h"
#include "property_fixture.h"
#include "t/Exception.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/ValueUpdater.h"

using namespace tavik::properties;

namespace {

// A manager whose file operations only count.
class CountingManager : public PropertyManager {
public:
    // Both hooks stand in for real file access, so the tests can tell from the counts whether the
    // manager decided to read or write.
    int loads = 0;
    int saves = 0;
    bool fail_load = false;

protected:
    void load_file(const std::string&) override {
        ++loads;
        // Throwing from here plays a file that cannot be read, whatever is on the disk.
        if (fail_load)
            throw tavik::Exception("Error loading broken");
    }
    void save_file(const std::string&) override { ++saves; }
};

// Finds the node before creating it, so a second call with the same path adds properties to the
// existing node.
PropertiesPtr node_with(PropertyManager& m, const std::string& path,
                        std::initializer_list<std::pair<const char*, const char*>> values) {
    PropertiesPtr node = m.find_properties(path);
    if (!node)
        node = m.create_properties(path);
    for (const auto& [name, value] : values)
        node->add_property(std::make_shared<Property>(name, value));
    return node;
}

// An updater that records every text it hears.
struct Recorder : PropertyValueUpdaterBase {
    // The log is a plain pointer and must outlive the registration. Recorders can share one log,
    // and the tag then tells whose update came when.
    explicit Recorder(std::vector<std::string>* log, std::string tag = "")
        : log_(log), tag_(std::move(tag)) {}
    void update(const std::string& text) override { log_->push_back(tag_ + text); }
    std::vector<std::string>* log_;
    std::string tag_;
};

class NodeTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        // The file does not exist, but loading it gives the manager a name, without which save()
        // writes nothing.
        m_.load(path("missing.xml"));
        base_ = node_with(m_, "root/styles/shop", {{"font", "f1"}, {"color", "1; 2; 3"}});
        node_ = node_with(m_, "root/buttons/ok", {{"caption", "OK"}});
    }

    CountingManager m_;
    PropertiesPtr base_;
    PropertiesPtr node_;
    std::vector<std::string> heard_;
};

TEST_F(NodeTest, OwnPropertiesHideTheBasesAndMissingOnesAreNone) {
    EXPECT_EQ(node_->property("font"), nullptr);
    ASSERT_EQ(node_->add_base("root/styles/shop"), base_);
    // Repeating the call adds no second entry, and neither does the failed call for root/none; the
    // size check at the end covers both.
    EXPECT_EQ(node_->add_base("root/styles/shop"), base_) << "a recorded base is returned again";
    // The pointers are compared, so the lookup has to return the base's own property object and
    // not a copy.
    EXPECT_EQ(node_->property("font"), base_->own_property("font"));
    EXPECT_EQ(node_->own_property("font"), nullptr);

    node_->add_property(std::make_shared<Property>("font", "own"));
    EXPECT_EQ(node_->property("font")->effective_value(), "own");
    EXPECT_EQ(node_->add_base("root/none"), nullptr);
    EXPECT_EQ(node_->bases().size(), 1u);
}

TEST_F(NodeTest, SettingTheSameTextDispatchesNothing) {
    // Building the nodes in SetUp() modified the manager; saving gives the flag a known start.
    m_.save();
    ASSERT_FALSE(m_.is_modified());
    // Unlike a holder's getter, add_listener() does not announce the current text, so the log is
    // still empty after the unchanged set_value().
    node_->add_listener("caption", nullptr, std::make_shared<Recorder>(&heard_));
    node_->own_property("caption")->set_value("OK");
    EXPECT_TRUE(heard_.empty());
    EXPECT_FALSE(m_.is_modified());

    node_->own_property("caption")->set_value("Yes");
    EXPECT_EQ(heard_, std::vector<std::string>{"Yes"});
    EXPECT_TRUE(m_.is_modified());
}

TEST_F(NodeTest, BaseChangesReachDerivedListenersEvenWithAnOwnValue) {
    node_->add_base("root/styles/shop");
    // Builds a chain in which third derives from the button and the button from the shop style, so
    // a change has to travel two links.
    PropertiesPtr third = node_with(m_, "root/third", {});
    third->add_base("root/buttons/ok");
    node_->add_property(std::make_shared<Property>("font", "own"));
    base_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_, "base:"));
    node_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_, "node:"));
    third->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_, "third:"));
    EventLog events;
    m_.add_listener(&events);

    base_->own_property("font")->set_value("f2");
    // The change passes down from the base to the nearest node and then further. The button's
    // updater hears "f2" although its own "own" still hides that value, and so does the node
    // behind it.
    EXPECT_EQ(heard_, (std::vector<std::string>{"base:f2", "node:f2", "third:f2"}));
    // The manager hears the change once per node that dispatched it.
    EXPECT_EQ(events.events,
              (std::vector<std::string>{"change font=f2", "change font=f2", "change font=f2"}));
    m_.remove_listener(&events);
}

TEST_F(NodeTest, ChangingALinkMovesTheBaseAndAnnouncesTheNewOne) {
    node_with(m_, "root/styles/menu", {{"font", "m1"}});
    PropertyPtr link = std::make_shared<Property>("button_style", "root/styles/shop");
    node_->add_property(link);
    // Marking the property as a link and recording the base are separate steps; both are needed
    // before a new text can move the base.
    link->set_link();
    node_->add_base("root/styles/shop");
    node_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_));

    // The listener is on font and not on the link, yet it hears "m1", because the new base changes
    // what font yields.
    link->set_value("root/styles/menu");
    EXPECT_EQ(heard_, std::vector<std::string>{"m1"});
    EXPECT_EQ(node_->property("font")->effective_value(), "m1");
    // The old style must forget the button, or its later changes would still be sent there.
    EXPECT_TRUE(base_->dependents().empty());

    heard_.clear();
    // The old base is dropped even though the new one does not exist, so the inherited font is
    // gone without a word to its listener.
    link->set_value("root/styles/nowhere");
    EXPECT_TRUE(heard_.empty()) << "nothing is re-announced";
    EXPECT_EQ(node_->property("font"), nullptr);
    EXPECT_TRUE(node_->bases().empty());
}

TEST_F(NodeTest, LinksThatWouldMakeACycleAreRefused) {
    // Three lengths of ring are tried: a node on itself, two nodes on each other, and the base on
    // a node that derives from it through another. add_base() returns null for each and records
    // nothing.
    EXPECT_EQ(node_->add_base("root/buttons/ok"), nullptr);
    ASSERT_EQ(node_->add_base("root/styles/shop"), base_);
    EXPECT_EQ(base_->add_base("root/buttons/ok"), nullptr);
    PropertiesPtr top = node_with(m_, "root/top", {});
    ASSERT_NE(top->add_base("root/buttons/ok"), nullptr);
    EXPECT_EQ(base_->add_base("root/top"), nullptr) << "a cycle two links long";

    // A link property naming its own node, changed at run time.
    PropertyPtr link = std::make_shared<Property>("button_style", "");
    base_->add_property(link);
    link->set_link();
    base_->add_listener("button_style", nullptr, std::make_shared<Recorder>(&heard_));
    // The text is stored and announced even where the link it names is refused, so the property
    // and the recorded bases can differ.
    link->set_value("root/top");
    link->set_value("root/styles/shop");
    // The base hears its own change, then the re-announcements of its
    // dependents; every one ends.
    ASSERT_GE(heard_.size(), 2u);
    EXPECT_EQ(heard_[0], "root/top");
    for (std::size_t i = 1; i < heard_.size(); ++i)
        EXPECT_EQ(heard_[i], "root/styles/shop");
    // Looking up a name that no node has goes through the bases to the end, so a ring would keep
    // it from returning.
    EXPECT_EQ(node_->property("missing"), nullptr);
    EXPECT_TRUE(base_->bases().empty());
}

// The style's own link names the style itself, and the button links to that style. Announcing the
// style's properties to the button must not follow the self link round and round.
TEST_F(NodeTest, ABaseWhoseLinkNamesItselfIsReannouncedOnce) {
    PropertyPtr self = std::make_shared<Property>("button_style", "root/styles/shop");
    base_->add_property(self);
    self->set_link();
    PropertyPtr link = std::make_shared<Property>("button_style", "root/styles/shop");
    node_->add_property(link);
    link->set_link();
    node_->add_base("root/styles/shop");
    node_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_));
    node_with(m_, "root/other", {});

    // Moving away is silent, since root/other has no font to announce; moving back announces "f1"
    // once.
    link->set_value("root/other");
    link->set_value("root/styles/shop");
    EXPECT_EQ(heard_, std::vector<std::string>{"f1"});
    // Exactly one more entry shows that leaving and returning did not leave the button recorded
    // twice as a dependent.
    base_->own_property("font")->set_value("f2");
    EXPECT_EQ(heard_, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_TRUE(base_->bases().empty());
}

TEST_F(NodeTest, RemovingAPropertyDropsItsRegistrations) {
    node_->add_listener("caption", nullptr, std::make_shared<Recorder>(&heard_));
    node_->remove_property("font"); // not an own property: nothing
    node_->remove_property("caption");
    EXPECT_EQ(node_->property_list().size(), 0u);
    EXPECT_EQ(node_->listener_count("caption"), 0u);
    // The registrations went with the property and are not kept by name, so a new property called
    // caption starts with no listeners.
    PropertyPtr again = std::make_shared<Property>("caption", "A");
    node_->add_property(again);
    again->set_value("B");
    EXPECT_TRUE(heard_.empty());
}

TEST_F(NodeTest, AnUpdaterErrorEndsTheDispatchAndReachesTheCaller) {
    node_->add_base("root/styles/shop");
    node_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_, "derived:"));
    // The updater holds an empty function and throws when called. It is registered before
    // "later:", and the base's listeners come before the derived node, so neither recorder is
    // reached.
    base_->add_listener("font", nullptr, std::make_shared<PropertyValueUpdater<int>>());
    base_->add_listener("font", nullptr, std::make_shared<Recorder>(&heard_, "later:"));
    m_.save();
    EXPECT_THROW(base_->own_property("font")->set_value("7"), tavik::BadFunctionCall);
    EXPECT_TRUE(heard_.empty());
    // The text changes first, then the updaters run, and the modified flag comes last. After an
    // error the new value therefore stays in place while the manager does not know that it needs
    // saving.
    EXPECT_FALSE(m_.is_modified());
    EXPECT_EQ(base_->own_property("font")->effective_value(), "7");
}

TEST_F(NodeTest, TransientMarksTheManagerModified) {
    // Clears the flag, so the check below shows that set_transient() alone sets it.
    m_.save();
    node_->own_property("caption")->set_transient(true);
    EXPECT_TRUE(node_->own_property("caption")->is_transient());
    EXPECT_TRUE(m_.is_modified());
}

TEST_F(PropertyTest, SaveWritesOnlyAModifiedWritableNamedManager) {
    // Without a load there is no file name, so save() writes nothing and the manager still counts
    // as unmodified afterwards.
    CountingManager never_loaded;
    never_loaded.create_properties("root/a");
    never_loaded.save();
    EXPECT_EQ(never_loaded.saves, 0);
    EXPECT_FALSE(never_loaded.is_modified());

    CountingManager m;
    m.load(path("file.xml"));
    m.save();
    EXPECT_EQ(m.saves, 0) << "not modified";
    node_with(m, "root/a", {{"x", "1"}});
    // The first save writes and clears the flag; the second finds nothing to do, so the count
    // stays at one.
    m.save();
    m.save();
    EXPECT_EQ(m.saves, 1);

    // The change is made while the manager can still write. Once it is read-only the save is
    // skipped, and the flag reads false all the same.
    m.find_properties("root/a")->own_property("x")->set_value("2");
    m.set_read_only();
    m.save();
    EXPECT_EQ(m.saves, 1);
    EXPECT_FALSE(m.is_modified());
}

TEST_F(PropertyTest, TheLoadedFileIsHeldUntilReadOnly) {
    // A real file is needed here: load_file() only counts, so the hold has to be taken by load()
    // itself.
    const std::string file = write("held.xml", "<root/>");
    CountingManager m;
    m.load(path("absent.xml"));
    EXPECT_FALSE(m.is_file_held());
    m.load(file);
    EXPECT_TRUE(m.is_file_held());
    // Asks the platform as well, so that the manager's own answer is not the only evidence.
    EXPECT_TRUE(platform::file_is_held(file));
    node_with(m, "root/a", {{"x", "1"}});
    // This save does write, because the new node modified the manager; the file must be held again
    // when it returns.
    m.save();
    EXPECT_TRUE(platform::file_is_held(file)) << "held again after the save";
    // The hold is given up at once and not at the next load or save.
    m.set_read_only();
    EXPECT_FALSE(m.is_file_held());
    EXPECT_FALSE(platform::file_is_held(file));
    m.load(file);
    EXPECT_FALSE(m.is_file_held()) << "a read-only manager holds nothing";
}

TEST_F(PropertyTest, AFailedLoadNeverWritesTheFile) {
    const std::string file = write("broken.xml", "<root");
    CountingManager m;
    m.fail_load = true;
    // The error reaches the caller and the file name is kept, but saving is blocked: the change
    // below is not written, so the unread file is not replaced by a partial tree.
    EXPECT_THROW(m.load(file), tavik::Exception);
    EXPECT_FALSE(m.is_file_held());
    EXPECT_EQ(m.file_name(), file);
    node_with(m, "root/a", {{"x", "1"}});
    m.save();
    EXPECT_EQ(m.saves, 0);
    m.fail_load = false;
    // A good load lifts the block, and the change after it gives save() something to write.
    m.load(file);
    node_with(m, "root/a", {{"x", "1"}});
    m.save();
    EXPECT_EQ(m.saves, 1);
}

TEST_F(PropertyTest, AddingANodeOfAnotherManagerMovesIt) {
    CountingManager a, b;
    EventLog events_a, events_b;
    PropertiesPtr node = node_with(a, "root/n", {{"x", "1"}});
    PropertyHolder holder(&a, "root/n");
    a.add_listener(&events_a);
    b.add_listener(&events_b);
    // The node leaves its old manager first, with a removal event there, which also unbinds the
    // holder made on that manager. The same node object then belongs to b.
    b.add_properties(node);
    EXPECT_EQ(events_a.events, std::vector<std::string>{"-node root/n"});
    EXPECT_EQ(events_b.events, std::vector<std::string>{"+node root/n"});
    EXPECT_EQ(holder.path(), "") << "a's holder is unbound";
    EXPECT_EQ(node->manager(), &b);
    EXPECT_EQ(a.find_properties("root/n"), nullptr);
    EXPECT_EQ(b.find_properties("root/n"), node);
    // The logs are locals and are destroyed before the managers, so they have to be taken off the
    // lists here.
    a.remove_listener(&events_a);
    b.remove_listener(&events_b);
}

TEST_F(PropertyTest, RemovingANodeUnbindsItsHoldersAfterTheEvent) {
    CountingManager m;
    PropertiesPtr base = node_with(m, "root/base", {{"font", "f"}});
    PropertiesPtr node = node_with(m, "root/n", {{"groups_count", "4"}});
    PropertiesPtr derived = node_with(m, "root/d", {});
    // The removed node sits in the middle, with a base above and a derived node below, so both
    // kinds of record have to be cleaned up.
    node->add_base("root/base");
    derived->add_base("root/n");
    PropertyHolder holder(&m, "root/n");
    EXPECT_EQ(holder.get_int("groups_count", 10), 4);

    EventLog events;
    // Lets the log look the node up while the removal event runs; by then it must no longer be
    // found.
    events.manager = &m;
    m.add_listener(&events);
    m.save();
    m.remove_properties("root/n");
    m.remove_properties("root/n"); // gone: nothing
    EXPECT_EQ(events.events, std::vector<std::string>{"-node root/n"});
    EXPECT_FALSE(events.found_inside_removal);
    EXPECT_TRUE(m.is_modified());
    EXPECT_EQ(holder.path(), "");
    // The holder outlives its node and falls back to the default: 10 comes out although the node
    // still holds "4".
    EXPECT_EQ(holder.get_int("groups_count", 10), 10);
    EXPECT_TRUE(base->dependents().empty());
    EXPECT_TRUE(derived->bases().empty());
    // The test's shared pointer keeps the node alive, now without a manager.
    EXPECT_EQ(node->manager(), nullptr);
    m.remove_listener(&events);
}

TEST_F(PropertyTest, HoldersComeAndGoWithEventsButNoModification) {
    CountingManager m;
    // The node exists before the holder, so the events and the flag show the effect of the holder
    // alone and not of a node being created.
    node_with(m, "root/n", {});
    m.save();
    EventLog events;
    m.add_listener(&events);
    {
        PropertyHolder holder(&m, "root/n");
        EXPECT_EQ(m.holder_count(), 1u);
    }
    EXPECT_EQ(m.holder_count(), 0u);
    EXPECT_EQ(events.events, (std::vector<std::string>{"+holder", "-holder"}));
    EXPECT_FALSE(m.is_modified());
    m.remove_listener(&events);
}

} // namespace

namespace {

TEST_F(PropertyTest, HoldersComeAndGoWhileAnotherThreadLooksNodesUp) {
    CountingManager m;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            // The remainder keeps the paths to 17, so nodes are created in the first 17 rounds and
            // found again after that, while a holder comes and goes in every round.
            PropertyHolder holder(&m, "root/worker/" + std::to_string(i % 17));
            holder.get_int("n", i);
        }
        done = true;
    });
    // Reads the node list, a lookup and the holder count while the other thread changes them; the
    // number of nodes may grow but must not pass 17.
    while (!done) {
        EXPECT_LE(m.nodes().size(), 17u);
        m.find_properties("root/worker/3");
        (void)m.holder_count();
    }
    // The exact counts below hold only once the worker has ended and its last holder is gone.
    worker.join();
    EXPECT_EQ(m.nodes().size(), 17u);
    EXPECT_EQ(m.holder_count(), 0u);
    // The property was created in round 3 with the default 3. Rounds 20, 37 and so on reach the
    // same node, but their defaults are ignored.
    EXPECT_EQ(m.find_properties("root/worker/3")->own_property("n")->effective_value(), "3");
}

} // namespace
