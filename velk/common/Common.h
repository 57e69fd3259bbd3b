// Small shared helpers of the framework: text formatting and conversion,
// paths and folders, version tests, a lock, a stopwatch and the framework's
// seeded random numbers.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/types.h"

namespace Velk {

// printf-style formatting into a new text of any length (up to 1,310,720
// characters).
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
// The same over wide text; wide strings are passed as %ls.
std::wstring FormatWString(const wchar_t* format, ...);
std::wstring FormatWStringV(const wchar_t* format, va_list args);

// Upper-cases every character by Unicode rules, independent of the locale.
std::wstring WStringToUpper(const std::wstring& text);
// ASCII lower case.
std::string StringToLower(const std::string& text);
// UTF-8 to wide text; a byte outside valid UTF-8 becomes the character of
// its value, so any byte text survives the trip to wide and back.
std::wstring StringToWString(const std::string& text);
// Wide text to UTF-8; empty when a character has no UTF-8 form.
std::string WStringToString(const std::wstring& text);
// Decimal with "," between groups of three; "" for a negative number.
std::wstring FormatThousands(int32_t value);
// The same for sums that can pass 2^31 (image memory totals).
std::wstring FormatThousands(int64_t value);
// Up to 8 hex digits of either case. False at the first other character or
// for more than 8 digits.
bool ParseHex(const std::string& text, uint32_t& value);
// A double truncated toward zero into an int: NaN gives 0, values beyond the
// int range give its nearest end. Layout arithmetic goes through it so no
// out-of-range double reaches a conversion.
int TruncToInt(double value);
// The value when it is finite, else 0.
double FiniteOrZero(double value);
// Case-insensitive ordering (ASCII).
bool NoCaseLess(const std::string& a, const std::string& b);
struct NoCaseLessCompare {
    bool operator()(const std::string& a, const std::string& b) const { return NoCaseLess(a, b); }
};

// True when the path exists; a last component holding "*" or "?" matches
// any entry of its folder, ignoring case.
bool FileExists(const std::string& path);
// The text up to the last "/" or "\" (with it when keepSeparator is set);
// empty when the path has neither.
std::string GetFolderOfPath(const std::string& path, bool keepSeparator);
// A path relative to a base folder, with "." and ".." steps resolved up to
// the first ordinary component.
std::string ResolvePath(const std::string& path, const std::string& folder);
// Deletes a folder and everything below it. Links are removed, never
// followed. True when everything was removed.
bool DeleteFolderTree(const std::string& folder);
std::string GetAppDataDir();
// Stores the folder with "/" appended when it ends in no separator.
void SetAppDataDir(const std::string& folder);
bool IsWindows9x();
bool IsWindowsVistaOrLater();
// Stores the sub-folder of the application-data folder that holds the
// program's files ("\\Company\\Product\\": "\\" is taken as "/", and the
// text ends in "/").
void SetAppDataSubfolder(const std::string& subfolder);
// The application-data folder (created when missing) followed by the stored
// sub-folder. Empty while no application exists, the folder cannot be found or
// no sub-folder is stored; each call tries again, and once found the path is
// kept for the rest of the run.
std::string GetAppDataSubfolderPath();
// The same folder where it is needed with no application (the profile paths
// of tools and tests): GetAppDataSubfolderPath once it has a path, else the
// application-data folder, "/" and the stored sub-folder, found again at each
// call. Empty when the application-data folder cannot be found.
std::string GetUserDataFolder();

// Path and text functions.
std::string GetFileName(const std::string& path, bool noExtension = false);
std::string RemoveTrailingSlash(const std::string& path);
std::string Trim(const std::string& text);
std::string GetCurDir();
// Creates every folder of the path in turn, then the path itself.
void MakeDir(const std::string& path);
// The name of a Direct3D result code ("D3DERR_DEVICELOST"), or "Unknown".
std::string DirectXErrorText(HRESULT hr);

// A re-entrant lock.
class CriticalSection {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// A stopwatch on the performance counter, in milliseconds.
class PerfTimer {
public:
    void Start();
    void Stop();
    // Updates the duration while running, without stopping.
    double GetDuration();

private:
    int64_t start_ = 0;
    double duration_ = 0;
    bool running_ = false;
};

// MT19937 with the reference initialisation (seed 0 counts as 4357); Next is
// the 32-bit output with the top bit cleared.
class MersenneTwister {
public:
    explicit MersenneTwister(uint32_t seed = 4357) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t Next();

private:
    uint32_t state_[624];
    int32_t index_ = 624;
};

// Seeds the framework's generator.
void SeedRand(uint32_t seed);
// Inside a seeded scope the framework's generator (0..2147483647), outside it
// the game's rand() (0..32767).
int32_t Rand();
// leave false enters a seeded scope, leave true leaves one.
void SeededRandomScope(bool leave);
// Sets aside (and puts back) the twister's whole state together with the
// calling thread's game rand() state.
void SaveRandState();
void RestoreRandState();
// A copy of both generators for a section of its own (the loading section),
// which must not disturb the one saved by SaveRandState.
struct RandSnapshot {
    MersenneTwister twister;
    uint32_t gameRand = 1;
};
RandSnapshot TakeRandSnapshot();
void PutRandSnapshot(const RandSnapshot& snapshot);

} // namespace Velk
