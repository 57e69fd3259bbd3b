/*
 * Checks MD5 hashing of memory and of files through one calling order: init, any number of
 * updates, finish, then reading the result. Two helpers run that order over a whole string, one
 * returning the short text of hex() and the other spelling out all sixteen digest bytes. The file
 * tests write their input into a folder of their own and compare calculate_hash with the in-memory
 * result for the same bytes. Errors are told apart by type: wrong order raises the crypt
 * exception, file trouble the general one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/folders.h"
#include "t/crypt/Hash.h"

using tavik::crypt::calculate_hash;
using tavik::crypt::file_md5_matches;
using tavik::crypt::Md5;

namespace {

class CryptHashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps two runs at the same time from sharing, and deleting,
        // one folder.
        dir_ = platform::temp_folder() + "qv_crypt_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string p = dir_ + "/" + name;
        // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    std::string dir_;
};

std::string md5_hex(const std::string& bytes) {
    Md5 md5;
    md5.init();
    md5.update(bytes.data(), bytes.size());
    md5.finish();
    return md5.hex();
}

std::string full_md5(const std::string& bytes) {
    Md5 md5;
    md5.init();
    md5.update(bytes.data(), bytes.size());
    // finish() hands out the digest as 16 raw bytes. Each gives two characters, high half first,
    // so 0xd4 becomes "d4" and the text is 32 characters long.
    const uint8_t* digest = md5.finish();
    std::string text;
    for (int i = 0; i < 16; ++i) {
        static const char d[] = "0123456789abcdef";
        text += d[digest[i] >> 4];
        text += d[digest[i] & 15];
    }
    return text;
}

} // namespace

TEST(CryptHash, RfcVectorsGiveTheirDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(full_md5(c.input), c.digest) << c.input;
        // hex() gives just the first 8 digest bytes, so it is compared with the first 16
        // characters of the full text.
        EXPECT_EQ(md5_hex(c.input), std::string(c.digest, 16)) << c.input;
    }
}

TEST(CryptHash, PiecewiseUpdatesEqualOneUpdate) {
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7);
    Md5 md5;
    md5.init();
    // The piece sizes run 1, 3, 7, 15, 31, 63, 127 and then start at 1 again, because 127 * 2 %
    // 127 + 1 is 1. Pieces thus end at many places inside MD5's 64-byte blocks. The min cuts the
    // last piece: at 999 the step is 15, but one byte is left.
    for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step * 2 % 127 + 1)
        md5.update(data.data() + at, std::min(step, data.size() - at));
    md5.finish();
    EXPECT_EQ(md5.hex(), md5_hex(data));
}

TEST(CryptHash, StepsOutOfOrderRaiseAndInitRecovers) {
    auto message = [](auto&& step) {
        try {
            step();
        } catch (const tavik::crypt::Exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    Md5 md5;
    const char byte = 'x';
    EXPECT_EQ(message([&] { md5.update(&byte, 1); }), "Precondition failed: hash is not initialized.");
    EXPECT_EQ(message([&] { md5.finish(); }), "Precondition failed: hash is not initialized.");
    EXPECT_EQ(message([&] { md5.hex(); }), "Hash processing is not finished.");
    md5.init();
    // init() alone does not make a result readable; that takes finish().
    EXPECT_EQ(message([&] { md5.value(); }), "Hash processing is not finished.");
    md5.update("abc", 3);
    md5.finish();
    // finish() also ends the initialised state, so a second one is refused, yet the digest of
    // "abc" stays readable.
    EXPECT_EQ(message([&] { md5.finish(); }), "Precondition failed: hash is not initialized.");
    EXPECT_EQ(md5.hex(), "900150983cd24fb0");
    md5.init();
    md5.finish();
    EXPECT_EQ(md5.hex(), "d41d8cd98f00b204");
}

TEST_F(CryptHashTest, FilesHashWholeOrTheirFirstBytes) {
    std::string big;
    for (int i = 0; i < 3 * 4096; ++i)
        big += static_cast<char>(i * 31 + 5);
    // A count of 0 hashes the whole file. The count 4097 stops one byte into the second 4096-byte
    // stretch, which shows that a count need not be a multiple of it.
    const struct {
        std::string bytes;
        uint64_t count;
        std::string expected;
    } cases[] = {
        {"", 0, "d41d8cd98f00b204"},
        {"abc", 0, "900150983cd24fb0"},
        {big, 0, md5_hex(big)},               // a multiple of the block size
        {big + "tail", 0, md5_hex(big + "tail")},
        {big + "tail", 4097, md5_hex(big.substr(0, 4097))},
        {big, 3 * 4096, md5_hex(big)},
    };
    for (const auto& c : cases) {
        const std::string path = write("f.bin", c.bytes);
        Md5 md5;
        calculate_hash(path, md5, c.count);
        EXPECT_EQ(md5.hex(), c.expected) << c.bytes.size() << " bytes, count " << c.count;
    }
}

TEST_F(CryptHashTest, FileErrorsNameThePathAndLeaveTheHashAlone) {
    const std::string missing = dir_ + "/missing.bin";
    Md5 md5;
    try {
        calculate_hash(missing, md5);
        FAIL() << "no error";
    } catch (const tavik::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory ('" + missing + "')");
    }
    // Never initialised: the open failed before init.
    EXPECT_THROW(md5.finish(), tavik::crypt::Exception);

    const std::string short_file = write("short.bin", "abcdef");
    try {
        // Ten bytes are asked of a file of six: a count beyond the end is an error, not a shorter
        // hash.
        calculate_hash(short_file, md5, 10);
        FAIL() << "no error";
    } catch (const tavik::crypt::Exception&) {
        FAIL() << "wrong family";
    } catch (const tavik::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unexpected end of file ('" + short_file + "')");
    }
}

// The text must equal the 16 lower-case characters exactly: upper case, the full 32 characters and
// an empty text are all plain mismatches. Only a file that cannot be opened raises.
TEST_F(CryptHashTest, Md5MatchIsExactLowerCaseShortText) {
    const std::string path = write("abc.txt", "abc");
    EXPECT_TRUE(file_md5_matches(path, "900150983cd24fb0"));
    EXPECT_FALSE(file_md5_matches(path, "900150983CD24FB0"));
    EXPECT_FALSE(file_md5_matches(path, "900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_FALSE(file_md5_matches(path, ""));
    EXPECT_THROW(file_md5_matches(dir_ + "/none", "900150983cd24fb0"), tavik::Exception);
}
