// The property manager selecter and the global accessors.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/file.h"
#include "property_fixture.h"
#include "t/Profiler.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"

using namespace tavik::properties;
using namespace tavik::wendle;

namespace {

// Drives a PropertyManagerSelecter over small XML files in the test's folder: files are registered
// under ids, managers and holders are fetched by id, and the effects are read back from the disk
// and from platform::file_is_held. The fixture tests call make_selecter first, since the global
// accessors give null until a selecter is set. That selecter already counts two managers, so one
// registration makes 3. The last test needs a child process, because it checks what happens while
// a process exits.
const char* const kFile = "<root>\n  <a x=\"1\" />\n</root>\n";

TEST_F(PropertyTest, TheGlobalAccessorsNeedASelecter) {
    EXPECT_EQ(property_manager_selecter(), nullptr);
    EXPECT_EQ(common_property_manager(), nullptr);
    EXPECT_EQ(property_manager(false), nullptr);
    // With no selecter there is no tree behind the holder: get_int hands back the default it was
    // given, and the path reads as empty although one was passed in.
    WendlePropertyHolder holder("root/a", true);
    EXPECT_EQ(holder.get_int("x", 3), 3);
    EXPECT_EQ(holder.path(), "");

    make_selecter();
    ASSERT_NE(common_property_manager(), nullptr);
    EXPECT_EQ(property_manager(true), common_property_manager());
    EXPECT_EQ(property_manager(false), language_property_manager());
    EXPECT_EQ(property_manager("lang_property_manager_id"), language_property_manager());
    EXPECT_NE(common_property_manager(), language_property_manager());
    EXPECT_EQ(property_manager("vegetation"), nullptr);
}

TEST_F(PropertyTest, ClosedFilesAreNeitherHeldNorWritten) {
    const std::string file = write("bugs.xml", kFile);
    PropertyManagerSelecter& selecter = make_selecter();
    selecter.register_property_manager("bugs", file);
    PropertyManager* bugs = selecter.get_property_manager("bugs");
    EXPECT_TRUE(platform::file_is_held(file));
    // Closing gives up the hold on the file and turns the listed managers read-only. The tree in
    // memory can still be changed, but the save below leaves the file alone, so the "2" does not
    // reach the disk.
    selecter.close_files();
    EXPECT_FALSE(platform::file_is_held(file));
    for (PropertyManager* m : selecter.entry_managers())
        EXPECT_TRUE(m->is_read_only());
    bugs->find_properties("root/a")->own_property("x")->set_value("2");
    bugs->save();
    EXPECT_EQ(read(file), kFile);

    // The closed state outlasts the call: a file registered afterwards is loaded, but its manager
    // is read-only from the start and the file is not held.
    const std::string later = write("product.xml", kFile);
    selecter.register_property_manager("product", later);
    EXPECT_TRUE(selecter.get_property_manager("product")->is_read_only());
    EXPECT_FALSE(platform::file_is_held(later));
}

TEST_F(PropertyTest, RegisteringAnIdAgainReplacesItsManager) {
    PropertyManagerSelecter& selecter = make_selecter();
    const std::string one = write("one.xml", kFile);
    const std::string two = write("two.xml", "<root><b y=\"2\"/></root>");
    selecter.register_property_manager("data", one);
    PropertyManager* first = selecter.get_property_manager("data");
    std::shared_ptr<PropertyHolder>& holder = selecter.get_property_holder("root/a", "data");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->get_int("x", 0), 1);
    // Compares addresses, not values: the second call must hand out the same stored slot, so a
    // holder is made once for a path and id.
    EXPECT_EQ(&selecter.get_property_holder("root/a", "data"), &holder);

    selecter.register_property_manager("data", two);
    PropertyManager* second = selecter.get_property_manager("data");
    // Comparing the pointers is meaningful because the first manager is still alive in the list;
    // had it been freed, the second could have got the same address.
    EXPECT_NE(second, first);
    EXPECT_NE(second->find_properties("root/b"), nullptr);
    // Two managers from the fixture, one for one.xml and one for two.xml make 4; unregistering
    // below takes away one of them, which leaves 3.
    EXPECT_EQ(selecter.manager_count(), 4u) << "the first stays in the list";
    EXPECT_EQ(selecter.get_property_holder("root/a", "data"), holder) << "the holders stay";
    EXPECT_EQ(selecter.manager_id_for_file(one), "data");
    EXPECT_EQ(selecter.manager_id_for_file(two), "data");

    selecter.unregister_property_manager("data");
    EXPECT_EQ(selecter.get_property_manager("data"), nullptr);
    EXPECT_EQ(selecter.manager_count(), 3u);
    EXPECT_EQ(selecter.manager_id_for_file(one), "") << "the first pair in file-name order goes";
    EXPECT_EQ(selecter.manager_id_for_file(two), "data");
    EXPECT_EQ(selecter.get_property_holder("root/a", "data"), nullptr);
}

TEST_F(PropertyTest, UnregisteringForgetsTheFile) {
    PropertyManagerSelecter& selecter = make_selecter();
    const std::string file = write("veg.xml", kFile);
    selecter.register_property_manager("vegetation", file);
    EXPECT_EQ(selecter.manager_id_for_file(file), "vegetation");
    selecter.unregister_property_manager("vegetation");
    EXPECT_EQ(selecter.manager_id_for_file(file), "");
    EXPECT_FALSE(platform::file_is_held(file));
    selecter.unregister_property_manager("never"); // nothing to do
}

TEST_F(PropertyTest, TheEmptyIdGivesOneReadOnlyDefaultManager) {
    PropertyManagerSelecter& selecter = make_selecter();
    PropertyManager* m = selecter.get_property_manager("");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(selecter.get_property_manager(""), m);
    // This selecter is separate from the fixture's and still gives the same pointer, so the
    // default manager is shared between selecters.
    PropertyManagerSelecter other;
    EXPECT_EQ(other.get_property_manager(""), m);
    EXPECT_TRUE(m->is_read_only());
    EXPECT_EQ(selecter.get_property_holder("root/a", ""), nullptr) << "not a registered id";
}

TEST_F(PropertyTest, AMalformedFileLeavesTheEntryAsItWas) {
    PropertyManagerSelecter& selecter = make_selecter();
    const std::string good = write("good.xml", kFile);
    const std::string bad = write("bad.xml", "<root><a>");
    selecter.register_property_manager("data", good);
    PropertyManager* before = selecter.get_property_manager("data");
    // The error must leave the id on its old manager, with the new file neither mapped nor held.
    // The unreadable bytes survive under the ".bad" name.
    EXPECT_THROW(selecter.register_property_manager("data", bad), std::exception);
    EXPECT_EQ(selecter.get_property_manager("data"), before);
    EXPECT_EQ(selecter.manager_id_for_file(bad), "");
    EXPECT_FALSE(platform::file_is_held(bad));
    EXPECT_EQ(read(bad + ".bad"), "<root><a>");
    EXPECT_EQ(selecter.manager_count(), 3u);
}

TEST_F(PropertyTest, UnregisteringSavesTheManagersChanges) {
    PropertyManagerSelecter& selecter = make_selecter();
    const std::string file = write("data.xml", kFile);
    selecter.register_property_manager("data", file);
    {
        // The first argument is the manager's id and the second the path. The file has no y, so
        // asking for it with the default 5 stores 5 in the tree, and that is the change
        // unregistering writes out.
        WendlePropertyHolder holder("data", "root/a");
        EXPECT_EQ(holder.get_int("y", 5), 5);
    }
    selecter.unregister_property_manager("data");
    EXPECT_NE(read(file).find("y=\"5\""), std::string::npos) << read(file);
}

} // namespace

// The selecter is made before the profiler, so the profiler ends first at
// exit; the selecter's end must not profile into it.
TEST(PropertyManagerSelecterDeathTest, AProcessMayExitWithTheSelecterSet) {
    // The threadsafe style runs the test binary again for the child, so the child starts with
    // fresh statics and the order in which they are made is the one set up below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of static objects in reverse order of their making. A crash
    // there would end the child by a signal instead of code 0 and fail the test.
    EXPECT_EXIT(
        {
            set_property_manager_selecter(std::make_shared<PropertyManagerSelecter>());
            { tavik::ProfileScope first_use("after the selecter"); }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
