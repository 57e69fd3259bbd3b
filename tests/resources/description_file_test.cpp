// "grm.dat": its bytes, what a new manager learns from it, damaged copies.
#include "resources/resources_fixture.h"
#include "t/SafeWrite.h"

using namespace rt;
using tavik::resources::GroupResourceManager;

namespace {

// Tests for saving and reading group descriptions. Each test gives init a user path, a default
// path and a stamp, and compares what one manager saves with what another one learns.
class DescriptionTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        user_ = path("user/grm.dat");
        default_ = path("data/grm.dat");
    }
    // Each call makes a separate manager with its threads turned off, so a test can save with one
    // and see what another reads back.
    static std::unique_ptr<GroupResourceManager> manager() {
        auto m = std::make_unique<GroupResourceManager>();
        m->run_threads_for_tests(false);
        return m;
    }
    // A file a run with stamp 7 left: group G holding "a.png" (1234 bytes).
    std::string learned_file() {
        // The request sits between push and pop, and that is what puts a.png into G. The loader's
        // size of 1234 becomes the known memory that later tests look for.
        auto m = manager();
        m->register_loader("velk::image", sized_loader(1234));
        m->init(user_, default_, 7);
        m->push_current_group("G");
        m->get_resource("velk::image", "a.png", "");
        m->pop_current_group();
        m->save();
        return read_file(user_);
    }

    std::string user_;
    std::string default_;
};

TEST_F(DescriptionTest, AFreshManagerWritesItsTwoGroups) {
    auto m = manager();
    m->init(user_, default_, 7);
    m->save();
    const std::string bytes = read_file(user_);
    // The header is 17 bytes of text and a 4-byte number, 21 in all. The body is 16 bytes of
    // leading numbers, 20 for the group "", 40 for "#not_load#" (its ten letters are stored twice)
    // and 4 for the closing count, which makes 80.
    ASSERT_EQ(bytes.size(), 21u + 80u);
    EXPECT_EQ(bytes.substr(0, 17), "tavik::io::Stream");
    // clang-format off
    const std::string expected = Bytes()
                                     .i32(2).i32(7).i32(0).i32(2)
                                     .text("").i32(1).text("").i32(0).i32(0)
                                     .text("#not_load#").i32(1).text("#not_load#").i32(0).i32(0)
                                     .i32(0)
                                     .s;
    // clang-format on
    EXPECT_EQ(bytes.substr(21), expected);
    // The save goes through a temporary file, which must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(user_ + ".tmp"));
}

TEST_F(DescriptionTest, ANewRunLearnsGroupsAndMemory) {
    learned_file();
    auto m = manager();
    // The stamp must be the 7 the file was saved with; another one makes init pass the file over.
    m->init(user_, default_, 7);
    const std::string key = key_of("a.png");
    std::vector<std::string> keys;
    for (const auto& d : m->find_group("G")->resources())
        keys.push_back(d.key);
    EXPECT_EQ(keys, std::vector<std::string>{key});
    EXPECT_EQ(m->known_memory(key), 1234);
    // The catch-all group comes back without a resource list but with the delay learned for a.png.
    // So it answers 0 for that key and 3600000 for one it has no delay for.
    const auto not_load = m->find_group("#not_load#");
    EXPECT_TRUE(not_load->resources().empty());
    EXPECT_EQ(not_load->delay_of(key), 0u);
    EXPECT_EQ(not_load->delay_of("other"), 3600000u);
}

TEST_F(DescriptionTest, AnotherStampTakesTheDefaultCopy) {
    learned_file();
    {
        // Here the default path is passed as the user path, because save writes to the user path.
        // This leaves a default copy with stamp 8 beside the user file with stamp 7.
        auto d = manager();
        d->init(default_, "", 8);
        d->push_current_group("D");
        d->pop_current_group();
        d->save();
    }
    auto m = manager();
    m->init(user_, default_, 8);
    EXPECT_TRUE(m->find_group("G")->resources().empty());
    EXPECT_FALSE(std::filesystem::exists(user_ + ".bad")); // not damaged, only foreign
    m->save();
    auto again = manager();
    // With no default path, what this manager knows can come only from the user file. Known memory
    // of 0 shows that the save replaced the learned data of stamp 7.
    again->init(user_, "", 8);
    EXPECT_EQ(again->known_memory(key_of("a.png")), 0);
}

TEST_F(DescriptionTest, OlderVersionsReadWhole) {
    // File version 1 (no known memory) with a group of version 0 (no delays).
    // clang-format off
    write(user_, Bytes().header().i32(1).i32(7)
                     .i32(1).text(key_of("a.png")).u64(40)
                     .i32(1).text("G").i32(0).text("G")
                     .i32(1).i32(0).text("velk::image").text("a.png").text("")
                     .s);
    // clang-format on
    auto m = manager();
    m->init(user_, default_, 7);
    const auto g = m->find_group("G");
    ASSERT_EQ(g->resources().size(), 1u);
    // The old group carries no delays, so its resource gets the same 3600000 as an unknown key.
    // The 40 in the file is a load time and must not turn up as known memory.
    EXPECT_EQ(g->delay_of(key_of("a.png")), 3600000u);
    EXPECT_EQ(m->known_memory(key_of("a.png")), 0);
    // An old version is not damage, so the file must not be set aside.
    EXPECT_FALSE(std::filesystem::exists(user_ + ".bad"));
}

TEST_F(DescriptionTest, ANewerDescriptionKeepsWhatCameBeforeAndSetsTheFileAside) {
    // clang-format off
    const std::string bytes = Bytes().header().i32(2).i32(7).i32(0)
                                  .i32(2)
                                  .text("A").i32(1).text("A")
                                  .i32(1).i32(0).text("velk::image").text("a.png").text("")
                                  .i32(0)
                                  .text("B").i32(1).text("B")
                                  .i32(1).i32(1).text("velk::image").text("b.png").text("")
                                  .i32(0)
                                  .i32(1).text(key_of("a.png")).i32(5)
                                  .s;
    // clang-format on
    write(user_, bytes);
    // The usual name for a file set aside is taken beforehand, which forces the choice of another
    // name.
    write(user_ + ".bad", "older");
    auto m = manager();
    m->init(user_, default_, 7);
    // The resource in A has version 0 and the one in B has version 1, which is too new. Reading
    // stops there: A keeps its resource, B stays empty, and the known memory of 5 at the end of
    // the file is not reached.
    EXPECT_EQ(m->find_group("A")->resources().size(), 1u);
    EXPECT_TRUE(m->find_group("B")->resources().empty());
    EXPECT_EQ(m->known_memory(key_of("a.png")), 0);
    EXPECT_FALSE(std::filesystem::exists(user_));
    // A copy kept by an earlier run stays; this one takes the next free name.
    EXPECT_EQ(read_file(user_ + ".bad"), "older");
    EXPECT_EQ(read_file(user_ + ".bad.1"), bytes);
}

// Each damaged copy must be kept byte for byte under ".bad", and the next save must leave a file
// that reads whole. The cuts cover each length from 0 to one byte short of the good file, so an
// empty file counts as damaged too.
TEST_F(DescriptionTest, DamagedCopiesStartWithWhatWasReadAndAreRewrittenWhole) {
    const std::string good = learned_file();
    std::vector<std::pair<std::string, std::string>> damaged;
    for (std::size_t n = 0; n < good.size(); ++n)
        damaged.emplace_back("truncated at " + std::to_string(n), good.substr(0, n));
    // Field offsets after the header: version, stamp, load-time count.
    const auto patched = [&](std::size_t at, int32_t v) {
        // Overwrites four bytes in a copy of the good file; the offset counts from the end of the
        // 21-byte header.
        std::string b = good;
        std::memcpy(&b[21 + at], &v, 4);
        return b;
    };
    damaged.emplace_back("huge load-time count", patched(8, 0x7FFFFFFF));
    damaged.emplace_back("negative load-time count", patched(8, -1));
    damaged.emplace_back("newer file version", patched(0, 3));
    // Skips three numbers (12), the key's length (4), the key itself and its 8-byte load time. The
    // key of a.png has 24 characters, so the group count is at 12 + 4 + 24 + 8 = 48.
    const std::size_t groups_at = 12 + 4 + key_of("a.png").size() + 8;
    damaged.emplace_back("huge group count", patched(groups_at, 0x7FFFFFFF));
    damaged.emplace_back("text past the end", patched(groups_at + 4, 0x10000));
    // The first group is "" (4 bytes of name); its version follows.
    damaged.emplace_back("newer group", patched(groups_at + 8, 2));

    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        // Without this the second case would find ".bad" taken and its copy would go to a numbered
        // name, so the checks below would read the wrong file.
        std::filesystem::remove(user_ + ".bad");
        write(user_, bytes);
        {
            auto m = manager();
            m->init(user_, default_, 7);
            // How much of G survives depends on where the damage is: nothing, or its one resource.
            EXPECT_LE(m->find_group("G")->resources().size(), 1u);
            EXPECT_TRUE(std::filesystem::exists(user_ + ".bad"));
            EXPECT_EQ(read_file(user_ + ".bad"), bytes);
            m->save();
        }
        auto check = manager();
        EXPECT_TRUE(check->read_description(user_));
    }
}

TEST_F(DescriptionTest, AFailedSaveLeavesThePreviousFile) {
    const std::string good = learned_file();
    auto m = manager();
    m->init(user_, default_, 7);
    m->push_current_group("H");
    // Returning true makes the step fail. The hook is global, so it must be taken away after the
    // save, or later saves would fail as well.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::write_temporary; // the temporary cannot be made
    });
    m->save();
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(read_file(user_), good);
}

} // namespace
