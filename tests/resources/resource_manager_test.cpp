/*
 * Checks the plain resource manager and the file watch without groups or jobs. A request picks the
 * loader by type, passes the name through the localizers in the order they were added, and returns
 * the first load that is not empty. Unlike the group manager, this one lets errors reach the
 * caller. The watch tests set file times by hand and call check themselves, so no test waits for
 * the clock.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "resources/resources_fixture.h"
#include "src/resources/ResourceManager.h"

using namespace rt;
using tavik::resources::FileWatch;
using tavik::resources::PathLocalizer;
using tavik::resources::ResourceManager;

namespace {

// Turns a plain function into a localizer, so each test can state its path rule in one line.
class FunctionLocalizer : public PathLocalizer {
public:
    explicit FunctionLocalizer(std::function<std::string(const std::string&)> f)
        : f_(std::move(f)) {}
    std::string localize(const std::string& path) override { return f_(path); }

private:
    std::function<std::string(const std::string&)> f_;
};

using FrameworkTest = ResourcesTest;

TEST_F(FrameworkTest, ASecondLoaderReplacesTheFirst) {
    ResourceManager m;
    auto first = sized_loader(1);
    auto second = sized_loader(2);
    m.register_loader("velk::image", first);
    m.register_loader("velk::image", second);
    // The sizes tell the loaders apart: 2 can come only from the second one.
    EXPECT_EQ(m.get_resource("velk::image", "a.png", "")->memory_size(), 2u);
    EXPECT_TRUE(first->calls().empty());
}

TEST_F(FrameworkTest, LocalizersAreAskedInTurnUntilALoadIsNotEmpty) {
    ResourceManager m;
    auto loader = std::make_shared<TestLoader>([](const std::string& name) {
        // Names that begin with "loc/" load as empty, which stands for a localized file that is
        // not there.
        return std::make_shared<TestResource>(name, 1, name.rfind("loc/", 0) == 0);
    });
    m.register_loader("velk::image", loader);
    m.add_path_localizer(
        std::make_shared<FunctionLocalizer>([](const std::string& p) { return "loc/" + p; }));
    m.add_path_localizer(
        std::make_shared<FunctionLocalizer>([](const std::string& p) { return p; }));
    auto r = m.get_resource("velk::image", "a.png", "o");
    // The first localizer's name loads empty, so the second, which returns the name unchanged, is
    // asked next. The options "o" go along with both tries.
    EXPECT_EQ(loader->calls(), (std::vector<std::string>{"loc/a.png|o", "a.png|o"}));
    EXPECT_EQ(r->name, "a.png");

    // A localized load that is not empty is the answer.
    ResourceManager n;
    auto found = sized_loader(5);
    n.register_loader("velk::image", found);
    n.add_path_localizer(
        std::make_shared<FunctionLocalizer>([](const std::string& p) { return "en/" + p; }));
    EXPECT_EQ(n.get_resource("velk::image", "a.png", "")->name, "en/a.png");
    // One call is enough here: the plain name is not tried once the localized load has succeeded.
    EXPECT_EQ(found->calls().size(), 1u);
}

TEST_F(FrameworkTest, LocalizePathAnswersOnlyPathsThatExist) {
    ResourceManager m;
    write(path("en/a.png"), "x");
    m.add_path_localizer(std::make_shared<FunctionLocalizer>(
        [this](const std::string& p) { return path("en/" + p); }));
    EXPECT_EQ(m.localize_path("a.png"), path("en/a.png"));
    // The localizer also gives a path for b.png, but no such file was written, so the name comes
    // back unchanged. The same happens with no localizers at all.
    EXPECT_EQ(m.localize_path("b.png"), "b.png");
    EXPECT_EQ(ResourceManager().localize_path("a.png"), "a.png");
}

TEST_F(FrameworkTest, AnUnknownTypeRaisesTheProgramsError) {
    ResourceManager m;
    try {
        m.get_resource("foo", "x", "");
        // Reached only if nothing was thrown, so a silent null result fails the test.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no loader for typefoo");
    }
    EXPECT_NE(log_text().find("src/resources/ResourceManager.cpp"), std::string::npos);
}

TEST_F(FrameworkTest, ALoadersExceptionPassesThrough) {
    ResourceManager m;
    m.register_loader(
        "t", std::make_shared<TestLoader>([](const std::string&) -> std::shared_ptr<Resource> {
            throw std::runtime_error("broken");
        }));
    // The same failure in the group manager gives null; here the caller has to handle the
    // exception.
    EXPECT_THROW(m.get_resource("t", "x", ""), std::runtime_error);
}

// Sets the access and modification times to a whole second. Given times make each change certain,
// where two quick writes might get the same time. It returns void because a failed ASSERT leaves
// the function with a plain return.
void set_time(const std::string& p, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST_F(FrameworkTest, AFileWatchFiresOncePerChange) {
    const std::string disk = path("data/images/A.png");
    write(disk, "x");
    set_time(disk, 1000000);
    int fired = 0;
    FileWatch w;
    w.set_callback([&] { ++fired; });
    // The path is set after the file has its first time, so that time is the starting point and
    // the first check must stay silent.
    w.set_path(path("data/Images/a.png")); // found ignoring case
    w.check();
    EXPECT_EQ(fired, 0);
    set_time(disk, 2000000);
    w.check();
    // The second check sees the time already reported, so the count stays at 1 until the file
    // changes again.
    w.check();
    EXPECT_EQ(fired, 1);
    set_time(disk, 3000000);
    w.check();
    EXPECT_EQ(fired, 2);

    // A watch that was given a callback but no path must do nothing when checked.
    FileWatch empty;
    empty.set_callback([&] { ++fired; });
    empty.check();
    EXPECT_EQ(fired, 2);
}

TEST_F(FrameworkTest, AFileOnlyInAPakNeverFires) {
    // The pak interface is global, so an existing one is removed before the test makes its own.
    // The last line of the test removes that one too, so later tests do not find this archive.
    delete paklib::get_pak_interface();
    auto* pak = new paklib::PakInterface;
    paklib::WritePak(path("d.pak"), {{"DATA\\IN_PAK.PNG", "bytes"}});
    ASSERT_TRUE(pak->AddPakFile(path("d.pak")));
    int fired = 0;
    FileWatch w;
    w.set_callback([&] { ++fired; });
    // No file is written to disk under this path; it exists only as an archive entry, so there is
    // no change on disk to report.
    w.set_path("data/in_pak.png");
    w.check();
    w.check();
    EXPECT_EQ(fired, 0);
    delete paklib::get_pak_interface();
}

} // namespace
