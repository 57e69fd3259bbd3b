/*
 * Turns the parser's start, text and end events into a tree of shared nodes, and writes that tree
 * back as UTF-8 text. Loading keeps a stack of open nodes, so an event applies to the innermost
 * one. Path look-up, which the attribute edits go through, descends from the top-level list by the
 * first node of each name. Names become UTF-8 on load, while values stay wide until they are
 * escaped for saving.
 */
#include "wendle/xml/XmlNodeReader.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "platform/text/text.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "wendle/files/DamagedFiles.h"
#include "wendle/xml/VelkXMLParser.h"
#include "wendle/xml/XmlText.h"

namespace tavik::wendle::xml {
namespace {

std::string escape(const std::wstring& value) {
    return escape_xml(platform::wide_to_utf8(value), true);
}

const char kLineEnd[] = "\r\n";

// Ends without a line end, because the parent puts one before each child and before its own end
// tag. A nameless node is left out with its whole subtree.
void write_node(std::string& out, const Node& node, int depth) {
    if (node.name.empty())
        return;
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + "<" + node.name;
    if (!node.attributes.empty()) {
        std::vector<const NodeAttribute*> ordered;
        for (const NodeAttribute& a : node.attributes)
            ordered.push_back(&a);
        // The set iterates by name, so sorting by order restores the sequence of adding. Orders
        // can tie after a removal: with 0, 1, 2, dropping the first leaves two attributes, so the
        // next one added also gets 2, and the stable sort keeps that pair in name order.
        std::stable_sort(
            ordered.begin(), ordered.end(),
            [](const NodeAttribute* a, const NodeAttribute* b) { return a->order < b->order; });
        out += kLineEnd;
        for (const NodeAttribute* a : ordered)
            out += indent + "  " + a->name + "=\"" + escape(a->value) + "\"" + kLineEnd;
        out += indent;
    }
    const bool empty = node.children.empty() && node.value.empty();
    if (empty)
        out += "/";
    out += ">";
    for (const NodePtr& child : node.children) {
        out += kLineEnd;
        write_node(out, *child, depth + 1);
    }
    if (empty)
        return;
    // Text comes after all children, wherever it stood among them when loaded.
    if (!node.value.empty())
        out += kLineEnd + indent + "  " + escape(node.value);
    out += kLineEnd + indent + "</" + node.name + ">";
}

NodePtr first_named(const NodeList& list, const std::string& name) {
    for (const NodePtr& node : list)
        if (node->name == name)
            return node;
    return nullptr;
}

} // namespace

// NodeAttribute

int32_t NodeAttribute::as_int() const {
    // wcstol itself stops at the limits of long, so the result is the same for a 32-bit or 64-bit
    // long: 3000000000 gives 2147483647.
    const long read = std::wcstol(value.c_str(), nullptr, 10);
    if (read < INT_MIN)
        return INT_MIN;
    if (read > INT_MAX)
        return INT_MAX;
    return static_cast<int32_t>(read);
}

float NodeAttribute::as_float() const {
    return static_cast<float>(std::wcstod(value.c_str(), nullptr));
}

bool NodeAttribute::as_bool() const {
    return value == L"true";
}

// Node

const NodeAttribute* Node::find_attribute(const std::string& name) const {
    const auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &*found;
}

void Node::remove_attribute(const std::string& name) {
    const auto found = attributes.find(name);
    if (found != attributes.end())
        attributes.erase(found);
}

const NodeAttribute& Node::add_attribute(const std::string& name, const std::wstring& value) {
    // When the name is taken, emplace returns the existing element unchanged; replacing a value
    // takes remove_attribute first.
    return *attributes.emplace(name, value, static_cast<int32_t>(attributes.size())).first;
}

// XmlNodeReader

XmlNodeReader::XmlNodeReader(const std::string& file) {
    if (!file.empty())
        load(file);
}

bool XmlNodeReader::load(const std::string& file) {
    nodes_.clear();
    damaged_ = false;
    if (file.empty())
        return false;
    // Only the parser gets the backslash form; the log and set_aside_bad_disk_file get the name as
    // passed in.
    std::string name = file;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    VelkXMLParser parser;
    if (!parser.OpenFile(name))
        return false;
    encoding_ = parser.IsUtf8() ? 1 : 0;

    // The nodes whose content is being read, innermost last.
    std::vector<Node*> open;
    Velk::XMLParserElement element;
    while (parser.ReadElement(&element)) {
        switch (element.kind) {
        case Velk::XMLParserElement::TYPE_START: {
            auto node = std::make_shared<Node>(platform::wide_to_utf8(element.value));
            for (const auto& attribute : element.attributeOrder)
                node->add_attribute(platform::wide_to_utf8(attribute->first), attribute->second);
            (open.empty() ? nodes_ : open.back()->children).push_back(node);
            // The raw pointer stays valid while the lists grow, since they hold shared pointers
            // and the node itself does not move.
            open.push_back(node.get());
            break;
        }
        case Velk::XMLParserElement::TYPE_END:
            // An end tag at the top level ends the reading.
            if (open.empty())
                return true;
            open.pop_back();
            break;
        // A later text of the same node replaces the earlier one.
        case Velk::XMLParserElement::TYPE_TEXT:
            if (!open.empty())
                open.back()->value = element.value;
            break;
        default:
            break;
        }
    }
    // An end of file inside an element counts as damage too, but only a parser error is logged and
    // sets the file aside. Both return true, so callers tell a partial tree by damaged().
    damaged_ = parser.HasError() || !open.empty();
    if (parser.HasError()) {
        log_text_entry(warning_log, "XML file is damaged, ")
            << parser.error_text() << ": " << file << std::endl;
        set_aside_bad_disk_file(file);
    }
    return true;
}

bool XmlNodeReader::save(const std::string& file) const {
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    out += kLineEnd;
    out += kLineEnd;
    for (const NodePtr& node : nodes_)
        write_node(out, *node, 0);
    create_parent_directories(file);
    return write_file_safely(file, out);
}

// With two nodes a of which only the second holds b, the path a/b gives null.
NodePtr XmlNodeReader::find(const std::string& path) const {
    const NodeList* list = &nodes_;
    NodePtr node;
    for (const std::string& part : split_path(path)) {
        node = first_named(*list, part);
        if (!node)
            return nullptr;
        list = &node->children;
    }
    return node;
}

bool XmlNodeReader::get_attribute(const std::string& path, const std::string& name,
                                  std::wstring& value) const {
    const NodePtr node = find(path);
    const NodeAttribute* attribute = node ? node->find_attribute(name) : nullptr;
    if (!attribute)
        return false;
    value = attribute->value;
    return true;
}

void XmlNodeReader::remove_attribute(const std::string& path, const std::string& name) {
    if (const NodePtr node = find(path))
        node->remove_attribute(name);
}

NodePtr XmlNodeReader::set_attribute(const std::string& path, const std::string& name,
                                     const std::wstring& value) {
    // Looked up first because create_path always appends its last part, which would put a second
    // node beside an existing one.
    NodePtr node = find(path);
    if (!node)
        node = create_path(path);
    if (node)
        node->add_attribute(name, value);
    return node;
}

NodePtr XmlNodeReader::create_path(const std::string& path) {
    std::vector<std::string> parts;
    for (std::string& part : split_path(path))
        if (!part.empty())
            parts.push_back(std::move(part));
    NodeList* list = &nodes_;
    NodePtr node;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Null for the last part forces the append: creating a/b twice gives one a with two b.
        node = i + 1 < parts.size() ? first_named(*list, parts[i]) : nullptr;
        if (!node) {
            node = std::make_shared<Node>(parts[i]);
            list->push_back(node);
        }
        list = &node->children;
    }
    return node;
}

} // namespace tavik::wendle::xml
