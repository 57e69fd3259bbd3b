// The memory figures read from the system's status files ("status" for the
// working set and its peak, "meminfo" for the available memory): any bytes
// give 0 or a whole number of kB, never more than the files can state.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/system/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = (qv_fuzz::quiet(), true);
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string dir = qv_fuzz::folder() + "/proc";
    qv_fuzz::write_file("proc/status", bytes);
    qv_fuzz::write_file("proc/meminfo", bytes);
    platform::testing::set_proc_folder(dir);
    PROCESS_MEMORY_COUNTERS counters{};
    platform::GetProcessMemoryInfo(&counters);
    MEMORYSTATUS status{};
    platform::GlobalMemoryStatus(&status);
    platform::testing::set_proc_folder("");
    const size_t largest = size_t(999999999999999) * 1024;
    for (size_t v : {counters.WorkingSetSize, counters.PeakWorkingSetSize, status.dwAvailPhys})
        if (v % 1024 != 0 || v > largest)
            std::abort();
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("status", "Name:\tquorvanel\nVmPeak:\t 900000 kB\nVmHWM:\t  307200 kB\n"
                        "VmRSS:\t  204800 kB\n");
    seeds.add("meminfo", "MemTotal:       16305532 kB\nMemFree:         1093232 kB\n"
                         "MemAvailable:    9125496 kB\n");
    seeds.add("garbled", "VmRSS: -5 kB\nVmHWM:\t99999999999999999999 kB\nMemAvailable:x\n");
}
