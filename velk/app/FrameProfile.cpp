/*
 * Times each frame and, with capture on, keeps the profiler reports of the slowest ones in a map
 * ordered by duration. begin_frame and end_frame must be called in pairs around the work, since
 * end_frame reads the stopwatch that begin_frame restarts; write_report later turns the map into
 * an index page and text files.
 */
#include "velk/app/FrameProfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "t/Log.h"
#include "t/Profiler.h"

namespace Velk {
namespace {

tavik::Logger profile_log("FrameProfile", tavik::kLogError, 0);

constexpr const char* kFolder = "./frames_profile/";

} // namespace

void FrameProfile::begin_frame() {
    stopwatch_.restart(0);
    if (capture_)
        tavik::ProfileScope::reset_all();
}

void FrameProfile::end_frame() {
    const uint64_t t = stopwatch_.elapsed_ms();
    history_.push_back(uint32_t(std::min<uint64_t>(t, UINT32_MAX)));
    while (history_.size() > kHistorySize)
        history_.pop_front();
    if (capture_) {
        // Until 50 reports are kept, any frame of 1 ms or more enters; after that a frame must be
        // slower than the fastest one kept, and an equal time is turned away.
        const uint64_t threshold = slowest_.size() < kSlowestKept ? 0 : slowest_.begin()->first;
        if (t > threshold) {
            std::ostringstream report;
            tavik::write_profile_report(report, 0.0f);
            slowest_.emplace(t, std::make_pair(frame_number_, report.str()));
            while (slowest_.size() > kSlowestKept)
                slowest_.erase(slowest_.begin());
        }
    }
    ++frame_number_;
}

void FrameProfile::clear() { slowest_.clear(); }

void FrameProfile::write_report() {
    if (!capture_)
        return;
    if (::mkdir(kFolder, 0755) != 0 && errno != EEXIST) {
        profile_log.open_entry() << "cannot create " << kFolder << ": " << std::strerror(errno);
        return;
    }
    std::ofstream index(std::string(kFolder) + "profile.htm", std::ios::binary | std::ios::trunc);
    if (!index) {
        profile_log.open_entry() << "cannot write " << kFolder << "profile.htm";
        return;
    }
    int i = 0;
    // Walks from the longest time down, so frame0.txt is the slowest frame.
    for (auto it = slowest_.rbegin(); it != slowest_.rend(); ++it, ++i) {
        const std::string name = "frame" + std::to_string(i) + ".txt";
        index << "<a href='" << name << "'>Frame " << it->second.first << ": " << it->first
              << "</a><br/>\n";
        std::ofstream frame(kFolder + name, std::ios::binary | std::ios::trunc);
        frame << it->second.second;
        // Tested after the write, so a failed open and a failed write are both caught here.
        if (!frame) {
            profile_log.open_entry() << "cannot write " << kFolder << name;
            return;
        }
    }
    if (!index.flush())
        profile_log.open_entry() << "cannot write " << kFolder << "profile.htm";
}

FrameProfile& TheFrameProfile() {
    static FrameProfile profile;
    return profile;
}

} // namespace Velk
