#include "wendle/config/PublisherFile.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "platform/files/file.h"
#include "platform/files/xml_shape.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "wendle/config/ConfigAttribute.h"

namespace tavik::wendle {

namespace {

// The attribute of the document's "app" element, added with the default
// when missing (`added` is then set).
std::string app_attribute(pugi::xml_document& doc, const char* name, const char* fallback,
                          bool& added) {
    pugi::xml_node app = doc.child("app");
    if (!app) {
        pugi::xml_node parent = doc.document_element() ? doc.document_element() : pugi::xml_node(doc);
        app = parent.child("app");
        if (!app)
            app = parent.append_child("app");
    }
    pugi::xml_attribute attribute = app.attribute(name);
    if (!attribute) {
        attribute = app.append_attribute(name);
        attribute = fallback;
        added = true;
    }
    return attribute.as_string();
}

// Reads the whole file into `bytes` through the platform's file calls, which
// open nothing but a regular file and never wait on a named pipe; a file
// past the configuration files' size limit is refused unread. Empty when
// read, else why not.
std::string read_refusal(const std::string& file, std::string& bytes) {
    switch (platform::file_read_at_most(file, kConfigFileSizeLimit, bytes)) {
    case platform::FileRead::whole:
        return {};
    case platform::FileRead::too_large:
        return "larger than " + std::to_string(kConfigFileSizeLimit) + " bytes";
    case platform::FileRead::not_opened:
        if (errno == EISDIR || errno == EINVAL || errno == ENXIO)
            return "not a regular file";
        break;
    case platform::FileRead::read_failed:
        break;
    }
    return std::strerror(errno);
}

} // namespace

bool complete_publisher_file(const std::string& file, std::string& language, std::string& publisher) {
    pugi::xml_document doc;
    if (platform::path_exists(file)) {
        std::string bytes;
        if (const std::string refusal = read_refusal(file, bytes); !refusal.empty()) {
            warning_log.open_unfiltered_entry() << "Cannot read " << file << ": " << refusal << std::endl;
            return false;
        }
        const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
        if (!parsed && parsed.status != pugi::status_no_document_element) {
            warning_log.open_unfiltered_entry() << "Cannot read " << file << ": " << parsed.description() << std::endl;
            return false;
        }
        if (const std::string refusal = platform::xml_shape_refusal(doc); !refusal.empty()) {
            warning_log.open_unfiltered_entry() << "Cannot read " << file << ": " << refusal << std::endl;
            return false;
        }
    }
    bool added = false;
    std::string read_language = language.empty() ? app_attribute(doc, "language", "en", added) : language;
    std::string read_publisher =
        publisher.empty() ? app_attribute(doc, "publisher", "tavishkorn", added) : publisher;
    language = read_language;
    publisher = read_publisher;
    if (!added)
        return true;
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    create_parent_directories(file);
    write_file_safely(file, out.str());
    return true;
}

} // namespace tavik::wendle
