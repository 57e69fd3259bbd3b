/*
 * Gives a fuzz process its scratch folder, file helpers, muted log and message boxes, and
 * little-endian field writers. The folder is the base for the rest: write_file and quiet put their
 * files below it, and the first use creates it. One-time setup sits in function statics, so the
 * functions need no set-up call and environment variables are read once per process.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/window/msgbox.h"
#include "t/Log.h"

namespace qv_fuzz {

namespace fs = std::filesystem;

// The string is allocated and never freed, so the exit handler can still use it while statics are
// being destroyed.
const std::string& folder() {
    static const std::string* path = [] {
        // A run that ends in a crash leaves its folder: scripts/fuzz names the
        // parent (QV_FUZZ_SCRATCH) and removes it afterwards.
        const char* scratch = std::getenv("QV_FUZZ_SCRATCH");
        const fs::path base = scratch                   ? fs::path(scratch)
                              : fs::exists("/dev/shm") ? fs::path("/dev/shm")
                                                        : fs::temp_directory_path();
        auto* p = new std::string((base / ("qv_fuzz_" + std::to_string(::getpid()))).string());
        // Process ids are reused, so a folder of the same name may remain from an earlier run; it
        // is emptied first.
        fs::remove_all(*p);
        fs::create_directories(*p);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder(), ignored);
        });
        return p;
    }();
    return *path;
}

// An existing file of that name is replaced. The stream closes on return, so the caller can open
// the path at once.
std::string write_file(const std::string& name, const uint8_t* data, std::size_t size) {
    const fs::path path = fs::path(folder()) / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

std::string write_file(const std::string& name, const std::string& bytes) {
    return write_file(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_seeds(const std::string& to) {
    Seeds seeds;
    qv_fuzz_seeds(seeds);
    fs::create_directories(to);
    for (const auto& [name, bytes] : seeds.items)
        std::ofstream(fs::path(to) / name, std::ios::binary) << bytes;
}

void quiet() {
    static const bool done = [] {
        tavik::reset_log_state_for_tests(qv_fuzz::folder() + "/fuzz.log");
        // Answering IDOK at once lets the code that raised the box carry on without a user.
        platform::set_message_box_hook([](HWND, const std::string& text, const std::string&, uint32_t) {
            tell(("message box: " + text).c_str());
            return platform::IDOK;
        });
        return true;
    }();
    (void)done;
}

void tell(const char* what) {
    static const bool verbose = std::getenv("QV_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "%s\n", what);
}

// The cast to unsigned makes the shifts well defined for negative values: -1 gives four 0xFF
// bytes, and 0x7FFFFFFF gives FF FF FF 7F.
std::string le32(int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

std::string le16(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    return std::string{static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
}

} // namespace qv_fuzz
