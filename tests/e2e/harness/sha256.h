// SHA-256 of a byte string, as 64 lower-case hex digits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv_e2e {

std::string sha256_hex(const uint8_t* data, std::size_t size);
inline std::string sha256_hex(const std::string& bytes) {
    return sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace qv_e2e
