/*
 * Checks how paks are written, added, searched and judged, and how a name is looked up in them and
 * on disk. A typical test writes a pak into a folder of its own, through the writer or as
 * hand-made bytes, adds it to the process-wide interface and reads it back with the pak_
 * functions, which use that interface. The interface, the folder list and the working folder are
 * shared by the process, so the fixture sets them up before a test and clears them after it.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "platform/files/folders.h"
#include "support/named_pipe.h"
#include "t/Exception.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace paklib;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// XOR with one fixed byte undoes itself, so the same call scrambles plain bytes and reads stored
// ones.
std::string Scrambled(std::string s) {
    for (char& c : s)
        c = static_cast<char>(c ^ 0x5D);
    return s;
}

std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// One raw directory record.
std::string Record(const std::string& name, uint32_t size) {
    // A zero flag byte, the name with its length in one byte, the size and the two halves of a
    // zero file time: 14 bytes more than the name. No offset is stored; an entry's data follows
    // that of the entries before it.
    return std::string(1, '\0') + static_cast<char>(name.size()) + name + U32(size) + U32(0) +
           U32(0);
}

class PakTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A later interface stays private while one exists, so the old one has to go before the
        // new one can become the process-wide one. Deleting null does nothing.
        delete get_pak_interface();
        pak = new PakInterface;
        ASSERT_EQ(get_pak_interface(), pak);
        ClearFolderFiles();
        oldCwd = fs::current_path();
        // The process id and the test's name keep the folders of tests that run at the same time
        // apart. The work folder inside becomes the current one, so paks written beside it are not
        // found on disk by their bare names.
        dir = fs::temp_directory_path() /
              ("pak_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::current_path(dir / "work");
    }
    void TearDown() override {
        delete get_pak_interface();
        ClearFolderFiles();
        // The current folder has to leave the tree before the tree is removed.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    std::string MakePak(const std::string& name, std::vector<PakWriteEntry> entries) {
        const std::string path = (dir / name).string();
        WritePak(path, std::move(entries));
        return path;
    }
    // Takes the plain bytes of a pak and stores them scrambled, with no check value added, so a
    // test can build a pak that the writer would not produce.
    std::string Raw(const std::string& name, const std::string& plain) {
        const std::string path = (dir / name).string();
        WriteFile(path, Scrambled(plain));
        return path;
    }
    std::string ReadAll(const char* path) {
        PakFileHandle* f = pak_fopen(path, "rb");
        if (!f)
            return "<null>";
        std::string out;
        char buf[64];
        std::size_t n;
        while ((n = pak_fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pak_fclose(f);
        return out;
    }

    PakInterface* pak = nullptr;
    fs::path dir, oldCwd;
};

} // namespace

TEST(PakNormalize, PathsBecomeKeys) {
    // A ".." takes away the name before it: in a/b/../../c the first removes b, the second a, and
    // C is left. At the start it has nothing to remove and stays, except after the root, where it
    // is dropped. A leading "./" stays in the key.
    const std::pair<const char*, const char*> cases[] = {
        {"a//b\\c", "A\\B\\C"},
        {"data/fonts/../images/x.png", "DATA\\IMAGES\\X.PNG"},
        {"fonts/../x.png", "X.PNG"},
        {"./data/a.txt", ".\\DATA\\A.TXT"},
        {"../x", "..\\X"},
        {"a/b/../../c", "C"},
        {"/../x", "\\X"},
        {"data/x/../a.txt", "DATA\\A.TXT"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizePath(in), out) << in;
    EXPECT_EQ(NormalizePath(platform::current_folder() + "/data/a.txt"), "DATA\\A.TXT");
    EXPECT_EQ(NormalizePath(std::string(300, 'a')).size(), 300u);
}

TEST_F(PakTest, PackerWritesTheFormatAndListsIt) {
    WriteFile(dir / "root/data/a.txt", "hello");
    WriteFile(dir / "root/data/skip.bak", "x");
    const std::string out = (dir / "out.pak").string();
    WritePak(out, CollectFolder((dir / "root").string(), 1000));
    const std::string bytes = ReadFile(out);
    const std::string expectHead("\x9D\x17\x9D\xE7\x5D\x5D\x5D\x5D", 8);
    EXPECT_EQ(bytes.substr(0, 8), expectHead);
    const std::string plain = Scrambled(bytes);
    // Seconds since 1970 become 100-nanosecond steps since 1601, the count of a Windows file time;
    // 11644473600 is the number of seconds between the two.
    const uint64_t ft = (1000 + 11644473600ULL) * 10000000ULL;
    // The terminator states that the check value follows the data (0x40).
    const std::string body = std::string(1, '\0') + "\x0A" + "data\\a.txt" + U32(5) +
                             U32(static_cast<uint32_t>(ft)) + U32(ft >> 32) + "\xC0" + "hello";
    ASSERT_EQ(plain.size(), 8 + body.size() + 8);
    EXPECT_EQ(plain.substr(8, body.size()), body);
    // The check value: its mark and the CRC-32 of the stored bytes before it.
    const uint32_t crc = uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                                          uInt(bytes.size() - 8)));
    // The CRC runs over the bytes as stored, but the mark and the value are scrambled as well, so
    // they are compared in the plain copy.
    EXPECT_EQ(plain.substr(8 + body.size()), "QVCK" + U32(crc));
    const auto list = ListPak(out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, "data\\a.txt");
    EXPECT_EQ(list[0].second, 5u);
    EXPECT_FALSE(fs::exists(out + ".tmp"));
}

TEST_F(PakTest, PackerSortsAndRefusesBadInput) {
    MakePak("s.pak", {{"b", "2"}, {"A", "1"}, {"c\\x", "3"}});
    const auto list = ListPak((dir / "s.pak").string());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "A");
    EXPECT_EQ(list[1].first, "b");
    EXPECT_EQ(list[2].first, "c\\x");

    const std::string bad = (dir / "bad.pak").string();
    // The directory keeps a name's length in one byte, so 255 letters are the limit and 256 are
    // refused.
    EXPECT_THROW(WritePak(bad, {{std::string(256, 'n'), "x"}}), tavik::Exception);
    // Names that differ in case alone would become the same key, so one of the two entries could
    // not be reached.
    EXPECT_THROW(WritePak(bad, {{"Data\\A", "x"}, {"DATA\\a", "y"}}), tavik::Exception);
    // A refused write must leave neither the pak nor its temporary file.
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(bad + ".tmp"));
    EXPECT_NO_THROW(WritePak(bad, {{std::string(255, 'n'), "x"}}));
}

TEST_F(PakTest, PathsOpenTheSameEntryAndTheLaterPakWins) {
    ASSERT_TRUE(pak->AddPakFile(MakePak("one.pak", {{"DATA\\A.TXT", "first"}})));
    for (const char* p : {"data/a.txt", "data//a.txt", "data/x/../a.txt", "DATA\\A.TXT"})
        EXPECT_EQ(ReadAll(p), "first") << p;
    // The key keeps the "./", so it does not match the entry, and there is no such file on disk
    // either.
    EXPECT_EQ(ReadAll("./data/a.txt"), "<null>");
    ASSERT_TRUE(pak->AddPakFile(MakePak("two.pak", {{"data\\A.txt", "second"}})));
    EXPECT_EQ(ReadAll("data/a.txt"), "second");
    EXPECT_TRUE(pak_file_exists("Data/A.txt"));
    EXPECT_TRUE(pak->IsInPak("data/a.txt"));
    EXPECT_TRUE(pak->IsInPakAnyExtension("data/a.png"));
    EXPECT_FALSE(pak->IsInPakAnyExtension("data/b.png"));
    // The pak's own entry is in the directory under its base name.
    EXPECT_TRUE(pak->IsInPak("two.pak"));
    // The own entry spans the whole file and is unscrambled like the others, so the file's bytes
    // come out with the key taken off, header included.
    EXPECT_EQ(ReadAll("two.pak"), Scrambled(ReadFile(dir / "two.pak")));
}

TEST_F(PakTest, EntryReadingRules) {
    ASSERT_TRUE(pak->AddPakFile(
        MakePak("r.pak", {{"crlf", "a\r\nb"}, {"ten", "0123456789"}, {"odd", "A\0B"s}})));
    PakFileHandle* f = pak_fopen("crlf", "rb");
    ASSERT_NE(f, nullptr);
    // Reading by character drops the \r before \n even in "rb"; pak_fread further down gives the
    // bytes as they are.
    EXPECT_EQ(pak_fgetc(f), 'a');
    EXPECT_EQ(pak_fgetc(f), 10);
    EXPECT_EQ(pak_fgetc(f), 'b');
    EXPECT_EQ(pak_fgetc(f), -1);
    pak_fseek(f, 0, 0);
    char buf[10] = {};
    EXPECT_EQ(pak_fread(buf, 1, 4, f), 4u);
    EXPECT_EQ(std::string(buf, 4), "a\r\nb");
    pak_fseek(f, 0, 0);
    EXPECT_STREQ(pak_fgets(buf, 10, f), "a\n");
    EXPECT_STREQ(pak_fgets(buf, 10, f), "b");
    EXPECT_EQ(pak_fgets(buf, 10, f), nullptr);
    pak_fclose(f);

    f = pak_fopen("ten", "r");
    // Positions are held within the entry: -4 from the end of 10 bytes is 6, 20 from the start is
    // cut to 10, and -100 from there to 0.
    EXPECT_EQ(pak_fseek(f, -4, 2), 0);
    EXPECT_EQ(pak_ftell(f), 6);
    EXPECT_EQ(pak_fseek(f, 20, 0), 0);
    EXPECT_EQ(pak_ftell(f), 10);
    EXPECT_NE(pak_feof(f), 0);
    pak_fseek(f, -100, 1);
    EXPECT_EQ(pak_ftell(f), 0);
    EXPECT_STREQ(pak_fgets(buf, 4, f), "012"); // a long line continues on the next call
    EXPECT_STREQ(pak_fgets(buf, 4, f), "345");
    // Room for the terminator alone: "" and nothing read.
    buf[0] = 'z';
    EXPECT_EQ(pak_fgets(buf, 1, f), buf);
    EXPECT_STREQ(buf, "");
    // In a pak entry the pushed-back character is not stored; the position just goes back one.
    // After "012" and "345" it stands at 6, goes to 5, and the next read gives the entry's own
    // '5', not 'x'.
    EXPECT_EQ(pak_ungetc('x', f), 'x');
    EXPECT_EQ(pak_fgetc(f), '5');
    pak_fseek(f, 8, 0);
    EXPECT_EQ(pak_fread(buf, 4, 1, f), 0u); // partly read element not counted
    EXPECT_NE(pak_feof(f), 0);
    pak_fclose(f);

    f = pak_fopen("odd", "rb");
    // Wide reads take two bytes, low byte first, so 'A' and 0 make one unit. A lone last byte
    // counts as the end of the file.
    EXPECT_EQ(pak_fgetwc(f), 'A');
    EXPECT_EQ(pak_fgetwc(f), 0xFFFF); // one byte left
    EXPECT_NE(pak_feof(f), 0);
    pak_fclose(f);
}

TEST_F(PakTest, SearchReportsPakThenDisk) {
    ASSERT_TRUE(pak->AddPakFile(MakePak(
        "x.pak", {{"XML\\A.XML", "a"}, {"XML\\SUB\\B.XML", "b"}, {"XML\\SUB\\C.XML", "c"}})));
    WriteFile(dir / "work/xml/d.xml", "d");
    WIN32_FIND_DATAA data;
    HANDLE h = pak->FindFirst("xml/*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::pair<std::string, DWORD>> found{{data.cFileName, data.dwFileAttributes}};
    while (pak->FindNext(h, &data))
        found.emplace_back(data.cFileName, data.dwFileAttributes);
    EXPECT_TRUE(pak->FindEnd(h));
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0], std::make_pair(std::string("A.XML"), DWORD(0)));
    EXPECT_EQ(found[1], std::make_pair(std::string("SUB"), DWORD(0x10)));
    std::vector<std::string> disk;
    for (std::size_t i = 2; i < found.size(); ++i)
        disk.push_back(found[i].first);
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(disk, (std::vector<std::string>{".", "..", "d.xml"}));

    EXPECT_EQ(pak->FindFirst("nothing/*.*", &data), INVALID_HANDLE_VALUE);
}

// The directory's 64-bit file time reads back whole: both halves, each in
// its place, with every byte's key taken off.
TEST_F(PakTest, SearchGivesTheStoredFileTime) {
    ASSERT_TRUE(pak->AddPakFile(MakePak("t.pak", {{"T\\A.TXT", "a", 0x01D9A2B3C4D5E6F7ull}})));
    WIN32_FIND_DATAA data;
    HANDLE h = pak->FindFirst("t/*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 0xC4D5E6F7u);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x01D9A2B3u);
    EXPECT_TRUE(pak->FindEnd(h));
}

TEST_F(PakTest, SearchExtensionIsASubstringTest) {
    ASSERT_TRUE(pak->AddPakFile(
        MakePak("p.pak", {{"DATA\\A.PNG.BAK", "1"}, {"DATA\\X.PNGS", "2"}, {"DATA\\Y.JPG", "3"}})));
    WIN32_FIND_DATAA data;
    // The mask's ".png" may stand anywhere in the name, so .PNGS and .PNG.BAK match too. A caller
    // that needs the exact ending has to check it.
    HANDLE h = pak->FindFirst("data/*.png", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{data.cFileName};
    while (pak->FindNext(h, &data))
        names.push_back(data.cFileName);
    pak->FindEnd(h);
    EXPECT_EQ(names, (std::vector<std::string>{"A.PNG.BAK", "X.PNGS"}));
}

TEST_F(PakTest, DiskFallbackIgnoresCaseAndFolderList) {
    WriteFile(dir / "work/Data/Images/Tree.PNG", "tree");
    EXPECT_EQ(ReadAll("data/images/tree.png"), "tree");
    EXPECT_EQ(ReadAll("data\\images\\TREE.png"), "tree");
    EXPECT_EQ(pak_fopen("data/images", "rb"), nullptr); // a folder does not open
    // From the scan on, the list answers for relative paths in place of the disk. Folders are in
    // it as well, although they do not open.
    ScanFolderFiles((dir / "work").string());
    EXPECT_TRUE(HasFolderFiles());
    EXPECT_EQ(ReadAll("data/images/tree.png"), "tree");
    EXPECT_TRUE(pak_file_exists("data/images"));

    WriteFile(dir / "work/data/later.txt", "later");
    // The file was made after the scan, so the list lacks it and it is not found by its relative
    // name. The absolute name goes to the disk, and a new scan takes the file in.
    EXPECT_EQ(ReadAll("data/later.txt"), "<null>");
    EXPECT_FALSE(pak_file_exists("data/later.txt"));
    const std::string abs = (dir / "work/data/later.txt").string();
    EXPECT_EQ(ReadAll(abs.c_str()), "later");
    // Absolute paths outside the program folder are asked of the disk.
    WriteFile(dir / "user/profile.dat", "p");
    EXPECT_TRUE(pak_file_exists((dir / "user/profile.dat").string().c_str()));
    EXPECT_TRUE(pak->Exists((dir / "user/profile.dat").string()));
    ScanFolderFiles((dir / "work").string());
    EXPECT_EQ(ReadAll("data/later.txt"), "later");
}

TEST_F(PakTest, FolderScanSkipsNamesAndLinkLoops) {
    WriteFile(dir / "work/a/x.txt", "x");
    WriteFile(dir / "work/.svn/y", "y");
    WriteFile(dir / "work/z.bak", "z");
    // The link leads back to the folder that holds it, so a scan that kept following it would go
    // round in circles. The link itself is still listed.
    fs::create_directory_symlink(dir / "work/a", dir / "work/a/loop");
    ScanFolderFiles((dir / "work").string());
    EXPECT_TRUE(pak_file_exists("a/x.txt"));
    EXPECT_TRUE(pak_file_exists("a/loop"));
    EXPECT_FALSE(pak_file_exists(".svn/y"));
    EXPECT_FALSE(pak_file_exists("z.bak"));
}

TEST_F(PakTest, DiskTextModeAndWideReads) {
    WriteFile(dir / "work/t.txt", "a\r\nb\rc");
    PakFileHandle* f = pak_fopen("t.txt", "r");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(pak_fread(buf, 1, 16, f), 5u);
    EXPECT_EQ(std::string(buf, 5), "a\nb\rc");
    pak_fseek(f, 0, 0);
    EXPECT_STREQ(pak_fgets(buf, 16, f), "a\n");
    buf[0] = 'z';
    EXPECT_EQ(pak_fgets(buf, 1, f), buf);
    EXPECT_STREQ(buf, "");
    // Seeks count the bytes of the file, not the characters after \r\n has become \n: byte 3 is b,
    // behind a, \r and \n.
    pak_fseek(f, 3, 0);
    EXPECT_EQ(pak_fgetc(f), 'b');
    EXPECT_EQ(pak_fgetc(f), '\r');
    // Three bytes can be pushed back.
    pak_ungetc('x', f);
    pak_ungetc('x', f);
    pak_ungetc('x', f);
    // Here too pushing back just moves the position: from 5, after the lone \r, three steps lead
    // to byte 2, the \n.
    EXPECT_EQ(pak_fgetc(f), '\n');
    pak_fclose(f);

    f = pak_fopen("t.txt", "rb");
    EXPECT_EQ(pak_fread(buf, 1, 16, f), 6u);
    pak_fclose(f);

    WriteFile(dir / "work/w.bin", std::string("A\0\r\0\x3D\xD8x", 7));
    f = pak_fopen("w.bin", "rb");
    EXPECT_EQ(pak_fgetwc(f), 'A');
    // 0xD83D is one half of a surrogate pair and comes back alone; the units are not joined into
    // characters.
    EXPECT_EQ(pak_fgetwc(f), 0xD83D); // unit 13 skipped
    EXPECT_EQ(pak_fgetwc(f), 0xFFFF);
    pak_fclose(f);

    f = pak_fopen((dir / "work/new.txt").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The handle of a disk file carries the C stream, so the test writes straight to it, and
    // closing the handle brings the bytes to the disk.
    std::fputs("n", f->file);
    pak_fclose(f);
    EXPECT_EQ(ReadFile(dir / "work/new.txt"), "n");
}

// A named pipe where a data file or a pak should be is refused at once and
// left as it is, never waited on.
TEST_F(PakTest, ANamedPipeIsNoFile) {
    const fs::path pipe = dir / "work/pipe.xml";
    qv_test::NamedPipe named(pipe.string());
    ASSERT_TRUE(named.made());
    // Writing is tried too, since opening a pipe can block in either direction. The null result is
    // then closed, so pak_fclose has to accept null.
    for (const char* mode : {"r", "rb", "wb"}) {
        SCOPED_TRACE(mode);
        PakFileHandle* f = pak_fopen(pipe.string().c_str(), mode);
        EXPECT_EQ(f, nullptr);
        pak_fclose(f);
    }
    PakStatus status = PakStatus::kGood;
    EXPECT_FALSE(pak->AddPakFile(pipe.string(), &status));
    EXPECT_EQ(status, PakStatus::kUnreadable);
    EXPECT_TRUE(named.still_there());
}

TEST_F(PakTest, CorruptPaksNeverReadOutside) {
    ASSERT_TRUE(pak->AddPakFile(MakePak("good.pak", {{"KEEP", "kept"}})));
    const std::string head = U32(0xBAC04AC0) + U32(0);
    EXPECT_FALSE(pak->AddPakFile((dir / "missing.pak").string()));
    WriteFile(dir / "empty.pak", "");
    EXPECT_FALSE(pak->AddPakFile((dir / "empty.pak").string()));
    EXPECT_FALSE(pak->AddPakFile(Raw("magic.pak", U32(0x12345678) + U32(0) + "\x80")));
    EXPECT_TRUE(pak->IsInPak("magic.pak")); // its own entry stays
    EXPECT_FALSE(pak->AddPakFile(Raw("version.pak", U32(0xBAC04AC0) + U32(1) + "\x80")));
    EXPECT_FALSE(pak->AddPakFile(Raw("short.pak", "\xC0\x4A")));

    // Empty directory: only the own entry.
    EXPECT_TRUE(pak->AddPakFile(Raw("nodir.pak", head + "\x80")));

    // Cut off mid-record: the complete records count, the pak is added.
    EXPECT_TRUE(
        pak->AddPakFile(Raw("cut.pak", head + Record("C1", 0) + Record("C2", 3).substr(0, 6))));
    // The cut record of C2 has its flag, length and name but just 2 of the 4 size bytes, so it is
    // dropped while C1 before it counts.
    EXPECT_TRUE(pak->IsInPak("C1"));
    EXPECT_FALSE(pak->IsInPak("C2"));
    // A name running past the end.
    EXPECT_TRUE(pak->AddPakFile(Raw("name.pak", head + std::string("\0\xFF"
                                                                   "abc",
                                                                   5))));
    // Entries whose data lies past the end, and sizes near 2^32.
    EXPECT_TRUE(
        pak->AddPakFile(Raw("past.pak", head + Record("OK", 2) + Record("PAST", 10) +
                                            Record("HUGE", 0xFFFFFFF0u) + "\x80" + "ok" + "xyz")));
    EXPECT_EQ(ReadAll("ok"), "ok");
    EXPECT_FALSE(pak->IsInPak("PAST"));
    // The entry's data would start at 8 + 52 + 1 + 2 + 10 = 73. Added in 32 bits, 73 + 0xFFFFFFF0
    // wraps to 57, which lies inside the 66-byte file, so the range check must not let the sum
    // wrap.
    EXPECT_FALSE(pak->IsInPak("HUGE"));
    // The own entry reads the whole file and nothing past it.
    EXPECT_EQ(ReadAll("past.pak").size(), fs::file_size(dir / "past.pak"));
    EXPECT_EQ(ReadAll("KEEP"), "kept");
}

TEST_F(PakTest, WhatAPakHoldsIsToldWithoutAddingIt) {
    const std::string head = U32(0xBAC04AC0) + U32(0);
    const std::string whole = ReadFile(MakePak("whole.pak", {{"A", "aaaa"}, {"B", "bbbbbbbb"}}));
    fs::create_directories(dir / "folder.pak");
    struct Case {
        const char* what;
        std::string path;
        PakStatus status;
    };
    // Raw scrambles what it gets, so the bytes of the written pak are unscrambled first; the two
    // cancel out and the cut file keeps the stored form.
    const std::vector<Case> cases = {
        {"a whole pak", (dir / "whole.pak").string(), PakStatus::kGood},
        {"a pak without entries", Raw("nodir.pak", head + "\x80"), PakStatus::kGood},
        {"no file", (dir / "missing.pak").string(), PakStatus::kMissing},
        {"no folder", (dir / "none/missing.pak").string(), PakStatus::kMissing},
        {"a folder in its place", (dir / "folder.pak").string(), PakStatus::kUnreadable},
        {"empty", Raw("empty.pak", ""), PakStatus::kDamaged},
        {"a wrong magic", Raw("magic.pak", U32(0x12345678) + U32(0) + "\x80"), PakStatus::kDamaged},
        {"cut in the directory",
         Raw("cutdir.pak", head + Record("C1", 0) + Record("C2", 3).substr(0, 6)),
         PakStatus::kDamaged},
        {"cut in the data", Raw("cutdata.pak", Scrambled(whole.substr(0, whole.size() - 3))),
         PakStatus::kDamaged},
        {"an entry past the end", Raw("past.pak", head + Record("PAST", 10) + "\x80" + "xyz"),
         PakStatus::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckPakFile(c.path), c.status);
        PakStatus added = PakStatus::kGood;
        pak->AddPakFile(c.path, &added);
        EXPECT_EQ(added, c.status);
    }
    // The check adds nothing to the process-wide directory.
    delete pak;
    pak = new PakInterface;
    EXPECT_EQ(CheckPakFile((dir / "whole.pak").string()), PakStatus::kGood);
    EXPECT_EQ(get_pak_interface(), pak);
    EXPECT_FALSE(pak->IsInPak("A"));
    if (::geteuid() != 0) {
        fs::permissions(dir / "whole.pak", fs::perms::none);
        EXPECT_EQ(CheckPakFile((dir / "whole.pak").string()), PakStatus::kUnreadable);
    }
}

// Bytes changed after the pak was written, wherever they are, make it
// damaged; its entries are still served. The same files give the same bytes.
TEST_F(PakTest, ChangedBytesNoLongerGiveTheCheckValue) {
    const std::vector<PakWriteEntry> entries = {{"data\\a.txt", std::string(3000, 'a')},
                                                {"xml\\b.xml", "<b/>"}};
    const std::string path = MakePak("whole.pak", entries);
    const std::string whole = ReadFile(path);
    EXPECT_EQ(ReadFile(MakePak("again.pak", entries)), whole);
    EXPECT_EQ(CheckPakFile(path), PakStatus::kGood);
    const auto inverted = [&](std::initializer_list<std::size_t> at) {
        std::string bytes = whole;
        for (std::size_t i : at)
            bytes[i] = char(~bytes[i]);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offset 10 is the first letter of the first name, after 8 bytes of magic and version, the
    // flag and the length. From the end, the CRC takes the last 4 bytes and its mark the 4 before,
    // so size - 9 is the last byte of the data.
    const std::vector<Case> cases = {
        {"two bytes inverted at a third and two thirds", inverted({whole.size() / 3, whole.size() * 2 / 3})},
        {"a letter of a stored name", inverted({10})},
        {"the last byte of the data", inverted({whole.size() - 9})},
        {"the check value's mark", inverted({whole.size() - 8})},
        {"the check value", inverted({whole.size() - 1})},
        {"a byte after the check value", whole + "x"},
        {"the check value cut", whole.substr(0, whole.size() - 3)},
        {"the check value cut away and two bytes inverted",
         inverted({whole.size() / 3, whole.size() * 2 / 3}).substr(0, whole.size() - 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        EXPECT_EQ(CheckPakFile(path), PakStatus::kDamaged);
    }
    WriteFile(path, inverted({whole.size() - 9}));
    PakStatus added = PakStatus::kGood;
    EXPECT_TRUE(pak->AddPakFile(path, &added));
    EXPECT_EQ(added, PakStatus::kDamaged);
    // Inverting a stored byte inverts the plain one too, since XOR with the key carries the change
    // through: the last '>' of the entry comes out as ~'>'.
    EXPECT_EQ(ReadAll("xml/b.xml"), "<b/" + std::string(1, char(~'>')));
}

// A pak that states its check value is damaged without it, whatever the
// reader asks; one that does not (a patch pak) is read as the format has it,
// unless the reader demands a check value, as it does of the shipped paks.
TEST_F(PakTest, ACheckValueIsDemandedWhereThePakStatesIt) {
    const std::string whole = ReadFile(MakePak("whole.pak", {{"A", "aaaa"}, {"B", "bbbbbbbb"}}));
    // The terminator follows the magic, the version and two records.
    const std::size_t terminator = 8 + 2 * (1 + 1 + 1 + 4 + 8);
    ASSERT_EQ(uint8_t(whole[terminator] ^ 0x5D), 0xC0);
    std::string unstated = whole;
    unstated[terminator] = char(0x80 ^ 0x5D);
    const std::string cut = whole.substr(0, whole.size() - 8);
    std::string cutChanged = cut;
    cutChanged[cut.size() - 1] = char(~cutChanged[cut.size() - 1]);
    cutChanged[cut.size() - 2] = char(~cutChanged[cut.size() - 2]);
    const std::string patch =
        Scrambled(U32(0xBAC04AC0) + U32(0) + Record("P", 5) + "\x80" + "patch");
    std::string patchChanged = patch;
    patchChanged.back() = char(~patchChanged.back());
    const auto checked = [](std::string bytes) {
        const uint32_t crc =
            uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        return bytes + PakCheckValueBytes(crc);
    };
    struct Case {
        const char* what;
        std::string bytes;
        PakStatus whereStated, demanded;
    };
    // Without a demand, a check value counts when the terminator states it or when it is simply
    // there. Clearing the statement alone changes a byte that the CRC covers, so the pak is
    // damaged; with the value cut away too, it reads like a patch pak. On demand, a patch pak is
    // refused even with a fitting value, because it does not state it.
    const std::vector<Case> cases = {
        {"as written", whole, PakStatus::kGood, PakStatus::kGood},
        {"its check value cut away", cut, PakStatus::kDamaged, PakStatus::kDamaged},
        {"cut away and two bytes changed", cutChanged, PakStatus::kDamaged, PakStatus::kDamaged},
        {"a patch pak without a check value", patch, PakStatus::kGood, PakStatus::kDamaged},
        {"a patch pak with bytes changed", patchChanged, PakStatus::kGood, PakStatus::kDamaged},
        {"a check value the pak does not state", checked(patch), PakStatus::kGood,
         PakStatus::kDamaged},
        {"a check value not stated that no longer holds",
         checked(patch).replace(patch.size() - 1, 1, 1, patchChanged.back()), PakStatus::kDamaged,
         PakStatus::kDamaged},
        {"the statement cleared", unstated, PakStatus::kDamaged, PakStatus::kDamaged},
        {"the statement cleared and the check value cut away",
         unstated.substr(0, unstated.size() - 8), PakStatus::kGood, PakStatus::kDamaged},
    };
    const std::string path = (dir / "case.pak").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        EXPECT_EQ(CheckPakFile(path), c.whereStated);
        EXPECT_EQ(CheckPakFile(path, PakCheck::kDemanded), c.demanded);
        PakStatus added = PakStatus::kGood;
        EXPECT_TRUE(pak->AddPakFile(path, &added));
        EXPECT_EQ(added, c.whereStated);
    }
}

TEST_F(PakTest, DestroyedInstanceIsForgotten) {
    ASSERT_TRUE(pak->AddPakFile(MakePak("a.pak", {{"ONLY", "pak"}})));
    {
        PakInterface priv; // a later instance stays private
        EXPECT_EQ(get_pak_interface(), pak);
    }
    EXPECT_EQ(get_pak_interface(), pak);
    delete pak;
    EXPECT_EQ(get_pak_interface(), nullptr);
    // Without an interface pak_fopen still works and goes to the disk, where case is ignored. No
    // file called "only" exists yet, so the first read finds nothing.
    EXPECT_EQ(ReadAll("only"), "<null>");
    WriteFile(dir / "work/only", "disk");
    EXPECT_EQ(ReadAll("ONLY"), "disk");
    pak = new PakInterface;
    EXPECT_EQ(get_pak_interface(), pak);
}
