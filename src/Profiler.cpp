/*
 * Measures the time spent in named scopes, as one tree of nodes per thread, and prints the trees
 * as a text report. Opening a scope finds or adds a node below the thread's current one, starts it
 * and makes it current; closing it adds the elapsed time and restores the earlier node, so scopes
 * must close in the reverse order of opening. The shared Profiler owns the thread records and
 * lists as active those that opened a scope since the last reset. A report updates running nodes,
 * takes off the profiler's own cost and then computes percentages, in that order.
 */
#include "t/Profiler.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <locale>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "t/Clock.h"

namespace tavik {

// Counters are written by the owning thread and read (and cleared) by the
// report and the reset on other threads: relaxed atomics, where an update lost
// to a concurrent reset is acceptable. Child lists change only under the
// profiler lock.
struct ProfileNode {
    std::vector<std::unique_ptr<ProfileNode>> children;
    const char* name = nullptr;
    std::atomic<int64_t> elapsed{0};
    std::atomic<int64_t> overhead{0};
    std::atomic<uint64_t> start{0}; // 0: not running
    std::atomic<int32_t> count{0};
    std::atomic<bool> expanded{false};
    // The node that was current at the outermost opening. For a scope opened at the root this
    // differs from the node that owns it in the tree.
    ProfileNode* parent = nullptr;
    // Filled by the report.
    int64_t lost = 0;
    int64_t shown = 0; // elapsed less the lost time
    double percent = 0;
};

struct ProfileThread {
    ProfileNode* current = nullptr;
    ProfileNode root;
    std::atomic<bool> registered{false};
};

namespace {

// A separate load and store instead of one atomic addition: cheap for a single writer, but two
// threads adding at the same moment can lose one of the updates.
template <class T> void add(std::atomic<T>& a, T d) {
    a.store(a.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
}

uint64_t now() {
    return global_profile_clock().reading();
}

// Set once the profiler is gone at exit. Objects that end later (static
// singletons made before the profiler) may still open scopes: those scopes
// then measure nothing. Trivially destructible, so it outlives every
// destructor.
std::atomic<bool> g_profiler_ended{false};

struct Profiler {
    ~Profiler() { g_profiler_ended.store(true, std::memory_order_relaxed); }
    std::recursive_mutex lock;
    // Records are not removed, so the pointer each thread keeps in t_record stays valid and the
    // times of a finished thread can still be reported.
    std::vector<std::unique_ptr<ProfileThread>> records;
    std::vector<ProfileThread*> active;
};

Profiler& profiler() {
    static Profiler instance;
    return instance;
}

thread_local ProfileThread* t_record = nullptr;

ProfileThread* thread_record() {
    if (!t_record) {
        Profiler& p = profiler();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        p.records.push_back(std::make_unique<ProfileThread>());
        t_record = p.records.back().get();
    }
    return t_record;
}

void register_record(ProfileThread* record) {
    Profiler& p = profiler();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    // Tested again under the lock, since the caller tested without it; a record is listed at most
    // once.
    if (record->registered.load(std::memory_order_relaxed))
        return;
    p.active.push_back(record);
    record->registered.store(true, std::memory_order_relaxed);
}

// Names are compared by address, so equal texts at different addresses get separate nodes, and the
// string must live as long as the tree.
ProfileNode* find_or_add_child(ProfileNode& parent, const char* name) {
    for (const auto& child : parent.children)
        if (child->name == name)
            return child.get();
    auto node = std::make_unique<ProfileNode>();
    node->name = name;
    // The owning thread may search its list without the lock because no other thread changes it.
    // Growing the vector needs the lock, or a report could be walking it while it moves.
    std::lock_guard<std::recursive_mutex> guard(profiler().lock);
    parent.children.push_back(std::move(node));
    return parent.children.back().get();
}

// Brings running nodes up to date; the time taken goes to their overhead.
void update_running(ProfileNode& node) {
    const uint64_t t0 = now();
    const uint64_t start = node.start.load(std::memory_order_relaxed);
    // A stopped node ends the walk, since a scope still open below it would have kept it running.
    if (start != 0) {
        const uint64_t reading = now();
        add(node.elapsed, static_cast<int64_t>(reading - start));
        // The start moves along with the time already added, so nothing is counted twice. Started
        // at 100 and updated at 150, a node gets 50; closing at 180 adds the other 30.
        node.start.store(reading, std::memory_order_relaxed);
        for (const auto& child : node.children)
            update_running(*child);
        add(node.overhead, static_cast<int64_t>(now() - t0));
    }
}

// Lost time of a node: its own overhead and its children's lost time.
int64_t correct(ProfileNode& node) {
    int64_t lost = node.overhead.load(std::memory_order_relaxed);
    for (const auto& child : node.children)
        lost += correct(*child);
    node.lost = lost;
    // With elapsed 100 and overhead 5, and a child with elapsed 40 and overhead 3, the child shows
    // 37 and this node 100 - 8 = 92.
    const int64_t shown = node.elapsed.load(std::memory_order_relaxed) - lost;
    node.shown = shown < 0 ? 0 : shown;
    return lost;
}

void set_percent(ProfileNode& node, int64_t total) {
    for (const auto& child : node.children) {
        // The share is taken of the thread's total, not of the parent's time, so one threshold
        // fits all depths.
        child->percent = total > 0 ? static_cast<double>(child->shown) * 100.0 / total : 0.0;
        set_percent(*child, total);
    }
}

double seconds(int64_t ticks) {
    return static_cast<double>(profile_ticks_to_ms(static_cast<uint64_t>(ticks))) / 1000.0;
}

void write_node(std::ostream& out, const std::string& indent, const char* name,
                const ProfileNode& node, float threshold) {
    const bool shown = node.percent >= threshold;
    if (shown) {
        char line[256];
        const double secs = seconds(node.shown);
        // The name goes straight to the stream, so its length is not limited by the line buffer.
        out << indent << (name ? name : "") << ": ";
        if (node.children.empty()) {
            std::snprintf(line, sizeof line, "%0.2f%%. time: %0.2f", node.percent, secs);
        } else {
            double children = 0;
            for (const auto& child : node.children)
                children += seconds(child->shown);
            // The part of the node's time that its children cover: 1.5 s of children in a node of
            // 2 s prints as [75.00].
            const double share = secs != 0 ? children / secs * 100.0 : 0.0;
            std::snprintf(line, sizeof line, "%0.2f%%[%0.2f]. time: %0.2f", node.percent, share,
                          secs);
        }
        out << line;
        const int32_t count = node.count.load(std::memory_order_relaxed);
        if (count > 0) {
            // The average is in milliseconds: 2 s over 4 openings gives 500.00.
            std::snprintf(line, sizeof line, ". n: %d. average: %0.2f", count,
                          secs * 1000.0 / count);
            out << line;
        }
        out << '\n';
    }
    // A hidden node marked as expanded still passes the walk on, so that a child above the
    // threshold can be printed.
    if (shown || node.expanded.load(std::memory_order_relaxed)) {
        const std::string deeper = indent + "  ";
        for (const auto& child : node.children)
            write_node(out, deeper, child->name, *child, threshold);
    }
}

void write_thread(std::ostream& out, ProfileThread& record, float threshold) {
    ProfileNode& root = record.root;
    // No scope ever starts the root, so update_running() would stop there at once. Its children
    // are updated one by one instead, and their sum becomes its elapsed time, which correct()
    // needs.
    int64_t elapsed = 0;
    for (const auto& child : root.children) {
        update_running(*child);
        elapsed += child->elapsed.load(std::memory_order_relaxed);
    }
    root.elapsed.store(elapsed, std::memory_order_relaxed);
    correct(root);
    const int64_t total = root.shown;
    set_percent(root, total);
    root.percent = total > 0 ? 100.0 : 0.0;
    // A thread without measured time prints nothing here, though the report's heading counts it.
    if (total <= 0)
        return;
    std::ostringstream lost;
    lost.imbue(std::locale::classic());
    lost << seconds(root.lost);
    out << "Time lost on profile: " << lost.str() << '\n';
    write_node(out, std::string(), "all", root, threshold);
}

void reset_node(ProfileNode& node, uint64_t reading) {
    node.elapsed.store(0, std::memory_order_relaxed);
    node.overhead.store(0, std::memory_order_relaxed);
    node.lost = 0;
    node.shown = 0;
    node.percent = 0;
    // A running node keeps running: its open scope counts as one opening, and the start moves to
    // the reset, so closing adds only the time since then.
    if (node.start.load(std::memory_order_relaxed) != 0) {
        node.count.store(1, std::memory_order_relaxed);
        node.start.store(reading, std::memory_order_relaxed);
    } else {
        node.count.store(0, std::memory_order_relaxed);
    }
    // Nodes are cleared but not removed, because open scopes still point to them.
    for (const auto& child : node.children)
        reset_node(*child, reading);
}

} // namespace

ProfileScope::ProfileScope(const char* name, bool expand, bool at_root) {
    if (g_profiler_ended.load(std::memory_order_relaxed))
        return;
    // Read first, so that the search, the locks and a possible allocation count as overhead.
    const uint64_t t0 = now();
    ProfileThread* record = thread_record();
    // Also true again after a reset, which takes the record off the active list; the next opening
    // puts it back.
    if (!record->registered.load(std::memory_order_relaxed))
        register_record(record);
    ProfileNode& parent = (!record->current || at_root) ? record->root : *record->current;
    ProfileNode* node = find_or_add_child(parent, name);
    record_ = record;
    node_ = node;
    previous_ = record->current;
    // A node that is already running (a recursive opening) keeps its
    // measurement and its parent; only its outermost opening measures.
    started_ = node->start.load(std::memory_order_relaxed) == 0;
    if (started_)
        node->parent = record->current;
    record->current = node;
    // The walk relies on a running node keeping its parent. Opened at the root from inside itself,
    // a node would otherwise become its own parent and the loop would not end.
    if (expand)
        for (ProfileNode* n = node; n; n = n->parent)
            n->expanded.store(true, std::memory_order_relaxed);
    add(node->count, 1);
    const uint64_t reading = now();
    add(node->overhead, static_cast<int64_t>(reading - t0));
    // Set last, so this node's elapsed time leaves out the work above. The enclosing nodes do
    // include it, which is why correct() sums the overhead up the tree.
    if (started_)
        node->start.store(reading, std::memory_order_relaxed);
}

ProfileScope::~ProfileScope() {
    if (!node_)
        return;
    // Taken before any bookkeeping, so the measured time ends here and the rest goes to overhead.
    const uint64_t t0 = now();
    if (started_) {
        const uint64_t start = node_->start.load(std::memory_order_relaxed);
        if (start != 0) {
            add(node_->elapsed, static_cast<int64_t>(t0 - start));
            node_->start.store(0, std::memory_order_relaxed);
        }
    }
    add(node_->overhead, static_cast<int64_t>(now() - t0));
    record_->current = previous_;
}

void ProfileScope::reset_all() {
    Profiler& p = profiler();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    const uint64_t reading = now();
    for (ProfileThread* record : p.active) {
        reset_node(record->root, reading);
        record->registered.store(false, std::memory_order_relaxed);
    }
    p.active.clear();
}

void write_profile_report(std::ostream& out, float threshold) {
    Profiler& p = profiler();
    // Held for the whole report, so no child list grows while it is being printed.
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    out << "Number of Active Threads: " << p.active.size() << '\n';
    for (ProfileThread* record : p.active)
        write_thread(out, *record, threshold);
}

bool write_profile_log(float threshold) {
    std::ostringstream report;
    write_profile_report(report, threshold);
    std::string text;
    // Writes line ends as carriage return and line feed; the binary mode below keeps the stream
    // from translating them again.
    for (const char c : report.str()) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    std::ofstream file("profile.log", std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file << text;
    // Forces the data out, so that a failed write shows in the stream state that is returned.
    file.flush();
    return static_cast<bool>(file);
}

} // namespace tavik
