/*
 * Caches parsed location documents by name behind one lock shared by lookup and clearing.
 */
#include "game/LocationData.h"

#include <map>
#include <mutex>

#include "wendle/PugiXmlNodeReader.h"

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
    // Held through the load as well, so two threads asking for one location read the file once and
    // share the reader.
    std::lock_guard<std::mutex> guard(d.lock);
    const auto it = d.by_location.find(location);
    if (it != d.by_location.end())
        return it->second;
    // A malformed file raises and is not kept, so a later request reads it again.
    auto reader = std::make_shared<wendle::xml::PugiXmlNodeReader>();
    reader->load("xml/locations/" + location + ".xml");
    d.by_location.emplace(location, reader);
    return reader;
}

void clear_location_data() {
    Documents& d = documents();
    std::lock_guard<std::mutex> guard(d.lock);
    // Readers still held by callers stay alive; the next request loads a new one.
    d.by_location.clear();
}

} // namespace tavik::quorvanel
