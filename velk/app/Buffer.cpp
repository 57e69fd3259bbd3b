/*
 * Packs values bit after bit into a byte vector and unpacks them again through two independent
 * positions, one for writing and one for reading. The wider writers and readers are built on
 * WriteByte and ReadByte, which work at any bit offset, so whole bytes can follow single bits
 * without padding. Writing grows the vector and then raises maxBitPos, the length of the content
 * in bits. Values carry no type, so a reader must ask for them in the order and widths in which
 * they were written.
 */
#include "velk/app/Buffer.h"

#include <algorithm>

#include "t/ByteReader.h"
#include "t/Log.h"
#include "t/Raise.h"

namespace Velk {
namespace {

// Bit positions are 32-bit: the data stays below 2^28 bytes.
constexpr int kMaxBytes = 1 << 28;
// 2147483640, seven below the largest int32_t, so that rounding a position up to whole bytes with
// + 7 cannot overflow.
constexpr int32_t kMaxBits = 8 * (kMaxBytes - 1);

// Refuses a write of `count` bits that would take the write position
// outside the data a buffer can hold.
void check_write(int32_t position, int count) {
    // Subtracting from the limit instead of adding to the position keeps the test itself from
    // overflowing.
    if (position < 0 || position > kMaxBits - count)
        tavik::throw_runtime_error(TAVIK_SITE("Velk::Buffer::WriteBits"),
                                   "Buffer data of 268435456 bytes and more is refused");
}

} // namespace

Buffer::~Buffer() = default;

void Buffer::Clear() {
    data.clear();
    maxBitPos = readBitPos = writeBitPos = 0;
}

void Buffer::EnsureByte(std::size_t index) {
    // A write position left beyond the bytes (after SetData) zero-fills up to it.
    if (data.size() <= index)
        data.resize(index + 1, 0);
}

void Buffer::RaiseMax() {
    maxBitPos = std::max(maxBitPos, writeBitPos);
}

// Writes the low bit of value first. Bits are only ORed in, so a 0 written over a 1 leaves the 1.
// With writeBitPos 6, WriteBits(5, 3) sets bit 6 of byte 0, skips bit 7 and sets bit 0 of byte 1.
void Buffer::WriteBits(uint32_t value, int count) {
    check_write(writeBitPos, std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        const std::size_t index = static_cast<std::size_t>(writeBitPos) / 8;
        EnsureByte(index);
        if ((value >> (i & 31)) & 1u)
            data[index] = static_cast<uint8_t>(data[index] | (1u << (writeBitPos % 8)));
        ++writeBitPos;
    }
    RaiseMax();
}

void Buffer::WriteByte(uint8_t value) {
    check_write(writeBitPos, 8);
    const int s = writeBitPos % 8;
    const std::size_t index = static_cast<std::size_t>(writeBitPos) / 8;
    if (s == 0 && index == data.size()) {
        data.push_back(value);
    } else {
        // An unaligned byte spans two: 0xFF at offset 3 puts 0xF8 into this byte and 0x07 into the
        // next, so both must exist.
        EnsureByte(index + (s ? 1 : 0));
        data[index] = static_cast<uint8_t>(data[index] | ((value << s) & 0xFF));
        if (s)
            data[index + 1] = static_cast<uint8_t>(data[index + 1] | (value >> (8 - s)));
    }
    writeBitPos += 8;
    RaiseMax();
}

void Buffer::WriteBool(bool value) {
    WriteByte(value ? 1 : 0);
}

void Buffer::WriteInt32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        WriteByte(static_cast<uint8_t>(v >> (8 * i)));
}

void Buffer::WriteString(const std::string& text) {
    std::size_t length = text.size();
    if (length > 32767) {
        tavik::log_text_entry(tavik::warning_log, "Buffer::WriteString: text of ")
            << length << " bytes cut to 32767" << std::endl;
        length = 32767;
    }
    WriteByte(static_cast<uint8_t>(length & 0xFF));
    WriteByte(static_cast<uint8_t>((length >> 8) & 0xFF));
    WriteBytes(text.data(), static_cast<int>(length));
}

void Buffer::WriteBytes(const void* bytes, int count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i)
        WriteByte(b[i]);
}

uint8_t Buffer::ReadByte() {
    const int p = readBitPos;
    const int s = p % 8;
    const std::size_t index = static_cast<std::size_t>(p) / 8;
    // Tests the last byte touched: with 2 bytes and p = 9, 16 / 8 = 2 refuses the read. The
    // position then stays, so ReadBits can still take the 7 bits left.
    if (static_cast<std::size_t>(p + 7) / 8 >= data.size())
        return 0;
    uint8_t r;
    if (s == 0)
        r = data[index];
    else
        r = static_cast<uint8_t>(((data[index + 1] << (8 - s)) | (data[index] >> s)) & 0xFF);
    readBitPos += 8;
    return r;
}

uint32_t Buffer::ReadBits(int count, bool signExtend) {
    uint32_t result = 0;
    bool last = false;
    for (int i = 0; i < count; ++i) {
        const std::size_t index = static_cast<std::size_t>(readBitPos) / 8;
        if (index >= data.size())
            break;
        last = (data[index] >> (readBitPos % 8)) & 1u;
        if (last)
            result |= 1u << (i & 31);
        ++readBitPos;
    }
    // The last bit read is the sign: the 6 bits 111101 (61) become -3. The count < 32 test is
    // needed because shifting a 32-bit value by 32 is undefined.
    if (signExtend && last && count < 32)
        result |= ~0u << count;
    return result;
}

bool Buffer::ReadBool() {
    return ReadByte() != 0;
}

int32_t Buffer::ReadInt32() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return static_cast<int32_t>(tavik::load_le<uint32_t>(b));
}

void Buffer::ReadBytes(void* out, int count) {
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i)
        o[i] = ReadByte();
}

std::string Buffer::ReadString() {
    uint8_t b[2];
    ReadBytes(b, 2);
    const int16_t length = static_cast<int16_t>(tavik::load_le<uint16_t>(b));
    std::string out;
    for (int i = 0; i < length; ++i)
        out += static_cast<char>(ReadByte());
    return out;
}

void Buffer::SetData(const void* bytes, int count) {
    if (count >= kMaxBytes)
        tavik::throw_runtime_error(TAVIK_SITE("Velk::Buffer::SetData"),
                                   "Buffer data of 268435456 bytes and more is refused");
    const auto* b = static_cast<const uint8_t*>(bytes);
    data.assign(b, b + std::max(count, 0));
    maxBitPos = 8 * std::max(count, 0);
}

} // namespace Velk
