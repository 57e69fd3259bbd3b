// The crash helper's inputs from a crashed process: the dump file and the
// application's message on the pipe.
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "t/Minidump.h"
#include "velk/crash/CrashReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tavik::CrashDump dump;
    std::string error;
    // The message decoding below runs whether or not the dump is accepted, so one input exercises
    // both readers.
    if (tavik::read_crash_dump(data, size, dump, error)) {
        uint8_t word[8];
        // The stack pointer comes from the input itself, so the eight bytes asked for need not lie
        // inside the dump's stack copy.
        dump.ReadStack(dump.regs[tavik::kRegRsp], word, sizeof word);
    }
    Velk::CrashAppMessage message;
    Velk::DecodeCrashAppMessage(std::string(reinterpret_cast<const char*>(data), size), message);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    auto c = std::make_unique<tavik::CrashCapture>();
    c->signal = 11;
    c->code = 0xC0000005;
    c->stackStart = 0x1000;
    c->stackSize = 16;
    // The stack pointer equals stackStart, so the eight-byte read in the target falls within the
    // declared 16 bytes (0x1000 to 0x100F).
    c->regs[tavik::kRegRsp] = 0x1000;
    c->moduleCount = 1;
    c->modules[0] = {0x400000, 0x401000, 0, 4, {}};
    // Both texts are copied as four bytes without a terminating zero; exceptionLength carries the
    // count for the second.
    std::memcpy(c->modules[0].path, "/bin", 4);
    std::memcpy(c->exception, "e: x", 4);
    c->exceptionLength = 4;
    const std::string path = qv_fuzz::folder() + "/seed.dmp";
    tavik::write_minidump(path, c.get());
    seeds.add("segv.dmp", qv_fuzz::read_file(path));
    Velk::CrashAppMessage m;
    m.application = true;
    m.productName = "Quorvanel";
    m.fields = {{"a", "b"}};
    m.recordingPath = "/x.dmo";
    seeds.add("message", Velk::EncodeCrashAppMessage(m));
}
