// The bytes of group resource description files ("grm.dat"), built field by
// field: shared by the resource tests and the description's fuzz target.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace rt {

inline std::string key_of(const std::string& name, const std::string& type = "velk::image") {
    return type + "_f?_" + name + "_o?_";
}

// Little-endian fields of a description file.
struct Bytes {
    std::string s;
    Bytes& i32(int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        s.append(b, 4);
        return *this;
    }
    Bytes& u64(uint64_t v) {
        char b[8];
        std::memcpy(b, &v, 8);
        s.append(b, 8);
        return *this;
    }
    Bytes& text(const std::string& t) {
        i32(static_cast<int32_t>(t.size()));
        s += t;
        return *this;
    }
    Bytes& header() {
        s.append("tavik::io::Stream", 17);
        return i32(2);
    }
};

} // namespace rt
