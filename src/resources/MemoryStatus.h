// The process's and the system's memory as the group resource manager needs
// it, read from /proc/meminfo and /proc/self/statm. Both files stay open and
// each reading is one pread at offset 0. Tests can supply the texts instead.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tavik::resources {

class MemoryStatus {
public:
    MemoryStatus();
    ~MemoryStatus();
    MemoryStatus(const MemoryStatus&) = delete;
    MemoryStatus& operator=(const MemoryStatus&) = delete;

    // MemTotal in bytes; 0 when unreadable.
    uint64_t total();
    // (MemAvailable + SwapFree) in bytes; nothing when MemAvailable cannot be
    // read (a missing SwapFree counts as 0).
    std::optional<uint64_t> available();
    // The process's anonymous memory: (resident - shared) pages of statm in
    // bytes, without the mapped paks; 0 when unreadable.
    uint64_t used();

private:
    int meminfo_ = -1;
    int statm_ = -1;
};

// Tests only: while set, the two texts stand for the contents of
// /proc/meminfo and /proc/self/statm in every MemoryStatus.
void set_proc_texts_for_tests(std::optional<std::string> meminfo, std::optional<std::string> statm);

} // namespace tavik::resources
