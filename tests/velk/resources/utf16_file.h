// Test helper: wide text as a UTF-16 file image with its byte-order mark.
#pragma once
#include <string>
#include <utility>

#include "platform/text/text.h"

inline std::string Utf16File(const std::wstring& text, bool bigEndian) {
    std::string le = platform::utf16le_from_wide(text);
    if (bigEndian)
        for (std::size_t i = 0; i + 1 < le.size(); i += 2)
            std::swap(le[i], le[i + 1]);
    return (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + le;
}
