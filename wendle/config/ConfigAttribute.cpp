#include "wendle/config/ConfigAttribute.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/text/text.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/SafeWrite.h"
#include "wendle/config/ConfigValue.h"
#include "wendle/files/DamagedFiles.h"
#include "wendle/files/FileNotices.h"
#include "wendle/xml/VelkXMLParser.h"
#include "wendle/xml/XmlText.h"

namespace tavik::wendle {
namespace {

[[noreturn]] void conversion_error(const char* function, const char* text) {
    throw_domain_error(TAVIK_SITE(function), text);
}

// An optional sign and one or more decimal digits, nothing else. False when
// the text has another form or the magnitude exceeds `limit`.
bool parse_integer(const std::string& text, uint64_t limit, bool& negative, uint64_t& magnitude) {
    std::size_t at = 0;
    negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size())
        return false;
    magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        if (magnitude > limit)
            return false;
    }
    return true;
}

bool iequals(const std::string& a, const char* b) {
    return platform::ascii_icompare(a, b) == 0;
}

template <class Integer> std::string decimal_text(Integer value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        conversion_error("tavik::wendle::ConfigAttribute::operator =",
                         "Cannot convert value to string");
    return std::string(buffer, result.ptr);
}

// A key "element/@attribute" split at its last "@".
bool split_key(const std::string& key, std::string& element, std::string& attribute) {
    const std::size_t at = key.rfind('@');
    if (at == std::string::npos || at == 0)
        return false;
    attribute = key.substr(at + 1);
    element = key.substr(0, at - 1);
    return true;
}

// The parser's section and tag name as an element path, less the document
// element ("" + "/" + "root" gives "root"; "root/a" + "/" + "b" gives "a/b").
std::string strip_document_element(const std::string& path) {
    const std::size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Valid UTF-8 that holds no character an XML file cannot carry (control
// characters other than tab, line feed and carriage return).
bool is_xml_text(const std::string& text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return platform::wide_to_utf8(platform::utf8_to_wide(text)) == text;
}

bool is_name(const std::string& name) {
    return xml::is_xml_name(name) && is_xml_text(name);
}

// An element key the writer can nest: every part between "/" a name. A
// backslash, which no name holds, would be taken for a separator and come
// back as "/".
bool is_element_key(const std::string& key) {
    if (key.find('\\') != std::string::npos)
        return false;
    for (const std::string& part : xml::split_path(key))
        if (!is_name(part))
            return false;
    return true;
}

bool is_written(const std::string& name, const ConfigAttribute& value) {
    return is_name(name) && is_xml_text(value.text());
}

// The elements as the written tree: an element's children by name, in name
// order; intermediate elements without attributes have none.
struct WrittenElement {
    const ConfigFile::Attributes* attributes = nullptr;
    std::map<std::string, std::unique_ptr<WrittenElement>> children;
};

// One element, once per occurrence: a repeated attribute name opens the next
// occurrence, so that every value comes back in its place (the reader joins
// the occurrences of a key, and the first of a name is the one found).
void write_element(std::string& out, const std::string& name, const WrittenElement& element,
                   std::size_t depth, bool compact) {
    std::vector<std::vector<const std::pair<std::string, ConfigAttribute>*>> occurrences(1);
    if (element.attributes) {
        // The occurrence a name goes to next: a name fills its occurrences in
        // order.
        std::map<std::string, std::size_t> next;
        for (const auto& attribute : *element.attributes) {
            if (!is_written(attribute.first, attribute.second))
                continue;
            const std::size_t at = next[attribute.first]++;
            if (at == occurrences.size())
                occurrences.emplace_back();
            occurrences[at].push_back(&attribute);
        }
    }
    // The reader takes a "/" that ends a tag's last value as the mark of an
    // empty element: after such a tag the children come in an occurrence of
    // their own.
    std::size_t with_children = 0;
    if (!element.children.empty() && !occurrences[0].empty() &&
        occurrences[0].back()->second.text().ends_with('/')) {
        occurrences.emplace_back();
        with_children = occurrences.size() - 1;
    }
    const std::string indent(2 * depth, ' ');
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        out += indent + "<" + name;
        for (const auto* attribute : occurrences[i])
            out += (compact ? std::string(" ") : "\r\n" + indent + "  ") + attribute->first +
                   "=\"" + xml::escape_xml(attribute->second.text(), false) + "\"";
        if (i != with_children || element.children.empty()) {
            out += "/>\r\n";
            continue;
        }
        out += ">\r\n";
        for (const auto& [child_name, child] : element.children)
            write_element(out, child_name, *child, depth + 1, compact);
        out += indent + "</" + name + ">\r\n";
    }
}

// The file save writes for `elements`: UTF-8 with a byte-order mark, CR LF
// line ends, what XML cannot hold left out. `compact` puts an element's
// attributes on its own line, else each has a line.
std::string written_form(const ConfigFile::Elements& elements, bool compact) {
    WrittenElement root;
    for (const auto& [key, attributes] : elements) {
        if (!is_element_key(key))
            continue;
        WrittenElement* element = &root;
        for (const std::string& part : xml::split_path(key)) {
            auto& child = element->children[part];
            if (!child)
                child = std::make_unique<WrittenElement>();
            element = child.get();
        }
        element->attributes = &attributes;
    }
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n";
    for (const auto& [name, element] : root.children)
        write_element(out, name, *element, 1, compact);
    out += "</root>\r\n";
    return out;
}

// The numbers of list elements (names ending in "."): the paths of an
// attributed element's parts, each listed part followed by its number
// ("slot.2/item.1"). Work per element follows its own path, not the count of
// lists met before it.
class ListNumbers {
public:
    // An element with attributes begins under `section`: its numbered path.
    std::string open(const std::string& section, const std::string& name) {
        const std::string path = section + "/" + name;
        if (!name.empty() && name.back() == '.') {
            ++counters_[path];
            changed(path);
            if (name.find('/') != std::string::npos)
                odd_.insert(path);
            else if (section.empty())
                top_level_.insert(path);
        }
        std::string numbered = numbered_section(section);
        numbered += '/';
        append_parts(numbered, path, section.size() + 1);
        return numbered;
    }

    // An end tag whose section (the closing element's own path) is
    // `closing`: the counters whose path holds it, at its first occurrence,
    // with more after it, start again. Lists nested in the closing element
    // so start again in its next sibling, while its own count goes on.
    void close(const std::string& closing) {
        // Those whose path begins with it, in one run of the ordered map.
        for (auto it = counters_.upper_bound(closing);
             it != counters_.end() && it->first.compare(0, closing.size(), closing) == 0;)
            it = erase(it);
        // Elsewhere the closing path is found only in a path with a "/" in a
        // name, or in a top-level one ("/name") by a top-level closing: the
        // section of every other counter is still open, so the closing path
        // begins with it and has a "/" where the counter's name goes on.
        scan(odd_, closing);
        if (closing.find('/') == std::string::npos)
            scan(top_level_, closing);
    }

private:
    using Counters = std::map<std::string, int, std::less<>>;

    Counters::iterator erase(Counters::iterator it) {
        changed(it->first);
        odd_.erase(it->first);
        top_level_.erase(it->first);
        return counters_.erase(it);
    }

    void scan(std::set<std::string>& paths, const std::string& closing) {
        std::vector<std::string> dropped;
        for (const std::string& path : paths) {
            const std::size_t at = path.find(closing);
            if (at != std::string::npos && at + closing.size() < path.size())
                dropped.push_back(path);
        }
        for (const std::string& path : dropped)
            erase(counters_.find(path));
    }

    // Appends the parts of `path` from `begin`, each followed by the number
    // of the path up to it when that is a list.
    void append_parts(std::string& numbered, const std::string& path, std::size_t begin) const {
        for (;;) {
            const std::size_t end = path.find('/', begin);
            const std::size_t stop = end == std::string::npos ? path.size() : end;
            numbered.append(path, begin, stop - begin);
            if (stop > begin && path[stop - 1] == '.') {
                const auto counter = counters_.find(std::string_view(path).substr(0, stop));
                if (counter != counters_.end())
                    numbered += std::to_string(counter->second);
            }
            if (end == std::string::npos)
                return;
            numbered += '/';
            begin = end + 1;
        }
    }

    // The numbered form of a section, from the deepest one known that it
    // begins with.
    std::string numbered_section(const std::string& section) {
        while (!known_.empty()) {
            const std::string& known = known_.back().first;
            if (section.compare(0, known.size(), known) == 0 &&
                (section.size() == known.size() || section[known.size()] == '/'))
                break;
            known_.pop_back();
        }
        if (!known_.empty() && known_.back().first.size() == section.size())
            return known_.back().second;
        std::string numbered;
        std::size_t begin = 0;
        if (!known_.empty()) {
            numbered = known_.back().second + "/";
            begin = known_.back().first.size() + 1;
        }
        append_parts(numbered, section, begin);
        known_.emplace_back(section, numbered);
        return numbered;
    }

    // A count that changed alters the numbered form of the sections as long
    // as its path or longer.
    void changed(const std::string& path) {
        while (!known_.empty() && known_.back().first.size() >= path.size())
            known_.pop_back();
    }

    Counters counters_;
    // Counters an end tag may drop other than by their path's beginning.
    std::set<std::string> odd_, top_level_;
    // Sections whose numbered form is known, each beginning with the one
    // before it.
    std::vector<std::pair<std::string, std::string>> known_;
};

} // namespace

// ConfigAttribute

ConfigAttribute& ConfigAttribute::operator=(const std::string& text) {
    text_ = text;
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(const char* text) {
    text_ = text ? text : "";
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(int value) {
    text_ = decimal_text(value);
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(unsigned int value) {
    text_ = decimal_text(value);
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(float value) {
    if (std::isnan(value)) {
        text_ = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        text_ = value < 0 ? "-inf" : "inf";
    } else {
        // The same text as "%.9g" in the C locale, whatever the locale is.
        char buffer[32];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
        if (result.ec != std::errc())
            conversion_error("tavik::wendle::ConfigAttribute::operator =",
                             "Cannot convert value to string");
        text_.assign(buffer, result.ptr);
    }
    return *this;
}

ConfigAttribute& ConfigAttribute::operator=(bool value) {
    text_ = value ? "true" : "false";
    return *this;
}

ConfigAttribute::operator int() const {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parse_integer(text_, uint64_t{1} << 31, negative, magnitude) ||
        (!negative && magnitude > static_cast<uint64_t>(std::numeric_limits<int>::max())))
        conversion_error("tavik::wendle::ConfigAttribute::operator int",
                         "Cannot convert value to Int");
    return negative ? static_cast<int>(-static_cast<int64_t>(magnitude))
                    : static_cast<int>(magnitude);
}

ConfigAttribute::operator unsigned int() const {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parse_integer(text_, std::numeric_limits<uint32_t>::max(), negative, magnitude))
        conversion_error("tavik::wendle::ConfigAttribute::operator unsigned int",
                         "Cannot convert value to UInt");
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

ConfigAttribute::operator float() const {
    std::string rest = text_;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.erase(0, 1);
    }
    float value = 0;
    if (iequals(rest, "nan")) {
        value = std::numeric_limits<float>::quiet_NaN();
    } else if (iequals(rest, "inf") || iequals(rest, "infinity")) {
        value = std::numeric_limits<float>::infinity();
    } else {
        const char* begin = rest.data();
        const char* end = begin + rest.size();
        const auto result = std::from_chars(begin, end, value, std::chars_format::general);
        if (rest.empty() || rest[0] == '-' || result.ec != std::errc() || result.ptr != end ||
            !std::isfinite(value))
            conversion_error("tavik::wendle::ConfigAttribute::operator float",
                             "Cannot convert value to float");
    }
    return negative ? -value : value;
}

ConfigAttribute::operator bool() const {
    return text_ == "true" || text_ == "1";
}

// ConfigFile

void ConfigFile::register_value(BasicConfigValue* value) {
    values_.push_back(value);
}

bool ConfigFile::init_values() {
    bool added = false;
    for (BasicConfigValue* value : values_)
        if (value->init_value())
            added = true;
    return added;
}

bool ConfigFile::load(const std::string& file) {
    elements_.clear();
    kept_files_.erase(file);
    set_aside_as_.clear();
    path_ = file;
    told_.clear();
    // A file on disk that cannot be opened or read is not damage: it stays
    // as it is and is never written over.
    if (std::error_code error; std::filesystem::exists(file, error)) {
        const platform::FileHandle handle = platform::file_open(file, true, false, false);
        char byte = 0;
        const bool readable =
            handle != platform::kInvalidFile && platform::file_read(handle, &byte, 1) >= 0;
        const int64_t size = readable ? platform::file_size(handle) : -1;
        if (handle != platform::kInvalidFile)
            platform::file_close(handle);
        if (!readable) {
            log_text_entry(warning_log, "Configuration file cannot be read: ") << file << std::endl;
            kept_files_.insert(file);
            return false;
        }
        // Far past anything the program writes: damage, set aside unread.
        if (!fits_config_size_limit(static_cast<uint64_t>(size))) {
            log_text_entry(warning_log, "Configuration file larger than ")
                << kConfigFileSizeLimit << " bytes, not read: " << file << std::endl;
            if (!set_aside_bad_disk_file(file, &set_aside_as_))
                kept_files_.insert(file);
            return false;
        }
    }
    xml::VelkXMLParser parser;
    if (!parser.OpenFile(file))
        return false;
    Velk::XMLParserElement element;
    // A file cut short ends inside an element, which the parser takes
    // without a word.
    int open_elements = 0;
    while (parser.ReadElement(&element)) {
        if (element.kind == Velk::XMLParserElement::TYPE_END)
            --open_elements;
        if (element.kind != Velk::XMLParserElement::TYPE_START)
            continue;
        ++open_elements;
        if (element.attributes.empty())
            continue;
        const std::string key =
            strip_document_element(platform::wide_to_utf8(element.section + L"/" + element.value));
        Attributes& attributes = elements_[key];
        for (const auto& [name, value] : element.attributes)
            attributes.emplace_back(platform::wide_to_utf8(name),
                                    ConfigAttribute(platform::wide_to_utf8(value)));
    }
    // What a written file cannot hold stays only in the file as found, which
    // is set aside like a malformed one.
    bool outside = false;
    for (auto it = elements_.begin(); it != elements_.end();) {
        Attributes& attributes = it->second;
        const std::size_t before = attributes.size();
        if (is_element_key(it->first))
            std::erase_if(attributes, [](const auto& a) { return !is_written(a.first, a.second); });
        else
            attributes.clear();
        outside = outside || attributes.size() != before;
        it = attributes.empty() ? elements_.erase(it) : std::next(it);
    }
    if (outside)
        log_text_entry(warning_log, "Configuration file holds names or values that are not XML: ")
            << file << std::endl;
    if (parser.HasError())
        log_text_entry(warning_log, "Configuration file is damaged, ")
            << parser.error_text() << ": " << file << std::endl;
    // As a file past the size limit: what came before the bound is no
    // setting of the player's, and written again it would be refused again.
    // So is a file whose settings save could not write back within the
    // limit (values that grow when written, as characters XML must escape).
    const bool unwritable =
        !parser.IsShapeRefused() && !fits_config_size_limit(written_form(elements_, true).size());
    if (unwritable)
        log_text_entry(warning_log, "Configuration file holds more than ")
            << kConfigFileSizeLimit << " bytes of settings once written, not read: " << file
            << std::endl;
    if (parser.IsShapeRefused() || unwritable) {
        elements_.clear();
        if (!set_aside_bad_disk_file(file, &set_aside_as_))
            kept_files_.insert(file);
        return false;
    }
    const bool cut = !parser.HasError() && open_elements != 0;
    if (cut)
        log_text_entry(warning_log, "Configuration file ends inside an element: ") << file << std::endl;
    if ((parser.HasError() || outside || cut) && !set_aside_bad_disk_file(file, &set_aside_as_))
        kept_files_.insert(file);
    return true;
}

bool ConfigFile::save(const std::string& file) const {
    if (is_kept(file)) {
        log_text_entry(warning_log, "Configuration file not written over: ")
            << file << std::endl;
        return false;
    }
    for (const auto& [key, attributes] : elements_) {
        if (!is_element_key(key)) {
            log_text_entry(warning_log, "Configuration element not written, its name is not "
                                        "XML: ")
                << key << std::endl;
            continue;
        }
        for (const auto& [name, value] : attributes)
            if (!is_written(name, value))
                log_text_entry(warning_log, "Configuration value not written, it is not XML: ")
                    << key << "/@" << name << std::endl;
    }
    // One attribute a line; a file that would then pass the limit has its
    // attributes on their element's line, as a file the load took may.
    std::string out = written_form(elements_, false);
    if (!fits_config_size_limit(out.size()))
        out = written_form(elements_, true);
    // The next load would set such a file aside unread: the one on disk
    // keeps its settings instead.
    if (!fits_config_size_limit(out.size())) {
        log_text_entry(warning_log, "Configuration file not written, it would pass ")
            << kConfigFileSizeLimit << " bytes: " << file << std::endl;
        errno = EFBIG;
        return false;
    }
    return write_file_safely(file, out);
}

const ConfigAttribute* ConfigFile::find_attribute(const std::string& key) const {
    return const_cast<ConfigFile*>(this)->find_attribute(key);
}

ConfigAttribute* ConfigFile::find_attribute(const std::string& key) {
    std::string element, attribute;
    if (!split_key(key, element, attribute))
        return nullptr;
    const auto found = elements_.find(element);
    if (found == elements_.end())
        return nullptr;
    for (auto& [name, value] : found->second)
        if (name == attribute)
            return &value;
    return nullptr;
}

void ConfigFile::add_missing_values(const ConfigFile& other) {
    for (const auto& [element, attributes] : other.elements_)
        for (const auto& [name, value] : attributes)
            if (const std::string key = element + "/@" + name; !has_value(key))
                add_value(key, value.text());
}

void ConfigFile::add_value(const std::string& key, const std::string& text) {
    std::string element, attribute;
    if (split_key(key, element, attribute))
        elements_[element].emplace_back(attribute, ConfigAttribute(text));
}

bool ConfigFile::get_bool(const std::string& key, bool fallback) const {
    const ConfigAttribute* attribute = find_attribute(key);
    return attribute ? static_cast<bool>(*attribute) : fallback;
}

template <class T> T ConfigFile::read_number(const std::string& key, T fallback) const {
    const ConfigAttribute* attribute = find_attribute(key);
    if (!attribute)
        return fallback;
    try {
        return static_cast<T>(*attribute);
    } catch (const std::domain_error& e) {
        log_text_entry(warning_log, "Configuration value ")
            << key << "=\"" << attribute->text() << "\" taken as its default: " << e.what()
            << std::endl;
    }
    // The player edits these files by hand and finds the value by its
    // attribute name.
    if (!path_.empty() && told_.insert(key).second)
        add_unread_value_notice(path_,
                                key.substr(key.rfind('@') + 1) + "=\"" + attribute->text() + "\"");
    return fallback;
}

int32_t ConfigFile::get_int(const std::string& key, int32_t fallback) const {
    return read_number<int>(key, fallback);
}

float ConfigFile::get_float(const std::string& key, float fallback) const {
    return read_number<float>(key, fallback);
}

void ConfigFile::set_bool(const std::string& key, bool value) {
    if (ConfigAttribute* attribute = find_attribute(key))
        *attribute = value ? "1" : "0";
    else
        add_value(key, value ? "true" : "false");
}

void ConfigFile::set_int(const std::string& key, int32_t value) {
    ConfigAttribute text;
    text = value;
    if (ConfigAttribute* attribute = find_attribute(key))
        *attribute = text;
    else
        add_value(key, text.text());
}

void ConfigFile::set_float(const std::string& key, float value) {
    ConfigAttribute text;
    text = value;
    if (ConfigAttribute* attribute = find_attribute(key))
        *attribute = text;
    else
        add_value(key, text.text());
}

ConfigFile& application_config_file() {
    static ConfigFile file;
    return file;
}

ConfigFile& user_config_file() {
    static ConfigFile file;
    return file;
}

int32_t user_config_get_int(const std::string& key, int32_t fallback) {
    return user_config_file().get_int(key, fallback);
}

void user_config_set_int(const std::string& key, int32_t value) {
    user_config_file().set_int(key, value);
}

// ConfigAttributeMap

ConfigAttributeMap::ConfigAttributeMap(const std::string& file) {
    load(file);
}

bool ConfigAttributeMap::load(const std::string& file) {
    values_.clear();
    loaded_ = false;
    xml::VelkXMLParser parser;
    if (!parser.OpenFile(file))
        return false;
    loaded_ = true;
    ListNumbers numbers;
    Velk::XMLParserElement element;
    while (parser.ReadElement(&element)) {
        if (element.kind == Velk::XMLParserElement::TYPE_END) {
            numbers.close(platform::wide_to_utf8(element.section));
            continue;
        }
        if (element.kind != Velk::XMLParserElement::TYPE_START || element.attributes.empty())
            continue;
        const std::string numbered = numbers.open(platform::wide_to_utf8(element.section),
                                                  platform::wide_to_utf8(element.value));
        for (const auto& [attribute, value] : element.attributes)
            values_[strip_document_element(numbered + "/@" + platform::wide_to_utf8(attribute))] =
                ConfigAttribute(platform::wide_to_utf8(value));
    }
    if (parser.HasError())
        log_text_entry(warning_log, "Settings file is damaged, ")
            << parser.error_text() << ": " << file << std::endl;
    return true;
}

std::string ConfigAttributeMap::get(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second.text();
}

void ConfigAttributeMap::get_attributes(const std::string& element,
                                        std::map<std::string, ConfigAttribute>& target) const {
    target.clear();
    const std::string prefix = element + "/@";
    for (auto it = values_.lower_bound(prefix);
         it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        target.emplace(it->first.substr(prefix.size()), it->second);
}

} // namespace tavik::wendle
