// The texts of one language in an XML document, looked up by node path:
// element names joined by "/" ("root/tutorial"), optionally followed by "/@"
// and an attribute name ("root/tutorial/@level_up").
//
// While the store is locked it holds its file open with a shared lock, so
// the program's own write opens of the file fail meanwhile. save writes only
// a locked, modified store whose file was held: a missing language file is
// never created, and a file that did not parse is never written over (the
// store then logs a warning and writes nothing). Listeners hear of every
// change. Main thread only.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tavik::wendle {

namespace xml {
class PugiXmlNodeReader;
}

class LanguageTextListener {
public:
    virtual ~LanguageTextListener() = default;
    virtual void on_text_changed(const std::string& path, const std::wstring& value) = 0;
    virtual void on_text_removed(const std::string& path) = 0;
};

class LanguageText {
public:
    LanguageText();
    ~LanguageText();
    LanguageText(const LanguageText&) = delete;
    LanguageText& operator=(const LanguageText&) = delete;

    // A missing or unparsable file leaves an empty, modified document.
    void load(const std::string& file);
    void set_locked(bool locked);
    void save();
    void save_as(const std::string& file);

    bool exists(const std::string& path) const;
    // The text at the path (element text trimmed, attribute text as stored);
    // a missing text is the path itself, or is created first when the
    // create-missing-texts flag is set.
    std::wstring get_text(const std::string& path);
    void set_text(const std::string& path, const std::wstring& value);
    void remove(const std::string& path);

    void add_listener(LanguageTextListener* listener);
    void remove_listener(LanguageTextListener* listener);

    bool is_modified() const { return modified_; }
    const std::string& file_name() const { return file_name_; }

private:
    void hold();
    void release_hold();
    void write_to(const std::string& file);
    void notify_changed(const std::string& path, const std::wstring& value);

    std::string file_name_;
    bool released_ = false;
    bool modified_ = false;
    // The file existed but did not parse: it is never written over.
    bool unreadable_ = false;
    std::shared_ptr<xml::PugiXmlNodeReader> document_;
    int handle_ = -1;
    std::list<LanguageTextListener*> listeners_;
};

// The text before the last "/@" (the whole path without one).
std::string node_path_of(const std::string& path);
// The text after the last "/@" (empty without one).
std::string attribute_of(const std::string& path);

void set_create_missing_texts(bool create);
bool create_missing_texts();

// The process-wide list of stores; empty and not made again once destroyed.
std::vector<std::shared_ptr<LanguageText>>& language_texts();
std::shared_ptr<LanguageText> create_language_text(const std::string& file);
void remove_language_text(const std::shared_ptr<LanguageText>& text);
void save_language_texts();
void lock_language_texts(bool locked);
void destroy_language_texts();

} // namespace tavik::wendle
