// The clipboard in the shape of the Windows calls, published through SDL.
// CF_TEXT is UTF-8 and CF_UNICODETEXT UTF-16LE. Without a display the text
// lives in the process.
#pragma once
#include <cstddef>
#include <string>

#include "platform/types.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT GMEM_MOVEABLE = 2;

namespace platform {

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);

// TRUE, or FALSE while the clipboard is already open.
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The clipboard then owns the memory.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory);
// CF_TEXT or CF_UNICODETEXT from the published text; null when there is none.
// The clipboard owns the answer, which stays good until CloseClipboard.
HGLOBAL GetClipboardData(UINT format);
// Publishes the text set since OpenClipboard.
BOOL CloseClipboard();

// The whole exchange for one text: open, empty, the text as CF_TEXT and as
// CF_UNICODETEXT, close. False while the clipboard is already open.
bool set_clipboard_text(HWND owner, const std::string& utf8);

} // namespace platform
