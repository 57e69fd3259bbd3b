/*
 * Turns the bytes of a pak file into elements, one per ReadElement call. OpenFile picks a reader
 * from the byte-order mark; ReadChar draws characters from it, but first from a look-ahead stack.
 * A fresh Scan takes these characters until an element is complete or fails. What outlives an
 * element is the parser's: the section path of open tags, which end tags are checked against, the
 * look-ahead and the line number. Entities are decoded only after the markup has been recognised,
 * so a decoded "<" never counts as a tag.
 */
#include "velk/resources/XMLParser.h"

#include "paklib/PakInterface.h"
#include "platform/text/text.h"

namespace Velk {
namespace {

// Only these ASCII codes count; a no-break space (0xA0) is an ordinary character.
bool is_space(wchar_t c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}

bool ends_with(const std::wstring& s, const wchar_t* tail) {
    const std::wstring t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

void XMLParserElement::SetAttribute(const std::wstring& name, const std::wstring& value) {
    auto [it, inserted] = attributes.insert({name, value});
    if (!inserted)
        it->second = value;
    // The "/" mark is no real attribute and stays out of the order. The stored iterators remain
    // valid because inserting into a std::map moves no entry.
    if (name != L"/")
        attributeOrder.push_back(it);
}

// The order goes before the attributes, since its iterators point into that map. The section is
// left alone; ReadElement overwrites it.
void XMLParserElement::Clear() {
    kind = TYPE_NONE;
    value.clear();
    instruction.clear();
    attributeOrder.clear();
    attributes.clear();
}

// Works in a single pass and never rereads its output: "&amp;lt;" gives "&lt;", not "<".
std::wstring XMLDecodeEntities(const std::wstring& text) {
    static const struct {
        const wchar_t* name;
        wchar_t c;
    } kEntities[] = {{L"lt", L'<'},    {L"amp", L'&'},  {L"gt", L'>'}, {L"quot", L'"'},
                     {L"apos", L'\''}, {L"nbsp", L' '}, {L"cr", L'\n'}};
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            const std::size_t semi = text.find(L';', i + 1);
            if (semi != std::wstring::npos) {
                const std::wstring name = text.substr(i + 1, semi - i - 1);
                bool done = false;
                for (const auto& e : kEntities) {
                    if (name == e.name) {
                        out += e.c;
                        // Jumps to the semicolon; the loop's own increment then steps past it.
                        i = semi;
                        done = true;
                        break;
                    }
                }
                if (done)
                    continue;
            }
        }
        out += text[i];
    }
    return out;
}

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
    if (file_)
        paklib::pak_fclose(file_);
}

// The latest message replaces an earlier one, and the error flag stays up until a file is opened
// successfully.
void XMLParser::SetError(const std::wstring& message) {
    hasError_ = true;
    errorMessage_ = message;
}

bool XMLParser::OpenFile(const std::string& path) {
    if (file_) {
        paklib::pak_fclose(file_);
        file_ = nullptr;
    }
    lookAhead_.clear();
    // Binary: text-mode CR LF folding would cut bytes out of 16-bit text; the
    // grammar takes CR as white space anyway.
    file_ = paklib::pak_fopen(path.c_str(), "rb");
    if (!file_) {
        lineNumber_ = 0;
        SetError(L"Unable to open file " + platform::utf8_to_wide(path));
        return false;
    }
    // The origin 2 means the end of the file and 0 its start. The size serves only to tell whether
    // a mark can fit.
    paklib::pak_fseek(file_, 0, 2);
    const int size = paklib::pak_ftell(file_);
    paklib::pak_fseek(file_, 0, 0);
    reader_ = Reader::Byte;
    unsigned char mark[3] = {};
    if (size >= 2 && paklib::pak_fread(mark, 1, 2, file_) == 2 &&
        ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)))
        reader_ = Reader::Utf16;
    // Each probe starts again from the first byte, and so does the reading proper: the readers
    // drop the mark themselves, and the UTF-16 one learns the byte order from it.
    paklib::pak_fseek(file_, 0, 0);
    if (reader_ == Reader::Byte && size >= 3 && paklib::pak_fread(mark, 1, 3, file_) == 3 &&
        mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
        reader_ = Reader::Utf8;
    paklib::pak_fseek(file_, 0, 0);
    filePath_ = path;
    // All state from an earlier file is reset, so one parser can read several files in turn.
    section_.clear();
    shape_ = platform::XmlShape();
    hasError_ = false;
    errorMessage_.clear();
    lineNumber_ = 1;
    beginOfFile_ = true;
    swapBytes_ = false;
    return true;
}

XMLParser::Got XMLParser::ReadByteChar(wchar_t& c) {
    unsigned char b;
    if (paklib::pak_fread(&b, 1, 1, file_) != 1)
        return Got::End;
    // Without a mark each byte is taken as one character of the same code; UTF-8 sequences are not
    // joined.
    c = b;
    return Got::Char;
}

bool XMLParser::ReadUnit(unsigned& unit) {
    unsigned char b[2];
    if (paklib::pak_fread(b, 1, 2, file_) != 2)
        return false;
    // Low byte first unless the mark showed otherwise.
    unit = swapBytes_ ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
    return true;
}

// The first unit is checked for the mark, still read low byte first. FF FE gives 0xFEFF and is
// dropped; FE FF gives 0xFFFE, which turns on byte swapping for the rest.
XMLParser::Got XMLParser::ReadUtf16Char(wchar_t& c) {
    unsigned unit;
    for (;;) {
        if (!ReadUnit(unit))
            return Got::End;
        if (!beginOfFile_)
            break;
        beginOfFile_ = false;
        if (unit == 0xFEFF)
            continue;
        if (unit == 0xFFFE) {
            swapBytes_ = true;
            continue;
        }
        break;
    }
    if (unit < 0xD800 || unit > 0xDFFF) {
        c = static_cast<wchar_t>(unit);
        return Got::Char;
    }
    unsigned low;
    if (unit >= 0xDC00 || !ReadUnit(low) || low < 0xDC00 || low > 0xDFFF)
        return Got::End; // a lone surrogate ends the input
    // A surrogate pair carries ten bits in each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The result needs a wchar_t wider than 16 bits.
    c = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    return Got::Char;
}

XMLParser::Got XMLParser::ReadUtf8Char(wchar_t& c) {
    for (;;) {
        unsigned char b;
        if (paklib::pak_fread(&b, 1, 1, file_) != 1)
            return Got::End;
        if (b < 0x80) {
            c = b;
            return Got::Char;
        }
        int n;
        unsigned v;
        if ((b & 0xC0) == 0x80)
            return Got::Malformed;
        // The lead byte gives the number n of continuation bytes and the top bits of the value. E2
        // 82 AC has n = 2 and starts with 2, then becomes 0x82 and finally 0x20AC.
        if ((b & 0xE0) == 0xC0)
            n = 1, v = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            n = 2, v = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            n = 3, v = b & 0x07;
        else if ((b & 0xFC) == 0xF8)
            n = 4, v = b & 0x03;
        else
            return Got::Malformed;
        for (int i = 0; i < n; ++i) {
            unsigned char cont;
            if (paklib::pak_fread(&cont, 1, 1, file_) != 1 || (cont & 0xC0) != 0x80)
                return Got::Malformed;
            if (i == 0) {
                // Refuses a character written in more bytes than it needs, which shows in the lead
                // byte and the first continuation byte: C0 AF would be "/" in two bytes.
                const bool overlong = (n == 1 && (b & 0x3E) == 0) ||
                                      (n == 2 && (b & 0x1F) == 0 && (cont & 0x20) == 0) ||
                                      (n == 3 && (b & 0x0F) == 0 && (cont & 0x30) == 0) ||
                                      (n == 4 && (b & 0x07) == 0 && (cont & 0x38) == 0);
                if (overlong)
                    return Got::Malformed;
            }
            v = (v << 6) | (cont & 0x3F);
        }
        // Surrogates, the two noncharacters and anything above 0x10FFFF are refused. The last test
        // also catches every five-byte form that is not overlong, since those start at 0x200000.
        if ((v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF || v > 0x10FFFF)
            return Got::Malformed;
        // This reader is chosen only when the mark is present, so the first character read is the
        // mark itself and is skipped.
        if (v == 0xFEFF && beginOfFile_) {
            beginOfFile_ = false;
            continue;
        }
        c = static_cast<wchar_t>(v);
        return Got::Char;
    }
}

XMLParser::Got XMLParser::ReadChar(wchar_t& c) {
    // The look-ahead is a stack taken from its back, so text pushed into it must be reversed.
    if (!lookAhead_.empty()) {
        c = lookAhead_.back();
        lookAhead_.pop_back();
        return Got::Char;
    }
    if (!file_)
        return Got::End;
    switch (reader_) {
    case Reader::Byte:
        return ReadByteChar(c);
    case Reader::Utf16:
        return ReadUtf16Char(c);
    case Reader::Utf8:
        return ReadUtf8Char(c);
    }
    return Got::End;
}

// The scan of one element, a character at a time. Its cases are not alike
// enough for a table: what a character does depends on the element's kind so
// far, on the quoting and on the attribute being read, so Next tests them in
// a fixed order, and the longer cases (an ordinary character, a closing '>')
// have functions of their own.
struct XMLParser::Scan {
    using E = XMLParserElement;
    enum Outcome { Continue, Complete, Fail };

    XMLParser& parser;
    XMLParserElement* e;
    // The attribute being read, not yet decoded, and the decoded name of the last one stored by
    // the closing '>', whose value may still end in the tag's "/".
    std::wstring pendingName{}, pendingValue{}, storedAtClose{};
    bool hasStoredAtClose = false;
    // White space is only noted in spaceSeen and acted on at the next ordinary character.
    // quoteClosed tells an empty quoted value from one that has not begun.
    bool spaceSeen = false, inQuotes = false, quoteClosed = false, inAttributes = false,
         afterEquals = false;
    // Whether the last character of the pending value was read inside
    // quotes: a quoted "/" is the value's own, never the tag's closing mark.
    bool lastValueQuoted = false;

    Outcome Error(const std::wstring& message) {
        parser.SetError(message);
        return Fail;
    }

    void StorePending() {
        e->SetAttribute(XMLDecodeEntities(pendingName), XMLDecodeEntities(pendingValue));
        pendingName.clear();
        pendingValue.clear();
    }

    Outcome Next(wchar_t c) {
        // Comments and instructions come first because quotes, white space and angle brackets are
        // plain content in them.
        if (e->kind == E::TYPE_COMMENT) {
            e->instruction += c;
            if (c == L'>' && e->instruction.size() > 2 && ends_with(e->instruction, L"-->")) {
                e->instruction.resize(e->instruction.size() - 3);
                return Complete;
            }
            return Continue;
        }
        if (e->kind == E::TYPE_INSTRUCTION) {
            // Characters go to the target name until the first white space, and everything from
            // there on to the rest: "<?xml a?>" gives "xml" and " a", with the leading space kept.
            std::wstring& target = (e->instruction.empty() && !is_space(c)) ? e->value : e->instruction;
            target += c;
            if (c == L'>' && target.size() > 1 && ends_with(target, L"?>")) {
                target.resize(target.size() - 2);
                return Complete;
            }
            return Continue;
        }
        // In a tag the quotes only switch the mode and are dropped; in text they are kept. Until
        // the closing quote even '<' and white space are taken literally.
        if (c == L'"') {
            inQuotes = !inQuotes;
            if (!inQuotes)
                quoteClosed = true;
            if (e->kind == E::TYPE_NONE || e->kind == E::TYPE_TEXT)
                Ordinary(c);
            return Continue;
        }
        if (inQuotes) {
            Ordinary(c);
            return Continue;
        }
        if (c == L'<') {
            if (e->kind == E::TYPE_TEXT) {
                // The '<' that ends a text belongs to the next element, so it is put back for the
                // next call.
                parser.lookAhead_.push_back(c);
                return Complete;
            }
            if (e->kind != E::TYPE_NONE)
                return Error(L"Unexpected '<'");
            e->kind = E::TYPE_START;
            return Continue;
        }
        if (c == L'>') {
            if (e->kind == E::TYPE_START)
                return CloseStartTag();
            if (e->kind == E::TYPE_END)
                return CloseEndTag();
            return Error(L"Unexpected '>'");
        }
        if (c == L'/' && e->kind == E::TYPE_START && e->value.empty()) {
            e->kind = E::TYPE_END;
            return Continue;
        }
        if (c == L'?' && e->kind == E::TYPE_START && e->value.empty()) {
            e->kind = E::TYPE_INSTRUCTION;
            return Continue;
        }
        if (is_space(c)) {
            // White space before the first character of a name or text is dropped.
            if (!e->value.empty())
                spaceSeen = true;
            // The tag turns into a comment only at white space after "!--".
            if (e->kind == E::TYPE_START && e->value == L"!--")
                e->kind = E::TYPE_COMMENT;
            return Continue;
        }
        if (c < 0x21)
            return Error(L"Illegal Character");
        Ordinary(c);
        return Continue;
    }

    // A character of text, of a tag's name, or of an attribute's name or
    // value.
    void Ordinary(wchar_t c) {
        if (e->kind == E::TYPE_NONE)
            e->kind = E::TYPE_TEXT;
        if (e->kind == E::TYPE_END || e->kind == E::TYPE_TEXT) {
            // A run of white space becomes one space, written only when another character follows,
            // so text loses its trailing white space: "a  b " gives "a b".
            if (spaceSeen) {
                e->value += L' ';
                spaceSeen = false;
            }
            e->value += c;
            return;
        }
        // start tag
        if (spaceSeen) {
            // The first white space after the tag name starts the attributes. Later white space
            // ends an attribute only if a new one clearly begins, so a = "x" with spaces around
            // the "=" is still one attribute, while in "a b=1" the bare a is stored with an empty
            // value.
            if (!inAttributes) {
                inAttributes = true;
                afterEquals = false;
            } else if ((!afterEquals && c != L'=') ||
                       (afterEquals && (!pendingValue.empty() || quoteClosed))) {
                StorePending();
                hasStoredAtClose = false;
                storedAtClose.clear();
                afterEquals = false;
            }
            spaceSeen = false;
        }
        if (!inAttributes)
            e->value += c;
        else if (c == L'=' && !inQuotes) {
            afterEquals = true;
            quoteClosed = false;
        } else if (afterEquals) {
            pendingValue += c;
            lastValueQuoted = inQuotes;
        }
        else
            pendingName += c;
    }

    // The '>' of a start tag: a closing "/" (its own attribute, the end of
    // the name or of the last unquoted value) queues the end tag.
    Outcome CloseStartTag() {
        quoteClosed = false;
        bool selfClosing = false;
        if (pendingName == L"/") {
            selfClosing = true;
        } else {
            if (!pendingName.empty()) {
                storedAtClose = XMLDecodeEntities(pendingName);
                hasStoredAtClose = true;
                StorePending();
            }
            if (!hasStoredAtClose) {
                if (!e->value.empty() && e->value.back() == L'/') {
                    e->value.pop_back();
                    selfClosing = true;
                }
            } else {
                // Only an unquoted trailing "/" closes the tag: b=x/ and b="x"/ both leave "x",
                // but b="x/" keeps its slash.
                std::wstring& v = e->attributes[storedAtClose];
                if (!v.empty() && v.back() == L'/' && !lastValueQuoted) {
                    v.pop_back();
                    selfClosing = true;
                }
            }
        }
        if (selfClosing) {
            // The end tag is queued as if it stood in the file, reversed for the stack, so callers
            // see a start and then an end element for "<a/>" too.
            const std::wstring close = L"</" + e->value + L">";
            parser.lookAhead_.insert(parser.lookAhead_.end(), close.rbegin(), close.rend());
            // A pending "/" must go, or ReadElement would store it as an attribute.
            pendingName.clear();
        }
        std::wstring& section = parser.section_;
        // Asks about the path length before the section grows: inside "ResourceManifest", a tag
        // "Resources" gives 16 + 1 + 9 = 26. A refusal ends the parse with an error.
        if (!parser.shape_.open(section.size() + (section.empty() ? 0 : 1) + e->value.size()))
            return Error(platform::utf8_to_wide(parser.shape_.refusal()));
        if (!section.empty())
            section += L'/';
        section += e->value;
        return Complete;
    }

    // The '>' of an end tag, which must name the innermost open element.
    Outcome CloseEndTag() {
        std::wstring& section = parser.section_;
        const std::size_t p = section.rfind(L'/');
        if (p == std::wstring::npos && section.empty())
            return Error(L"Unexpected End");
        // The innermost open element is the part after the last "/": with the section "A/B" only
        // "</B>" fits, and "A" remains.
        const std::wstring last = p == std::wstring::npos ? section : section.substr(p + 1);
        if (last != e->value)
            return Error(L"End '" + e->value + L"' Doesn't Match Start '" + last + L"'");
        section.resize(p == std::wstring::npos ? 0 : p);
        // Balances the open call made by the start tag.
        parser.shape_.close();
        return Complete;
    }
};

bool XMLParser::ReadElement(XMLParserElement* e) {
    for (;;) {
        e->Clear();
        // Taken before the tag takes effect: a start tag carries its parent's path, an end tag the
        // path that still includes its own element.
        e->section = section_;
        Scan scan{*this, e};
        Scan::Outcome outcome = Scan::Continue;
        while (outcome == Scan::Continue) {
            wchar_t c = 0;
            const Got got = ReadChar(c);
            if (got != Got::Char) {
                if (got == Got::Malformed)
                    SetError(L"Illegal Character");
                // Input that stops before an element has begun sets no error here, which is how
                // callers recognise a normal end.
                if (e->kind != XMLParserElement::TYPE_NONE)
                    SetError(L"Unexpected End of File");
                return false;
            }
            // Counted here, where every character passes, so line breaks inside comments and
            // quotes count too.
            if (c == L'\n')
                ++lineNumber_;
            outcome = scan.Next(c);
        }
        if (outcome == Scan::Fail)
            return false;
        if (!scan.pendingName.empty())
            scan.StorePending();
        // Decoded only now; the section path and the matching of end tags use the name as written.
        e->value = XMLDecodeEntities(e->value);
        if (e->kind == XMLParserElement::TYPE_COMMENT && !returnComments)
            continue;
        return true;
    }
}

} // namespace Velk
