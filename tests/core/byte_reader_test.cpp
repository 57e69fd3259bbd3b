// The bounded reader and its writer: little-endian fields, reads and counts
// bounded by the bytes left, and a reader that stays failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "t/ByteReader.h"
#include "t/ByteWriter.h"

namespace {

using tavik::ByteReader;

// Runs byte sequences through the reader and turns each outcome into a string, so one loop can
// compare values, failures and untouched outputs alike. Every table row gets a fresh reader, since
// a failed one stays failed, and its reads run before the state checks. The second test writes
// fields of each width, checks the exact bytes, then reads them back in the same order.
std::string hex(uint64_t v) {
    // A 64-bit value needs at most 16 hex digits plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Reads one field; "fail" when the read fails (the value it was given must
// then be left as it was: the marker below).
template <typename T> std::string field(ByteReader& in) {
    // The cast cuts the marker to the width of T, so a uint8_t starts as 0xA5.
    T v = T(0xA5A5A5A5A5A5A5A5ull);
    if (!in.le(v))
        return v == T(0xA5A5A5A5A5A5A5A5ull) ? "fail" : "fail, value changed";
    return hex(v);
}

// On failure the result includes s, so "fail kept" also proves that the string was not changed.
// The quotes make the ends of a text visible.
std::string text(ByteReader& in, std::size_t n) {
    std::string s = "kept";
    return in.text(s, n) ? "'" + s + "'" : "fail " + s;
}

// Success consumes nothing: 3 items of 4 bytes in 12 leave the position at 0. A refused count
// fails the reader and moves it to the end, 12.
std::string fits(ByteReader& in, uint64_t count, std::size_t each) {
    return in.fits(count, each) ? "fits" : "fail";
}

struct Case {
    const char* shows;
    std::vector<uint8_t> bytes;
    std::function<std::string(ByteReader&)> read;
    std::string read_as;
    bool ok;
    // A row that ends in failure expects the full size here, because failing moves the reader to
    // the end.
    std::size_t position; // after the reads
};

TEST(ByteReader, ReadsLittleEndianFieldsWithinTheBytesLeft) {
    const Case cases[] = {
        {"u16, least significant byte first", {0x34, 0x12}, field<uint16_t>, "1234", true, 2},
        {"u32 leaves the byte after it", {0x78, 0x56, 0x34, 0x12, 0xFF}, field<uint32_t>, "12345678",
         true, 4},
        {"u64 with its top bit set", {1, 2, 3, 4, 5, 6, 7, 0x80}, field<uint64_t>, "8007060504030201",
         true, 8},
        {"fields follow each other",
         {0x01, 0xCD, 0xAB, 0xEF, 0xBE, 0xAD, 0xDE},
         [](ByteReader& in) {
             // Separate statements fix the order of the reads; operands of one + expression may be
             // evaluated in either order.
             std::string read = field<uint8_t>(in);
             read += " " + field<uint16_t>(in);
             return read + " " + field<uint32_t>(in);
         },
         "1 abcd deadbeef", true, 7},
        {"u32 with three bytes left fails and moves to the end", {1, 2, 3}, field<uint32_t>, "fail",
         false, 3},
        {"a u8 on no bytes fails", {}, field<uint8_t>, "fail", false, 0},
        {"a failed reader reads nothing more, even what would fit",
         {1, 2, 3},
         [](ByteReader& in) {
             // Four bytes are wanted and three are left, so this fails at position 3. The one-byte
             // read after it must fail too.
             std::string read = field<uint32_t>(in);
             return read + " " + field<uint8_t>(in);
         },
         "fail fail", false, 3},
        {"a text of exactly the bytes left", {'a', 'b', 0, 'c'},
         [](ByteReader& in) { return text(in, 4); }, std::string("'ab\0c'", 6), true, 4},
        {"a text one byte longer than what is left", {'a', 'b', 'c'},
         [](ByteReader& in) { return text(in, 4); }, "fail kept", false, 3},
        {"a length of 2^32 - 1 on a short file", {0xFF, 0xFF, 0xFF, 0xFF, 'x'},
         [](ByteReader& in) {
             // The length takes four bytes and leaves one, so 4294967295 is refused and the
             // position ends at 5.
             uint32_t n = 0;
             in.le(n);
             return text(in, n);
         },
         "fail kept", false, 5},
        {"skipping past the end fails", {1, 2},
         [](ByteReader& in) { return std::string(in.skip(3) ? "skipped" : "fail"); }, "fail", false, 2},
        {"peeking past the end gives nothing and leaves the reader whole", {1, 2},
         [](ByteReader& in) {
             std::string read = in.peek(3) ? "bytes" : "none";
             // Index 1 of the two peeked bytes is 2. The u16 read afterwards still starts at the
             // first byte and gives 0x0201, printed as "201" without a leading zero.
             read += " " + hex(in.peek(2)[1]);
             return read + " " + field<uint16_t>(in);
         },
         "none 2 201", true, 2},
        {"three counted items of four bytes in twelve", std::vector<uint8_t>(12),
         [](ByteReader& in) { return fits(in, 3, 4); }, "fits", true, 0},
        {"four counted items of four bytes in twelve", std::vector<uint8_t>(12),
         [](ByteReader& in) { return fits(in, 4, 4); }, "fail", false, 12},
        {"a count whose bytes would overflow", std::vector<uint8_t>(12),
         [](ByteReader& in) { return fits(in, uint64_t(1) << 62, 26); }, "fail", false, 12},
        {"a count of bytes, bounded after what was read", {7, 1, 2},
         [](ByteReader& in) {
             // n becomes 7 with two bytes left, so the count fails although the whole input has
             // three.
             uint8_t n = 0;
             in.le(n);
             return fits(in, n, 1);
         },
         "fail", false, 3},
        {"no items fit in no bytes", {}, [](ByteReader& in) { return fits(in, 0, 8); }, "fits", true,
         0},
    };
    for (const Case& c : cases) {
        ByteReader in(std::span<const uint8_t>(c.bytes));
        // The read must come first, as the checks below look at the state it leaves.
        EXPECT_EQ(c.read(in), c.read_as) << c.shows;
        EXPECT_EQ(in.ok(), c.ok) << c.shows;
        EXPECT_EQ(in.position(), c.position) << c.shows;
        EXPECT_EQ(in.left(), c.bytes.size() - c.position) << c.shows;
    }
}

TEST(ByteReader, ReadsBackWhatTheWriterWrote) {
    std::string bytes;
    tavik::ByteWriter out(bytes);
    out.le(uint8_t(0x81));
    out.le(uint16_t(0xBEEF));
    out.le(uint32_t(0x01020304));
    out.le(uint64_t(0xF0E0D0C0B0A09080ull));
    out.bytes("hi", 2);
    // The widths 1 + 2 + 4 + 8 and two text bytes make 17. The last hex escape ends at "h", which
    // is not a hex digit.
    EXPECT_EQ(bytes, std::string("\x81\xEF\xBE\x04\x03\x02\x01\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0hi", 17));

    ByteReader in(bytes);
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    uint64_t d = 0;
    std::string e;
    // The variable types choose the widths, and && keeps the reads in written order. A failure
    // stops the test before the values are compared.
    ASSERT_TRUE(in.le(a) && in.le(b) && in.le(c) && in.le(d) && in.text(e, 2));
    EXPECT_EQ(a, 0x81);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, 0x01020304u);
    EXPECT_EQ(d, 0xF0E0D0C0B0A09080ull);
    EXPECT_EQ(e, "hi");
    EXPECT_TRUE(in.at_end());
}

} // namespace
