// Byte helpers of the object stream tests.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "t/Stream.h"

namespace tavik::test {

// "07 00 00 00" or "07000000" as bytes; blanks are ignored.
inline std::string hex(const std::string& text) {
    std::string out;
    int high = -1;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        const int v = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

template <class T> std::string bytes_of(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// An object stream into memory, its header written unless told not to.
struct Written {
    std::stringbuf buffer{std::ios::out | std::ios::binary};
    io::OStream stream;
    explicit Written(bool header = true) {
        stream.attach(&buffer);
        if (header)
            stream.write_header();
    }
    std::string bytes() const { return buffer.str(); }
};

// An object stream over the bytes, header read.
struct Reading {
    std::stringbuf buffer;
    io::IStream stream;
    explicit Reading(const std::string& bytes, uint32_t mask = 0)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        stream.attach(&buffer);
        stream.read_header();
        stream.exceptions(mask);
    }
};

} // namespace tavik::test
