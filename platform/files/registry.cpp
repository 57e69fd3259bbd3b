/*
 * Imitates the current-user part of the Windows registry with one XML file per company and product
 * below the configuration folder. Opening a key loads that file into a shared File object, and
 * each handle is a heap Key pointing to it, so all keys of one product see each other's changes at
 * once. Values are read and set in memory; closing a key saves the whole file if anything changed.
 * A damaged file is set aside before a new one takes its place. The shared maps and flags carry no
 * lock, so callers must not overlap their calls.
 */
#include "platform/files/registry.h"

#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/files/safe_write.h"
#include "platform/files/xml_shape.h"
#include "platform/system/diagnostic.h"
#include "platform/text/text.h"

namespace platform {
namespace {

struct Value {
    DWORD type = REG_BINARY;
    // Held exactly as the caller passed them, text included, with no conversion and no added
    // terminator.
    std::vector<uint8_t> bytes;
};

// Makes map lookups ignore ASCII case. The spelling used when an entry was first inserted is the
// one that is kept and saved.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return ascii_icompare(a, b) < 0;
    }
};

using Values = std::map<std::string, Value, NoCase>;
using Keys = std::map<std::string, Values, NoCase>; // by key path below the product

struct File {
    std::string path;
    Keys keys;
    int open_keys = 0;
    // Set by a new key or a set value and cleared only after a successful save, so a failed save
    // is tried again at the next close.
    bool dirty = false;
    bool kept = false; // could not be read or set aside: never written over
};

struct Key {
    // Keeps the loaded file alive for as long as the key is open.
    std::shared_ptr<File> file;
    std::string path; // below the product, "" for the product's own key
};

// Weak, so an entry here does not keep a file in memory: once its last owner is gone, the next
// open reads the disk again.
std::map<std::string, std::weak_ptr<File>> g_files;
std::set<std::string> g_failures_told; // files whose failed write was told, once a run
// While changes stay in memory, every file opened is held for the rest of
// the run, so that a key opened again finds what was set.
bool g_in_memory = false;
std::vector<std::shared_ptr<File>> g_held;

// Splits "SOFTWARE\company\product[\rest]"; false outside a product's tree.
bool split(const std::string& sub, std::string* company, std::string* product, std::string* rest) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : sub) {
        if (c == '\\') {
            // Empty parts are dropped, so doubled, leading or trailing backslashes make no
            // difference.
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    if (parts.size() < 3 || ascii_icompare(parts[0], "SOFTWARE") != 0)
        return false;
    // Company and product become folder names, so a part that could lead out of the configuration
    // folder is refused.
    for (const auto& p : parts)
        if (p == "." || p == ".." || p.find('/') != std::string::npos)
            return false;
    *company = parts[1];
    *product = parts[2];
    rest->clear();
    // "Software\Foo\Bar\A\B" gives "Foo", "Bar" and "A\B"; with three parts the rest stays empty,
    // meaning the product's own key.
    for (size_t i = 3; i < parts.size(); ++i)
        *rest += (rest->empty() ? "" : "\\") + parts[i];
    return true;
}

int hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// On false, keys may already be partly filled, and the caller must clear them. The reason stays
// empty unless the shape check supplied one.
bool parse(const std::string& bytes, Keys* keys, std::string* why) {
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size()))
        return false;
    *why = xml_shape_refusal(doc);
    if (!why->empty())
        return false;
    pugi::xml_node root = doc.child("registry");
    if (!root)
        return false;
    for (pugi::xml_node k : root.children("key")) {
        // Indexing creates the key even when it has no values, so empty keys survive saving and
        // loading.
        Values& values = (*keys)[k.attribute("path").as_string()];
        for (pugi::xml_node v : k.children("value")) {
            Value value;
            std::string type = v.attribute("type").as_string();
            // These are the decimal type numbers that write stores. An unknown one rejects the
            // whole file rather than losing a value at the next save.
            if (type == "1")
                value.type = REG_SZ;
            else if (type == "3")
                value.type = REG_BINARY;
            else if (type == "4")
                value.type = REG_DWORD;
            else
                return false;
            std::string text = v.attribute("bytes").as_string();
            if (text.size() % 2)
                return false;
            for (size_t i = 0; i < text.size(); i += 2) {
                // Two digits make one byte: "4f" gives 4 * 16 + 15 = 79. An odd length was refused
                // above, so i + 1 stays inside the text.
                int hi = hex(text[i]), lo = hex(text[i + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                value.bytes.push_back(uint8_t(hi * 16 + lo));
            }
            values[v.attribute("name").as_string()] = std::move(value);
        }
    }
    return true;
}

// A static inside the function is built on first use, so the order in which other static objects
// start does not matter.
RegistryFileSink& file_sink() {
    static RegistryFileSink sink;
    return sink;
}

void tell(RegistryFileEvent event, const std::string& path, const std::string& kept = {}) {
    if (file_sink())
        file_sink()(event, path, kept);
}

std::shared_ptr<File> open_file(const std::string& company, const std::string& product) {
    std::string path = config_folder() + "/" + company + "/" + product + "/registry.xml";
    // A file still in use is shared, not read again: with two separate copies, the later save
    // would wipe out changes made through the other.
    if (auto f = g_files[path].lock())
        return f;
    auto f = std::make_shared<File>();
    f->path = path;
    std::string bytes;
    // A missing file is the normal first run: it counts as whole, passes by the failure branches
    // and starts with no keys.
    const bool exists = path_exists(path);
    const FileRead read = exists ? file_read_at_most(path, kRegistryFileSizeLimit, bytes) : FileRead::whole;
    if (!exists) {
    } else if (read == FileRead::not_opened || read == FileRead::read_failed) {
        // Not damage: it stays as it is and is never written over.
        f->kept = true;
        report_diagnostic("Registry file " + path + " cannot be read; it is left as it is",
                              DiagnosticLevel::warning);
        tell(RegistryFileEvent::not_opened, path);
    } else if (std::string why; read == FileRead::too_large || !parse(bytes, &f->keys, &why)) {
        // Removes whatever parse had stored before it met the damage.
        f->keys.clear();
        std::string bad;
        if (!why.empty())
            why = ": " + why;
        // Once the damaged file has moved away, its path is free for the next save. If the move
        // fails, the kept flag blocks saving, so the damaged data is not lost.
        if (set_aside_bad_file(path, &bad) && !bad.empty()) {
            report_diagnostic("Registry file " + path + " is damaged" + why + "; set aside as " + bad,
                              DiagnosticLevel::warning);
            tell(RegistryFileEvent::set_aside, path, bad);
        } else {
            f->kept = true;
            report_diagnostic("Registry file " + path + " is damaged and could not be set aside",
                              DiagnosticLevel::warning);
            tell(RegistryFileEvent::not_opened, path);
        }
    }
    g_files[path] = f;
    if (g_in_memory)
        g_held.push_back(f);
    return f;
}

bool write(const File& f) {
    if (f.kept)
        return false;
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("registry");
    static const char* digits = "0123456789abcdef";
    for (const auto& [path, values] : f.keys) {
        pugi::xml_node k = root.append_child("key");
        k.append_attribute("path") = path.c_str();
        for (const auto& [name, v] : values) {
            pugi::xml_node n = k.append_child("value");
            n.append_attribute("name") = name.c_str();
            n.append_attribute("type") = std::to_string(v.type).c_str();
            std::string text;
            // The reverse of the decoding in parse: 79 becomes "4f".
            for (uint8_t b : v.bytes) {
                text += digits[b >> 4];
                text += digits[b & 15];
            }
            n.append_attribute("bytes") = text.c_str();
        }
    }
    std::string folder = f.path.substr(0, f.path.rfind('/'));
    // Makes the folders from the top down, "/a" and then "/a/b". Failures are passed over because
    // most levels usually exist; a folder really missing shows up when the file is written.
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/')
            folder_create(folder.substr(0, i));
    std::ostringstream text;
    doc.save(text, "  ");
    return write_file_safely(f.path, text.str());
}

long make_key(const std::wstring& sub, bool create, HKEY* out, DWORD* disposition) {
    std::string company, product, rest;
    // Outside a product's tree, creating is denied, while opening just finds nothing.
    if (!split(wide_to_utf8(sub), &company, &product, &rest))
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    auto f = open_file(company, product);
    bool exists = f->keys.count(rest) != 0;
    if (!exists && !create)
        return ERROR_FILE_NOT_FOUND;
    if (!exists) {
        // Indexing inserts an empty set of values, which is enough for the key to exist; the dirty
        // mark gets it saved even if no value is set.
        f->keys[rest];
        f->dirty = true;
    }
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    // The Key allocated next belongs to the handle and is freed by RegCloseKey, so each successful
    // open needs one close.
    ++f->open_keys;
    *out = reinterpret_cast<HKEY>(new Key{f, rest});
    return ERROR_SUCCESS;
}

// The predefined roots are plain numbers in this range, not pointers, and must not be dereferenced
// or deleted.
Key* key_of(HKEY k) {
    auto v = reinterpret_cast<uintptr_t>(k);
    if (!k || (v >= 0x80000000u && v <= 0x80000006u))
        return nullptr;
    return reinterpret_cast<Key*>(k);
}

} // namespace

long RegOpenKeyExW(HKEY root, const wchar_t* sub, DWORD, DWORD, HKEY* key) {
    if (!key || root != HKEY_CURRENT_USER || !sub)
        return ERROR_FILE_NOT_FOUND;
    return make_key(sub, false, key, nullptr);
}

long RegCreateKeyExW(HKEY root, const wchar_t* sub, DWORD, const wchar_t*, DWORD, DWORD, void*,
                     HKEY* key, DWORD* disposition) {
    if (!key || root != HKEY_CURRENT_USER || !sub)
        return ERROR_ACCESS_DENIED;
    return make_key(sub, true, key, disposition);
}

long RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD length) {
    Key* k = key_of(key);
    // Null data is accepted only with length 0, which stores an empty value.
    if (!k || (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) || (!data && length))
        return ERROR_ACCESS_DENIED;
    Value v{type, std::vector<uint8_t>(data, data + length)};
    // A null name stands for the key's unnamed value, stored under "". The file is marked dirty
    // even when the new bytes equal the old.
    k->file->keys[k->path][wide_to_utf8(name ? name : L"")] = std::move(v);
    k->file->dirty = true;
    return ERROR_SUCCESS;
}

long RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* length) {
    Key* k = key_of(key);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    const Values& values = k->file->keys[k->path];
    auto it = values.find(wide_to_utf8(name ? name : L""));
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second;
    if (type)
        *type = v.type;
    DWORD need = DWORD(v.bytes.size());
    // Null data asks only for type and size. For an 8-byte value and a 4-byte buffer nothing is
    // copied, the length becomes 8 and ERROR_MORE_DATA tells the caller to try again with more
    // room.
    if (data) {
        if (!length || *length < need) {
            if (length)
                *length = need;
            return ERROR_MORE_DATA;
        }
        std::copy(v.bytes.begin(), v.bytes.end(), data);
    }
    if (length)
        *length = need;
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key) {
    Key* k = key_of(key);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    // This copy keeps the file alive past the delete below, which may drop the last other
    // reference to it.
    std::shared_ptr<File> f = k->file;
    delete k;
    --f->open_keys;
    // In memory-only mode the dirty mark stays set, so the changes are still known to be unsaved.
    if (!f->dirty || g_in_memory)
        return ERROR_SUCCESS;
    if (!write(*f)) {
        // insert reports true only for a path not seen before, so repeated failures reach the sink
        // once. Kept files are left out because open_file has already told of them.
        if (!f->kept && g_failures_told.insert(f->path).second)
            tell(RegistryFileEvent::not_saved, f->path);
        return ERROR_WRITE_FAULT;
    }
    f->dirty = false;
    return ERROR_SUCCESS;
}

void set_registry_file_sink(RegistryFileSink sink) {
    file_sink() = std::move(sink);
}

// Turning the mode off releases the held files: one without open keys disappears with its unsaved
// changes, while one still open is saved when a key of it closes.
void keep_registry_in_memory(bool keep) {
    g_in_memory = keep;
    g_held.clear();
    if (!keep)
        return;
    // Files already open when the mode starts must be held too, or their changes would vanish with
    // their last key.
    for (const auto& [path, file] : g_files)
        if (auto f = file.lock())
            g_held.push_back(f);
}

} // namespace platform
