/*
 * Tests the file that holds postponed deletes and moves for the patches folder, and the file that
 * holds the computer id. The small builders write the expected on-disk bytes by hand, so a change
 * of format shows up even if reader and writer change together. Tests either append actions or
 * plant a raw list, call apply_delayed_actions(), then look at which files remain.
 */
#include <gtest/gtest.h>

#include <regex>

#include "patches_fixture.h"
#include "t/Stream.h"
#include "wendle/files/StreamFiles.h"

using namespace tavik::wendle::patches;
namespace io = tavik::io;

namespace {

// The length 4 is passed explicitly because the literal holds zero bytes; without it the string
// would end after \x02. The whole header is 17 + 4 = 21 bytes.
std::string header() { return std::string("tavik::io::Stream") + std::string("\x02\0\0\0", 4); }
// Low byte first. The cast to unsigned keeps the shifts free of sign bits, so -2 becomes FE FF FF
// FF.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}
std::string str(const std::string& s) { return le32(static_cast<int32_t>(s.size())) + s; }
// The action number comes last, after both strings. A delete of "a" with no target takes 4 + 5 + 4
// + 4 = 17 bytes.
std::string record(int32_t action, const std::string& path, const std::string& target) {
    return le32(0) + str(path) + str(target) + le32(action);
}

} // namespace

TEST_F(PatchesTest, AppliedActionsReplaceAPakAndTheListGoes) {
    write_bytes(patches_ + "7.pak", "old");
    write_bytes(patches_ + "7.tmp", "new");
    ASSERT_TRUE(append_delayed_actions({{"7.pak", "", kDeleteAction}}));
    // The second call must add to the list of the first. Order matters, since a move does not
    // replace an existing file: 7.pak has to be deleted before 7.tmp can take its name. The
    // unknown action 9 must not stop the others.
    ASSERT_TRUE(append_delayed_actions({{"7.tmp", "7.pak", kMoveAction}, {"x", "", 9}}));
    apply_delayed_actions();
    EXPECT_EQ(read_file(patches_ + "7.pak"), "new");
    EXPECT_EQ(patches_listing(), "7.pak");
}

TEST_F(PatchesTest, ListFileFormsAndDamage) {
    write_bytes(patches_ + "a", "a");
    write_bytes(patches_ + "b", "b");
    // Each body follows a valid header. The truncated case starts with a complete delete of "a"
    // that still must not run, so the list has to be read to its end before the first action is
    // carried out.
    const struct {
        const char* name;
        std::string body;
        bool applied; // "a" deleted
    } cases[] = {
        {"plain count", le32(1) + record(0, "a", ""), true},
        {"count -2 form", le32(-2) + le32(1) + record(0, "a", ""), true},
        {"unknown action kept", le32(2) + record(5, "b", "") + record(0, "a", ""), true},
        {"truncated", le32(2) + record(0, "a", "") + record(0, "b", "").substr(0, 7), false},
        {"count -1", le32(-1) + record(0, "a", ""), false},
        {"count 0x7FFFFFFF", le32(0x7FFFFFFF) + record(0, "a", ""), false},
        {"length past the end", le32(1) + le32(0) + le32(1000) + "a", false},
    };
    for (const auto& c : cases) {
        // Written again in each round, because the cases that apply delete it.
        write_bytes(patches_ + "a", "a");
        write_bytes(patches_ + "delayed_actions.bin", header() + c.body);
        apply_delayed_actions();
        EXPECT_EQ(exists(patches_ + "a"), !c.applied) << c.name;
        EXPECT_TRUE(exists(patches_ + "b")) << c.name;
        // The list goes even when it could not be read, so a damaged one is not met again at the
        // next start.
        EXPECT_FALSE(exists(patches_ + "delayed_actions.bin")) << c.name;
    }
}

TEST_F(PatchesTest, ActionsLeavingThePatchesFolderAreRefusedOneByOne) {
    const std::string outside = dir_ + "/share/Co/Game/outside.txt";
    const std::string absolute = dir_ + "/absolute.txt";
    write_bytes(outside, "keep");
    write_bytes(absolute, "keep too");
    write_bytes(patches_ + "x.tmp", "x");
    write_bytes(patches_ + "y", "y");
    write_bytes(patches_ + "z", "z");
    // The two bad deletes climb out of the folder, one with backslashes, and the empty path names
    // no file. Each is dropped alone: "y" is still deleted and "z" still moved, into a subfolder
    // that the move itself has to create.
    ASSERT_TRUE(append_delayed_actions({{"../outside.txt", "", kDeleteAction},
                                        {"x.tmp", absolute, kMoveAction},
                                        {"sub\\..\\..\\outside.txt", "", kDeleteAction},
                                        {"", "", kDeleteAction},
                                        {"y", "", kDeleteAction},
                                        {"z", "new/z", kMoveAction}}));
    apply_delayed_actions();
    EXPECT_EQ(read_file(outside), "keep");
    EXPECT_EQ(read_file(absolute), "keep too");
    EXPECT_EQ(patches_listing(), "new x.tmp");
    EXPECT_EQ(read_file(patches_ + "new/z"), "z");
}

TEST_F(PatchesTest, MovesNeverReplaceAFile) {
    write_bytes(patches_ + "a", "a");
    write_bytes(patches_ + "b", "b");
    ASSERT_TRUE(append_delayed_actions({{"a", "b", kMoveAction}}));
    apply_delayed_actions();
    // The refused move leaves both sides as they were; the source is not lost.
    EXPECT_EQ(read_file(patches_ + "b"), "b");
    EXPECT_EQ(read_file(patches_ + "a"), "a");
}

TEST_F(PatchesTest, ComputerIdIsMadeOnceAndKept) {
    const std::string id = load_or_create_computer_id();
    EXPECT_TRUE(std::regex_match(
        id, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
        << id;
    EXPECT_EQ(load_or_create_computer_id(), id);
    const std::string file = computer_id_folder() + "guid.bin";
    EXPECT_EQ(read_file(file), header() + le32(0) + str(id));

    // The length claims 50 bytes but 5 follow. The id must then be replaced by a new one, which
    // also shows that the file is read again on the call.
    write_bytes(file, header() + le32(0) + le32(50) + "short");
    const std::string fresh = load_or_create_computer_id();
    EXPECT_NE(fresh, id);
    EXPECT_EQ(load_or_create_computer_id(), fresh);
}

TEST_F(PatchesTest, UnwritableIdFolderKeepsTheIdForTheRun) {
    // A file where the folder should be: nothing can be written below it.
    std::filesystem::remove_all(computer_id_folder());
    const std::string folder = computer_id_folder();
    // The last character, the separator, is cut off so that a plain file takes the folder's own
    // name.
    write_bytes(folder.substr(0, folder.size() - 1), "in the way");
    const std::string id = load_or_create_computer_id();
    // 32 hex digits, 4 dashes and 2 braces: a full id is returned although saving failed.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_NE(log_text().find("Computer id not saved: "), std::string::npos);
}

TEST_F(PatchesTest, AppendingOverADamagedListKeepsOnlyTheNewActions) {
    write_bytes(patches_ + "a", "a");
    write_bytes(patches_ + "b", "b");
    // Count 2 with a single record. Appending throws away the readable record as well, which is
    // why "a" survives below.
    write_bytes(patches_ + "delayed_actions.bin", header() + le32(2) + record(0, "a", ""));
    ASSERT_TRUE(append_delayed_actions({{"b", "", kDeleteAction}}));
    EXPECT_EQ(read_file(patches_ + "delayed_actions.bin"), header() + le32(1) + record(0, "b", ""));
    apply_delayed_actions();
    EXPECT_EQ(patches_listing(), "a");
}
