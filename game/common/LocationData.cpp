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
};

Documents& documents() {
    static Documents d;
    return d;
}

} // namespace

std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_data(const std::string& location) {
    Documents& d = documents();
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

wendle::xml::PugiXmlNodeReader& location_items() {
    static wendle::xml::PugiXmlNodeReader reader(location_items_path());
    return reader;
}

wendle::xml::PugiXmlNodeReader& location_skills() {
    static wendle::xml::PugiXmlNodeReader reader(location_skills_path());
    return reader;
}

void clear_location_data() {
    Documents& d = documents();
    std::lock_guard<std::mutex> guard(d.lock);
    d.by_location.clear();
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
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return false;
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
