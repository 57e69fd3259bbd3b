#include "platform/files/xml_shape.h"

#include <pugixml.hpp>

#include <cstring>
#include <vector>

namespace platform {

bool XmlShape::open(std::size_t path_length) {
    if (refused())
        return false;
    if (depth_ >= kXmlDepthLimit)
        refusal_ =
            "Elements nested too deeply (more than " + std::to_string(kXmlDepthLimit) + " levels)";
    else if (path_length > kXmlPathLimit)
        refusal_ = "Elements nested too deeply (a path of more than " +
                   std::to_string(kXmlPathLimit) + " characters)";
    else if (elements_ >= kXmlElementLimit)
        refusal_ = "Too many elements (more than " + std::to_string(kXmlElementLimit) + ")";
    if (refused())
        return false;
    ++depth_;
    ++elements_;
    return true;
}

void XmlShape::close() {
    if (depth_ > 0)
        --depth_;
}

std::string xml_shape_refusal(const pugi::xml_node& document) {
    XmlShape shape;
    // The path lengths of the open elements, innermost last: no longer than
    // the depth the shape allows.
    std::vector<std::size_t> paths;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            const std::size_t path =
                (paths.empty() ? 0 : paths.back() + 1) + std::strlen(node.name());
            if (!shape.open(path))
                return shape.refusal();
            if (node.first_child()) {
                paths.push_back(path);
                node = node.first_child();
                continue;
            }
            shape.close();
        }
        // Up to the first open element that has a next sibling; the
        // elements left on the way are done.
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node == document)
                return {};
            paths.pop_back();
            shape.close();
        }
        node = node.next_sibling();
    }
    return {};
}

} // namespace platform
