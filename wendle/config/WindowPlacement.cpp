/*
 * Remembers the main window's top left corner in the registry, one entry per screen shape, and
 * puts the window back there or centres it. Saving writes "left; top" as text, and restoring
 * parses that text, so the two formats must change together. Only the position is stored; the size
 * is the window's own at the time of restoring. When a step fails, the window stays as it is.
 */
#include "wendle/config/WindowPlacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/registry.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"

namespace tavik::wendle {
namespace {

// Both saving and restoring apply these limits, so a corner at or beyond them is neither stored
// nor used.
constexpr int kMaxLeft = 5000;
constexpr int kMaxTop = 2500;

// One decimal integer of the int range after optional blanks; false for
// none or one out of range.
bool read_int(const char*& at, int* out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // reject a good number. Where long is as narrow as int, ERANGE is the only sign of overflow.
    errno = 0;
    const long value = std::strtol(at, &end, 10);
    if (end == at || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *out = int(value);
    at = end;
    return true;
}

} // namespace

// For "120; 45" the first number stops at ";", one character is skipped, and the second read
// passes over the blank to 45. When the second number is bad, x has already been written, so use
// neither unless the result is true.
bool parse_window_position(const std::string& text, int* x, int* y) {
    const char* at = text.c_str();
    // Text that ends after the first number must stop here, or the skip below would step past the
    // terminator.
    if (!read_int(at, x) || *at == '\0')
        return false;
    ++at;
    return read_int(at, y);
}

std::string window_position_key() {
    std::string key = "Software\\Tavishkorn\\CommonParam\\AppPos";
    const Velk::VelkAppBase* app = Velk::gVelkApp;
    // Cross-multiplying avoids rounding: 1024 x 768 gives 3072 on both sides. Without an
    // application object the widescreen entry is used.
    const bool four_by_three = app && int64_t(app->GetWidth()) * 3 == int64_t(app->GetHeight()) * 4;
    return key + (four_by_three ? "\\3x4" : "\\widescreen");
}

void save_window_position(HWND window) {
    RECT r{};
    if (!platform::GetWindowRect(window, &r))
        return;
    // Also keeps out a minimised window, which Windows parks near -32000, so that its right and
    // bottom edges are negative.
    if (r.left >= kMaxLeft || r.top >= kMaxTop || r.right <= 0 || r.bottom <= 0)
        return;
    const std::string text = std::to_string(r.left) + "; " + std::to_string(r.top);
    HKEY key = nullptr;
    if (platform::RegCreateKeyExW(HKEY_CURRENT_USER, platform::utf8_to_wide(window_position_key()).c_str(),
                                  0, L"", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) != ERROR_SUCCESS)
        return;
    platform::RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             DWORD(text.size()));
    platform::RegCloseKey(key);
}

void restore_window_position(HWND window) {
    HKEY key = nullptr;
    if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, platform::utf8_to_wide(window_position_key()).c_str(),
                                0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    BYTE bytes[255];
    DWORD length = sizeof bytes;
    DWORD type = 0;
    const long read = platform::RegQueryValueExW(key, L"", nullptr, &type, bytes, &length);
    platform::RegCloseKey(key);
    RECT r{};
    if (read != ERROR_SUCCESS || !platform::GetWindowRect(window, &r))
        return;
    int x = 0, y = 0;
    // The text was stored without a terminator, so the returned length has to mark its end.
    if (!parse_window_position(std::string(reinterpret_cast<const char*>(bytes), length), &x, &y))
        return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The test made when saving, repeated with the present size: x = -900 with a width of 800 ends
    // at -100, out of sight, so the window is not moved.
    if (x >= kMaxLeft || y >= kMaxTop || int64_t(x) + width <= 0 || int64_t(y) + height <= 0)
        return;
    platform::MoveWindow(window, x, y, width, height, 1);
}

void center_window() {
    if (Velk::gVelkApp)
        center_window(Velk::gVelkApp->mMainWindow);
}

void center_window(HWND window) {
    RECT work{}, outer{}, client{};
    if (!platform::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) ||
        !platform::GetWindowRect(window, &outer) || !platform::GetClientRect(window, &client))
        return;
    const int window_w = outer.right - outer.left, window_h = outer.bottom - outer.top;
    const int client_w = client.right - client.left, client_h = client.bottom - client.top;
    const int frame_x = window_w - client_w, frame_y = window_h - client_h;
    const int work_w = work.right - work.left, work_h = work.bottom - work.top;
    int width = window_w, height = window_h;
    // The space available is the work area's right and bottom edge; a
    // window without a client area keeps its size.
    if (work_w < width && client_w > 0) {
        width = work.right;
        height = int(int64_t(client_h) * (work.right + client_w - window_w) / client_w) + frame_y;
    }
    // Tests the height left by the step above, but computes the size afresh from the original
    // client area, so the proportions are not rounded twice.
    if (work_h < height && client_h > 0) {
        width = int(int64_t(client_w) * (work.bottom + client_h - window_h) / client_h) + frame_x;
        height = work.bottom;
    }
    platform::SetWindowPos(window, nullptr, work.left + (work_w - width) / 2,
                           work.top + (work_h - height) / 2, width, height, SWP_NOZORDER);
}

} // namespace tavik::wendle
