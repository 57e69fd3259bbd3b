// The memory limit and cleaning.
#include "src/resources/GroupResourceManager.h"

#include <algorithm>

#include "src/resources/MemoryStatus.h"
#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::resources {
namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kBlock = 50 * kMiB;
constexpr uint64_t kLargestTarget = 800 * kMiB;
constexpr uint64_t kLimitMargin = 100 * kMiB;
constexpr uint64_t kThresholdMargin = 150 * kMiB;

// The reading of /proc that the ruler thread takes on every pass.
MemoryStatus& memory_status() {
    static MemoryStatus status;
    return status;
}

// "Enough" when the system cannot tell.
uint64_t available_or_enough() {
    return memory_status().available().value_or(UINT64_MAX);
}

} // namespace

void GroupResourceManager::probe_memory() {
    std::lock_guard guard(memory_probe_lock_);
    MemoryStatus status;
    const uint64_t total = status.total();
    uint64_t target = total - 200 * kMiB;
    if (total < 200 * kMiB || target > kLargestTarget)
        target = kLargestTarget;
    uint64_t blocks = target / kBlock + 1;
    // Linux hands out memory it does not have, so the blocks a process could
    // get are what the system has available. When that is less than the
    // target, the probe is repeated once the system reports more.
    const std::optional<uint64_t> available = status.available();
    if (available && *available / kBlock < blocks) {
        blocks = *available / kBlock;
        probe_short_ = true;
        probe_available_ = *available;
    } else {
        probe_short_ = false;
    }
    const uint64_t probed = blocks * kBlock;
    // A small probe leaves no room rather than wrapping to a limit near 2^64.
    probed_limit_ = probed > kLimitMargin ? probed - kLimitMargin : 0;
    probed_threshold_ = probed > kThresholdMargin ? probed - kThresholdMargin : 0;
    apply_memory_floor();
    log_text_entry(info_log, "total memory: ") << total << std::endl;
    log_text_entry(info_log, "grm memory limit: ") << memory_limit_ << std::endl;
}

void GroupResourceManager::set_memory_floor(uint64_t need) {
    // What the process held when the manager was made, the rest of the
    // program, comes on top of what the groups need.
    std::lock_guard guard(memory_probe_lock_);
    const uint64_t base = start_used_ > UINT64_MAX - need ? UINT64_MAX : start_used_ + need;
    memory_floor_ = base;
    apply_memory_floor();
    log_text_entry(info_log, "grm memory floor: ") << base << " (groups " << need << ")"
                                                    << std::endl;
    log_text_entry(info_log, "grm memory limit: ") << memory_limit_ << std::endl;
}

// The limit and the threshold never fall below the floor; the limit keeps
// the probe's distance above the threshold. Under the probe lock.
void GroupResourceManager::apply_memory_floor() {
    const uint64_t floor = memory_floor_;
    constexpr uint64_t gap = kThresholdMargin - kLimitMargin;
    const uint64_t limit_floor = floor > UINT64_MAX - gap ? UINT64_MAX : floor + gap;
    const uint64_t threshold = probed_threshold_, limit = probed_limit_;
    memory_threshold_ = floor == 0 ? threshold : std::max(threshold, floor);
    memory_limit_ = floor == 0 ? limit : std::max(limit, limit_floor);
}

uint32_t GroupResourceManager::memory_with_dependencies(const std::string& key) {
    const std::shared_ptr<Resource> r = find_resource(key);
    if (!r)
        return 0;
    uint32_t size = r->memory_size();
    for (const std::string& dependency : dependencies_of(key))
        if (const std::shared_ptr<Resource> d = find_resource(dependency))
            size += d->memory_size();
    return size;
}

int32_t GroupResourceManager::known_memory(const std::string& key) {
    std::shared_lock guard(known_memory_lock_);
    const auto found = known_memory_.find(key);
    return found == known_memory_.end() ? 0 : found->second;
}

uint32_t GroupResourceManager::unload_resource(const std::string& key) {
    uint32_t freed = 0;
    std::shared_ptr<Resource> released;
    {
        std::unique_lock guard(resource_map_lock_);
        const auto found = resources_.find(key);
        if (found == resources_.end() || found->second.use_count() != 1 ||
            found->second->is_in_use())
            return 0;
        freed = found->second->memory_size();
        released = std::move(found->second);
        resources_.erase(found);
    }
    released.reset(); // destroyed outside the resource-map lock
    for (const std::string& dependency : dependencies_of(key))
        freed += unload_resource(dependency);
    return freed;
}

void GroupResourceManager::drop_pending_loads(int32_t priority, int32_t sequence) {
    const auto pair_of = [](const LoadItem& item) {
        return std::make_pair(item.priority, item.sequence);
    };
    const auto given = std::make_pair(priority, sequence);
    std::unique_lock guard(load_list_lock_);
    if (pending_loads_.empty())
        return;
    if (given >= pair_of(pending_loads_.front())) {
        pending_loads_.clear();
        return;
    }
    while (!pending_loads_.empty() && pair_of(pending_loads_.back()) <= given)
        pending_loads_.pop_back();
}

bool GroupResourceManager::check_memory() {
    // A probe that the system's available memory cut short is made again
    // once a whole block more is available.
    if (probe_short_) {
        const std::optional<uint64_t> available = memory_status().available();
        if (available && *available >= probe_available_ + kBlock)
            probe_memory();
    }
    uint64_t used = memory_status().used();
    if (memory_limit_ >= used && available_or_enough() >= kLimitMargin)
        return false;
    if (job_generation_ != cleaned_generation_ && busy_ == 0) {
        ProfileScope scope("grm_ruler_func.prepare_clean");
        cleaned_generation_ = job_generation_;
        std::multiset<Job> jobs;
        {
            std::shared_lock guard(jobs_lock_);
            jobs = jobs_;
        }
        cleaning_list_.clear();
        std::set<std::string> seen;
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
            for (const ResourceDesc& d : job->group->resources())
                if (seen.insert(d.key).second)
                    cleaning_list_.push_front(CleanItem{job->priority, job->sequence, d.key});
    }
    if (job_generation_ != cleaned_generation_)
        return true;

    ProfileScope scope("clean_memory");
    for (const CleanItem& item : cleaning_list_) {
        if (!is_loaded(item.key))
            continue;
        if (unload_resource(item.key) == 0)
            continue;
        if (item.priority != 0)
            drop_pending_loads(item.priority, item.sequence);
        used = memory_status().used();
        if (memory_threshold_ > used && available_or_enough() > kLimitMargin)
            break;
    }
    return true;
}

void GroupResourceManager::get_memory_usage(MemoryUsage& usage) {
    ProfileScope scope("GroupResourceManager::get_memory_usage");
    usage = MemoryUsage{};
    {
        std::shared_lock guard(resource_map_lock_);
        for (const auto& [key, r] : resources_) {
            if (!r)
                continue;
            usage.total += r->memory_size();
            if (r->is_in_use() || r.use_count() > 1)
                usage.in_use += r->memory_size();
        }
    }
    {
        std::shared_lock guard(load_list_lock_);
        usage.pending = static_cast<int32_t>(pending_loads_.size());
    }
    std::shared_lock guard(wait_lock_);
    usage.waited = static_cast<int32_t>(waited_loads_.size());
}

} // namespace tavik::resources
