#include "wendle/properties/WendlePropertyManager.h"

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <vector>

#include "platform/files/file.h"
#include "platform/window/msgbox.h"
#include "t/File.h"
#include "t/Log.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::wendle {
namespace {

constexpr std::size_t kListDigits = 5;

// The list position a step names: the value of exactly five decimal digits
// after its last "." when that is at least 1 ("wave.00003" -> 3), else 0.
int list_position(const std::string& step) {
    const std::size_t dot = step.rfind('.');
    if (dot == std::string::npos || step.size() - dot - 1 != kListDigits)
        return 0;
    int value = 0;
    for (std::size_t i = dot + 1; i < step.size(); ++i) {
        if (step[i] < '0' || step[i] > '9')
            return 0;
        value = value * 10 + (step[i] - '0');
    }
    return value;
}

class Loader {
public:
    explicit Loader(properties::PropertyManager& manager) : manager_(manager) {}

    // `path` is the parent's path; each child appends its step and takes it
    // off again, so a level costs its own step, not its whole path. The
    // reader refuses a document nested past platform/files/xml_shape.h, so
    // the recursion is no deeper than that.
    void walk(const pugi::xml_node& parent, std::string& path) {
        for (const pugi::xml_node& child : parent.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::size_t parent_length = path.size();
            const char* step = child.name();
            if (!path.empty())
                path += '/';
            path += step;
            // The writer takes five digits after the last "." for a list
            // position; an element named so would be read back elsewhere.
            if (list_position(step) > 0) {
                log_text_entry(warning_log,
                               "Property element skipped, its name is outside the format: ")
                    << path << std::endl;
                path.resize(parent_length);
                continue;
            }
            if (!path.empty() && path.back() == '.') {
                char number[16];
                std::snprintf(number, sizeof number, "%05d", ++counters_[path]);
                path += number;
            }
            if (child.first_attribute() && !manager_.find_properties(path)) {
                const properties::PropertiesPtr node = manager_.create_properties(path);
                for (const pugi::xml_attribute& attribute : child.attributes())
                    node->add_property(std::make_shared<properties::Property>(attribute.name(),
                                                                              attribute.value()));
            }
            walk(child, path);
            path.resize(parent_length);
        }
    }

private:
    properties::PropertyManager& manager_;
    std::map<std::string, int> counters_;
};

// The step as a list position ("wave.00003" -> "wave.[3]").
bool list_position_step(std::string& step) {
    const int value = list_position(step);
    if (value < 1)
        return false;
    step = step.substr(0, step.rfind('.') + 1) + "[" + std::to_string(value) + "]";
    return true;
}

// Finds or creates the element of a node's path; no node for a path that
// cannot be written.
pugi::xml_node element_for(xml::PugiXmlNodeReader& reader, const std::string& path) {
    if (path.find('.') == std::string::npos)
        return reader.create_path(path);
    std::vector<std::string> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        steps.push_back(
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    bool indexed = false;
    std::string joined;
    for (std::string& step : steps) {
        if (step.empty())
            return pugi::xml_node();
        indexed = list_position_step(step) || indexed;
        if (!joined.empty())
            joined += '/';
        joined += step;
    }
    return indexed ? reader.create_indexed_path(joined) : reader.create_path(joined);
}

} // namespace

WendlePropertyManager::WendlePropertyManager() = default;

WendlePropertyManager::~WendlePropertyManager() {
    try {
        save();
    } catch (...) {
        // A destructor never throws; save reports its own failures.
    }
}

void WendlePropertyManager::load_file(const std::string& file) {
    xml::PugiXmlNodeReader reader;
    reader.load(file);
    std::string path;
    Loader(*this).walk(reader.root(), path);
}

void WendlePropertyManager::save_file(const std::string& file) {
    if (file_exists(file))
        platform::file_make_owner_writable(file);
    create_parent_directories(file);

    bool saved = false;
    try {
        xml::PugiXmlNodeReader reader;
        for (const properties::PropertiesPtr& node : nodes()) {
            if (node->property_list().empty())
                continue;
            pugi::xml_node element = element_for(reader, node->path());
            if (!element)
                continue;
            for (const properties::PropertyPtr& property : node->property_list())
                if (!property->is_transient())
                    element.append_attribute(property->name().c_str())
                        .set_value(property->effective_value().c_str());
        }
        // The reader writes a temporary file beside the file and renames it
        // over the file only once it is complete.
        saved = reader.save(file);
    } catch (const std::exception& error) {
        log_text_entry(error_log, "Properties writing failed: ") << error.what() << std::endl;
    }
    if (!saved) {
        log_text_entry(error_log, "Properties was not saved: ") << file << std::endl;
        platform::message_box(nullptr, "Properties was not saved: " + file, "Error",
                              platform::MB_ICONASTERISK);
    }
}

} // namespace tavik::wendle
