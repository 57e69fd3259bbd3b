// A growable byte buffer written and read bit by bit, least significant bit
// first within a byte and across bytes. It holds the session recording, so
// the bit order is a file format. Reads past the end give 0 bits. Positions
// are 32-bit counts of bits: data of 2^28 bytes and more is refused with a
// std::runtime_error, by SetData and by a write that would reach it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Velk {

class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer();

    void Clear();

    void WriteBits(uint32_t value, int count);
    void WriteByte(uint8_t value);
    void WriteBool(bool value); // a whole byte
    void WriteInt32(int32_t value);
    // A 16-bit length, then the bytes. Texts over 32767 bytes are cut to
    // 32767 (with a warning) so that they read back.
    void WriteString(const std::string& text);
    void WriteBytes(const void* bytes, int count);

    uint8_t ReadByte();
    uint32_t ReadBits(int count, bool signExtend = false);
    bool ReadBool();
    int32_t ReadInt32();
    void ReadBytes(void* out, int count);
    std::string ReadString();

    // Replaces the bytes; the content is 8 x count bits; positions stay.
    void SetData(const void* bytes, int count);
    const uint8_t* GetData() const { return data.empty() ? nullptr : data.data(); }
    int GetDataSize() const { return (maxBitPos + 7) / 8; }
    void RewindRead() { readBitPos = 0; }
    bool AtEnd() const { return readBitPos >= maxBitPos; }

    std::vector<uint8_t> data;
    int32_t maxBitPos = 0;
    int32_t readBitPos = 0;
    int32_t writeBitPos = 0;

private:
    void EnsureByte(std::size_t index);
    void RaiseMax();
};

} // namespace Velk
