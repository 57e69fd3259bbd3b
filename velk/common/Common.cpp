/*
 * Gathers the helpers the rest of the program leans on: text formatting and conversion, path and
 * folder handling, a timer and random numbers. Most functions take strings and return new ones,
 * and many report failure by an empty string or false. Paths may use either slash, and those
 * handed to folder calls are first turned to forward slashes. State that outlives a call, such as
 * the data folders and the random generators, sits in function-local statics that are built on
 * first use. Random numbers come from the seeded twister only inside a SeededRandomScope, and
 * otherwise from the platform's rand().
 */
#include "velk/common/Common.h"

#include <cmath>

#include <dirent.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/d3d9/d3d9_error_names.h"
#include "platform/files/findfile.h"
#include "platform/files/folders.h"
#include "platform/system/clock.h"
#include "platform/system/random.h"
#include "platform/text/text.h"
#include "t/Clock.h"
#include "velk/app/VelkAppBase.h"

namespace Velk {
namespace {

// Text of up to 160 characters is formatted on the stack. Beyond that the limit doubles while it
// is below kMaxLimit, so the last buffer tried holds 1,310,720 characters.
constexpr int kFirstLimit = 160;
constexpr int kMaxLimit = 1000000;

// Formats into ever larger buffers until the text fits. The print call may answer with the length
// needed or just with -1, and both lead to another round. A text of 500 characters fails at 160
// and 320 and fits at 640.
template <class Char, class Fn>
std::basic_string<Char> format_v(const Char* format, va_list args, Fn print) {
    Char first[kFirstLimit + 1];
    va_list copy;
    // Printing uses up a va_list, so every try works on a fresh copy.
    va_copy(copy, args);
    int count = print(first, kFirstLimit + 1, format, copy);
    va_end(copy);
    if (count >= 0 && count <= kFirstLimit)
        return std::basic_string<Char>(first, static_cast<std::size_t>(count));
    int limit = kFirstLimit;
    std::vector<Char> buffer;
    while ((count == -1 || count > limit) && limit < kMaxLimit) {
        limit *= 2;
        buffer.assign(static_cast<std::size_t>(limit) + 1, Char());
        va_copy(copy, args);
        count = print(buffer.data(), static_cast<std::size_t>(limit) + 1, format, copy);
        va_end(copy);
    }
    if (count < 0 || count > limit) // beyond the largest buffer: what fits
        return std::basic_string<Char>(buffer.data());
    return std::basic_string<Char>(buffer.data(), static_cast<std::size_t>(count));
}

// Case mapping should not depend on the locale the process runs in, so a fixed one is made once
// and kept. If C.UTF-8 is not there, plain C is used.
locale_t c_utf8_locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

std::string& app_data_dir() {
    static std::string dir;
    return dir;
}

// The twister in use, its one saved copy with the matching game rand() state, and the depth of
// open seeded scopes.
struct RandState {
    MersenneTwister active{4357};
    MersenneTwister saved{4357};
    uint32_t savedGameRand = 1;
    int32_t scope = 0;
};
RandState& rand_state() {
    static RandState state;
    return state;
}

bool is_sep(char c) {
    return c == '/' || c == '\\';
}

// Deletes a folder with all it holds and carries on after a failure, so as much as possible goes.
// True means that everything was removed.
bool delete_tree(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    bool ok = true;
    // The names are collected first, so the folder is not changed while it is being read and its
    // handle is closed before going deeper.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string child = path;
        child += '/';
        child += name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is itself removed and the folder it
        // points to is left alone.
        if (::lstat(child.c_str(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            // The call comes before ok in the condition; the other way round, one earlier failure
            // would skip the remaining subfolders.
            ok = delete_tree(child) && ok;
        } else if (::unlink(child.c_str()) != 0) {
            ok = false;
        }
    }
    return ::rmdir(path.c_str()) == 0 && ok;
}

} // namespace

std::string FormatStringV(const char* format, va_list args) {
    return format_v<char>(format, args, [](char* b, std::size_t n, const char* f, va_list a) {
        return std::vsnprintf(b, n, f, a);
    });
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    return s;
}

std::wstring FormatWStringV(const wchar_t* format, va_list args) {
    return format_v<wchar_t>(format, args,
                             [](wchar_t* b, std::size_t n, const wchar_t* f, va_list a) {
                                 // vswprintf gives a negative result when the buffer is too small,
                                 // not the length needed, so format_v has to find the size by
                                 // doubling.
                                 return std::vswprintf(b, n, f, a);
                             });
}

std::wstring FormatWString(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring s = FormatWStringV(format, args);
    va_end(args);
    return s;
}

std::wstring WStringToUpper(const std::wstring& text) {
    std::wstring out = text;
    const locale_t loc = c_utf8_locale();
    // Each character maps to one character, so the length never changes.
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), loc));
    return out;
}

std::string StringToLower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Decodes UTF-8, and takes any byte that is not part of a valid sequence as a character of the
// same value. So both the pair C3 A9 and a lone E9 give U+00E9, and no input is refused.
std::wstring StringToWString(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned b = s[i];
        int len = 0;
        uint32_t v = 0, min = 0;
        // The lead byte gives the length, its own data bits and the smallest value that needs that
        // length. A stray continuation byte matches no case and leaves len at 0.
        if (b < 0x80)
            len = 1, v = b;
        else if ((b & 0xE0) == 0xC0)
            len = 2, v = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 3, v = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 4, v = b & 0x07, min = 0x10000;
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            v = (v << 6) | (s[i + k] & 0x3F);
        }
        if (ok && len > 1)
            ok = v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
        if (!ok) {
            out += static_cast<wchar_t>(b);
            // Moves on by one byte only, so a valid sequence that starts right after the bad byte
            // is still found.
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(v);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// One character that cannot be encoded makes the whole result empty, so a caller cannot tell that
// case from empty input.
std::string WStringToString(const std::wstring& text) {
    for (const wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::string(); // no UTF-8 form
    }
    return platform::wide_to_utf8(text);
}

// The braces pick the int64_t overload; passing value as it is would make the function call
// itself.
std::wstring FormatThousands(int32_t value) { return FormatThousands(int64_t{value}); }

// Negative values give an empty string. For 1234567 the loop writes "765,432,1", with commas
// before digits 3 and 6 counted from the units, and the reversed text is "1,234,567".
std::wstring FormatThousands(int64_t value) {
    if (value < 0)
        return std::wstring();
    if (value == 0)
        return L"0";
    std::wstring out; // built from the units end, then reversed
    for (int pos = 0; value > 0; ++pos, value /= 10) {
        if (pos > 0 && pos % 3 == 0)
            out += L',';
        out += static_cast<wchar_t>(L'0' + value % 10);
    }
    return std::wstring(out.rbegin(), out.rend());
}

// Converting a double outside the range of int is undefined in C++, so such values are held at the
// nearest limit and NaN becomes 0. Values in range lose their fraction: -3.9 gives -3.
int TruncToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return int(value);
}

double FiniteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Takes up to eight digits, which just fill 32 bits; "1f" goes from 1 to 31. Empty text succeeds
// with 0. On a bad character value keeps the digits read so far, so use it only when the result is
// true.
bool ParseHex(const std::string& text, uint32_t& value) {
    value = 0;
    if (text.size() > 8)
        return false;
    for (const char c : text) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        value = (value << 4) | d;
    }
    return true;
}

// Names that differ only in case are less in neither direction, so a sorted container using this
// order treats them as one key.
bool NoCaseLess(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool FileExists(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? path : path.substr(sep + 1);
    // Only the last part of the path may hold wildcards. A plain path is also true for a folder; a
    // pattern is true when at least one entry matches.
    if (last.find_first_of("*?") == std::string::npos) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    WIN32_FIND_DATAA data;
    HANDLE h = platform::FindFirstFileA(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    platform::FindClose(h);
    return true;
}

// "a/b/c.txt" gives "a/b/" or "a/b" depending on keepSeparator. A path without a separator has no
// folder and gives an empty string.
std::string GetFolderOfPath(const std::string& path, bool keepSeparator) {
    const std::size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos)
        return std::string();
    return path.substr(0, keepSeparator ? sep + 1 : sep);
}

// Joins a path to a folder and resolves its leading "." and ".." parts; a path with a drive is
// returned unchanged. "../img/a.png" in "data/ui" first cuts the folder to "data/", then moves
// "img" across and gives "data/img/a.png".
std::string ResolvePath(const std::string& pathIn, const std::string& folderIn) {
    if (pathIn.size() > 1 && pathIn[1] == ':')
        return pathIn;
    std::string p = pathIn;
    std::string f = folderIn;
    // One backslash in either input makes the whole result use backslashes.
    const bool backslash = p.find('\\') != std::string::npos || f.find('\\') != std::string::npos;
    const char S = backslash ? '\\' : '/';
    std::string d;
    if (f.size() > 1 && f[1] == ':') {
        // The drive is set aside so that ".." cannot eat it, and is put back in front at the end.
        d = f.substr(0, 2);
        f.erase(0, 2);
    }
    if (!f.empty() && !is_sep(f.back()))
        f += S;
    while (!f.empty()) {
        const std::size_t cut = p.find_first_of("/\\");
        if (cut == std::string::npos)
            break;
        const std::string part = p.substr(0, cut);
        p.erase(0, cut + 1);
        if (part == "..") {
            // The last folder name of f: after the separator before f's final one.
            const std::size_t end = f.size() - 1;
            const std::size_t before =
                end == 0 ? std::string::npos : f.find_last_of("/\\", end - 1);
            const std::size_t start = before == std::string::npos ? 0 : before + 1;
            const std::string name = f.substr(start, end - start);
            if (name == "..") {
                // A folder that already ends in ".." cannot be shortened, so one more level is
                // added: "../" becomes "../../".
                f += "..";
                f += S;
            } else {
                f.erase(start);
            }
        } else if (part.empty()) {
            // An empty part means the path starts with a separator, so it replaces the folder and
            // begins at the root.
            f = std::string(1, S);
            break;
        } else if (part == ".") {
            // nothing
        } else {
            f += part;
            f += S;
            // The first ordinary name ends the walk. What is left of p is added as it stands,
            // including any later "..".
            break;
        }
    }
    // Keeps a path with a drive rooted when ".." has used up the folder. The slash put in here is
    // turned to the chosen kind by the loop below.
    if (!d.empty() && f.empty())
        f.assign(1, '/');
    std::string out = d + f + p;
    for (char& c : out) {
        if (S == '/' && c == '\\')
            c = '/';
        else if (S == '\\' && c == '/')
            c = '\\';
    }
    return out;
}

bool DeleteFolderTree(const std::string& folder) {
    if (folder.size() < 2)
        return false;
    std::string path = folder;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A trailing slash would make lstat follow a link. Without it, a link to a folder is seen as a
    // link and refused.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return delete_tree(path);
}

std::string GetAppDataDir() {
    return app_data_dir();
}

void SetAppDataDir(const std::string& folder) {
    if (!IsWindowsVistaOrLater())
        return;
    std::string f = folder;
    // Stored with a separator at the end, so a file name can be added directly. An empty folder
    // stays empty.
    if (!f.empty() && !is_sep(f.back()))
        f += '/';
    app_data_dir() = f;
}

namespace {

// The lock covers both strings, which are read and written from the functions below.
struct AppDataSubfolder {
    std::mutex lock;
    std::string subfolder;
    std::string path; // kept once found
};

AppDataSubfolder& app_data_subfolder_state() {
    static AppDataSubfolder state;
    return state;
}

} // namespace

// Stores the subfolder without leading slashes and with one at the end: "\Velk\Game" becomes
// "Velk/Game/". Call it before GetAppDataSubfolderPath first finds a path, since that path is then
// kept and a later subfolder does not change it.
void SetAppDataSubfolder(const std::string& subfolder) {
    std::string text = subfolder;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    const std::size_t first = text.find_first_not_of('/');
    text.erase(0, first == std::string::npos ? text.size() : first);
    if (!text.empty() && text.back() != '/')
        text += '/';
    AppDataSubfolder& state = app_data_subfolder_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.subfolder = text;
}

std::string GetAppDataSubfolderPath() {
    AppDataSubfolder& state = app_data_subfolder_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // Until the app object and a subfolder exist the result is empty and nothing is kept, so a
    // later call can still find the path.
    if (!state.path.empty() || !gVelkApp || state.subfolder.empty())
        return state.path;
    const std::string base = platform::app_data_folder();
    if (!base.empty())
        state.path = base + "/" + state.subfolder;
    return state.path;
}

std::string GetUserDataFolder() {
    // This call takes the same lock and gives it back. It must come before the guard below,
    // because a std::mutex cannot be locked twice by one thread.
    const std::string path = GetAppDataSubfolderPath();
    if (!path.empty())
        return path;
    const std::string base = platform::app_data_folder();
    if (base.empty())
        return {};
    AppDataSubfolder& state = app_data_subfolder_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // Used while there is no kept path, for example before the app object exists. The result is
    // worked out anew each time and not stored.
    return base + "/" + state.subfolder;
}

bool IsWindows9x() {
    return false;
}
bool IsWindowsVistaOrLater() {
    return true;
}

// A dot counts as the start of an extension only after the last separator. "dir/a.tar.gz" gives
// "a.tar", while "dir.v2/readme" gives "readme". With no separator s is -1, so the name starts at
// 0.
std::string GetFileName(const std::string& path, bool noExtension) {
    const std::size_t sepPos = path.find_last_of("/\\");
    const long s = sepPos == std::string::npos ? -1 : static_cast<long>(sepPos);
    if (noExtension) {
        const std::size_t dotPos = path.rfind('.');
        const long d = dotPos == std::string::npos ? -1 : static_cast<long>(dotPos);
        if (d > s)
            return path.substr(static_cast<std::size_t>(s + 1),
                               static_cast<std::size_t>(d - s - 1));
    }
    return s == -1 ? path : path.substr(static_cast<std::size_t>(s + 1));
}

std::string RemoveTrailingSlash(const std::string& path) {
    // Takes off one separator only: "a//" becomes "a/", and "/" becomes empty.
    if (!path.empty() && is_sep(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string Trim(const std::string& text) {
    auto space = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Besides the space, this covers codes 9 to 13, tab to carriage return. Text made only of
        // these gives an empty string.
        return u == ' ' || (u >= 9 && u <= 13);
    };
    std::size_t b = 0, e = text.size();
    while (b < e && space(text[b]))
        ++b;
    while (e > b && space(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string GetCurDir() {
    std::vector<char> buf(256);
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE means that the buffer is too small, so it doubles and tries again. Any other
        // error gives an empty string.
        if (errno != ERANGE)
            return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

void MakeDir(const std::string& pathIn) {
    std::string path = pathIn;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Makes each parent in turn, since mkdir makes one level only: "a/b/c" makes "a", "a/b" and
    // then the whole path. Results are ignored, so folders that already exist do no harm, and a
    // real failure is not reported to the caller.
    for (std::size_t p = 0; p < path.size(); ++p)
        if (path[p] == '/' && p > 0)
            ::mkdir(path.substr(0, p).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

std::string DirectXErrorText(HRESULT hr) {
    return platform::d3d_result_name(hr);
}

void PerfTimer::Start() {
    running_ = true;
    start_ = tavik::read_performance_counter();
}

void PerfTimer::Stop() {
    if (!running_)
        return;
    // Must run before running_ is cleared, because GetDuration reads the counter only while the
    // timer is running.
    GetDuration();
    running_ = false;
}

// The result is in milliseconds: 25,000 ticks at 10,000,000 a second give 2.5. After Stop it keeps
// returning the last measured value.
double PerfTimer::GetDuration() {
    if (running_)
        duration_ = static_cast<double>(tavik::read_performance_counter() - start_) * 1000.0 /
                    static_cast<double>(tavik::performance_frequency());
    return duration_;
}

// Fills the 624 words of the Mersenne Twister from one number. Seed 0 gives the same sequence as
// 4357.
void MersenneTwister::Seed(uint32_t seed) {
    if (seed == 0)
        seed = 4357;
    state_[0] = seed;
    for (int i = 1; i < 624; ++i)
        state_[i] =
            1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the next call to Next builds a fresh one before it hands out
    // a number.
    index_ = 624;
}

// Rebuilds all 624 words at once when they run out, then mixes the bits of one word per call.
uint32_t MersenneTwister::Next() {
    if (index_ >= 624) {
        for (int i = 0; i < 624; ++i) {
            const uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % 624] & 0x7FFFFFFFu);
            // The words are replaced in place, so later steps build on words already renewed in
            // this pass. The order of the loop is part of the sequence.
            state_[i] = state_[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        index_ = 0;
    }
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // The top bit is dropped, so results run from 0 to 2147483647 and Rand can return them as
    // int32_t without going negative.
    return y & 0x7FFFFFFFu;
}

void SeedRand(uint32_t seed) {
    rand_state().active.Seed(seed);
}

// Inside a scope the numbers repeat for the same seed. Outside it the twister is left alone, so
// other draws do not shift its sequence.
int32_t Rand() {
    RandState& s = rand_state();
    if (s.scope != 0)
        return static_cast<int32_t>(s.active.Next());
    return platform::rand();
}

// Scopes nest by counting: false enters and true leaves. Leaving when no scope is open does
// nothing.
void SeededRandomScope(bool leave) {
    RandState& s = rand_state();
    if (!leave)
        ++s.scope;
    else if (s.scope > 0)
        --s.scope;
}

// Both generators are set aside: the twister and the calling thread's game
// rand(), which suspended phases draw from as well.
void SaveRandState() {
    rand_state().saved = rand_state().active;
    rand_state().savedGameRand = platform::rand_state();
}
// There is one saved slot, so a second save replaces the first, while restoring leaves it in place
// and can be repeated. The scope depth is not part of it.
void RestoreRandState() {
    rand_state().active = rand_state().saved;
    platform::set_rand_state(rand_state().savedGameRand);
}

// Returns its own copy of both states and does not touch the slot of SaveRandState, so several
// snapshots can be held at once.
RandSnapshot TakeRandSnapshot() { return {rand_state().active, platform::rand_state()}; }

void PutRandSnapshot(const RandSnapshot& snapshot) {
    rand_state().active = snapshot.twister;
    platform::set_rand_state(snapshot.gameRand);
}

} // namespace Velk
