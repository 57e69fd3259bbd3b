// A file of the paks added to the program, read whole; empty when missing.
#pragma once
#include <cstddef>
#include <string>

#include "paklib/PakInterface.h"

namespace pack_test {

inline std::string pak_bytes(const std::string& path) {
    std::string bytes;
    paklib::PakFileHandle* f = paklib::pak_fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char block[4096];
    for (std::size_t n; (n = paklib::pak_fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, n);
    paklib::pak_fclose(f);
    return bytes;
}

} // namespace pack_test
