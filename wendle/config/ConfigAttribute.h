// The configuration files: the application file (the program's switches)
// and the user file (the player's options), held in memory as elements with
// attribute lists and addressed by keys "element/@attribute"
// ("options/@music_volume"). Values are texts with typed conversions in the
// C locale. ConfigAttributeMap reads other small settings documents once.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavik::wendle {

class BasicConfigValue;

// The largest configuration file ConfigFile reads from the disk and writes to
// it: the program writes a few kilobytes.
inline constexpr std::uint64_t kConfigFileSizeLimit = 1 << 20;
// True for a file of `bytes` bytes within that limit; the reader and the
// writer both ask it.
inline bool fits_config_size_limit(std::uint64_t bytes) { return bytes <= kConfigFileSizeLimit; }

// One attribute value: its text, converted on demand. A text that does not
// convert raises std::domain_error ("Cannot convert value to Int", "... to
// UInt", "... to float").
class ConfigAttribute {
public:
    ConfigAttribute() = default;
    ConfigAttribute(std::string text) : text_(std::move(text)) {}
    ConfigAttribute(const char* text) : text_(text ? text : "") {}

    ConfigAttribute& operator=(const std::string& text);
    ConfigAttribute& operator=(const char* text);
    ConfigAttribute& operator=(int value);
    ConfigAttribute& operator=(unsigned int value);
    // "nan", "-nan", "inf", "-inf", else nine significant digits ("%.9g").
    ConfigAttribute& operator=(float value);
    // "true" or "false".
    ConfigAttribute& operator=(bool value);

    // Optional "+" or "-" and decimal digits only, within the int range.
    explicit operator int() const;
    // Optional sign and digits within 32 bits; "-" negates modulo 2^32.
    explicit operator unsigned int() const;
    // A decimal number, or nan / inf / infinity in any case, optional sign.
    explicit operator float() const;
    // True for exactly "true" or "1".
    explicit operator bool() const;

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class ConfigFile {
public:
    using Attributes = std::vector<std::pair<std::string, ConfigAttribute>>;
    using Elements = std::map<std::string, Attributes>;

    // Adds a setting to the ones init_values initialises, in order.
    void register_value(BasicConfigValue* value);
    // Initialises every registered setting; true when any added its default.
    bool init_values();

    // Replaces the elements by the file's (registered settings stay). False
    // when the file cannot be opened; one that is there but cannot be opened
    // or read is kept as it is (save never writes over it). A file on the
    // disk larger than kConfigFileSizeLimit is damage: set aside unread (the
    // elements left empty), false; so is one whose settings save could not
    // write within that limit, and one past the bounds of
    // platform/files/xml_shape.h (nested too deeply, too many elements),
    // whatever was read of it dropped. A malformed file
    // keeps what was read before the error. Names that are not XML and values
    // XML cannot carry are not taken. A malformed file, or one holding such
    // names or values, is set aside as found (set_aside_as names the kept
    // copy; save never writes over it when that failed).
    bool load(const std::string& file);
    // Where the last load set its file aside; empty when it did not.
    const std::string& set_aside_as() const { return set_aside_as_; }
    // True for a file that save never writes over.
    bool is_kept(const std::string& file) const { return kept_files_.count(file) != 0; }
    // Writes a well-formed file, UTF-8 with a byte-order mark and CR LF line
    // ends: keys "a/b" as nested elements, a repeated attribute name in a
    // repeated element, so that every value reads back as it was; what XML
    // cannot hold is left out (and logged). Each attribute has a line of its
    // own, unless the file would then pass kConfigFileSizeLimit: then an
    // element's attributes share its line. The old file is replaced only by
    // a complete new one; false when the file cannot be written, errno then
    // holding the reason: EFBIG for a file that would pass the limit all the
    // same (not written: the next load would refuse it). A file never written
    // over (is_kept) is refused without a reason.
    bool save(const std::string& file) const;

    // Adds every value of `other` that this file lacks, in `other`'s order;
    // the values it holds stay as they are.
    void add_missing_values(const ConfigFile& other);

    // The attribute of the key, or null.
    const ConfigAttribute* find_attribute(const std::string& key) const;
    ConfigAttribute* find_attribute(const std::string& key);
    bool has_value(const std::string& key) const { return find_attribute(key) != nullptr; }
    // Appends (attribute, text) to the key's element, creating the element.
    void add_value(const std::string& key, const std::string& text);

    // The default when the key is absent or its text does not convert, else
    // the attribute's conversion. A text that does not convert is logged and,
    // in a file read from disk, told to the player once per load (the file
    // notices); the text stays as it is.
    bool get_bool(const std::string& key, bool fallback) const;
    int32_t get_int(const std::string& key, int32_t fallback) const;
    float get_float(const std::string& key, float fallback) const;
    // Replaces the text of an existing key, else adds the key. A bool
    // replaces with "1" or "0" and adds "true" or "false".
    void set_bool(const std::string& key, bool value);
    void set_int(const std::string& key, int32_t value);
    void set_float(const std::string& key, float value);

    const Elements& elements() const { return elements_; }
    void clear() { elements_.clear(); }

private:
    template <class T> T read_number(const std::string& key, T fallback) const;

    std::vector<BasicConfigValue*> values_;
    Elements elements_;
    // The file of the last load, and the keys whose texts did not convert
    // since then: the player hears of each once.
    std::string path_;
    mutable std::set<std::string> told_;
    // Files that could not be opened, or damaged ones that could not be set
    // aside: never written over.
    std::set<std::string> kept_files_;
    std::string set_aside_as_;
};

// The two process-wide files, made on first use (also from static
// initialisers).
ConfigFile& application_config_file();
ConfigFile& user_config_file();

// An int option of the user file (the default when absent), and its setter.
int32_t user_config_get_int(const std::string& key, int32_t fallback);
void user_config_set_int(const std::string& key, int32_t value);

// A small settings document read once: every attribute under its key
// "element/@attribute", where elements whose names end in "." are numbered
// ("slot.1", "slot.2").
class ConfigAttributeMap {
public:
    ConfigAttributeMap() = default;
    explicit ConfigAttributeMap(const std::string& file);

    // Clears the map and reads the file; false when it cannot be opened.
    bool load(const std::string& file);
    bool loaded() const { return loaded_; }

    // The text of the key, or the empty text.
    std::string get(const std::string& key) const;
    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    // Every attribute of the element, keyed by the attribute name alone.
    void get_attributes(const std::string& element,
                        std::map<std::string, ConfigAttribute>& target) const;

    const std::map<std::string, ConfigAttribute>& values() const { return values_; }

private:
    std::map<std::string, ConfigAttribute> values_;
    bool loaded_ = false;
};

} // namespace tavik::wendle
