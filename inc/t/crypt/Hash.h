// Incremental hashes with checked steps, MD5, and the short digest text the
// program stores and compares.
//
//     tavik::crypt::Md5 md5;
//     tavik::crypt::calculate_hash(path, md5);
//     std::string text = md5.hex();   // 16 lowercase hex digits
//
// A hash is initialised (init), fed (update) and finished (finish), in that
// order; every step taken out of order raises tavik::crypt::Exception and
// leaves the hash as it was, so that init() makes it usable again. The digest
// text covers only the first half of the digest: for MD5, 16 characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "t/Exception.h"

namespace tavik::crypt {

// The failure of every checked step of a Hash.
class Exception : public tavik::Exception {
public:
    explicit Exception(const char* text) noexcept : tavik::Exception(text) {}
};

class Hash {
public:
    virtual ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void init();
    void update(const void* data, std::size_t length);
    // The digest's address, valid until the next init.
    const uint8_t* finish();
    // Raises "Hash processing is not finished." before finish.
    const uint8_t* value() const;
    // The digest length in bytes.
    uint32_t size() const;
    // size() characters: the first size() / 2 digest bytes in lowercase hex.
    std::string hex() const;

protected:
    explicit Hash(uint32_t size) : size_(size) {}

    virtual void do_init() = 0;
    virtual void do_update(const void* data, std::size_t length) = 0;
    // The finished digest; null means failure.
    virtual const uint8_t* do_finish() = 0;

private:
    const uint8_t* value_ = not_initialised();
    uint32_t size_;

    static const uint8_t* not_initialised() {
        return reinterpret_cast<const uint8_t*>(~static_cast<uintptr_t>(0));
    }
};

// MD5 as RFC 1321 defines it.
class Md5 : public Hash {
public:
    Md5() : Hash(16) {}

protected:
    void do_init() override;
    void do_update(const void* data, std::size_t length) override;
    const uint8_t* do_finish() override;

private:
    void transform(const uint8_t* block);

    uint32_t state_[4] = {};
    uint32_t count_[2] = {}; // bits, low word first
    uint8_t buffer_[64] = {};
    uint8_t digest_[16] = {};
};

// Hashes the file at `path`: the whole file with count 0, else its first
// `count` bytes. A file that cannot be opened raises tavik::Exception with the
// system's text and " ('" + path + "')" before the hash is touched; a file
// shorter than count raises "Unexpected end of file ('" + path + "')".
void calculate_hash(const std::string& path, Hash& hash, uint64_t count = 0);

// Whether the MD5 digest text of the whole file is exactly `expected`.
bool file_md5_matches(const std::string& path, const std::string& expected);

} // namespace tavik::crypt
