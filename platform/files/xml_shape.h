// The shape every XML file read from outside the program must keep: how deep
// its elements nest, how long the path of the open elements grows and how
// many elements it holds. Our own files stay far inside (a dozen levels, a
// path of about a hundred characters, a few hundred elements); a file past
// a bound is refused as damaged, so that no reader spends memory or time
// that grows faster than the file, or a stack as deep as the file asks.
//
// Every XML reader of the program takes its bounds from here: the
// framework's pull parser counts as it reads (XmlShape), and a pugixml
// document is measured once parsed, before anything walks it
// (xml_shape_refusal). Neither ever throws.
#pragma once
#include <cstddef>
#include <string>

namespace pugi {
class xml_node;
}

namespace platform {

// Levels of elements, the document element being the first.
inline constexpr std::size_t kXmlDepthLimit = 128;
// Characters of the open elements' names joined by "/" (what a reader keeps
// as an element's key).
inline constexpr std::size_t kXmlPathLimit = 1024;
// Elements in one document.
inline constexpr std::size_t kXmlElementLimit = 50000;

// One document's elements, counted as a reader meets them.
class XmlShape {
public:
    // An element begins; `path_length` is the length of its path, the open
    // elements' names and its own joined by "/". False once the document is
    // past a bound; refusal() then says which, and later elements are not
    // counted.
    bool open(std::size_t path_length);
    // The innermost open element ends.
    void close();

    bool refused() const { return !refusal_.empty(); }
    // "Elements nested too deeply (...)" or "Too many elements (...)";
    // empty while the document is within its bounds.
    const std::string& refusal() const { return refusal_; }
    std::size_t depth() const { return depth_; }

private:
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    std::string refusal_;
};

// The refusal of a parsed document (or of the elements below any node), or
// empty when it keeps the bounds. The walk is a loop: it needs no stack as
// deep as the document.
std::string xml_shape_refusal(const pugi::xml_node& document);

} // namespace platform
