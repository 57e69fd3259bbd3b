// Little-endian fields appended one at a time to a byte string (std::string
// or std::vector<uint8_t>): the writing side of ByteReader's formats. Fields
// have a fixed width, named by their type (uint32_t, never size_t or long).
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace tavik {

template <typename Bytes> class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    // An unsigned field of sizeof(T) bytes, least significant byte first.
    template <std::unsigned_integral T> void le(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out_.push_back(static_cast<typename Bytes::value_type>(uint8_t(value >> (8 * i))));
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const typename Bytes::value_type*>(data);
        out_.insert(out_.end(), p, p + size);
    }

private:
    Bytes& out_;
};

} // namespace tavik
