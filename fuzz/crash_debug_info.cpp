// A crashed module's debug information as the crash helper reads it: the
// module file named in the dump (here the fuzzed bytes), its source lines for
// the report's stack and its functions, parameters and types for the call
// stack with parameter values. The dump is fixed: one frame inside the seed's
// first function, called from a second frame, over a small stack copy.
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "t/Minidump.h"
#include "velk/crash/CallStack.h"
#include "velk/crash/StackText.h"

namespace {

constexpr uint64_t kBase = 0x400000;
constexpr uint64_t kText = 0x401000; // where the seed's linker put its code
constexpr uint64_t kStack = 0x7ff000;

tavik::CrashDump make_dump(const std::string& module) {
    tavik::CrashDump dump;
    dump.signal = 11;
    dump.code = 0xC0000005;
    dump.rip = dump.regs[tavik::kRegRip] = kText + 0x20;
    dump.stackStart = dump.regs[tavik::kRegRsp] = kStack;
    dump.regs[tavik::kRegRbp] = kStack + 0x40;
    dump.stack.assign(0x100, 0);
    auto put = [&dump](uint64_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            dump.stack[at - kStack + uint64_t(i)] = uint8_t(v >> (8 * i));
    };
    // Parameter places below the frame, a saved frame and a return address.
    put(kStack + 0x10, kStack + 0x80);
    put(kStack + 0x18, kStack + 0xF0);
    put(kStack + 0x40, kStack + 0xC0);
    put(kStack + 0x48, kText + 0x11B);
    put(kStack + 0x80, 42);
    dump.modules.push_back({kBase, kBase + 0x10000, 0, module});
    return dump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = qv_fuzz::write_file("module.elf", data, size);
    const tavik::CrashDump dump = make_dump(path);
    const std::string stack = Velk::FormatStackWithSymbols(dump, 0, 0);
    tavik::CallStack callStack;
    callStack.set_context(&dump, 0);
    std::ostringstream text;
    callStack.walk(text);
    if (text.str().find(" = ") != std::string::npos)
        qv_fuzz::tell("parameter values");
    else if (stack.find(" line ") != std::string::npos)
        qv_fuzz::tell("source lines");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    const std::string module = qv_fuzz::read_file(QV_CRASH_DEBUG_SEED);
    if (!module.empty())
        seeds.add("seed.elf", module);
}
