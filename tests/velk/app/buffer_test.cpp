/*
 * Checks that a Buffer keeps one bit stream for bits, bytes and whole fields, filled from the
 * lowest bit of each byte upwards. Writing and reading have separate positions counted in bits, so
 * the tests write values, compare the stored bytes, and then read back in the same order,
 * rewinding where a value is read twice. Reads past the end give zeros, over-long strings are cut,
 * and data that is too large is refused with an exception that leaves the contents as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "velk/app/Buffer.h"

using Velk::Buffer;

namespace {
std::vector<uint8_t> Bytes(const Buffer& b) {
    return b.data;
}
} // namespace

TEST(Buffer, NewBufferIsEmpty) {
    Buffer b;
    EXPECT_EQ(b.GetDataSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_TRUE(b.AtEnd());
    EXPECT_EQ(b.ReadByte(), 0);
    EXPECT_EQ(b.ReadBits(5), 0u);
    EXPECT_EQ(b.readBitPos, 0);
}

TEST(Buffer, BitsAndBytesShareTheStream) {
    Buffer b;
    b.WriteBits(5, 3);
    b.WriteBits(3, 2);
    // 5 is 101 and fills bits 0 to 2; 3 is 11 and fills bits 3 and 4, which gives 11101 or 0x1D.
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>{0x1D});
    EXPECT_EQ(b.maxBitPos, 5);
    b.readBitPos = 4;
    EXPECT_FALSE(b.AtEnd());
    b.readBitPos = 5;
    EXPECT_TRUE(b.AtEnd());

    Buffer c;
    c.WriteBits(5, 3);
    c.WriteByte(0xAB);
    // The byte starts at bit 3: 0xAB << 3 | 5 is 0x55D, stored low byte first.
    EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{0x5D, 0x05}));
    EXPECT_EQ(c.maxBitPos, 11);
    EXPECT_EQ(c.ReadBits(3), 5u);
    EXPECT_EQ(c.ReadByte(), 0xAB);

    Buffer d;
    d.WriteBits(5, 3);
    d.WriteByte(0xFF);
    EXPECT_EQ(Bytes(d), (std::vector<uint8_t>{0xFD, 0x07}));
    EXPECT_EQ(d.writeBitPos, 11);

    Buffer e;
    e.WriteBits(0xFF, 8);
    e.ReadBits(1);
    // Bits 1 to 8 would be needed and only 0 to 7 exist, so the read position stays put.
    EXPECT_EQ(e.ReadByte(), 0); // no second byte
    EXPECT_EQ(e.readBitPos, 1);
}

TEST(Buffer, SignExtensionAndWideCounts) {
    Buffer b;
    b.WriteBits(0b1101, 4); // bits 1,0,1,1 in stream order
    EXPECT_EQ(b.ReadBits(4), 13u);
    b.RewindRead();
    // The top bit of 1101 is set, so the value becomes 13 - 16 = -3.
    EXPECT_EQ(static_cast<int32_t>(b.ReadBits(4, true)), -3);
    Buffer w;
    w.WriteBits(0x80000001u, 40); // bit index taken modulo 32
    EXPECT_EQ(w.ReadBits(32), 0x80000001u);
    // Bits 32 to 39 repeat bits 0 to 7 of the value.
    EXPECT_EQ(w.ReadBits(8), 0x01u);
}

TEST(Buffer, FieldsAreLittleEndianBytes) {
    Buffer b;
    b.WriteInt32(-2);
    b.WriteInt32(258);
    b.WriteString("abc");
    b.WriteBool(true);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0, 0, 0x03, 0x00,
                                              0x61, 0x62, 0x63, 0x01}));
    EXPECT_EQ(b.ReadInt32(), -2);
    EXPECT_EQ(b.ReadInt32(), 258);
    EXPECT_EQ(b.ReadString(), "abc");
    EXPECT_TRUE(b.ReadBool());
    EXPECT_TRUE(b.AtEnd());
    unsigned char past[3] = {9, 9, 9};
    b.ReadBytes(past, 3);
    EXPECT_EQ(past[0] | past[1] | past[2], 0);
}

TEST(Buffer, LongStringIsCutAndLaterFieldsSurvive) {
    Buffer b;
    b.WriteBits(1, 3); // unaligned
    b.WriteString(std::string(40000, 'q'));
    b.WriteInt32(123456789);
    EXPECT_EQ(b.ReadBits(3), 1u);
    // The length takes two bytes, and the cut one must match the characters written, or the
    // integer behind them would be misread.
    EXPECT_EQ(b.ReadString(), std::string(32767, 'q'));
    EXPECT_EQ(b.ReadInt32(), 123456789);
}

TEST(Buffer, ClearAndSetData) {
    Buffer b;
    b.WriteInt32(7);
    b.Clear();
    EXPECT_EQ(b.GetDataSize(), 0);
    b.WriteByte(0xAB);
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>{0xAB});
    EXPECT_EQ(b.writeBitPos, 8);
    EXPECT_EQ(b.maxBitPos, 8);

    Buffer s;
    s.WriteInt32(0); // read and write positions at 32
    s.ReadInt32();
    const uint8_t bytes[] = {1, 2};
    s.SetData(bytes, 2);
    EXPECT_EQ(s.GetDataSize(), 2);
    // SetData replaces the bytes but leaves both positions alone, so this read starts beyond the
    // two new bytes.
    EXPECT_EQ(s.readBitPos, 32);
    EXPECT_EQ(s.ReadByte(), 0);
    s.RewindRead();
    EXPECT_EQ(s.ReadByte(), 1);
    // The write position lies beyond the two bytes: the gap fills with zeros.
    s.WriteByte(0x7F);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 0, 0, 0x7F}));
    s.WriteBits(1, 1);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 0, 0, 0x7F, 0x01}));
}

TEST(Buffer, DataOf256MiBAndMoreIsRefused) {
    const uint8_t one[] = {1};
    Buffer b;
    b.WriteByte(9);
    // Refused before any byte is read, so a small source serves.
    try {
        b.SetData(one, 1 << 28);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Buffer data of 268435456 bytes and more is refused");
    }
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>{9});

    // A write position at the limit (or set outside the data) never wraps.
    for (int32_t position : {INT32_MAX - 3, INT32_MAX - 7, -8}) {
        Buffer w;
        w.writeBitPos = position;
        // INT32_MAX - 7 + 8 already exceeds the 32-bit range, and -8 lies before the data.
        EXPECT_THROW(w.WriteByte(1), std::runtime_error) << position;
        EXPECT_THROW(w.WriteBits(1, 1), std::runtime_error) << position;
        EXPECT_EQ(w.writeBitPos, position);
        EXPECT_EQ(w.GetDataSize(), 0);
    }
}
