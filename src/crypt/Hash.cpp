/*
 * Computes digests in a fixed sequence: init(), update() as often as needed, finish(), then
 * value() or hex(). Hash checks the order and hands the work to the do_ methods of a subclass,
 * here Md5. value_ carries the state: null while input is accepted, the digest pointer once
 * finished, so a further update() or finish() raises until init() is called again. Md5 gathers
 * input into 64-byte blocks and mixes each into four state words.
 */
#include "t/crypt/Hash.h"

#include <array>
#include <cmath>
#include <cstring>

#include "t/Raise.h"

namespace tavik::crypt {

Hash::~Hash() = default;

void Hash::init() {
    value_ = nullptr;
    do_init();
    if (value_ != nullptr)
        TAVIK_RAISE("tavik::crypt::Hash::init",
                    Exception("Postcondition failed: hash is not initialized."));
}

void Hash::update(const void* data, std::size_t length) {
    if (value_ != nullptr)
        TAVIK_RAISE("tavik::crypt::Hash::update",
                    Exception("Precondition failed: hash is not initialized."));
    do_update(data, length);
    if (value_ != nullptr)
        TAVIK_RAISE("tavik::crypt::Hash::update",
                    Exception("Postcondition failed: hash is not initialized."));
}

// The pointer leads into the subclass's storage: for Md5 it is digest_, which the next finish()
// overwrites.
const uint8_t* Hash::finish() {
    if (value_ != nullptr)
        TAVIK_RAISE("tavik::crypt::Hash::finish",
                    Exception("Precondition failed: hash is not initialized."));
    const uint8_t* result = do_finish();
    if (result == nullptr || result == not_initialised())
        TAVIK_RAISE("tavik::crypt::Hash::finish", Exception("Can not finish hash computation."));
    if (size_ == 0)
        TAVIK_RAISE("tavik::crypt::Hash::finish", Exception("Invalid size."));
    value_ = result;
    return value_;
}

const uint8_t* Hash::value() const {
    if (value_ == nullptr || value_ == not_initialised())
        TAVIK_RAISE("tavik::crypt::Hash::value", Exception("Hash processing is not finished."));
    return value_;
}

uint32_t Hash::size() const {
    if (size_ == 0)
        TAVIK_RAISE("tavik::crypt::Hash::size", Exception("Invalid size."));
    return size_;
}

std::string Hash::hex() const {
    static const char digits[] = "0123456789abcdef";
    // size() counts hex digits here, two per byte, so 32 covers 16 bytes.
    const uint32_t n = size();
    const uint8_t* bytes = value();
    std::string text;
    text.reserve(n);
    for (uint32_t i = 0; i < n / 2; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// ---- MD5 --------------------------------------------------------------------

namespace {

// The sine table: floor(|sin(i + 1)| * 2^32).
const std::array<uint32_t, 64>& sine_table() {
    // Filled on the first call only, under the language's own guard for local statics. The angle
    // is in radians; entry 0 is 0xd76aa478.
    static const std::array<uint32_t, 64> table = [] {
        std::array<uint32_t, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
        return t;
    }();
    return table;
}

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie from 1 to 31, as a shift by 32 is undefined; kShifts stays within 4 to 23.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t load_le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void Md5::do_init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
}

// Mixes one 64-byte block into the state. Each round of 16 steps has its own function f and its
// own order g of the message words: step 17, for example, takes word (5 * 17 + 1) % 16 = 6.
void Md5::transform(const uint8_t* block) {
    const std::array<uint32_t, 64>& k = sine_table();
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load_le32(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int g;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const uint32_t rotated = rotl(a + f + k[i] + x[g], kShifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::do_update(const void* data, std::size_t length) {
    const uint8_t* input = static_cast<const uint8_t*>(data);
    // Bytes waiting in buffer_, taken from the bit count before it grows: after 70 bytes the count
    // is 560, and 560 / 8 modulo 64 gives 6.
    std::size_t index = (count_[0] >> 3) & 63;
    const uint64_t bits = static_cast<uint64_t>(length) << 3;
    const uint32_t low = count_[0] + static_cast<uint32_t>(bits);
    // A sum smaller than before means the low word wrapped, so one is carried into the high word.
    if (low < count_[0])
        ++count_[1];
    count_[0] = low;
    count_[1] += static_cast<uint32_t>(bits >> 32);

    std::size_t i = 0;
    const std::size_t room = 64 - index;
    if (length >= room) {
        std::memcpy(buffer_ + index, input, room);
        transform(buffer_);
        // With 6 bytes waiting and 200 new ones, 58 fill the buffer, two whole blocks go straight
        // from the input, and the last 14 are kept.
        for (i = room; i + 63 < length; i += 64)
            transform(input + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(buffer_ + index, input + i, length - i);
}

const uint8_t* Md5::do_finish() {
    uint8_t bits[8];
    // The length must be saved first, because the padding goes through do_update and changes the
    // count.
    store_le32(bits, count_[0]);
    store_le32(bits + 4, count_[1]);
    const std::size_t index = (count_[0] >> 3) & 63;
    // Pads to 56 modulo 64 to leave room for the 8 length bytes. The 0x80 mark needs at least one
    // byte: index 55 gives 1, and index 56 gives 64.
    const std::size_t pad_length = index < 56 ? 56 - index : 120 - index;
    static const uint8_t padding[64] = {0x80};
    do_update(padding, pad_length);
    do_update(bits, 8);
    for (int i = 0; i < 4; ++i)
        store_le32(digest_ + 4 * i, state_[i]);
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    return digest_;
}

} // namespace tavik::crypt
