/*
 * Checks file streams from the typed read and write functions down to the buffer and the file
 * below it. A written file starts with a 21-byte header, a 17-character tag and four bytes of
 * flags; a file without it is read as a legacy file from its first byte. Most tests build a file
 * in a folder of their own, push values through a stream and compare bytes, positions or stream
 * state. The exception mask given at opening decides whether a failure raises or just sets the
 * state. Several tests make the system refuse writes, because buffered data may meet its first
 * error at close.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include "platform/files/folders.h"
#include "t/FileStream.h"
#include "t/Log.h"
#include "t/Registry.h"

#include "log_fixture.h"
#include "stream_helpers.h"

namespace fs = std::filesystem;
using namespace tavik::io;
using tavik::test::hex;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void spit(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id separates parallel runs and the counter separates the tests of one run.
        // The folder is removed first in case an earlier process with the same id left one behind.
        dir_ = fs::path(platform::temp_folder()) /
               ("qv_fstream_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

} // namespace

TEST_F(FileStreamTest, PlainValuesThroughAFile) {
    // The output stream lives in an inner block, so its destructor has written and closed the file
    // before the bytes are compared.
    const std::string file = path("values.bin");
    {
        OFStream out(file, tavik::kOpenWrite | tavik::kOpenTruncate, Stream::program_mask);
        write_int32(out, 7);
        write_string(out, std::string("abc"));
        write_wstring(out, std::wstring(L"ab"));
        write_bool(out, true);
        write_container(out, std::list<std::string>{"x", "yz"});
    }
    // Numbers are stored low byte first. After the tag come the flags 2 and the value 7, then each
    // text as a count and its characters. A wide character takes two bytes, so L"ab" is the count
    // 2 and four bytes; the bool is one byte, and the list is its count followed by its strings.
    EXPECT_EQ(slurp(file), std::string("tavik::io::Stream") + hex("02000000 07000000") +
                               hex("03000000 616263 02000000 61006200 01") +
                               hex("02000000 01000000 78 02000000 797A"));
    IFStream in(file, tavik::kOpenRead, Stream::program_mask);
    EXPECT_EQ(in.header_length(), 21);
    int32_t i = 0;
    std::string s;
    std::wstring w;
    bool b = false;
    std::list<std::string> list;
    read_int32(in, i);
    read_string(in, s);
    read_wstring(in, w);
    read_bool(in, b);
    read_list(in, list);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(w, L"ab");
    EXPECT_TRUE(b);
    EXPECT_EQ(list, (std::list<std::string>{"x", "yz"}));
    // Everything has been read, and with this mask reading past the end raises instead of only
    // setting the state.
    EXPECT_THROW(read_int32(in, i), Failure);
}

TEST_F(FileStreamTest, LegacyFilesAndHeaderFlags) {
    struct Case {
        const char* name;
        std::string bytes;
        bool legacy;
        uint32_t flags;
    };
    // The second row is longer than a header but only begins like the tag, so its bytes must be
    // given back and read as data. Stored flags of 3 are reported as 2: the lowest bit is not
    // passed on.
    const Case cases[] = {
        {"three bytes", "abc", true, 0},
        {"tag start only", "tavi" + std::string(30, 'q'), true, 0},
        {"flags 3", std::string("tavik::io::Stream") + hex("03000000") + "zz", false, 2},
        {"flags 0", std::string("tavik::io::Stream") + hex("00000000") + "zz", false, 0},
    };
    for (const Case& c : cases) {
        spit(path("f"), c.bytes);
        IFStream in(path("f"), tavik::kOpenRead, Stream::program_mask);
        EXPECT_TRUE(in.good()) << c.name;
        EXPECT_EQ(in.flags(), c.flags) << c.name;
        EXPECT_EQ(dynamic_cast<Registry1*>(in.current_registry()) != nullptr, c.legacy) << c.name;
        // Opening leaves the position at the first byte of data: behind the header, or at 0 for a
        // legacy file, whatever was read while looking for the tag.
        EXPECT_EQ(in.tell(), c.legacy ? 0 : 21) << c.name;
        char first = 0;
        read_char(in, first);
        EXPECT_EQ(first, c.bytes[c.legacy ? 0 : 21]) << c.name;
    }
}

TEST_F(FileStreamTest, MissingFile) {
    const std::string missing = path("missing.bin");
    try {
        IFStream in(missing, tavik::kOpenRead, Stream::program_mask);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory ('" + missing + "')");
    }
    // With the mask 0 the same failure raises nothing and shows only in the stream's state.
    IFStream quiet(missing, tavik::kOpenRead, 0);
    EXPECT_FALSE(quiet);
    EXPECT_FALSE(quiet.is_open());
}

TEST_F(FileStreamTest, CloseReportsTheFailedLastWrite) {
    // A child whose files cannot grow past 100 bytes writes 421 bytes: all of
    // them wait in the buffer until close, whose flush comes up short.
    const std::string file = path("limited.bin");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit is set in the child so that it cannot touch the other tests. Going past it
        // normally ends the process with SIGXFSZ; with the signal ignored, the write fails and the
        // stream has to report it.
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        OFStream out(file, tavik::kOpenWrite | tavik::kOpenTruncate, 0);
        for (int32_t i = 0; i < 100; ++i)
            write_int32(out, i);
        // The state is taken before close to show that the failure first appears there. The child
        // leaves through _exit, so it runs none of the test program's own exit work.
        const bool good_before = out.good();
        out.close();
        ::_exit(good_before && out.bad() && out.fail() && !out.is_open() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the stream still tests good after a short flush";
    // The part that fitted was written: 100 of the 421 bytes, which are 21 of header and 400 of
    // numbers.
    EXPECT_EQ(fs::file_size(file), 100u);
}

TEST_F(FileStreamTest, ReopeningClearsStateAndTables) {
    spit(path("a"), std::string("tavik::io::Stream") + hex("02000000"));
    spit(path("b"), "xyz");
    IFStream in(path("a"));
    int32_t v = 0;
    // The file holds a header and nothing else, so this read fails and leaves a state that the
    // next open has to clear.
    read_int32(in, v);
    EXPECT_TRUE(in.fail());
    in.open(path("b"));
    EXPECT_TRUE(in.good());
    // The registry follows the file now open: "xyz" has no header and gets the legacy one, and
    // going back to the first file replaces it again.
    EXPECT_NE(dynamic_cast<Registry1*>(in.current_registry()), nullptr);
    in.open(path("a"));
    EXPECT_TRUE(in.good());
    EXPECT_EQ(dynamic_cast<Registry1*>(in.current_registry()), nullptr);
}

TEST_F(FileStreamTest, BufferPositionsPutBackAndModes) {
    std::string data(10000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    spit(path("data"), data);
    {
        FileBuf buffer;
        ASSERT_TRUE(buffer.open(path("data"), tavik::kOpenRead | tavik::kOpenBinary));
        // Writing to a buffer opened for reading fails at once.
        EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
        char got[10];
        EXPECT_EQ(buffer.sgetn(got, 10), 10);
        // The position counts what the caller has taken, not what the buffer has already fetched
        // from the file.
        EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in), 10);
        EXPECT_EQ(buffer.pubseekoff(100, std::ios_base::cur, std::ios_base::in), 110);
        EXPECT_EQ(buffer.sgetc(), data[110]);
        EXPECT_EQ(buffer.pubseekpos(5000, std::ios_base::in), 5000);
        EXPECT_EQ(buffer.sbumpc(), data[5000]);
        // One byte was taken at 5000, so 4999 remain.
        EXPECT_EQ(buffer.remaining(), 10000 - 5001);
    }
    {
        FileBuf buffer;
        ASSERT_TRUE(buffer.open(path("data"), tavik::kOpenRead | tavik::kOpenBinary));
        EXPECT_EQ(buffer.sgetc(), 'a'); // the get area starts at the buffer
        int pushed = 0;
        // The pushed character differs from the one in the file, so it has to be stored in the
        // buffer. There is room for 8 before the first byte; the ninth attempt answers end of
        // file. The 8 are then read back ahead of the 'a'.
        while (buffer.sputbackc('!') != std::char_traits<char>::eof())
            ++pushed;
        EXPECT_EQ(pushed, 8);
        char got[9];
        EXPECT_EQ(buffer.sgetn(got, 9), 9);
        EXPECT_EQ(std::string(got, 9), "!!!!!!!!a");
    }
    {
        FileBuf buffer;
        ASSERT_TRUE(buffer.open(path("out"), tavik::kOpenWrite | tavik::kOpenTruncate));
        EXPECT_EQ(buffer.sputn("hello", 5), 5);
        EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof()); // not readable
        EXPECT_EQ(buffer.close(), &buffer);
        // A second close has nothing to close and says so with null.
        EXPECT_EQ(buffer.close(), nullptr);
        EXPECT_EQ(slurp(path("out")), "hello");
    }
}

TEST_F(FileStreamTest, TextModePositionsCountCarriageReturns) {
    spit(path("text"), "ab\r\ncd\r\nef");
    tavik::File file;
    ASSERT_TRUE(file.open_file(path("text"), tavik::kOpenRead));
    BasicFileBuf buffer;
    buffer.set_file(&file);
    char got[4];
    EXPECT_EQ(buffer.sgetn(got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "ab\nc");
    // The 4 delivered characters "ab\nc" came from 5 bytes of the file, since the line end is
    // stored as "\r\n". The position is given in file bytes.
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in), 5);
}

TEST_F(FileStreamTest, RecordsOnAFileCarryPatchedLengths) {
    struct Pair : Object {
        void write(OStream& s) const override { write_int32(s, 42); }
        void read(IStream&) override {}
    } pair;
    {
        OFStream out(path("rec"));
        out.write_object(&pair, "class tavik::test::Pair");
        write_int32(out, 5);
    }
    const std::string bytes = slurp(path("rec"));
    // The sum 21 + 12 + 8 + 23 skips the header and the start of the record; 23 is the length of
    // the class name. Next comes the record's length, 4, ahead of the data it counts, then 42
    // (0x2A) and the 5 written after the record.
    EXPECT_EQ(bytes.substr(21 + 12 + 8 + 23), hex("04000000 2A000000 05000000"));
}

// Checking counts against the bytes left asks the system once for the size
// and once for the position of a file open for reading; the answers stay
// right across buffer refills and seeks.
TEST_F(FileStreamTest, BytesLeftCostNoSystemCallPerCheck) {
    // The overrides count the calls that reach the file and then pass them on, so the answers stay
    // real.
    struct CountingFile : tavik::File {
        int sizes = 0, seeks = 0;
        uint64_t size() override {
            ++sizes;
            return tavik::File::size();
        }
        int64_t seek(int64_t offset, int origin) override {
            ++seeks;
            return tavik::File::seek(offset, origin);
        }
    };
    constexpr int32_t kValues = 5000; // several buffer refills
    std::string bytes;
    for (int32_t i = 0; i < kValues; ++i)
        bytes += tavik::test::bytes_of(i);
    spit(path("values.bin"), bytes);
    CountingFile file;
    ASSERT_TRUE(file.open_file(path("values.bin"), tavik::kOpenRead | tavik::kOpenBinary));
    BasicFileBuf buffer;
    buffer.set_file(&file);
    IStream in;
    in.attach(static_cast<StreamBufEx*>(&buffer));
    for (int32_t i = 0; i < kValues; ++i) {
        ASSERT_EQ(in.bytes_left(), 4 * static_cast<int64_t>(kValues - i));
        // A count that needs exactly the bytes left is accepted: at the start, 5000 values of 4
        // bytes against 20000 bytes.
        ASSERT_TRUE(in.check_count(kValues - i, 4));
        int32_t v = -1;
        read_int32(in, v);
        ASSERT_EQ(v, i);
    }
    EXPECT_FALSE(in.check_count(1));
    EXPECT_EQ(file.sizes, 1);
    EXPECT_EQ(file.seeks, 1);
    // A seek moves the known position with it.
    in.clear();
    EXPECT_EQ(in.seek(400), 400);
    EXPECT_EQ(in.bytes_left(), 4 * static_cast<int64_t>(kValues) - 400);
    int32_t v = -1;
    read_int32(in, v);
    // Byte 400 is where value 100 starts, as each takes 4 bytes. The read then moves the bytes
    // left on by 4 without asking for the size again.
    EXPECT_EQ(v, 100);
    EXPECT_EQ(in.bytes_left(), 4 * static_cast<int64_t>(kValues) - 404);
    EXPECT_EQ(file.sizes, 1);
    in.detach();
}

namespace {

class FileStreamCloseTest : public LogTest {
protected:
    // The disk fills up under an open stream: its descriptor now leads to
    // "/dev/full", which refuses every byte written.
    static void fill_disk_under(OFStream& out) {
        // dup2 makes the stream's own descriptor number lead to the full device, so the stream
        // notices nothing until it writes. The extra descriptor is closed afterwards.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        ASSERT_GE(::dup2(full, out.filebuf().file_object().handle()), 0);
        ::close(full);
    }
};

} // namespace

TEST_F(FileStreamCloseTest, AFailedCloseRaisesPerMaskAndTheDestructorLogsIt) {
    const std::string file = dir_ + "/f.bin";
    OFStream raising(file, tavik::kOpenWrite | tavik::kOpenTruncate, Stream::program_mask);
    write_int32(raising, 1);
    fill_disk_under(raising);
    try {
        raising.close();
        FAIL() << "close reported success";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "No space left on device ('" + file + "')");
    }
    // The raising close still gives up the file: the stream is bad and no longer open.
    EXPECT_TRUE(raising.bad());
    EXPECT_FALSE(raising.is_open());

    {
        // This stream is never closed by hand. Its destructor finds the failure at the end of the
        // block and can only log it.
        OFStream dropped(file, tavik::kOpenWrite | tavik::kOpenTruncate, 0);
        write_int32(dropped, 1);
        fill_disk_under(dropped);
    }
    EXPECT_NE(log_text().find("'" + file + "' close failed: No space left on device"),
              std::string::npos)
        << log_text();

    // An input stream whose file cannot be closed says so as well.
    IFStream in(file, tavik::kOpenRead, 0);
    // The descriptor is closed behind the stream's back, so the stream's own close fails although
    // nothing was waiting to be written.
    ASSERT_TRUE(in.is_open());
    ::close(in.filebuf().file_object().handle());
    in.close();
    EXPECT_TRUE(in.bad());
    EXPECT_TRUE(in.fail());
}
