/*
 * Chooses the name of a crash dump, writes a crash capture to a file in a little-endian layout,
 * and reads such a file back into a CrashDump. Writer and reader go through the same sequence:
 * tag, version, signal and thread data, registers, stack, modules, exception text. A change of
 * layout must therefore be made on both sides. The writer uses plain file descriptors and a fixed
 * buffer; the reader stops at the first field that does not fit and says which one.
 */
#include "t/Minidump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "t/ByteReader.h"

namespace tavik {
namespace {
// Guards the two strings below, which the setters and minidump_name() may touch from different
// threads.
std::mutex g_lock;
std::string g_name;
std::string g_suffix;
} // namespace

void set_minidump_name(const std::string& name) {
    std::lock_guard guard(g_lock);
    g_name = name;
}

void set_minidump_suffix(const std::string& suffix) {
    std::lock_guard guard(g_lock);
    g_suffix = suffix;
}

std::string minidump_name(const std::string& module_path) {
    std::lock_guard guard(g_lock);
    // A name that was set is returned as it stands, without the suffix or ".dmp".
    if (!g_name.empty())
        return g_name;
    std::string base = "minidump";
    if (!module_path.empty()) {
        size_t slash = module_path.find_last_of("\\/");
        size_t dot = module_path.rfind('.');
        std::string cut = module_path;
        // A dot counts as the start of an extension only after the last separator.
        // "/opt/app.v2/game" has its dot at 8 and its last slash at 11, so nothing is cut and the
        // base is "game"; "/opt/game.bin" gives "game" too.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            cut = module_path.substr(0, dot);
        base = slash == std::string::npos ? cut : cut.substr(slash + 1);
    }
    return base + g_suffix + ".dmp";
}

namespace {

// Buffered little-endian output over write(2); no allocation.
class DumpWriter {
public:
    explicit DumpWriter(int fd) : fd_(fd) {}
    // Must be called last: there is no destructor to write out what is still in the buffer.
    bool Finish() { return Flush() && ok_; }
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        // After a failed write this loop does nothing, so the caller can emit all fields without
        // checks and look at the result of Finish() once.
        while (size > 0 && ok_) {
            std::size_t n = sizeof buf_ - used_;
            if (n > size)
                n = size;
            std::memcpy(buf_ + used_, p, n);
            used_ += n;
            p += n;
            size -= n;
            // Emptying a full buffer at once leaves room for at least one byte on the next turn,
            // so the loop always advances.
            if (used_ == sizeof buf_)
                Flush();
        }
    }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }

private:
    // Shifts fix the byte order whatever the host uses: U16(0x1234) puts out 0x34, then 0x12.
    void Le(uint64_t v, int n) {
        uint8_t b[8];
        for (int i = 0; i < n; ++i)
            b[i] = uint8_t(v >> (8 * i));
        Bytes(b, std::size_t(n));
    }
    bool Flush() {
        std::size_t done = 0;
        // write() may take only part of the data, so the loop goes on from done; an interrupted
        // call is repeated, and any other error or a zero result ends the output for good.
        while (ok_ && done < used_) {
            ssize_t w = ::write(fd_, buf_ + done, used_ - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok_ = false;
            else
                done += std::size_t(w);
        }
        used_ = 0;
        return ok_;
    }
    int fd_;
    bool ok_ = true;
    std::size_t used_ = 0;
    uint8_t buf_[4096];
};

constexpr char kTag[8] = {'Q', 'V', 'C', 'R', 'A', 'S', 'H', 0};

} // namespace

// The pointer must refer to a CrashCapture, since the cast cannot check it. A null one is refused
// before the file is opened, so an existing dump is not truncated.
bool write_minidump(const std::string& file, const void* capture) {
    if (!capture)
        return false;
    return write_minidump_to(file.c_str(), *static_cast<const CrashCapture*>(capture));
}

bool write_minidump_to(const char* file, const CrashCapture& c) {
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    DumpWriter w(fd);
    w.Bytes(kTag, sizeof kTag);
    w.U32(kCrashDumpVersion);
    w.U32(c.signal);
    w.U32(uint32_t(c.siCode));
    w.U32(c.code);
    w.U64(c.siAddr);
    // Also part of the register array below; the reader expects it in both places.
    w.U64(c.regs[kRegRip]);
    w.U32(c.pid);
    w.U32(c.tid);
    for (uint64_t r : c.regs)
        w.U64(r);
    // Capped to the same limit that read_crash_dump() enforces, so an oversized count in the
    // capture still gives a file that can be read. The module count is treated alike.
    uint32_t stackSize = c.stackSize > kCrashStackMax ? uint32_t(kCrashStackMax) : c.stackSize;
    w.U64(c.stackStart);
    w.U32(stackSize);
    w.Bytes(c.stack, stackSize);
    uint32_t count = c.moduleCount > kCrashModulesMax ? uint32_t(kCrashModulesMax) : c.moduleCount;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const CrashModule& m = c.modules[i];
        uint16_t length = m.pathLength > kCrashPathMax ? uint16_t(kCrashPathMax) : m.pathLength;
        // Three 8-byte numbers and a 2-byte length make up the 26 bytes that the reader takes as
        // the smallest module record.
        w.U64(m.start);
        w.U64(m.end);
        w.U64(m.offset);
        w.U16(length);
        w.Bytes(m.path, length);
    }
    uint16_t textLength =
        c.exceptionLength > kCrashExceptionTextMax ? uint16_t(kCrashExceptionTextMax) : c.exceptionLength;
    w.U16(textLength);
    w.Bytes(c.exception, textLength);
    bool ok = w.Finish();
    // close() comes first in the condition so that the descriptor is released even after a failed
    // write; its own error counts as failure too.
    return ::close(fd) == 0 && ok;
}

// Compares by subtraction, so that no sum can wrap around. With stackStart 0x1000 and 0x100 bytes
// of stack, a read of 0x20 bytes at 0x10F0 has offset 0xF0 and only 0x10 bytes left, and fails.
bool CrashDump::ReadStack(uint64_t address, void* out, std::size_t size) const {
    if (address < stackStart || address - stackStart > stack.size() ||
        stack.size() - (address - stackStart) < size)
        return false;
    std::memcpy(out, stack.data() + (address - stackStart), size);
    return true;
}

// The output is cleared first and filled on the way, so after a failure it holds the fields read
// up to then. The error text is written only on failure.
bool read_crash_dump(const uint8_t* data, std::size_t size, CrashDump& d, std::string& error) {
    d = CrashDump{};
    ByteReader r(data, size);
    auto cut = [&](const char* what) {
        error = std::string("damaged dump: ") + what;
        return false;
    };
    char tag[8];
    uint32_t version = 0;
    if (!r.bytes(tag, sizeof tag) || std::memcmp(tag, kTag, sizeof tag) != 0)
        return cut("wrong tag");
    if (!r.le(version) || version != kCrashDumpVersion)
        return cut("wrong version");
    uint32_t siCode = 0;
    if (!r.le(d.signal) || !r.le(siCode) || !r.le(d.code) || !r.le(d.siAddr) || !r.le(d.rip) ||
        !r.le(d.pid) || !r.le(d.tid))
        return cut("truncated header");
    d.siCode = int32_t(siCode);
    for (uint64_t& reg : d.regs)
        if (!r.le(reg))
            return cut("truncated registers");
    uint32_t n = 0;
    if (!r.le(d.stackStart) || !r.le(n))
        return cut("truncated stack");
    // Checked before the resize, so a damaged size cannot ask for a huge allocation.
    if (n > kCrashStackMax || !r.fits(n))
        return cut("stack size beyond the file");
    d.stack.resize(n);
    // The result needs no test, because fits() has just confirmed that n bytes remain.
    r.bytes(d.stack.data(), n);
    uint32_t count = 0;
    if (!r.le(count))
        return cut("truncated module list");
    // Each module takes at least 26 bytes.
    if (count > kCrashModulesMax || !r.fits(count, 26))
        return cut("module count beyond the file");
    for (uint32_t i = 0; i < count; ++i) {
        CrashDump::Module m;
        uint16_t length = 0;
        if (!r.le(m.start) || !r.le(m.end) || !r.le(m.offset) || !r.le(length) ||
            !r.text(m.path, length))
            return cut("truncated module");
        if (m.path.find('\0') != std::string::npos)
            return cut("module path holds NUL");
        d.modules.push_back(std::move(m));
    }
    // The last field; bytes that follow it are not examined.
    uint16_t textLength = 0;
    if (!r.le(textLength) || !r.text(d.exception, textLength))
        return cut("truncated exception text");
    return true;
}

} // namespace tavik
