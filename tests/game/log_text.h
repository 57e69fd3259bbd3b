// Reading back what a test's log file holds, and counting a text in it.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace qv_test {

inline std::string read_log(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace qv_test
