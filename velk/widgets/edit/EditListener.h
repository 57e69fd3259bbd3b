// What an edit field asks of and tells its owner: whether a key, a
// character or a whole new text may go in, and that Enter was pressed.
#pragma once
#include <string>

namespace Velk {

class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void TextEntered(int id, const std::wstring& text) = 0;
    virtual bool AllowKey(int id, int key) = 0;
    virtual bool AllowChar(int id, wchar_t c) = 0;
    virtual bool AllowText(int id, const std::wstring& newText) = 0;
};

} // namespace Velk
