/*
 * Keeps the texts of a language in an XML document and holds the process-wide list of such stores.
 * load checks a file's bytes with a parse of its own before the document reader gets the file,
 * then takes a hold on it. The hold, the modified flag and the unreadable flag together decide in
 * write_to whether a save reaches the disk. Changes go through set_text and remove, which mark the
 * store modified and tell the listeners. create_language_text lists a store before loading it, and
 * after destroy_language_texts the list stays empty.
 */
#include "wendle/xml/LanguageText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <exception>

#include "paklib/PakInterface.h"
#include "platform/files/file.h"
#include "platform/files/xml_shape.h"
#include "platform/text/text.h"
#include "t/Log.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::wendle {

namespace {

// One flag for all stores, read by get_text when a text is missing.
bool create_missing = false;

bool is_attribute_path(const std::string& path) {
    return path.find("/@") != std::string::npos;
}

bool is_space(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring trim(const std::wstring& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Plain text and CDATA both count, and comments or elements before them are passed over. Without
// any text the null node is returned, whose value reads as an empty string.
pugi::xml_node first_text_child(const pugi::xml_node& node) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child;
    return pugi::xml_node();
}

// Reads the whole file through the pak layer; false when it is in neither a
// pak nor on disk.
bool read_bytes(const std::string& file, std::string& bytes) {
    paklib::PakFileHandle* f = paklib::pak_fopen(file.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = paklib::pak_fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    paklib::pak_fclose(f);
    return true;
}

// A plain pointer, so the stores are freed when destroy_language_texts is called and not at some
// point of static destruction.
std::vector<std::shared_ptr<LanguageText>>* registry = nullptr;
bool registry_destroyed = false;

} // namespace

std::string node_path_of(const std::string& path) {
    const size_t at = path.rfind("/@");
    return at == std::string::npos ? path : path.substr(0, at);
}

std::string attribute_of(const std::string& path) {
    const size_t at = path.rfind("/@");
    return at == std::string::npos ? std::string() : path.substr(at + 2);
}

void set_create_missing_texts(bool create) {
    create_missing = create;
}

bool create_missing_texts() {
    return create_missing;
}

// The document exists from the start, so lookups before the first load simply find nothing.
LanguageText::LanguageText() : document_(std::make_shared<xml::PugiXmlNodeReader>()) {}

LanguageText::~LanguageText() {
    release_hold();
    listeners_.clear();
}

void LanguageText::hold() {
    // Does nothing while a hold is already taken or before load has given a file name; -1 stands
    // for no hold.
    if (handle_ == -1 && !file_name_.empty())
        handle_ = platform::file_hold(file_name_);
}

void LanguageText::release_hold() {
    if (handle_ != -1)
        platform::file_close(handle_);
    handle_ = -1;
}

void LanguageText::load(const std::string& file) {
    // The handle belongs to the previously loaded file, so it is closed before the name changes.
    // Listeners are not told that the texts were replaced.
    release_hold();
    document_ = std::make_shared<xml::PugiXmlNodeReader>();
    unreadable_ = false;
    bool loaded = false;
    std::string bytes;
    if (read_bytes(file, bytes)) {
        // Parsed here first: the reader sets a file that does not parse aside,
        // and the user's language file must stay where it is.
        pugi::xml_document probe;
        const pugi::xml_parse_result result =
            probe.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
        // XML that parses can still be refused for its shape; either way the file counts as
        // unreadable and the document stays empty.
        const std::string refusal = result ? platform::xml_shape_refusal(probe) : std::string();
        if (result && refusal.empty()) {
            try {
                loaded = document_->load(file);
            } catch (const std::exception& e) {
                if (LogEntry entry = log_text_entry(warning_log, e.what()))
                    entry << std::endl;
            }
        } else {
            unreadable_ = true;
            if (LogEntry e = log_text_entry(warning_log, "Error loading "))
                e << file << " error offset: " << result.offset << " error description: "
                  << (refusal.empty() ? result.description() : refusal) << std::endl;
        }
    }
    // A document that did not come from the file differs from it, so it starts out modified.
    modified_ = !loaded;
    file_name_ = file;
    // file_name_ must be set by now, as hold opens that name. A store that was unlocked stays
    // without a hold across loads.
    if (!released_)
        hold();
}

void LanguageText::set_locked(bool locked) {
    // Remembered as well as acted on, so that a later load knows whether to take a hold.
    released_ = !locked;
    if (locked)
        hold();
    else
        release_hold();
}

void LanguageText::save() {
    write_to(file_name_);
}

void LanguageText::save_as(const std::string& file) {
    write_to(file);
}

void LanguageText::write_to(const std::string& file) {
    // save_as passes the same gates as save: an unlocked, unmodified or unheld store writes
    // nothing, whatever the target.
    if (released_ || !modified_ || handle_ == -1)
        return;
    if (unreadable_) {
        if (LogEntry e = log_text_entry(warning_log, "Language texts not saved: "))
            e << file_name_ << " could not be read, so it is not written over" << std::endl;
        return;
    }
    // The hold would make the program's own write open fail, so it is given up for the save and
    // taken again afterwards. It goes back on file_name_ even when save_as wrote to another file.
    release_hold();
    document_->save(file);
    hold();
}

bool LanguageText::exists(const std::string& path) const {
    if (!is_attribute_path(path))
        return bool(document_->find_node(path));
    const pugi::xml_node node = document_->find_node(node_path_of(path));
    // An attribute with an empty value still exists, just as an element without text does above.
    return node && node.attribute(attribute_of(path).c_str());
}

std::wstring LanguageText::get_text(const std::string& path) {
    if (!is_attribute_path(path)) {
        pugi::xml_node node = document_->find_node(path);
        // With the flag set, a mere lookup changes the document: it marks the store modified and
        // tells the listeners.
        if (!node && create_missing) {
            set_text(path, L"");
            node = document_->find_node(path);
        }
        if (!node)
            return platform::utf8_to_wide(path);
        // An element that exists without text answers an empty string, not its path.
        return trim(platform::utf8_to_wide(first_text_child(node).value()));
    }
    std::wstring value;
    const std::string name = attribute_of(path);
    if (document_->get_attribute(node_path_of(path), name, value))
        return value;
    if (create_missing) {
        // set_text stores an attribute's own name when it creates one from an empty value, so
        // "root/tutorial/@level_up" then reads "level_up".
        set_text(path, L"");
        if (document_->get_attribute(node_path_of(path), name, value))
            return value;
    }
    return platform::utf8_to_wide(path);
}

void LanguageText::set_text(const std::string& path, const std::wstring& value) {
    if (path.empty())
        return;
    modified_ = true;
    const bool attribute = is_attribute_path(path);
    if (!exists(path)) {
        if (attribute) {
            const std::string name = attribute_of(path);
            if (name.empty())
                return;
            // Only a new attribute gets its name in place of an empty value; an existing one can
            // be set to empty below. Listeners hear the stored value, not the one passed in.
            const std::wstring stored = value.empty() ? platform::utf8_to_wide(name) : value;
            const std::string node_path = node_path_of(path);
            pugi::xml_node node = document_->find_node(node_path);
            // The element may be missing as well, and is then created before the attribute is
            // added.
            if (!node)
                node = document_->create_path(node_path);
            pugi::xml_attribute a = node.append_attribute(name.c_str());
            xml::set_wide_value(a, stored);
            notify_changed(path, stored);
            return;
        }
        // Only the element is made here; the code below finds it again and gives it its text.
        document_->create_path(path);
    }
    if (!attribute) {
        pugi::xml_node node = document_->find_node(path);
        // Only the first piece of text is replaced, and child elements stay. An element without
        // text gets a new text node after its existing children.
        pugi::xml_node text = first_text_child(node);
        if (!text)
            text = node.append_child(pugi::node_pcdata);
        text.set_value(platform::wide_to_utf8(value).c_str());
    } else {
        // The wide value is stored as it is; the attribute moves last.
        pugi::xml_node node = document_->find_node(node_path_of(path));
        const std::string name = attribute_of(path);
        node.remove_attribute(name.c_str());
        pugi::xml_attribute a = node.append_attribute(name.c_str());
        xml::set_wide_value(a, value);
    }
    notify_changed(path, value);
}

void LanguageText::remove(const std::string& path) {
    if (!is_attribute_path(path)) {
        pugi::xml_node node = document_->find_node(path);
        pugi::xml_node parent = node ? node.parent() : pugi::xml_node();
        // A path that leads to the document itself has no parent to be removed from.
        if (!node || !parent)
            return;
        parent.remove_child(node);
    } else {
        if (!exists(path))
            return;
        document_->find_node(node_path_of(path)).remove_attribute(attribute_of(path).c_str());
    }
    // The text is already gone when listeners are called, so they cannot read its old value from
    // the store.
    for (LanguageTextListener* l : std::list<LanguageTextListener*>(listeners_))
        l->on_text_removed(path);
    modified_ = true;
}

void LanguageText::notify_changed(const std::string& path, const std::wstring& value) {
    // Goes through a copy, so a listener may add or remove listeners while it is called. One
    // removed during the round is still called from the copy and must live until the round ends.
    for (LanguageTextListener* l : std::list<LanguageTextListener*>(listeners_))
        l->on_text_changed(path, value);
}

void LanguageText::add_listener(LanguageTextListener* listener) {
    // The pointer is not owned. A listener added twice is called twice, and remove_listener takes
    // out one entry at a time.
    listeners_.push_back(listener);
}

void LanguageText::remove_listener(LanguageTextListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

std::vector<std::shared_ptr<LanguageText>>& language_texts() {
    static std::vector<std::shared_ptr<LanguageText>> none;
    if (registry_destroyed) {
        // Cleared on each call, so a store added after the destruction is dropped from the list at
        // the next call.
        none.clear();
        return none;
    }
    if (!registry)
        registry = new std::vector<std::shared_ptr<LanguageText>>;
    return *registry;
}

std::shared_ptr<LanguageText> create_language_text(const std::string& file) {
    auto text = std::make_shared<LanguageText>();
    // The list shares ownership with the caller, so the store lives until both have let it go.
    language_texts().push_back(text);
    text->load(file);
    return text;
}

void remove_language_text(const std::shared_ptr<LanguageText>& text) {
    auto& list = language_texts();
    auto it = std::find(list.begin(), list.end(), text);
    // The store's hold on its file ends only when the last owner releases it, which may be later
    // than this.
    if (it != list.end())
        list.erase(it);
}

void save_language_texts() {
    for (const auto& text : language_texts())
        text->save();
}

void lock_language_texts(bool locked) {
    // Reaches only the stores listed now; one created afterwards starts out locked.
    for (const auto& text : language_texts())
        text->set_locked(locked);
}

void destroy_language_texts() {
    // Set before the delete, so that a call to language_texts while the stores are being destroyed
    // gets the empty list and not the one being torn down.
    registry_destroyed = true;
    delete registry;
    registry = nullptr;
}

} // namespace tavik::wendle
