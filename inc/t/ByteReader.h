// Little-endian fields read one at a time from bytes held in memory, never
// past their end: the one reader of the program's binary formats (paks,
// recordings, crash dumps and the crash helper's messages, GIF and TGA
// pictures, IVF videos, WAV sounds, particle settings, opacity maps, ELF
// files, the registry's DWORD values). load_le below reads one field from
// bytes whose length the caller has already checked (a fixed-size header
// read whole). Other code does not put bytes together into words: the
// check tests/scripts/byte_order.sh fails on it, outside the kernels it lists.
//
// Every read asks for a fixed number of bytes; when fewer are left the
// reader fails, and stays failed: its position moves to the end, every later
// read fails too, and the value the failed read was given is left as it was.
// A count or length that a file gives is checked against the bytes left
// (fits) before anything is made from it, so that damaged bytes never make
// the reader reserve, copy or loop more than the file holds. It never throws.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace tavik {

// An unsigned field of sizeof(T) bytes at p, least significant byte first.
// p must hold sizeof(T) bytes: for anything not checked yet, ByteReader.
template <std::unsigned_integral T> constexpr T load_le(const uint8_t* p) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = T(v | T(T(p[i]) << (8 * i)));
    return v;
}

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, std::size_t size)
        : data_(data ? static_cast<const uint8_t*>(data) : kNoBytes), size_(data ? size : 0) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}
    explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

    // False once a read has failed.
    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t left() const { return size_ - pos_; }
    bool at_end() const { return pos_ == size_; }

    // An unsigned field of sizeof(T) bytes, least significant byte first.
    template <std::unsigned_integral T> bool le(T& value) {
        const uint8_t* p = nullptr;
        if (!take(sizeof(T), p))
            return false;
        value = load_le<T>(p);
        return true;
    }

    // The next `size` bytes, copied out.
    bool bytes(void* out, std::size_t size) {
        const uint8_t* p = nullptr;
        if (!take(size, p))
            return false;
        if (size)
            std::memcpy(out, p, size);
        return true;
    }
    // The next `size` bytes as a string (any bytes, NUL too).
    bool text(std::string& out, std::size_t size) {
        const uint8_t* p = nullptr;
        if (!take(size, p))
            return false;
        out.assign(reinterpret_cast<const char*>(p), size);
        return true;
    }
    // The next `size` bytes in place, valid as long as the reader's bytes.
    bool view(std::span<const uint8_t>& out, std::size_t size) {
        const uint8_t* p = nullptr;
        if (!take(size, p))
            return false;
        out = {p, size};
        return true;
    }
    bool skip(std::size_t size) {
        const uint8_t* p = nullptr;
        return take(size, p);
    }

    // The next `size` bytes without reading them; null when fewer are left
    // (which does not fail the reader).
    const uint8_t* peek(std::size_t size) const {
        return ok_ && size <= left() ? data_ + pos_ : nullptr;
    }

    // True when `count` items of at least `each` bytes can still follow;
    // otherwise the reader fails. Asked before a count read from the bytes
    // is used.
    bool fits(uint64_t count, std::size_t each = 1) {
        if (ok_ && (each == 0 || count <= left() / each))
            return true;
        fail();
        return false;
    }

    // Fails the reader: what was read is found wrong by its caller.
    void fail() {
        ok_ = false;
        pos_ = size_;
    }

private:
    // Where the next `size` bytes start; false (and the reader failed) when
    // fewer are left.
    bool take(std::size_t size, const uint8_t*& p) {
        if (!ok_ || size > left()) {
            fail();
            return false;
        }
        p = data_ + pos_;
        pos_ += size;
        return true;
    }

    static constexpr uint8_t kNoBytes[1] = {};
    const uint8_t* data_ = kNoBytes;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace tavik
