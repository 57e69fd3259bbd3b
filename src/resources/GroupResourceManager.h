// The application's resource manager: a cache over ResourceManager that
// learns, run after run, which resources each screen's group needs, how long
// each took to load and how much memory it took, stores that in "grm.dat",
// loads groups ahead on below-normal-priority threads and unloads cached
// resources least-urgent-first when memory runs short.
//
// Threads: the main thread (everything), a ruler thread that turns jobs into
// a load list and checks memory, loader threads that work the lists, and any
// other thread that requests resources. With nothing to do (no job to turn
// into loads, nothing listed, memory under the limit) the ruler and the
// loaders block until work is posted; the ruler still looks at memory every
// kIdleMemoryCheckMs. Locks nest only in this order:
//   wait -> a group's lock, resource map, jobs (begin_wait)
//   known memory -> resource map, dependencies (load_resource)
//   loading -> thread state (marking the thread that loads a waited resource)
//   resource map -> dependency keys (report_unreleased)
// The load-time table's mutex is innermost and never held while another lock
// is taken. A resource erased from the cache is released only after the
// resource-map lock, since its payload's destructor may take other locks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/resources/Group.h"
#include "src/resources/ResourceManager.h"

namespace tavik::resources {

class GroupResourceManager : public ResourceManager {
public:
    // One group to load ahead (priority above 0) or to clean first (0). The
    // largest (priority, sequence) is the most urgent.
    struct Job {
        int32_t priority = 0;
        int32_t sequence = 0;
        std::shared_ptr<Group> group;
        bool operator<(const Job& other) const {
            return priority != other.priority ? priority < other.priority
                                              : sequence < other.sequence;
        }
    };
    struct LoadItem {
        ResourceDesc desc;
        int32_t priority = 0;
        int32_t sequence = 0;
    };
    struct ThreadState {
        std::atomic<bool> has_job{false};
        std::atomic<bool> for_waiter{false};
        std::string job; // thread-state lock
    };
    struct CleanItem {
        int32_t priority = 0;
        int32_t sequence = 0;
        std::string key;
    };
    struct Estimate {
        bool has_work = false;
        uint64_t expected_ms = 0;
        int32_t count = 0;
    };
    struct MemoryUsage {
        uint64_t total = 0;
        uint64_t in_use = 0;
        int32_t pending = 0;
        int32_t waited = 0;
    };

    static constexpr const char* kNotLoadGroup = "#not_load#";
    static constexpr int32_t kVersion = 2;
    // How often an idle ruler looks at the process's memory.
    static constexpr int kIdleMemoryCheckMs = 100;

    // Probes the memory limit; starts no thread.
    GroupResourceManager();
    // Stops the threads (report_unreleased) and frees everything.
    ~GroupResourceManager() override;

    void set_loader_thread_count(int32_t n) { loader_thread_count_ = n; }
    int32_t loader_thread_count() const { return loader_thread_count_; }

    // Start-up on the main thread: reads the user copy of the description
    // (setting a damaged one aside as ".bad", or ".bad.1", ... beside copies
    // kept before), else the default copy, starts the threads and puts the
    // catch-all and empty-named groups in place.
    void init(const std::string& user_path, const std::string& default_path, int32_t stamp);
    // Writes the learned tables to user_path through a temporary file; a
    // failed write leaves the previous file as it was.
    void save();
    // Reads a description file; false when reading raised (short, corrupt or
    // newer), keeping whatever was read before.
    bool read_description(const std::string& path);

    // ---- groups (main thread) ----
    std::shared_ptr<Group> find_group(const std::string& name);
    void push_current_group(const std::string& name);
    void pop_current_group();
    std::shared_ptr<Group> current_group();

    // ---- loading ----
    // Cached; records the request in the current group (or, inside another
    // resource's load, as that resource's dependency) and in "#not_load#".
    // Null when loading failed.
    std::shared_ptr<Resource> get_resource(const std::string& type, const std::string& name,
                                           const std::string& options) override;
    std::shared_ptr<Resource> load_resource(const ResourceDesc& desc);
    std::shared_ptr<Resource> find_resource(const std::string& key);
    bool is_loaded(const std::string& key);
    bool is_loading(const std::string& key);
    bool is_dependency(const std::string& key);
    std::set<std::string> dependencies_of(const std::string& key);
    void set_thread_job(const std::string& key);
    std::string thread_job();

    // ---- jobs and waiting ----
    void add_job(const std::string& name, int32_t priority, int32_t sequence);
    // The job of a group, when it has one.
    bool job_of(const std::string& name, Job& job);
    int32_t job_generation() const { return job_generation_.load(); }
    void wait_group(const std::string& name);
    void begin_wait(Estimate* estimate);
    bool is_wait_done();
    float get_progress() const;

    // Stops and joins every thread, empties the groups, jobs and cache and
    // logs the resources still held elsewhere.
    void report_unreleased();

    // ---- memory ----
    uint64_t memory_limit() const { return memory_limit_; }
    uint64_t memory_threshold() const { return memory_threshold_; }
    // The least the limit and the threshold may be: what the process used
    // when the manager was made plus `need`, the bytes the resource groups
    // that must fit together take (the program's common group and its
    // largest other one, measured from the manifest at start).
    void set_memory_floor(uint64_t need);
    uint32_t memory_with_dependencies(const std::string& key);
    int32_t known_memory(const std::string& key);
    uint32_t unload_resource(const std::string& key);
    void drop_pending_loads(int32_t priority, int32_t sequence);
    void get_memory_usage(MemoryUsage& usage);

    // ---- reports (main thread) ----
    void check_and_reload();
    // Writes "grm_groups.log" in the current folder.
    void write_report();

    // ---- thread steps ----
    // The ruler's scheduling: rebuilds the load list from the jobs.
    void rebuild_jobs();
    // The ruler's memory step: cleans when memory is short. True while memory
    // is over the limit (the ruler then keeps its 1 ms pace).
    bool check_memory();
    // One step of a loader thread; false when there was nothing to load.
    bool load_step();

    // Tests only: init starts no thread, so a test drives the ruler's steps
    // and load_step itself.
    void run_threads_for_tests(bool run) { run_threads_ = run; }
    // Passes made by the ruler and loader threads so far (each pass is one
    // wake-up); the tests see that idle threads stay asleep.
    uint64_t thread_passes() const { return thread_passes_.load(); }

private:
    void ruler_func(std::stop_token stop);
    void loader_func(std::stop_token stop);
    // Sleeps, ending at once when a stop is requested.
    void sleep_for(std::stop_token& stop, int ms);
    // Blocks until work is posted after `seen` was read (or a stop, or, with
    // a time-out, until it passes).
    void wait_for_work(std::stop_token& stop, uint64_t seen, int timeout_ms = -1);
    // Wakes the threads: a job was added, loads were listed or a load ended.
    void post_work();
    // Whether a waited or listed load is left for the loader threads.
    bool has_loads();
    ThreadState& thread_state();
    void mark_loading_thread(const std::string& key);
    uint64_t known_load_time(const std::string& key);
    void probe_memory();
    void apply_memory_floor();

    // Load times read from "grm.dat", merged with this run's at save.
    std::map<std::string, uint64_t> known_load_times_;
    std::mutex known_load_times_lock_;
    std::map<std::string, uint64_t> run_load_times_;
    std::shared_mutex load_times_lock_;

    std::deque<std::shared_ptr<Group>> group_stack_;
    std::shared_ptr<Group> current_group_;
    std::mutex group_stack_lock_;
    std::shared_ptr<Group> not_load_group_;

    std::map<std::string, std::shared_ptr<Resource>> resources_;
    std::shared_mutex resource_map_lock_;
    std::map<std::string, int32_t> known_memory_;
    std::shared_mutex known_memory_lock_;
    std::map<std::string, std::shared_ptr<Group>> groups_;
    std::set<std::string> dependency_keys_;
    std::shared_mutex dependency_keys_lock_;
    std::map<std::string, std::set<std::string>> dependencies_;
    std::shared_mutex dependencies_lock_;
    std::vector<std::shared_ptr<Group>> waited_groups_;

    std::atomic<uint64_t> progress_total_{0};
    std::atomic<uint64_t> progress_done_{0};
    std::list<LoadItem> waited_loads_;
    std::shared_mutex wait_lock_;

    std::multiset<Job> jobs_;
    std::atomic<int32_t> job_generation_{0};
    std::shared_mutex jobs_lock_;

    std::string user_path_;
    std::map<std::thread::id, ThreadState> thread_states_;
    std::shared_mutex thread_state_lock_;
    std::vector<std::jthread> threads_;
    std::list<LoadItem> pending_loads_;
    std::shared_mutex load_list_lock_;
    std::map<std::string, std::thread::id> loading_;
    std::shared_mutex loading_lock_;

    int32_t rebuilt_generation_ = 0;
    int32_t cleaned_generation_ = 0;
    std::list<CleanItem> cleaning_list_;
    std::atomic<int32_t> busy_{0};

    // Read by any thread; set at construction, by set_memory_floor and by the
    // ruler's new probe.
    std::atomic<uint64_t> memory_threshold_{0};
    std::atomic<uint64_t> memory_limit_{0};
    std::atomic<uint64_t> memory_floor_{0};
    std::atomic<uint64_t> probed_threshold_{0};
    std::atomic<uint64_t> probed_limit_{0};
    // The probe was cut short by the available memory then reported.
    std::atomic<bool> probe_short_{false};
    std::atomic<uint64_t> probe_available_{0};
    uint64_t start_used_ = 0;
    std::mutex memory_probe_lock_; // innermost: the probe, the floor and their results
    int32_t loader_thread_count_ = 4;
    std::thread::id main_thread_id_;
    int32_t stamp_ = 0;
    bool run_threads_ = true;

    // Idle threads block on the work signal; each post raises the counter.
    std::mutex sleep_lock_;
    std::condition_variable_any sleep_signal_;
    std::atomic<uint64_t> work_posted_{0};
    std::atomic<uint64_t> thread_passes_{0};
};

} // namespace tavik::resources
