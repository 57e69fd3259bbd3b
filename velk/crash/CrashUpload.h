// The crash report upload: the multipart/form-data body of the report, the
// player's description and the recording, the POST request around it, and
// the progress window's status line.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace Velk {

class HTTPTransfer;

struct CrashUploadForm {
    std::vector<std::pair<std::string, std::string>> fields; // the application's own, in name order
    std::string product;
    std::string version;
    std::string userText;
    std::string errorTitle;
    std::string errorText;
    std::string recordingPath; // empty: no recording part
    std::string minidumpPath;  // empty: no minidump part
};

inline constexpr const char* kCrashUploadBoundary = "---------------------------7d3e1f30eec";
inline constexpr std::size_t kCrashUserTextMax = 8191;

// The body; files that cannot be read are sent as empty parts.
std::string BuildCrashUploadBody(const CrashUploadForm& form);
// "POST /dumps/dump.php HTTP/1.1" with its headers and the body.
std::string BuildCrashUploadRequest(const std::string& host, const std::string& body);
// Builds the request and starts it on `transfer` to `host` (port 80 unless
// the host names one).
void upload_crash_report(HTTPTransfer& transfer, const std::string& host, const CrashUploadForm& form);

// The progress window's line after `seconds` ticks: "Please Wait" and " ."
// (seconds mod 10) times.
std::string CrashProgressLine(int seconds);
// A description cut to 8191 bytes without splitting a UTF-8 character.
std::string CutCrashUserText(const std::string& text);

} // namespace Velk
