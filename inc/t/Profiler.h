// Named profiling scopes and the profile report.
//
// Each thread builds its own tree of scope nodes: the same name text (matched
// by pointer) under the same parent is one node that counts its openings and
// sums its time. The report writes the trees of all threads that profiled
// since the last reset, corrected by the time the profiler itself took.
// Scopes opened after the profiler has ended at exit measure nothing.
#pragma once
#include <iosfwd>

namespace tavik {

struct ProfileNode;
struct ProfileThread;

class ProfileScope {
public:
    // `name` must outlive the process's profiling (a literal). `expand` lists
    // the node's children in the report even below the threshold; `at_root`
    // opens the node at the top level of the thread's tree.
    explicit ProfileScope(const char* name, bool expand = false, bool at_root = false);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    // Clears the collected data of all threads; the trees keep their shape.
    static void reset_all();

private:
    ProfileNode* node_ = nullptr;
    ProfileThread* record_ = nullptr;
    ProfileNode* previous_ = nullptr; // the current node when this scope opened
    bool started_ = false;            // this opening started the node's measurement
};

// Writes the report of every active thread; lines end with "\n". `threshold`
// is the smallest percentage shown.
void write_profile_report(std::ostream& out, float threshold);
// Creates or replaces "profile.log" in the current folder with the report,
// lines ended with "\r\n". False when the file cannot be written.
bool write_profile_log(float threshold);

} // namespace tavik
