/*
 * Cuts a descriptor file into commands, splits each into a tree of words and lists, and passes
 * that tree to ExecuteCommand. ParseFile drives this: ReadCommands gathers one command at a time
 * in currentLine with its quotes and escapes intact, and SplitIntoElements then removes the
 * escapes but leaves the quotes, which later tell a literal from the name of a define. GetValues
 * and the DataTo functions turn such raw elements into values, looking words up through
 * FindDefine. Lists and defineMap own their elements through raw pointers, so what is taken from a
 * define is cloned. A command that returns false ends the file.
 */
#include "velk/resources/DescParser.h"

#include <memory>

#include "paklib/PakInterface.h"
#include "velk/common/Common.h"

namespace Velk {

namespace {
// Each nested list is one more recursive call of SplitIntoElements, so this bounds the stack a
// file can use.
constexpr int kMaxListDepth = 256;

bool is_quote(wchar_t c) {
    return c == L'\'' || c == L'"';
}
} // namespace

// Delivers the characters of a descriptor file: 8-bit, or 16-bit with
// surrogate pairs joined; 16-bit text ends at a unit FFFF.
struct DescReader {
    paklib::PakFileHandle* file = nullptr;
    bool wide = false;
    bool swap = false;
    bool hasPending = false;
    bool ended = false; // a unit FFFF was met: nothing after it is text
    unsigned pending = 0;

    // Hands back the unit that Next read ahead, if there is one, before reading from the file.
    // After FFFF, ended makes later calls fail without reading on.
    bool Unit(unsigned& unit) {
        if (hasPending) {
            hasPending = false;
            unit = pending;
            return true;
        }
        if (ended)
            return false;
        unsigned char b[2];
        if (paklib::pak_fread(b, 1, 2, file) != 2)
            return false; // a last odd byte is ignored
        // The low byte comes first unless swap is set: 41 00 gives 0x0041, and with swap 00 41
        // gives the same.
        unit = swap ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
        ended = unit == 0xFFFF;
        return !ended;
    }
    bool Next(wchar_t& c) {
        if (!wide) {
            unsigned char b;
            if (paklib::pak_fread(&b, 1, 1, file) != 1)
                return false;
            c = b;
            return true;
        }
        unsigned unit;
        if (!Unit(unit))
            return false;
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half with
        // no low half after it is delivered alone; the unit read in its place is kept in pending,
        // so the next call sees it and may start a pair with it.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low;
            if (Unit(low)) {
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    return true;
                }
                hasPending = true;
                pending = low;
            }
        }
        c = static_cast<wchar_t>(unit);
        return true;
    }
};

DataElement::~DataElement() = default;

ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true) {
    for (const DataElement* e : other.elements)
        elements.push_back(e->Clone());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other) {
    if (this == &other)
        return *this;
    // The clones are made before Clear because other may be a list nested inside this one, which
    // Clear would delete.
    std::vector<DataElement*> copy;
    for (const DataElement* e : other.elements)
        copy.push_back(e->Clone());
    Clear();
    elements = std::move(copy);
    return *this;
}

ListDataElement::~ListDataElement() {
    Clear();
}

void ListDataElement::Clear() {
    for (DataElement* e : elements)
        delete e;
    elements.clear();
}

DescParserW::~DescParserW() {
    for (auto& [name, value] : defineMap)
        delete value;
}

bool DescParserW::ReportError(const std::wstring& message) {
    error = message;
    return false;
}

// The pointer stays owned by defineMap and is good only until SetDefine replaces that name, so a
// caller clones what it wants to keep.
DataElement* DescParserW::FindDefine(const std::wstring& name) {
    const auto it = defineMap.find(WStringToUpper(name));
    return it == defineMap.end() ? nullptr : it->second;
}

void DescParserW::SetDefine(const std::wstring& name, DataElement* value) {
    DataElement*& slot = defineMap[WStringToUpper(name)];
    // Storing the same pointer again must not free it. Every slot is freed on its own, so one
    // value may stand under one name only.
    if (slot != value)
        delete slot;
    slot = value;
}

bool DescParserW::ParseFile(const std::string& fileName) {
    currentLineNum = 0;
    currentLine.clear();
    error.clear();
    DescReader reader;
    reader.file = paklib::pak_fopen(fileName.c_str(), "rb");
    // ReportError is not called here, so a file that cannot be opened gives false with error
    // empty.
    if (!reader.file)
        return false;
    unsigned char mark[2] = {};
    // Two bytes add up to 509 only as 255 and 254, that is FF FE or FE FF. Without such a mark, or
    // in a file shorter than two bytes, reading starts over so that these bytes count as text.
    if (paklib::pak_fread(mark, 1, 2, reader.file) == 2 && mark[0] + mark[1] == 509) {
        reader.wide = true;
        reader.swap = mark[0] == 0xFE;
    } else {
        paklib::pak_fseek(reader.file, 0, 0);
    }
    const bool ok = ReadCommands(reader);
    paklib::pak_fclose(reader.file);
    currentLine.clear();
    currentLineNum = 0;
    return ok;
}

// Goes once over the characters, tracking open quotes, a held backslash and whether the line has
// shown a non-blank character yet. Leading blanks, blank lines, comment lines and carriage returns
// do not reach currentLine, even while a quote is open.
bool DescParserW::ReadCommands(DescReader& reader) {
    bool inSingle = false, inDouble = false, escape = false;
    bool lineStart = true, indented = false, inComment = false;
    int lineCount = 0;

    auto append = [&](wchar_t c) {
        // A command is numbered by the line of its first kept character: after two line ends
        // lineCount is 2 and the number is 3.
        if (currentLine.empty())
            currentLineNum = lineCount + 1;
        currentLine += c;
    };
    auto endCommand = [&]() {
        bool ok = true;
        if (!currentLine.empty())
            ok = ParseCommandText(currentLine);
        currentLine.clear();
        inSingle = inDouble = escape = false;
        lineStart = true;
        return ok;
    };

    wchar_t c;
    while (reader.Next(c)) {
        if (c == L'\r')
            continue;
        if (c == L'\n') {
            ++lineCount;
            if (lineStart)
                continue;
            indented = false;
            lineStart = true;
            if (inComment) {
                inComment = false;
                continue;
            }
            if (escape) {
                append(L'\\');
                escape = false;
            }
            // The line break is kept as a character: outside quotes it separates words in
            // SplitIntoElements, inside quotes it belongs to the text.
            append(c);
            continue;
        }
        if (lineStart) {
            if (c == L' ' || c == L'\t') {
                indented = true;
                continue;
            }
            lineStart = false;
            // In this mode an unindented line closes the command before it, even if the line is a
            // comment. Open quotes are not consulted, so the further lines of a quoted text must
            // be indented.
            if ((cmdSep & 2) && !indented && !currentLine.empty()) {
                if (!endCommand())
                    return false;
                // endCommand has just set lineStart, but c is already the first character of the
                // new line. Left set, it would make a blank after a one-letter word vanish and a
                // '#' in second place start a comment.
                lineStart = false;
            }
            if (c == L'#') {
                inComment = true;
                continue;
            }
        }
        if (inComment)
            continue;
        if (c == L'\\') {
            // Inside quotes a backslash waits for the next character, so that an escaped quote
            // does not close the text. Both are then written out, because it is SplitIntoElements
            // that resolves escapes.
            if (inSingle || inDouble) {
                if (escape) {
                    append(L'\\');
                    append(L'\\');
                    escape = false;
                } else {
                    escape = true;
                }
            } else {
                append(c);
            }
            continue;
        }
        if ((c == L'\'' && !inDouble) || (c == L'"' && !inSingle)) {
            if (escape) {
                append(L'\\');
                escape = false;
            } else if (c == L'\'') {
                inSingle = !inSingle;
            } else {
                inDouble = !inDouble;
            }
            append(c);
            continue;
        }
        if (c == L';' && (cmdSep & 1) && !inSingle && !inDouble) {
            if (!endCommand())
                return false;
            continue;
        }
        if (escape) {
            append(L'\\');
            escape = false;
        }
        append(c);
    }
    // The last command needs no separator. If a quote is still open, SplitIntoElements reports it.
    return endCommand();
}

// The elements live only for this call: list deletes them on return, so ExecuteCommand must clone
// whatever it keeps.
bool DescParserW::ParseCommandText(const std::wstring& text) {
    ListDataElement list;
    if (!SplitIntoElements(text, &list, false))
        return false;
    if (list.elements.empty())
        return true;
    if (list.elements[0]->isList)
        return ReportError(L"Missing Command");
    return ExecuteCommand(&list);
}

// Nested calls share one position: the call for a list starts just after its '(' and returns just
// after its ')', where the outer call goes on. The text a (b, c) d gives a, a list of b and c, and
// d. After a failure the elements found so far remain in list.
bool DescParserW::SplitIntoElements(const std::wstring& text, ListDataElement* list,
                                    bool expectListEnd, int* position) {
    int local = 0;
    int& p = position ? *position : local;
    bool inSingle = false, inDouble = false, escape = false;
    SingleDataElementW* current = nullptr;
    // Pieces join one element until a separator resets current, so 'a''b' is a single element that
    // holds all four quotes.
    auto add = [&](wchar_t c) {
        if (!current) {
            current = new SingleDataElementW;
            list->elements.push_back(current);
        }
        current->text += c;
    };
    while (p >= 0 && static_cast<std::size_t>(p) < text.size()) {
        const wchar_t c = text[static_cast<std::size_t>(p++)];
        // An escaped character loses its special meaning in or out of quotes: a\,b is the one word
        // a,b.
        if (escape) {
            add(c);
            escape = false;
        } else if (c == L'\\') {
            escape = true;
        } else if (c == L'\'' && !inDouble) {
            inSingle = !inSingle;
            add(c);
        } else if (c == L'"' && !inSingle) {
            inDouble = !inDouble;
            add(c);
        } else if (inSingle || inDouble) {
            add(c);
        } else if (c == L')') {
            if (expectListEnd)
                return true;
            return ReportError(L"Unexpected List End");
        } else if (c == L'(') {
            // A list cannot start in the middle of a word: a(b) is an error, a (b) is not.
            if (current || listDepth_ >= kMaxListDepth)
                return ReportError(L"Unexpected List Start");
            // The unique_ptr frees the sublist when the nested call fails; list takes over only a
            // complete one. The depth is lowered before the result is tested, so an error leaves
            // no count behind for the next text.
            auto sub = std::make_unique<ListDataElement>();
            ++listDepth_;
            const bool ok = SplitIntoElements(text, sub.get(), true, &p);
            --listDepth_;
            if (!ok)
                return false;
            list->elements.push_back(sub.release());
        } else if (c == L' ' || c == L'\t' || c == L'\n' || c == L',') {
            current = nullptr;
        } else {
            add(c);
        }
    }
    if (inSingle)
        return ReportError(L"Unterminated Single Quotes");
    if (inDouble)
        return ReportError(L"Unterminated Double Quotes");
    if (expectListEnd)
        return ReportError(L"Unterminated List");
    return true;
}

// Only the first character is tested, so -abc passes too; a malformed number shows up when it is
// converted.
bool DescParserW::IsLiteral(const std::wstring& text) const {
    if (text.empty())
        return false;
    const wchar_t c = text[0];
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || is_quote(c);
}

std::wstring DescParserW::Unquote(const std::wstring& text) const {
    if (text.empty() || !is_quote(text[0]))
        return text;
    const wchar_t q = text[0];
    std::wstring out;
    // Drops each quote of the opening kind unless the character before it is the same quote, so a
    // doubled quote inside leaves one: 'a''b' becomes a'b.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != q || (i > 0 && text[i - 1] == q))
            out += text[i];
    return out;
}

// Resolves one level: a define's value is cloned as stored, and words inside it are not looked up
// again. source and values must be different lists, since values is emptied first. On failure
// values keeps what was resolved so far.
bool DescParserW::GetValues(ListDataElement* source, ListDataElement* values) {
    values->Clear();
    for (DataElement* e : source->elements) {
        if (e->isList) {
            auto* sub = new ListDataElement;
            values->elements.push_back(sub);
            if (!GetValues(static_cast<ListDataElement*>(e), sub))
                return false;
            continue;
        }
        const std::wstring& text = static_cast<SingleDataElementW*>(e)->text;
        if (text.empty())
            continue;
        // Quotes must be tested before IsLiteral, which accepts them too but would leave them in
        // the text.
        if (is_quote(text[0])) {
            values->elements.push_back(new SingleDataElementW(Unquote(text)));
        } else if (IsLiteral(text)) {
            values->elements.push_back(new SingleDataElementW(text));
        } else if (DataElement* d = FindDefine(text)) {
            values->elements.push_back(d->Clone());
        } else {
            return ReportError(L"Unable to Dereference \"" + text + L"\"");
        }
    }
    return true;
}

// Unlike in GetValues, a word that names no define is no error and stands for itself. A null
// element, a list or a define holding a list gives false without a report.
bool DescParserW::DataToString(DataElement* element, std::wstring& out) {
    out.clear();
    if (!element || element->isList)
        return false;
    const std::wstring& text = static_cast<SingleDataElementW*>(element)->text;
    if (DataElement* d = FindDefine(text)) {
        if (d->isList)
            return false;
        out = Unquote(static_cast<SingleDataElementW*>(d)->text);
        return true;
    }
    out = Unquote(text);
    return true;
}

bool DescParserW::DataToList(DataElement* element, ListDataElement* out) {
    if (!element)
        return false;
    if (element->isList)
        return GetValues(static_cast<ListDataElement*>(element), out);
    // A single word must name a define that holds a list; otherwise out is left as it was.
    DataElement* d = FindDefine(static_cast<SingleDataElementW*>(element)->text);
    if (!d || !d->isList)
        return false;
    *out = *static_cast<ListDataElement*>(d);
    return true;
}

// Takes a list written in place, whose words are resolved, or the name of a list define, whose
// elements are used as stored. A nested list fails and empties out. Only an unknown name is
// reported; the other refusals found here just give false.
bool DescParserW::DataToStringVector(DataElement* element, std::vector<std::wstring>& out) {
    out.clear();
    if (!element)
        return false;
    ListDataElement resolved;
    if (element->isList) {
        if (!GetValues(static_cast<ListDataElement*>(element), &resolved))
            return false;
    } else {
        const std::wstring& text = static_cast<SingleDataElementW*>(element)->text;
        DataElement* d = FindDefine(text);
        if (!d)
            return ReportError(L"Unable to Dereference \"" + text + L"\"");
        if (!d->isList)
            return false;
        resolved = *static_cast<ListDataElement*>(d);
    }
    for (DataElement* e : resolved.elements) {
        if (e->isList) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<SingleDataElementW*>(e)->text);
    }
    return true;
}

namespace {
// Stops at the first text that does not convert, leaving the earlier values in out: 1, 2, q gives
// false with 1 and 2 stored.
template <class T, class Convert>
bool convert_all(const std::vector<std::wstring>& texts, std::vector<T>& out, Convert convert) {
    for (const std::wstring& t : texts) {
        T v;
        if (!convert(t, v))
            return false;
        out.push_back(v);
    }
    return true;
}
} // namespace

bool DescParserW::DataToIntVector(DataElement* element, std::vector<int>& out) {
    out.clear();
    std::vector<std::wstring> texts;
    return DataToStringVector(element, texts) && convert_all(texts, out, &StringToInt);
}

bool DescParserW::DataToDoubleVector(DataElement* element, std::vector<double>& out) {
    out.clear();
    std::vector<std::wstring> texts;
    return DataToStringVector(element, texts) && convert_all(texts, out, &StringToDouble);
}

// Writes nested lists recursively, as in (a, (b, c)), and an empty list as (). Quotes still in an
// element's text are kept.
std::wstring DescParserW::DataElementToString(DataElement* element) const {
    if (!element)
        return std::wstring();
    if (!element->isList)
        return static_cast<SingleDataElementW*>(element)->text;
    std::wstring out = L"(";
    bool first = true;
    for (DataElement* e : static_cast<ListDataElement*>(element)->elements) {
        if (!first)
            out += L", ";
        first = false;
        out += DataElementToString(e);
    }
    return out + L")";
}

bool DescParserW::StringToInt(const std::wstring& text, int& value) {
    value = 0;
    if (text.empty())
        return false;
    std::size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative)
        i = 1;
    uint32_t v = 0;
    bool hex = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The x is accepted only at index 1 while the value is still 0: 0x1F gives 1 * 16 + 15 =
        // 31, but 1x1 is refused.
        if ((c == L'x' || c == L'X') && i == 1 && v == 0 && !hex) {
            hex = true;
            continue;
        }
        uint32_t d;
        if (c >= L'0' && c <= L'9')
            d = static_cast<uint32_t>(c - L'0');
        else if (hex && c >= L'A' && c <= L'F')
            d = static_cast<uint32_t>(c - L'A' + 10);
        else if (hex && c >= L'a' && c <= L'f')
            d = static_cast<uint32_t>(c - L'a' + 10);
        else
            return false;
        v = v * (hex ? 16u : 10u) + d;
    }
    // Negating in unsigned arithmetic wraps instead of overflowing, so -2147483648 converts
    // exactly, and 4294967295 becomes -1.
    value = static_cast<int>(negative ? 0u - v : v);
    return true;
}

bool DescParserW::StringToDouble(const std::wstring& text, double& value) {
    value = 0;
    if (text.empty())
        return false;
    std::size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative)
        i = 1;
    // A scale of 0 means that no point has been seen, so a second point is refused. For 2.25, v
    // goes 2, then 2 + 2 * 0.1, then + 5 * 0.01.
    double v = 0, scale = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'.' && scale == 0) {
            scale = 0.1;
        } else if (c >= L'0' && c <= L'9') {
            if (scale == 0) {
                v = v * 10 + (c - L'0');
            } else {
                v += (c - L'0') * scale;
                scale /= 10;
            }
        } else {
            return false;
        }
    }
    value = negative ? -v : v;
    return true;
}

} // namespace Velk
