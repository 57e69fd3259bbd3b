// The framework's text-to-number readers and path helpers, and the
// allocation-tracking table with its leak report. The readers never raise:
// they answer false with 0 for text they cannot read.
#pragma once
#include <cstdint>
#include <string>

namespace Velk {

// Decimal, or hexadecimal after "0x"/"0X"; a leading "-"; 32-bit wrapping.
bool ParseInt(const std::string& text, int32_t& out);
bool ParseWideInt(const std::wstring& text, int32_t& out);
// Digits, one ".", a leading "-"; nothing else.
bool ParseWideDouble(const std::wstring& text, double& out);
// "\" becomes "/" and ASCII letters become lower case, in place.
void NormalizePath(std::string& path);
// The path resolved against the current folder.
std::string GetFullPath(const std::string& path);

// The allocation-tracking table: blocks by address with their size, source
// file and line. Nothing in the program adds entries; the report is written
// at exit only while the leak-report switch is on, which it never is.
void TrackAllocation(const void* block, int32_t size, const char* file, int32_t line);
void UntrackAllocation(const void* block);
void SetLeakReportEnabled(bool on);
// Writes "mem_leaks.txt" in the current folder and to the debugger output.
void WriteLeakReport();

} // namespace Velk
