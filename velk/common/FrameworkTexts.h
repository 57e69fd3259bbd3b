// The framework's own texts: the crash window's heading, request and upload
// failure, and the button captions of message dialogs. Their spelling is the
// framework's own ("occured" included).
#pragma once

namespace Velk {

inline constexpr const wchar_t* kCrashHeading = L"An unexpected error has occured!";
inline constexpr const wchar_t* kCrashRequest =
    L"Please help out by providing as much information as you can about this crash.";
inline constexpr const wchar_t* kCrashUploadFailed = L"Failed to connect to server.";
// The host the crash upload sends to.
inline constexpr const char* kCrashReportHost = "";

inline constexpr const wchar_t* kDialogYes = L"YES";
inline constexpr const wchar_t* kDialogNo = L"NO";
inline constexpr const wchar_t* kDialogOk = L"OK";
inline constexpr const wchar_t* kDialogCancel = L"CANCEL";

} // namespace Velk
