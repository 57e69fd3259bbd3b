/*
 * Reads the process status afresh on every query, so a debugger that attaches or detaches while
 * the program runs is noticed by the next debug output.
 */
#include "platform/crash/debugger.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform {

bool is_debugger_present() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            const std::string rest = line.substr(10);
            // Any nonzero digit means a tracer's process id: "0" gives false, "1204" true.
            for (char c : rest)
                if (c >= '1' && c <= '9')
                    return true;
            return false;
        }
    }
    return false;
}

void output_debug_string(std::string_view text) {
    if (!is_debugger_present())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void debug_break() { std::raise(SIGTRAP); }

} // namespace platform
