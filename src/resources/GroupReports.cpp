// The reload check, the group report and the shutdown of threads and tables.
#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "src/resources/GroupResourceManager.h"
#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::resources {
namespace {

Logger resources_log("resources", kLogError);

// The readable name of a resource's dynamic type.
std::string class_name(const Resource& r) {
    // The demangler allocates its result with malloc, hence the free, which also accepts the null
    // of a failed call. On failure the raw name is used.
    const char* raw = typeid(r).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : raw;
    std::free(readable);
    return name;
}

} // namespace

// Drops the empty resources from the cache and then lets each remaining one check whether it must
// reload. The thread's job is cleared at the end rather than restored, so this must not be called
// from inside a load.
void GroupResourceManager::check_and_reload() {
    ProfileScope scope("GroupResourceManager::check_and_reload");
    std::vector<std::shared_ptr<Resource>> empty;
    {
        std::unique_lock guard(resource_map_lock_);
        for (auto it = resources_.begin(); it != resources_.end();) {
            if (it->second->is_empty()) {
                empty.push_back(std::move(it->second));
                it = resources_.erase(it);
            } else {
                ++it;
            }
        }
    }
    empty.clear(); // released outside the resource-map lock
    std::map<std::string, std::shared_ptr<Resource>> copy;
    {
        std::shared_lock guard(resource_map_lock_);
        // The checks run on a copy because a load made by one of them takes the map lock
        // exclusively and would block on a lock held here. The copy's references also keep
        // unload_resource from removing these resources meanwhile.
        copy = resources_;
    }
    for (const auto& [key, r] : copy) {
        // Requests made during the reload are recorded as dependencies of this resource and not as
        // entries of the current group.
        set_thread_job(key);
        r->check_reload();
    }
    set_thread_job("");
}

void GroupResourceManager::write_report() {
    std::ofstream out("grm_groups.log", std::ios::binary | std::ios::trunc);
    {
        std::shared_lock guard(resource_map_lock_);
        out << "Total resources: " << resources_.size() << "\n";
    }
    {
        std::shared_lock guard(dependency_keys_lock_);
        out << "Depended resources: " << dependency_keys_.size() << "\n";
    }
    for (const auto& [name, group] : groups_) {
        if (name == kNotLoadGroup)
            continue;
        // Each group is built up apart, so that one with nothing loaded can be dropped whole,
        // heading included.
        std::ostringstream block;
        block << name << "\n";
        Job job;
        if (job_of(name, job))
            block << "Priority: " << job.priority << ", " << job.sequence << "\n";
        uint64_t total = 0, in_use = 0;
        int32_t loaded = 0, described = 0;
        for (const ResourceDesc& d : group->resources()) {
            const std::shared_ptr<Resource> r = find_resource(d.key);
            const uint32_t size = r ? r->memory_size() : 0;
            const uint32_t deps = memory_with_dependencies(d.key);
            const int32_t known = known_memory(d.key);
            // A resource that is not cached counts as described, while one that is cached but
            // empty does not. A group with one loaded, one uncached and one empty resource reports
            // 1 / 2.
            if (!r || !r->is_empty())
                ++described;
            if (size == 0)
                continue;
            uint64_t load_time = 0;
            {
                // The lookup may insert the key, so it needs the exclusive lock.
                std::lock_guard guard(known_load_times_lock_);
                load_time = known_load_times_[d.key];
            }
            block << "  " << d.type << ": " << d.name << ", delay:" << group->delay_of(d.key)
                  << ", load_time: " << (load_time == 0 ? 1 : load_time) << ", mem: " << size;
            if (deps != size)
                block << ", mem with dependencies: " << deps;
            // The recorded size dates from an earlier measurement, so it is printed only where it
            // differs from the present one. Both sides are widened to compare a signed and an
            // unsigned value correctly.
            if (static_cast<int64_t>(known) != static_cast<int64_t>(deps))
                block << ", known_mem: " << known;
            // Besides this report's copy, the cache holds one reference.
            const bool used = r->is_in_use() || r.use_count() > 2;
            if (used)
                block << ", in usage";
            block << "\n";
            // A dependency shared by two resources is added once for each: sizes of 10 and 20 that
            // share one of 5 give 40.
            total += deps;
            if (used)
                in_use += deps;
            ++loaded;
        }
        if (total == 0)
            continue;
        block << "Resources loaded: " << loaded << " / " << described << "\n";
        block << "Total mem: " << total << "\n";
        block << "Total mem usage: " << in_use << "\n";
        block << "\n";
        out << block.str();
    }
}

// Stops the threads, empties the tables and logs what is still held. The threads go first because
// the ruler and the loaders work on the jobs, groups and cache cleared below. It joins them, so
// none of them may call it.
void GroupResourceManager::report_unreleased() {
    {
        std::lock_guard guard(group_stack_lock_);
        group_stack_.clear();
    }
    // All are asked to stop before the first join, so they wind down together. The request also
    // wakes those sleeping on the signal, as their waits take the stop token.
    for (std::jthread& thread : threads_)
        thread.request_stop();
    for (std::jthread& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
    {
        std::lock_guard guard(group_stack_lock_);
        current_group_ = nullptr;
    }
    groups_.clear();
    {
        std::unique_lock guard(jobs_lock_);
        jobs_.clear();
    }

    std::map<std::string, std::shared_ptr<Resource>> released;
    {
        std::unique_lock guard(resource_map_lock_);
        std::map<std::string, uint64_t> per_class;
        for (const auto& [key, r] : resources_) {
            // Counted before the skip below, so the class totals include dependencies and empty
            // resources.
            per_class[class_name(*r)] += r->memory_size();
            if (is_dependency(key) || r->is_empty())
                continue;
            if (r->is_in_use())
                log_text_entry(resources_log, r->name)
                    << " data still using, size: " << r->memory_size() << std::endl;
            // The cache's own reference is one and the loop adds none, so a higher count means
            // another holder. Dependencies were skipped above, since the resource that asked for
            // them may still hold them.
            if (r.use_count() > 1)
                log_text_entry(resources_log, r->name)
                    << " ref counter: " << r.use_count() << ", size: " << r->memory_size()
                    << std::endl;
        }
        for (const auto& [name, bytes] : per_class)
            log_text_entry(info_log, name) << ":" << bytes << std::endl;
        released.swap(resources_);
    }
    // Released after the lock: a payload's destructor may take other locks.
}

} // namespace tavik::resources
