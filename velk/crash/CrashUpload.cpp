/*
 * Builds the multipart/form-data POST that carries a crash report and hands it to an HTTPTransfer.
 * Data goes from the form through the part writers into one body string, then into a request whose
 * length header is taken from that string, so the body must be complete first. Two text helpers
 * serve the windows: the status line and the limit on the player's description.
 */
#include "velk/crash/CrashUpload.h"

#include <cstdio>

#include "velk/crash/CrashReport.h"
#include "velk/net/HTTPTransfer.h"

namespace Velk {
namespace {

std::string read_whole(const std::string& path) {
    std::string bytes;
    ReadDiskFile(path, bytes);
    return bytes;
}

// The leading "--" belongs to the delimiter, not to the boundary named in the request header.
void text_part(std::string& body, const std::string& name, const std::string& value) {
    body += std::string("--") + kCrashUploadBoundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n";
    body += "\r\n" + value + "\r\n";
}

void file_part(std::string& body, const std::string& name, const std::string& fileName, const std::string& bytes) {
    body += std::string("--") + kCrashUploadBoundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n";
}

} // namespace

std::string BuildCrashUploadBody(const CrashUploadForm& form) {
    std::string body;
    for (const auto& [name, value] : form.fields)
        text_part(body, name, value);
    text_part(body, "prod", form.product);
    text_part(body, "version", form.version);
    text_part(body, "usertext", form.userText);
    text_part(body, "errortitle", form.errorTitle);
    text_part(body, "errortext", form.errorText);
    if (!form.recordingPath.empty())
        file_part(body, "demofile", "error.dmo", read_whole(form.recordingPath));
    if (!form.minidumpPath.empty())
        file_part(body, "dumpfile", form.minidumpPath, read_whole(form.minidumpPath));
    // The closing delimiter has "--" on both sides of the boundary.
    body += std::string("--") + kCrashUploadBoundary + "--\r\n";
    return body;
}

std::string BuildCrashUploadRequest(const std::string& host, const std::string& body) {
    std::string r = "POST /dumps/dump.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=";
    r += kCrashUploadBoundary;
    r += "\r\nUser-Agent: Mozilla/4.0 (compatible; wendle)\r\n";
    r += "Host: " + host + "\r\n";
    // Counts the body only, without the headers or the empty line after them.
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Connection: close\r\n\r\n";
    r += body;
    return r;
}

void upload_crash_report(HTTPTransfer& transfer, const std::string& host, const CrashUploadForm& form) {
    transfer.SendRequest(host, BuildCrashUploadRequest(host, BuildCrashUploadBody(form)));
}

std::string CrashProgressLine(int seconds) {
    std::string line = "Please Wait";
    // Tick 13 gives three dots; tick 10 starts again with none.
    for (int i = 0; i < seconds % 10; ++i)
        line += " .";
    return line;
}

std::string CutCrashUserText(const std::string& text) {
    if (text.size() <= kCrashUserTextMax)
        return text;
    // text[cut] is the first byte left out. If a two-byte character fills bytes 8190 and 8191, the
    // cut moves back to 8190 and drops it whole.
    std::size_t cut = kCrashUserTextMax;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace Velk
