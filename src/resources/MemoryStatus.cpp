/*
 * Turns the text of two proc files into byte counts. Each reading fetches the text afresh, picks
 * out decimal numbers and scales them from kB or pages. A failed read or parse travels up as an
 * empty optional; total and used turn it into 0, while available passes it on so that unknown
 * differs from none left. Texts set by a test take the place of the files for every instance.
 */
#include "src/resources/MemoryStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "t/File.h"

namespace tavik::resources {
namespace {

struct TestTexts {
    std::mutex lock;
    bool active = false;
    std::string meminfo;
    std::string statm;
};

TestTexts& test_texts() {
    static TestTexts texts;
    return texts;
}

// The hooked text, or the file's contents read at offset 0.
std::optional<std::string> read_text(int fd, bool meminfo) {
    {
        // Checked before the descriptor, so test texts work even where the proc files could not be
        // opened.
        TestTexts& t = test_texts();
        std::lock_guard guard(t.lock);
        if (t.active)
            return meminfo ? t.meminfo : t.statm;
    }
    if (fd < 0)
        return std::nullopt;
    char buffer[8192];
    // pread ignores the descriptor's position, so repeated readings need no seek. At most 8191
    // bytes are taken, and anything beyond is not seen.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// A decimal number at the start of the text (after blanks).
std::optional<uint64_t> parse_number(const char* p, const char** end) {
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return std::nullopt;
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests for overflow before multiplying. At 1844674407370955161 a further digit 5 still
        // fits, giving UINT64_MAX, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Written on success only; after a failure the caller's pointer has not moved.
    if (end)
        *end = p;
    return value;
}

// A "Name:   123 kB" line's number in bytes.
std::optional<uint64_t> meminfo_field(const std::string& text, const char* name) {
    const std::string key = std::string(name) + ":";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t line_end = text.find('\n', at);
        const std::size_t stop = line_end == std::string::npos ? text.size() : line_end;
        // Matches at line starts only, and the colon keeps a name from matching a longer one. The
        // key holds no newline, so a match lies within the line and the length below cannot wrap.
        if (text.compare(at, key.size(), key) == 0) {
            const std::string line = text.substr(at + key.size(), stop - at - key.size());
            const std::optional<uint64_t> kb = parse_number(line.c_str(), nullptr);
            if (!kb || *kb > UINT64_MAX / 1024)
                return std::nullopt;
            return *kb * 1024;
        }
        at = stop + 1;
    }
    return std::nullopt;
}

} // namespace

void set_proc_texts_for_tests(std::optional<std::string> meminfo,
                              std::optional<std::string> statm) {
    TestTexts& t = test_texts();
    std::lock_guard guard(t.lock);
    // Two empty arguments switch back to the real files. With just one given, the other reads as
    // empty text and yields no number.
    t.active = meminfo.has_value() || statm.has_value();
    t.meminfo = meminfo.value_or(std::string());
    t.statm = statm.value_or(std::string());
}

MemoryStatus::MemoryStatus()
    : meminfo_(::open("/proc/meminfo", O_RDONLY | O_CLOEXEC)),
      statm_(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) {}

MemoryStatus::~MemoryStatus() {
    if (meminfo_ >= 0)
        ::close(meminfo_);
    if (statm_ >= 0)
        ::close(statm_);
}

uint64_t MemoryStatus::total() {
    const std::optional<std::string> text = read_text(meminfo_, true);
    return text ? meminfo_field(*text, "MemTotal").value_or(0) : 0;
}

std::optional<uint64_t> MemoryStatus::available() {
    const std::optional<std::string> text = read_text(meminfo_, true);
    if (!text)
        return std::nullopt;
    const std::optional<uint64_t> available = meminfo_field(*text, "MemAvailable");
    if (!available)
        return std::nullopt;
    const uint64_t swap = meminfo_field(*text, "SwapFree").value_or(0);
    // The sum stops at UINT64_MAX instead of wrapping round to a small figure that would look like
    // a shortage.
    return swap > UINT64_MAX - *available ? UINT64_MAX : *available + swap;
}

uint64_t MemoryStatus::used() {
    const std::optional<std::string> text = read_text(statm_, false);
    if (!text)
        return 0;
    const char* p = text->c_str();
    // Each call moves p past the number it read. The size is needed only to reach the two fields
    // after it.
    const std::optional<uint64_t> size = parse_number(p, &p);
    if (!size)
        return 0;
    const std::optional<uint64_t> resident = parse_number(p, &p);
    if (!resident)
        return 0;
    const std::optional<uint64_t> shared = parse_number(p, &p);
    // More shared than resident pages would wrap the subtraction, so it counts as unreadable.
    if (!shared || *shared > *resident)
        return 0;
    // For "500 300 100" with 4096-byte pages: 300 - 100 = 200 pages, or 819200 bytes.
    const uint64_t pages = *resident - *shared;
    const uint64_t page = memory_page_size();
    return pages > UINT64_MAX / page ? UINT64_MAX : pages * page;
}

} // namespace tavik::resources
