// An XML document held by pugixml: element look-up by "/"-separated paths,
// attribute reads and writes, creation of missing elements and saving. Files
// are read through the pak layer; after a file is loaded, every overlay file
// registered for its name is merged into it.
//
// Names, paths and values are UTF-8 inside pugixml; the wide forms below
// convert at the boundary. Callers that walk the nodes include <pugixml.hpp>.
#pragma once
#include <memory>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
class xml_attribute;
} // namespace pugi

namespace tavik::wendle::xml {

class PugiXmlNodeReader {
public:
    PugiXmlNodeReader();
    // Loads the file when the name is not empty.
    explicit PugiXmlNodeReader(const std::string& file);
    ~PugiXmlNodeReader();
    PugiXmlNodeReader(const PugiXmlNodeReader&) = delete;
    PugiXmlNodeReader& operator=(const PugiXmlNodeReader&) = delete;

    // Reads and parses the file, then merges its overlays. A missing file
    // leaves the document as it was. A malformed file raises
    // std::runtime_error "Error loading <file> error offset: <n> error
    // description: <text>". Returns true otherwise.
    bool load(const std::string& file);
    // Writes the document indented by two spaces, with a byte-order mark and
    // the declaration, in the encoding found at load (UTF-8 when none). The
    // previous file is replaced only once the new one is complete; false when
    // it cannot be written.
    bool save(const std::string& file) const;

    // The document node.
    pugi::xml_node root() const;
    pugi::xml_document& document();

    // The first element of the path in document order (depth first), or no
    // node. A leading "/" starts at the document node; "." and ".." step in
    // place and to the parent.
    pugi::xml_node find_node(const std::string& path) const;

    // False when the element or the attribute is missing.
    bool get_attribute(const std::string& path, const std::string& name, std::wstring& value) const;
    bool get_attribute(const std::string& path, const std::wstring& name,
                       std::wstring& value) const;
    // Removes the attribute when the element and the attribute exist.
    void remove_attribute(const std::string& path, const std::string& name);
    void remove_attribute(const std::string& path, const std::wstring& name);
    // Appends a new attribute to the element of the path, creating the
    // element when it is missing. An attribute of that name that exists
    // already is not replaced.
    void set_attribute(const std::string& path, const std::string& name, const std::wstring& value);
    void set_attribute(const std::string& path, const std::wstring& name,
                       const std::wstring& value);

    // Creates the elements of the path below the document node: every part
    // but the last reuses the first child of its name, the last is always
    // appended. An empty part gives no node (elements made before it stay).
    pugi::xml_node create_path(const std::string& path);
    // Creates elements until the path selects one. A part may end in a
    // 1-based position ("item[3]"); missing elements of that name are
    // appended until the position exists. A part that is not a name with an
    // optional position of at least 1 gives no node and appends nothing.
    pugi::xml_node create_indexed_path(const std::string& path);

    // Registers an overlay for a file name ("\" in it read as "/"). Loading
    // the file under that exact name merges the overlay after the file.
    static void register_overlay(const std::string& file, const std::string& overlay);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first element of the path below `start` (the rules of find_node).
pugi::xml_node find_node(const pugi::xml_node& start, const std::string& path);

// Wide forms of a node's name and an attribute's value.
std::wstring wide_name(const pugi::xml_node& node);
std::wstring wide_value(const pugi::xml_attribute& attribute);
bool set_wide_name(pugi::xml_node& node, const std::wstring& name);
bool set_wide_value(pugi::xml_attribute& attribute, const std::wstring& value);

} // namespace tavik::wendle::xml
