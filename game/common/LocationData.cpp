/*
 * Keeps the parsed location documents in one store for the whole process and turns attribute text
 * into integers. Every access to the store takes its lock, and callers get shared pointers to the
 * stored readers, not copies of them. The integer parsers share no state with the store and work
 * on plain text.
 */
#include "game/common/LocationData.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "game/common/DataFilePaths.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

struct Documents {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<wendle::xml::PugiXmlNodeReader>> by_location;
    std::shared_ptr<wendle::xml::PugiXmlNodeReader> items;
    std::shared_ptr<wendle::xml::PugiXmlNodeReader> skills;
};

Documents& documents() {
    static Documents d;
    return d;
}

} // namespace

std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_data(const std::string& location) {
    Documents& d = documents();
    // Held during the load as well, so two threads asking for one location read the file once;
    // requests for other documents wait meanwhile.
    std::lock_guard<std::mutex> guard(d.lock);
    const auto it = d.by_location.find(location);
    if (it != d.by_location.end())
        return it->second;
    // A malformed file raises and is not kept, so a later request reads it again.
    auto reader = std::make_shared<wendle::xml::PugiXmlNodeReader>();
    reader->load(location_file_path(location));
    d.by_location.emplace(location, reader);
    return reader;
}

namespace {

// The shared document in `slot`, read from `path` at its first request.
std::shared_ptr<wendle::xml::PugiXmlNodeReader> shared_document(
    std::shared_ptr<wendle::xml::PugiXmlNodeReader> Documents::*slot, const std::string& path) {
    Documents& d = documents();
    std::lock_guard<std::mutex> guard(d.lock);
    // A reference to the member itself, so that the assignment below fills the store and not a
    // local copy.
    std::shared_ptr<wendle::xml::PugiXmlNodeReader>& document = d.*slot;
    // A malformed file raises and is not kept, so a later request reads it again.
    if (!document)
        document = std::make_shared<wendle::xml::PugiXmlNodeReader>(path);
    return document;
}

} // namespace

std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_items() {
    return shared_document(&Documents::items, location_items_path());
}

std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_skills() {
    return shared_document(&Documents::skills, location_skills_path());
}

void clear_location_data() {
    Documents& d = documents();
    std::lock_guard<std::mutex> guard(d.lock);
    // Callers that still hold a document keep it alive; the next request reads the file again into
    // a new one.
    d.by_location.clear();
    d.items.reset();
    d.skills.reset();
}

} // namespace tavik::quorvanel

namespace tavik::quorvanel {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one integer at p; false when there is none.
bool read_integer(const char*& p, int& value) {
    while (is_blank(*p))
        ++p;
    // q runs ahead and p moves past the number only on success, so a lone "-" is reported as no
    // integer.
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return false;
    // The cap at 2^32 keeps long digit runs from overflowing 64 bits and still lies beyond the int
    // range, so the clamp below gives the right end: "99999999999" becomes 2147483647.
    int64_t v = 0;
    for (; *q >= '0' && *q <= '9'; ++q)
        v = std::min<int64_t>(v * 10 + (*q - '0'), int64_t{1} << 32);
    v = negative ? -v : v;
    value = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    p = q;
    return true;
}

} // namespace

std::vector<int> parse_integers(const char* text) {
    std::vector<int> values;
    const char* p = text ? text : "";
    int v = 0;
    while (read_integer(p, v)) {
        values.push_back(v);
        // A number must be followed by a blank or the end to let the list go on: "5-3" gives only
        // 5, not 5 and -3, and "60x 7" gives only 60.
        if (*p != '\0' && !is_blank(*p))
            break;
    }
    return values;
}

int parse_integer(const char* text) {
    const char* p = text ? text : "";
    int v = 0;
    return read_integer(p, v) ? v : 0;
}

} // namespace tavik::quorvanel
