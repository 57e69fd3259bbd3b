// A crash dump of this very process, made in place of the fault handler's:
// the caller's frame (its return address, frame pointer and the stack above
// it) and the file-backed mappings as the handler lists them.
#pragma once
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "t/Minidump.h"

namespace qv_crash {

// The file-backed mappings of this process, as the fault handler lists them.
inline void add_modules(tavik::CrashDump& dump) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0, offset = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4 ||
            pathAt <= 0 || line.size() <= std::size_t(pathAt) || line[std::size_t(pathAt)] != '/')
            continue;
        dump.modules.push_back({start, end, offset, line.substr(std::size_t(pathAt))});
    }
}

// The caller's frame as a crash dump of this process: its program counter
// (the return address into it), its frame pointer and the stack above.
__attribute__((noinline)) inline tavik::CrashDump dump_of_caller() {
    tavik::CrashDump dump;
    const auto* fp = static_cast<const uint64_t*>(__builtin_frame_address(0));
    dump.pid = uint32_t(::getpid());
    dump.rip = dump.regs[tavik::kRegRip] = fp[1];
    dump.regs[tavik::kRegRbp] = fp[0];
    dump.regs[tavik::kRegRsp] = dump.stackStart = reinterpret_cast<uint64_t>(fp) + 16;
    // The stack above, page by page while it reads.
    uint8_t page[4096];
    for (uint64_t at = dump.stackStart; dump.stack.size() < 128 * 1024;) {
        const uint64_t n = 4096 - at % 4096;
        iovec local{page, n};
        iovec remote{reinterpret_cast<void*>(at), n};
        if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != ssize_t(n))
            break;
        dump.stack.insert(dump.stack.end(), page, page + n);
        at += n;
    }
    add_modules(dump);
    return dump;
}

} // namespace qv_crash
