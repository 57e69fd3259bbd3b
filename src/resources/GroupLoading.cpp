// Loading through the cache, jobs, the waiting protocol and the threads.
#include <sys/resource.h>
#include <unistd.h>

#include "platform/crash/signal_stack.h"
#include "src/resources/GroupResourceManager.h"
#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::resources {
namespace {

Logger grm_log("grm", kLogInfo);

// One counter for the whole process: among jobs of equal priority the most
// recently added one is the most urgent.
std::atomic<int32_t> next_sequence{0};

// Loading ahead must not slow the main thread down; best effort.
void lower_thread_priority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
}

} // namespace

// A thread's first call inserts an empty entry under the exclusive lock; later calls need only the
// shared one. The key is the caller's own id, so no other thread can insert it between the two
// locks. Callers use the reference after the lock is gone, so entries must stay where they are
// while their thread runs.
GroupResourceManager::ThreadState& GroupResourceManager::thread_state() {
    const std::thread::id id = std::this_thread::get_id();
    {
        std::shared_lock guard(thread_state_lock_);
        const auto found = thread_states_.find(id);
        if (found != thread_states_.end())
            return found->second;
    }
    std::unique_lock guard(thread_state_lock_);
    return thread_states_[id];
}

void GroupResourceManager::set_thread_job(const std::string& key) {
    ThreadState& state = thread_state();
    std::unique_lock guard(thread_state_lock_);
    state.job = key;
}

std::string GroupResourceManager::thread_job() {
    ThreadState& state = thread_state();
    std::shared_lock guard(thread_state_lock_);
    return state.job;
}

// A missing or zero time counts as 1 ms, so a wait with anything to load has a total above zero
// and get_progress does not report it finished at once. The lookup may insert the key, which is
// why the lock is exclusive.
uint64_t GroupResourceManager::known_load_time(const std::string& key) {
    std::lock_guard guard(known_load_times_lock_);
    const uint64_t ms = known_load_times_[key];
    return ms == 0 ? 1 : ms;
}

// A request made while this thread has a job is recorded as a dependency of that job; otherwise it
// goes into the current group. Groups therefore list what was asked for directly, and dependencies
// are reached through dependencies_of. Recording comes before the load, so requests answered from
// the cache are noted too.
std::shared_ptr<Resource> GroupResourceManager::get_resource(const std::string& type,
                                                             const std::string& name,
                                                             const std::string& options) {
    const ResourceDesc desc(type, name, options);
    const std::string job = thread_job();
    if (!job.empty()) {
        {
            std::unique_lock guard(dependency_keys_lock_);
            dependency_keys_.insert(desc.key);
        }
        std::unique_lock guard(dependencies_lock_);
        dependencies_[job].insert(desc.key);
    } else if (std::shared_ptr<Group> group = current_group()) {
        group->add_resource(desc);
    }
    if (not_load_group_)
        not_load_group_->add_resource(desc);
    return load_resource(desc);
}

// The returned pointer raises the use count, and unload_resource refuses a resource whose count is
// not 1, so the resource stays cached while the caller holds it.
std::shared_ptr<Resource> GroupResourceManager::find_resource(const std::string& key) {
    std::shared_lock guard(resource_map_lock_);
    const auto found = resources_.find(key);
    return found == resources_.end() ? nullptr : found->second;
}

bool GroupResourceManager::is_loaded(const std::string& key) {
    std::shared_lock guard(resource_map_lock_);
    return resources_.count(key) != 0;
}

bool GroupResourceManager::is_loading(const std::string& key) {
    std::shared_lock guard(loading_lock_);
    return loading_.count(key) != 0;
}

bool GroupResourceManager::is_dependency(const std::string& key) {
    std::shared_lock guard(dependency_keys_lock_);
    return dependency_keys_.count(key) != 0;
}

// Returns a copy, so that unload_resource can recurse through the dependencies without holding the
// lock.
std::set<std::string> GroupResourceManager::dependencies_of(const std::string& key) {
    std::shared_lock guard(dependencies_lock_);
    const auto found = dependencies_.find(key);
    return found == dependencies_.end() ? std::set<std::string>() : found->second;
}

// An entry in loading_ tells other threads who is busy with the key but does not bar them from
// loading it as well. Two threads may thus both run do_load for one key, and the insertion into
// the cache settles which result is shared.
std::shared_ptr<Resource> GroupResourceManager::load_resource(const ResourceDesc& desc) {
    if (std::shared_ptr<Resource> cached = find_resource(desc.key))
        return cached;

    const std::thread::id self = std::this_thread::get_id();
    {
        std::unique_lock guard(loading_lock_);
        loading_[desc.key] = self;
    }
    if (self == main_thread_id_)
        log_text_entry(info_log, "Loading on main thread: ") << desc.name << std::endl;

    // Loads nest: a get_resource made inside do_load on this thread must see this key as the job,
    // and the outer key must be back once the inner load ends. If A asks for B, B is recorded
    // under A, the job is B while B loads, and then A again.
    const std::string outer = thread_job();
    set_thread_job(desc.key);

    std::shared_ptr<Resource> r;
    try {
        Stopwatch watch;
        r = do_load(desc.type, desc.name, desc.options);
        // Includes the time of the dependencies that do_load fetched on this thread.
        const uint64_t elapsed = watch.elapsed_ms();
        bool inserted = false;
        if (r) {
            std::unique_lock guard(resource_map_lock_);
            auto [at, fresh] = resources_.try_emplace(desc.key, r);
            if (!fresh)
                r = at->second; // another thread was first; its copy wins
            inserted = fresh;
        }
        // Only the thread whose copy entered the cache records the figures. The size is taken
        // after the insertion because memory_with_dependencies looks the key up in the cache and
        // would return 0 before it.
        if (inserted) {
            {
                std::unique_lock guard(known_memory_lock_);
                known_memory_[desc.key] = static_cast<int32_t>(memory_with_dependencies(desc.key));
            }
            std::unique_lock guard(load_times_lock_);
            run_load_times_[desc.key] = elapsed;
        }
    } catch (...) {
        // A failed load caches nothing; a later request tries again.
        if (!is_loaded(desc.key))
            r = nullptr;
    }

    set_thread_job(outer);
    {
        std::unique_lock guard(loading_lock_);
        loading_.erase(desc.key);
        if (!outer.empty())
            loading_[outer] = self;
    }
    // The end of an inner load does not end the work for a waiter, because the outer load is still
    // running on this thread.
    if (outer.empty())
        thread_state().for_waiter = false;
    // The cache grew: the ruler looks at memory now rather than at its next
    // idle check.
    if (r)
        post_work();
    return r;
}

// A sequence of 0 asks for a new number, which places the group ahead of earlier ones of its
// priority. A group has at most one job: an identical one is left alone without waking any thread,
// and one that differs is replaced. Each change raises job_generation_, from which the ruler sees
// that its lists are out of date.
void GroupResourceManager::add_job(const std::string& name, int32_t priority, int32_t sequence) {
    if (sequence == 0)
        sequence = next_sequence.fetch_add(1);
    std::shared_ptr<Group> group = find_group(name);
    log_text_entry(grm_log, priority != 0 ? "load: " : "unload: ")
        << name << ", " << group->resource_count() << ", Priority:" << priority << ", " << sequence
        << std::endl;

    {
        std::unique_lock guard(jobs_lock_);
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->group->name() != name)
                continue;
            if (it->priority == priority && it->sequence == sequence)
                return;
            jobs_.erase(it);
            break;
        }
        jobs_.insert(Job{priority, sequence, std::move(group)});
        ++job_generation_;
    }
    post_work();
}

bool GroupResourceManager::job_of(const std::string& name, Job& job) {
    std::shared_lock guard(jobs_lock_);
    for (const Job& j : jobs_)
        if (j.group->name() == name) {
            job = j;
            return true;
        }
    return false;
}

void GroupResourceManager::wait_group(const std::string& name) {
    std::shared_ptr<Group> group = find_group(name);
    log_text_entry(grm_log, "wait: ") << name << ", " << group->resource_count() << std::endl;
    waited_groups_.push_back(std::move(group));
}

// Turns the groups collected by wait_group into a list of single loads, which load_step serves
// before the pending ones. wait_lock_ is held to the end, so no loader takes an item before the
// total is set. The locks of the cache, the jobs and the sleep signal are taken inside it, so code
// holding one of those must not ask for wait_lock_.
void GroupResourceManager::begin_wait(Estimate* estimate) {
    std::unique_lock guard(wait_lock_);
    uint64_t total = 0;
    progress_done_ = 0;
    int32_t count = 0;
    std::set<std::string> seen;
    for (const auto& group : waited_groups_) {
        for (const ResourceDesc& d : group->resources()) {
            // A resource shared by two waited groups is listed and timed once.
            if (!seen.insert(d.key).second || is_loaded(d.key))
                continue;
            waited_loads_.push_back(LoadItem{d, 3, 0});
            total += known_load_time(d.key);
            ++count;
        }
    }
    progress_total_ = total;
    // While busy_ is above zero the ruler starts no rebuild and no new cleaning list, so it does
    // not work from only some of the waited groups.
    ++busy_;
    for (const auto& group : waited_groups_)
        add_job(group->name(), 3, 0);
    --busy_;
    waited_groups_.clear();
    if (!waited_loads_.empty())
        post_work();
    if (estimate) {
        if (!waited_loads_.empty()) {
            // The estimate assumes that the loads spread evenly. Known times of 100 and 250 ms and
            // one unknown time make 351, which two threads turn into 175 ms. The floor of 1 avoids
            // a division by zero when there are no loaders.
            const int32_t threads = loader_thread_count_ > 0 ? loader_thread_count_ : 1;
            *estimate = Estimate{true, total / static_cast<uint64_t>(threads), count};
        } else {
            *estimate = Estimate{};
        }
    }
}

// The list is tested before the thread flags, in step with load_step, which sets its flag before
// it takes an item off the list. waited_groups_ is read without a lock, so this belongs on the
// thread that calls wait_group and begin_wait.
bool GroupResourceManager::is_wait_done() {
    if (!waited_groups_.empty())
        return false;
    {
        std::shared_lock guard(wait_lock_);
        if (!waited_loads_.empty())
            return false;
    }
    std::shared_lock guard(thread_state_lock_);
    for (const auto& [id, state] : thread_states_)
        if (state.for_waiter)
            return false;
    return true;
}

float GroupResourceManager::get_progress() const {
    const uint64_t total = progress_total_;
    if (total == 0)
        return 1.0f;
    return static_cast<float>(progress_done_.load()) / static_cast<float>(total);
}

// Lists what to load from the most urgent job down, until the sizes pass the memory threshold.
// Resources already loaded use up the allowance too, though they are not listed.
void GroupResourceManager::rebuild_jobs() {
    ProfileScope scope("grm_ruler_func.rebuild_jobs");
    // Noted before the jobs are copied: a job added in between raises the generation again and
    // causes another rebuild instead of being overlooked.
    rebuilt_generation_ = job_generation_;
    std::set<std::string> seen;
    uint64_t accumulated = 0;
    {
        std::unique_lock guard(load_list_lock_);
        pending_loads_.clear();
    }
    std::multiset<Job> jobs;
    {
        std::shared_lock guard(jobs_lock_);
        jobs = jobs_;
    }
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
        if (job->priority == 0)
            continue;
        for (const ResourceDesc& d : job->group->resources()) {
            // The test comes before the size is added, so the sum may pass the threshold by one
            // resource. With a threshold of 100 and sizes of 60, 50 and 30, the sum reaches 110 at
            // the second and the third is left out.
            if (accumulated > memory_threshold_)
                break;
            if (!seen.insert(d.key).second)
                continue;
            // Zero means the resource is not in the cache, so the size recorded for it earlier is
            // used. One without a record counts as 0 and is listed without using up the allowance.
            const uint32_t with_dependencies = memory_with_dependencies(d.key);
            accumulated += with_dependencies != 0 ? with_dependencies
                                                  : static_cast<uint32_t>(known_memory(d.key));
            if (!is_loaded(d.key) && !is_loading(d.key)) {
                std::unique_lock guard(load_list_lock_);
                pending_loads_.push_back(LoadItem{d, job->priority, job->sequence});
            }
        }
        if (accumulated > memory_threshold_)
            break;
    }
    if (has_loads())
        post_work();
}

void GroupResourceManager::mark_loading_thread(const std::string& key) {
    std::shared_lock guard(loading_lock_);
    const auto found = loading_.find(key);
    if (found == loading_.end() || found->second == main_thread_id_)
        return;
    // loading_lock_ is still held here on purpose. The loading thread must take it to erase its
    // entry before it clears its own flag, so the mark cannot arrive after that clearing and stay
    // set.
    std::unique_lock state_guard(thread_state_lock_);
    const auto state = thread_states_.find(found->second);
    if (state != thread_states_.end())
        state->second.for_waiter = true;
}

// Takes at most one item and returns true only if it called load_resource, whether or not that
// load succeeded.
bool GroupResourceManager::load_step() {
    ThreadState& state = thread_state();
    state.has_job = false;
    state.for_waiter = false;
    LoadItem item;
    {
        ProfileScope scope("load_step.find_job");
        bool found = false;
        {
            std::unique_lock guard(wait_lock_);
            if (!waited_loads_.empty()) {
                state.for_waiter = true;
                state.has_job = true;
                item = std::move(waited_loads_.front());
                waited_loads_.pop_front();
                // Progress counts a load when it is taken, not when it ends, so it can reach 1
                // while loads still run; is_wait_done is the test for the end.
                progress_done_ += known_load_time(item.desc.key);
                found = true;
            }
        }
        if (!found) {
            std::unique_lock guard(load_list_lock_);
            if (pending_loads_.empty())
                return false;
            state.has_job = true;
            item = std::move(pending_loads_.front());
            pending_loads_.pop_front();
        }
    }
    if (is_loaded(item.desc.key)) {
        state.has_job = false;
    } else if (is_loading(item.desc.key)) {
        if (state.for_waiter)
            mark_loading_thread(item.desc.key);
        state.has_job = false;
    }
    if (!state.has_job)
        return false;
    ProfileScope scope("load_step.do_job");
    load_resource(item.desc);
    return true;
}

// The condition is never true, so posted work does not shorten this pause; only the timeout or a
// stop request ends it.
void GroupResourceManager::sleep_for(std::stop_token& stop, int ms) {
    ProfileScope scope("sleep");
    std::unique_lock guard(sleep_lock_);
    sleep_signal_.wait_for(guard, stop, std::chrono::milliseconds(ms), [] { return false; });
}

// Returns at once if work was posted after the caller read the counter into seen. A negative
// timeout waits without limit, until work is posted or a stop is requested.
void GroupResourceManager::wait_for_work(std::stop_token& stop, uint64_t seen, int timeout_ms) {
    ProfileScope scope("sleep");
    const auto posted = [this, seen] { return work_posted_.load() != seen; };
    std::unique_lock guard(sleep_lock_);
    if (timeout_ms < 0)
        sleep_signal_.wait(guard, stop, posted);
    else
        sleep_signal_.wait_for(guard, stop, std::chrono::milliseconds(timeout_ms), posted);
}

void GroupResourceManager::post_work() {
    work_posted_.fetch_add(1);
    // Taking the lock orders the post before a waiter's test of the counter,
    // so a thread about to block cannot miss it.
    { std::lock_guard guard(sleep_lock_); }
    sleep_signal_.notify_all();
}

bool GroupResourceManager::has_loads() {
    {
        std::shared_lock guard(wait_lock_);
        if (!waited_loads_.empty())
            return true;
    }
    std::shared_lock guard(load_list_lock_);
    return !pending_loads_.empty();
}

void GroupResourceManager::ruler_func(std::stop_token stop) {
    platform::use_signal_stack();
    lower_thread_priority();
    try {
        while (!stop.stop_requested()) {
            ++thread_passes_;
            // Read before the checks below, so that work posted during this pass makes
            // wait_for_work return at once instead of being slept through.
            const uint64_t seen = work_posted_.load();
            bool rebuild_due = job_generation_ != rebuilt_generation_;
            if (rebuild_due && busy_ == 0) {
                rebuild_jobs();
                rebuild_due = false;
            }
            // While a rebuild waits for begin_wait or memory is short the
            // ruler keeps its 1 ms pace; otherwise it waits for a job.
            if (check_memory() || rebuild_due)
                sleep_for(stop, 1);
            else
                wait_for_work(stop, seen, kIdleMemoryCheckMs);
        }
    } catch (...) {
        // A thread that meets an exception ends quietly.
    }
}

// The stop request is tested between loads, so a load under way is finished first and a join may
// take that long.
void GroupResourceManager::loader_func(std::stop_token stop) {
    platform::use_signal_stack();
    lower_thread_priority();
    try {
        while (!stop.stop_requested()) {
            ++thread_passes_;
            const uint64_t seen = work_posted_.load();
            if (load_step())
                continue;
            // Loads left that another thread is busy with: look again in
            // 10 ms; nothing left: wait until something is listed.
            if (has_loads())
                sleep_for(stop, 10);
            else
                wait_for_work(stop, seen);
        }
    } catch (...) {
    }
}

} // namespace tavik::resources
