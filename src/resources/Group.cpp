/*
 * Records which resources a screen asks for and the timer's reading at each request. Requests come
 * in through add_resource, which files the description in the set and its delay in a map under the
 * same key, so delay_of can answer by key alone. restore swaps in both tables under one hold of
 * the lock, so no caller sees one without the other.
 */
#include "src/resources/Group.h"

namespace tavik::resources {

// The key is joined from the members, as the parameters have been moved from by then; this relies
// on key being declared after the other three.
ResourceDesc::ResourceDesc(std::string type_, std::string name_, std::string options_)
    : type(std::move(type_)), name(std::move(name_)), options(std::move(options_)),
      key(type + "_f?_" + name + "_o?_" + options) {}

Group::Group(std::string name) : name_(std::move(name)) {
    timer_.stop();
    timer_.restart(0);
}

void Group::add_resource(const std::string& type, const std::string& name,
                         const std::string& options) {
    add_resource(ResourceDesc(type, name, options));
}

void Group::add_resource(const ResourceDesc& desc) {
    std::lock_guard guard(lock_);
    resources_.insert(desc);
    delays_[desc.key] = timer_.elapsed_ms();
}

void Group::clear_resources() {
    std::lock_guard guard(lock_);
    resources_.clear();
}

void Group::restart_timer() {
    std::lock_guard guard(lock_);
    timer_.restart(0);
    timer_.resume();
}

uint64_t Group::delay_of(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = delays_.find(key);
    return found == delays_.end() ? kUnknownDelay : found->second;
}

void Group::restore(std::set<ResourceDesc> resources, std::map<std::string, uint64_t> delays) {
    std::lock_guard guard(lock_);
    resources_ = std::move(resources);
    delays_ = std::move(delays);
}

std::set<ResourceDesc> Group::resources() {
    std::lock_guard guard(lock_);
    return resources_;
}

std::map<std::string, uint64_t> Group::delays() {
    std::lock_guard guard(lock_);
    return delays_;
}

std::size_t Group::resource_count() {
    std::lock_guard guard(lock_);
    return resources_.size();
}

} // namespace tavik::resources
