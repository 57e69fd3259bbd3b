// A read-mostly XML tree built with the framework's parser: nodes with
// narrow names, wide values and attributes in file order, found by
// "/"-separated paths and written back in the program's own layout.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavik::wendle::xml {

class NodeAttribute {
public:
    NodeAttribute(std::string name, std::wstring value, int32_t order)
        : name(std::move(name)), value(std::move(value)), order(order) {}

    // Leading blanks, optional sign, digits up to the first other character
    // (0 when there are none), clamped to the int range.
    int32_t as_int() const;
    // The C library's reading of a decimal number, narrowed to float.
    float as_float() const;
    // True only for exactly "true".
    bool as_bool() const;

    std::string name;
    std::wstring value;
    // The number of attributes the node had when this one was added.
    int32_t order;
};

// Attributes are ordered by name, byte-wise.
struct NodeAttributeLess {
    using is_transparent = void;
    bool operator()(const NodeAttribute& a, const NodeAttribute& b) const {
        return a.name < b.name;
    }
    bool operator()(const NodeAttribute& a, const std::string& b) const { return a.name < b; }
    bool operator()(const std::string& a, const NodeAttribute& b) const { return a < b.name; }
};

class Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

class Node {
public:
    Node() = default;
    explicit Node(std::string name) : name(std::move(name)) {}

    const NodeAttribute* find_attribute(const std::string& name) const;
    void remove_attribute(const std::string& name);
    // Adds the attribute unless one of that name exists (which keeps its
    // value); its order is the current attribute count.
    const NodeAttribute& add_attribute(const std::string& name, const std::wstring& value);

    std::string name;
    std::wstring value;
    std::set<NodeAttribute, NodeAttributeLess> attributes;
    NodeList children;
};

class XmlNodeReader {
public:
    XmlNodeReader() = default;
    // Loads the file when the name is not empty.
    explicit XmlNodeReader(const std::string& file);

    // Replaces the tree by the file's. False when the name is empty or the
    // file cannot be opened (the tree is then empty). A syntax error ends
    // the reading; what was read before it stays.
    bool load(const std::string& file);
    // Writes the tree as UTF-8 with a byte-order mark and CR LF line ends,
    // creating missing folders. The old file is replaced only by a complete
    // new one; false when it cannot be written.
    bool save(const std::string& file) const;

    // The node of the path, or null. Each part takes the first node of its
    // name, without trying later ones.
    NodePtr find(const std::string& path) const;
    const NodeList& nodes() const { return nodes_; }
    NodeList& nodes() { return nodes_; }

    // 1 when the file was read as UTF-8 (it began with a byte-order mark),
    // else 0. Files are always written as UTF-8.
    int32_t encoding() const { return encoding_; }
    // True when the last load met a syntax error, an end of file inside an
    // element or an element past the bounds of platform/files/xml_shape.h
    // (nested too deeply, too many elements): the tree then holds only what
    // came before.
    bool damaged() const { return damaged_; }
    void set_encoding(int32_t encoding) { encoding_ = encoding; }

    bool get_attribute(const std::string& path, const std::string& name, std::wstring& value) const;
    void remove_attribute(const std::string& path, const std::string& name);
    // Finds or creates the node and adds the attribute (an existing one
    // keeps its value). Null when the node cannot be created.
    NodePtr set_attribute(const std::string& path, const std::string& name,
                          const std::wstring& value);
    // Creates the nodes of the path (empty parts skipped): each part but the
    // last reuses the first node of its name, the last is always appended.
    NodePtr create_path(const std::string& path);

private:
    NodeList nodes_;
    int32_t encoding_ = 0;
    bool damaged_ = false;
};

} // namespace tavik::wendle::xml
