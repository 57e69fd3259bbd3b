#include "wendle/xml/PugiXmlNodeReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "paklib/PakInterface.h"
#include "platform/files/xml_shape.h"
#include "platform/text/text.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/SafeWrite.h"
#include "t/TextParameters.h"
#include "wendle/files/DamagedFiles.h"
#include "wendle/xml/XmlText.h"

namespace tavik::wendle::xml {
namespace {

// The largest list position create_indexed_path fills up to.
constexpr long kMaxPosition = 100000;

const char kPlaceholder[] = "#prev_value#";

std::map<std::string, std::vector<std::string>>& xml_overlays() {
    static std::map<std::string, std::vector<std::string>> overlays;
    return overlays;
}

std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Reads the whole file through the pak layer; false when it does not exist.
bool read_file(const std::string& file, std::string& bytes) {
    bytes.clear();
    if (!paklib::pak_file_exists(file.c_str()))
        return false;
    // Binary: the parser takes CR as white space, and text-mode CR LF
    // folding would cut bytes out of 16-bit text.
    paklib::PakFileHandle* handle = paklib::pak_fopen(file.c_str(), "rb");
    if (!handle)
        return false;
    char block[1024];
    std::size_t count;
    while ((count = paklib::pak_fread(block, 1, sizeof block, handle)) > 0)
        bytes.append(block, count);
    paklib::pak_fclose(handle);
    return true;
}

// pugixml reports a document without any element as an error; it is an
// empty document. A document past the shape's bounds is refused as a
// malformed one is: `refusal` says why.
bool parsed(const pugi::xml_document& document, const pugi::xml_parse_result& result,
            std::string& refusal) {
    refusal.clear();
    if (result.status != pugi::status_ok && result.status != pugi::status_no_document_element)
        return false;
    refusal = platform::xml_shape_refusal(document);
    return refusal.empty();
}

std::string without_placeholder(std::string text) {
    const std::size_t length = sizeof kPlaceholder - 1;
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at))
        text.erase(at, length);
    return text;
}

// Appends a copy of an overlay element (placeholders removed) to `parent`.
// Overlays keep the bounds of platform/files/xml_shape.h, so the recursion is
// no deeper than their nesting allows.
pugi::xml_node copy_element(pugi::xml_node parent, const pugi::xml_node& source) {
    pugi::xml_node copy = parent.append_child(source.name());
    for (const pugi::xml_attribute& a : source.attributes())
        copy.append_attribute(a.name()).set_value(without_placeholder(a.value()).c_str());
    for (const pugi::xml_node& child : source.children())
        if (child.type() == pugi::node_element)
            copy_element(copy, child);
    return copy;
}

// The bytes of attribute values one overlay may write, and a quarter of it
// for one value (within the text parameters' bound): each "#prev_value#"
// doubles what the value held, so a few repeated elements would otherwise
// ask for more memory than there is.
constexpr std::size_t kOverlayValueBytes = 4u << 20;

// Merges one overlay into a document. An element is matched by its path,
// which is its parent's match and its own name: the first child of that
// name, as a path look-up from the root finds it. Each matched element's
// children and attributes are indexed by name once, so an overlay of many
// siblings or attributes costs no more than its size.
class OverlayMerge {
public:
    explicit OverlayMerge(pugi::xml_node document) : document_(document) {}

    // Empty while the overlay merges within its bounds; else why it stopped.
    const std::string& refusal() const { return refusal_; }

    void merge(pugi::xml_node base_parent, const std::string& parent_path, const pugi::xml_node& overlay) {
        if (!refusal_.empty())
            return;
        const std::string name = overlay.name();
        const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
        pugi::xml_node target;
        if (name.empty() || name.back() != '.')
            target = name.find('/') == std::string::npos ? child_named(base_parent, name) : find_node(document_, path);
        if (!target) {
            const pugi::xml_node copy = copy_element(base_parent, overlay);
            const auto index = children_.find(base_parent.internal_object());
            if (index != children_.end())
                index->second.emplace(name, copy);
            return;
        }
        for (const pugi::xml_attribute& a : overlay.attributes()) {
            pugi::xml_attribute current = attribute_named(target, a.name());
            // What the value comes to, known before it is made.
            const std::string_view text = a.value();
            std::size_t placeholders = 0;
            for (std::size_t at = text.find(kPlaceholder); at != std::string_view::npos;
                 at = text.find(kPlaceholder, at + sizeof kPlaceholder - 1))
                ++placeholders;
            const std::size_t size =
                text.size() + placeholders * std::strlen(current.value()) - placeholders * (sizeof kPlaceholder - 1);
            written_ += size;
            if (size > kOverlayValueBytes / 4 || written_ > kOverlayValueBytes) {
                refusal_ = "its values grow past " + std::to_string(kOverlayValueBytes >> 20) + " MiB";
                return;
            }
            TextParameters previous;
            set_text_parameter(previous, L"#prev_value#", platform::utf8_to_wide(current.value()));
            std::wstring value = platform::utf8_to_wide(a.value());
            apply_text_parameters(previous, value);
            current.set_value(platform::wide_to_utf8(value).c_str());
        }
        for (const pugi::xml_node& child : overlay.children())
            if (child.type() == pugi::node_element)
                merge(target, path, child);
    }

private:
    pugi::xml_node child_named(pugi::xml_node parent, const std::string& name) {
        auto [index, made] = children_.try_emplace(parent.internal_object());
        if (made)
            for (const pugi::xml_node& child : parent.children())
                if (child.type() == pugi::node_element)
                    index->second.emplace(child.name(), child);
        const auto found = index->second.find(name);
        return found == index->second.end() ? pugi::xml_node() : found->second;
    }

    // The element's attribute of that name, appended when it has none.
    pugi::xml_attribute attribute_named(pugi::xml_node element, const std::string& name) {
        auto [index, made] = attributes_.try_emplace(element.internal_object());
        if (made)
            for (const pugi::xml_attribute& a : element.attributes())
                index->second.emplace(a.name(), a);
        const auto found = index->second.find(name);
        if (found != index->second.end())
            return found->second;
        const pugi::xml_attribute added = element.append_attribute(name.c_str());
        index->second.emplace(name, added);
        return added;
    }

    pugi::xml_node document_;
    std::unordered_map<pugi::xml_node_struct*, std::unordered_map<std::string, pugi::xml_node>> children_;
    std::unordered_map<pugi::xml_node_struct*, std::unordered_map<std::string, pugi::xml_attribute>> attributes_;
    std::size_t written_ = 0;
    std::string refusal_;
};

// A part of an indexed path: a name with an optional 1-based position.
bool parse_indexed_part(const std::string& part, std::string& name, long& position) {
    position = 0;
    const std::size_t open = part.rfind('[');
    const std::size_t close = part.rfind(']');
    if (open == std::string::npos && close == std::string::npos) {
        name = part;
    } else {
        if (open == std::string::npos || close != part.size() - 1 || open > close)
            return false;
        const std::string digits = part.substr(open + 1, close - open - 1);
        if (digits.empty() || digits.size() > 6)
            return false;
        for (char c : digits)
            if (c < '0' || c > '9')
                return false;
        position = std::stol(digits);
        if (position < 1 || position > kMaxPosition)
            return false;
        name = part.substr(0, open);
    }
    return is_xml_name(name);
}

} // namespace

struct PugiXmlNodeReader::Impl {
    pugi::xml_document document;
    pugi::xml_encoding encoding = pugi::encoding_auto;
};

PugiXmlNodeReader::PugiXmlNodeReader() : impl_(std::make_unique<Impl>()) {}

PugiXmlNodeReader::PugiXmlNodeReader(const std::string& file) : PugiXmlNodeReader() {
    if (!file.empty())
        load(file);
}

PugiXmlNodeReader::~PugiXmlNodeReader() = default;

bool PugiXmlNodeReader::load(const std::string& file) {
    std::string bytes;
    if (!read_file(file, bytes)) {
        impl_->encoding = pugi::encoding_auto;
    } else {
        const pugi::xml_parse_result result = impl_->document.load_buffer(
            bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
        std::string refusal;
        if (!parsed(impl_->document, result, refusal)) {
            set_aside_bad_disk_file(file);
            // Nothing of a refused document is kept: no caller walks it.
            if (!refusal.empty())
                impl_->document.reset();
            throw_runtime_error(TAVIK_SITE("tavik::wendle::xml::PugiXmlNodeReader::load"),
                                "Error loading " + file +
                                    " error offset: " + std::to_string(result.offset) +
                                    " error description: " +
                                    (refusal.empty() ? result.description() : refusal));
        }
        impl_->encoding = result.encoding;
    }

    const auto found = xml_overlays().find(file);
    if (found == xml_overlays().end())
        return true;
    for (const std::string& name : found->second) {
        if (name.empty() || !read_file(name, bytes))
            continue;
        pugi::xml_document overlay;
        std::string refusal;
        if (!parsed(overlay,
                    overlay.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                        pugi::encoding_auto),
                    refusal)) {
            if (!refusal.empty())
                log_text_entry(warning_log, "Overlay not merged: ")
                    << name << ": " << refusal << std::endl;
            continue;
        }
        // Merged into a copy, which replaces the document only when the whole
        // overlay merged.
        pugi::xml_document merged;
        merged.reset(impl_->document);
        OverlayMerge merge(merged);
        for (const pugi::xml_node& element : overlay.children())
            if (element.type() == pugi::node_element)
                merge.merge(merged, std::string(), element);
        if (!merge.refusal().empty()) {
            log_text_entry(warning_log, "Overlay not merged: ") << name << ": " << merge.refusal() << std::endl;
            continue;
        }
        impl_->document = std::move(merged);
    }
    return true;
}

bool PugiXmlNodeReader::save(const std::string& file) const {
    std::ostringstream out;
    const pugi::xml_encoding encoding =
        impl_->encoding == pugi::encoding_auto ? pugi::encoding_utf8 : impl_->encoding;
    impl_->document.save(out, "  ", pugi::format_default | pugi::format_write_bom, encoding);
    return write_file_safely(file, out.str());
}

pugi::xml_node PugiXmlNodeReader::root() const {
    return impl_->document;
}

pugi::xml_document& PugiXmlNodeReader::document() {
    return impl_->document;
}

pugi::xml_node PugiXmlNodeReader::find_node(const std::string& path) const {
    return xml::find_node(impl_->document, path);
}

bool PugiXmlNodeReader::get_attribute(const std::string& path, const std::string& name,
                                      std::wstring& value) const {
    const pugi::xml_attribute attribute = find_node(path).attribute(name.c_str());
    if (!attribute)
        return false;
    value = wide_value(attribute);
    return true;
}

bool PugiXmlNodeReader::get_attribute(const std::string& path, const std::wstring& name,
                                      std::wstring& value) const {
    return get_attribute(path, platform::wide_to_utf8(name), value);
}

void PugiXmlNodeReader::remove_attribute(const std::string& path, const std::string& name) {
    pugi::xml_node node = find_node(path);
    if (node)
        node.remove_attribute(name.c_str());
}

void PugiXmlNodeReader::remove_attribute(const std::string& path, const std::wstring& name) {
    remove_attribute(path, platform::wide_to_utf8(name));
}

void PugiXmlNodeReader::set_attribute(const std::string& path, const std::string& name,
                                      const std::wstring& value) {
    pugi::xml_node node = find_node(path);
    if (!node)
        node = create_path(path);
    // An attribute that exists keeps its value: a second attribute of the
    // same name would make the saved file unreadable.
    if (!node || node.attribute(name.c_str()))
        return;
    pugi::xml_attribute attribute = node.append_attribute(name.c_str());
    set_wide_value(attribute, value);
}

void PugiXmlNodeReader::set_attribute(const std::string& path, const std::wstring& name,
                                      const std::wstring& value) {
    set_attribute(path, platform::wide_to_utf8(name), value);
}

pugi::xml_node PugiXmlNodeReader::create_path(const std::string& path) {
    const std::vector<std::string> parts = split_path(path);
    pugi::xml_node current = impl_->document;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            return pugi::xml_node();
        const char* name = parts[i].c_str();
        if (i + 1 == parts.size())
            return current.append_child(name);
        pugi::xml_node child = current.child(name);
        current = child ? child : current.append_child(name);
    }
    return pugi::xml_node();
}

pugi::xml_node PugiXmlNodeReader::create_indexed_path(const std::string& path) {
    struct Step {
        std::string name;
        long position = 0;
        std::unique_ptr<pugi::xpath_query> query;
    };
    // Every part is checked and compiled before anything is appended.
    std::vector<Step> steps;
    std::string query;
    try {
        for (const std::string& part : split_path(path)) {
            Step step;
            if (!parse_indexed_part(part, step.name, step.position))
                return pugi::xml_node();
            query += query.empty() ? part : "/" + part;
            step.query = std::make_unique<pugi::xpath_query>(query.c_str());
            steps.push_back(std::move(step));
        }
        pugi::xml_node current = impl_->document;
        for (const Step& step : steps) {
            pugi::xpath_node selected = step.query->evaluate_node(impl_->document);
            // Each appended element fills the next position, so the part is
            // selected after at most `position` appends.
            for (long appended = 0; !selected && appended < std::max(step.position, 1L);
                 ++appended) {
                current.append_child(step.name.c_str());
                selected = step.query->evaluate_node(impl_->document);
            }
            if (!selected || selected.node().type() != pugi::node_element)
                return pugi::xml_node();
            current = selected.node();
        }
        return current;
    } catch (const pugi::xpath_exception&) {
        return pugi::xml_node();
    }
}

void PugiXmlNodeReader::register_overlay(const std::string& file, const std::string& overlay) {
    xml_overlays()[slashes(file)].push_back(overlay);
}

pugi::xml_node find_node(const pugi::xml_node& start, const std::string& path) {
    return start.first_element_by_path(path.c_str(), '/');
}

std::wstring wide_name(const pugi::xml_node& node) {
    return platform::utf8_to_wide(node.name());
}

std::wstring wide_value(const pugi::xml_attribute& attribute) {
    return platform::utf8_to_wide(attribute.value());
}

bool set_wide_name(pugi::xml_node& node, const std::wstring& name) {
    return node.set_name(platform::wide_to_utf8(name).c_str());
}

bool set_wide_value(pugi::xml_attribute& attribute, const std::wstring& value) {
    return attribute.set_value(platform::wide_to_utf8(value).c_str());
}

} // namespace tavik::wendle::xml
