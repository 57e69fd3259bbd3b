/*
 * Reads numbers and bytes out of pak entries through a standard stream. The fixture packs two
 * entries, one that begins with a stream name and a leading number and one of plain bytes, and
 * makes a new process-wide interface to serve them. The stream tests open entries by path, and the
 * buffer test works on the layer below.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "paklib/PakIFStream.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"

namespace fs = std::filesystem;
using tavik::wendle::PakIFStream;

namespace {

// Low byte first; the shift works on the unsigned value, so -7 gives F9 FF FF FF.
std::string I32(int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

class PakIFStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pakifstream_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        delete paklib::get_pak_interface();
        pak = new paklib::PakInterface;
        // 17 is the length of the name, so no closing zero is stored. Opening the stream takes in
        // the name and the 2, and the first number a test reads is 42.
        const std::string object =
            std::string("tavik::io::Stream", 17) + I32(2) + I32(42) + I32(-7);
        paklib::WritePak((dir / "s.pak").string(),
                         {{"DATA\\GRM.DAT", object}, {"DATA\\PLAIN.BIN", "abcdef"}});
        ASSERT_TRUE(pak->AddPakFile((dir / "s.pak").string()));
    }
    void TearDown() override {
        delete paklib::get_pak_interface();
        fs::remove_all(dir);
    }
    fs::path dir;
    paklib::PakInterface* pak = nullptr;
};

} // namespace

TEST_F(PakIFStreamTest, ReadsAnObjectStreamOutOfAPak) {
    PakIFStream s("data/grm.dat");
    ASSERT_TRUE(s.is_open());
    EXPECT_TRUE(s.good());
    int32_t a = 0, b = 0;
    tavik::io::read_int32(s, a);
    tavik::io::read_int32(s, b);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, -7);
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.bytes_left(), 0);
    int32_t c = 5;
    tavik::io::read_int32(s, c); // past the end
    // The failed read leaves the variable as it was.
    EXPECT_EQ(c, 5);
    EXPECT_TRUE(s.fail());
    EXPECT_TRUE(s.eof());
}

TEST_F(PakIFStreamTest, BufferRules) {
    tavik::wendle::PakIFStreamBuf buf;
    ASSERT_NE(buf.open("data/plain.bin"), nullptr);
    char out[8] = {};
    EXPECT_EQ(buf.sgetn(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(buf.remaining(), 2);
    EXPECT_EQ(buf.sgetn(out, 4), 0); // runs past the end: 0, position at the end
    EXPECT_EQ(buf.remaining(), 0);
    EXPECT_EQ(buf.pubseekoff(-6, std::ios_base::end), 0);
    EXPECT_EQ(buf.remaining(), 6);
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::end), 6);
    EXPECT_EQ(buf.sgetn(out, 1), 0);
    EXPECT_EQ(buf.pubseekpos(0), std::streampos(std::streamoff(-1))); // no absolute seeks
    EXPECT_EQ(buf.close(), 0);
    EXPECT_FALSE(buf.is_open());
}

TEST_F(PakIFStreamTest, MissingAndLegacyFiles) {
    PakIFStream missing("data/none.dat");
    EXPECT_FALSE(missing.is_open());
    PakIFStream legacy("data/plain.bin");
    // Open and failed are separate states, so is_open alone does not tell that numbers can be
    // read.
    EXPECT_TRUE(legacy.is_open());
    EXPECT_TRUE(legacy.fail()); // a legacy stream needs an absolute seek
}
