// A resource group: the named set of resource requests that a screen makes
// while it builds itself, with how long after the screen was shown each one
// came. Always held by shared pointer; its lock guards the set and the delays,
// and whoever walks the set copies it under the lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "t/Clock.h"

namespace tavik::resources {

// One recorded request, identified by its key.
struct ResourceDesc {
    ResourceDesc() = default;
    ResourceDesc(std::string type, std::string name, std::string options);

    std::string type;
    std::string name;
    std::string options;
    // type + "_f?_" + name + "_o?_" + options; never stored in files.
    std::string key;

    bool operator<(const ResourceDesc& other) const { return key < other.key; }
};

class Group {
public:
    // A delay for a key the group never recorded: one hour.
    static constexpr uint64_t kUnknownDelay = 3600000;

    explicit Group(std::string name);

    const std::string& name() const { return name_; }

    // Inserts the description (once per key) and records the timer's reading
    // as its delay, replacing an earlier one.
    void add_resource(const std::string& type, const std::string& name, const std::string& options);
    void add_resource(const ResourceDesc& desc);
    // Empties the set; the delays stay.
    void clear_resources();
    // Runs the timer from 0; a screen calls it when it is shown.
    void restart_timer();
    uint64_t delay_of(const std::string& key);
    // The tables as a description file stored them.
    void restore(std::set<ResourceDesc> resources, std::map<std::string, uint64_t> delays);

    std::set<ResourceDesc> resources();
    std::map<std::string, uint64_t> delays();
    std::size_t resource_count();

private:
    std::string name_;
    std::set<ResourceDesc> resources_;
    std::map<std::string, uint64_t> delays_;
    Stopwatch timer_;
    std::recursive_mutex lock_;
};

} // namespace tavik::resources
