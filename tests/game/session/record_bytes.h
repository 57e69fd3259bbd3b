// Building expected record bytes and running record writers and readers over
// memory, without a stream header.
#pragma once
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "t/Stream.h"

namespace qv_test {

inline std::string le32(int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

inline std::string f32(float v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

// A stored text: its int32 length, then its bytes.
inline std::string str(const std::string& text) {
    return le32(static_cast<int32_t>(text.size())) + text;
}

// The bytes that write(stream, value) puts out.
template <class Write, class T> std::string record_of(Write write, const T& value) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&bytes);
    write(out, value);
    out.detach();
    return bytes.str();
}

// An object stream with header into memory.
struct Written {
    std::stringbuf buffer{std::ios::out | std::ios::binary};
    tavik::io::OStream stream;
    Written() {
        stream.attach(&buffer);
        stream.write_header();
    }
    std::string bytes() const { return buffer.str(); }
};

// Runs read(stream, value) over the bytes with the given exception mask.
template <class Read, class T>
void read_from(Read read, const std::string& record, T& value, uint32_t mask = 0) {
    std::stringbuf bytes(record, std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&bytes);
    in.exceptions(mask);
    read(in, value);
}

} // namespace qv_test
