// XML documents of the shapes outside files take past the bounds of
// platform/files/xml_shape.h: elements nested deep, or side by side by the
// thousand, each with one attribute b="1".
#pragma once
#include <cstddef>
#include <string>

namespace qv_test {

inline std::string repeated(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// `levels` elements named `name` nested under `root`, `tail` after them.
// 75,000 levels under "root" make 975 KB, under every size limit.
inline std::string nested_xml(const std::string& root, std::size_t levels,
                              const std::string& name = "a", const std::string& tail = "") {
    return "<" + root + ">" + repeated("<" + name + " b=\"1\">", levels) +
           repeated("</" + name + ">", levels) + tail + "</" + root + ">";
}

// `count` elements side by side under `root`.
inline std::string wide_xml(const std::string& root, std::size_t count) {
    return "<" + root + ">" + repeated("<a b=\"1\"/>", count) + "</" + root + ">";
}

} // namespace qv_test
