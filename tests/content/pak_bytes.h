// A file of the paks added to the program, read whole (empty when missing),
// and the file of a picture the resource manifest names.
#pragma once
#include <cstddef>
#include <string>

#include <pugixml.hpp>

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

// The file of a picture of the resource manifest, by its id.
inline std::string manifest_picture(const std::string& id) {
    pugi::xml_document doc;
    const std::string bytes = pak_bytes("xml/resource.xml");
    if (!doc.load_buffer(bytes.data(), bytes.size()))
        return {};
    std::string prefix;
    for (pugi::xml_node group : doc.child("ResourceManifest").children("Resources"))
        for (pugi::xml_node record : group.children()) {
            if (std::string(record.name()) == "SetDefaults")
                prefix = std::string(record.attribute("path").value()) + "/";
            if (id == record.attribute("id").value())
                return prefix + record.attribute("path").value();
        }
    return {};
}

} // namespace pack_test
