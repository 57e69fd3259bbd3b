// The framework's own pull parser for the XML-like text files of the program.
// It opens a file through the pak layer, detects the encoding from a
// byte-order mark and hands out one element at a time. It is tolerant and
// not a conforming XML parser: attributes may be bare, whitespace in text
// collapses, and double-quoted runs in text are kept with their quotes.
// A document past the bounds of platform/files/xml_shape.h (nesting, path,
// element count) ends in an error at the element that passes them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/files/xml_shape.h"

namespace paklib {
struct PakFileHandle;
}

namespace Velk {

class XMLParserElement {
public:
    enum Kind {
        TYPE_NONE = 0,
        TYPE_START = 1,
        TYPE_END = 2,
        TYPE_TEXT = 3,
        TYPE_INSTRUCTION = 4,
        TYPE_COMMENT = 5
    };
    using AttributeMap = std::map<std::wstring, std::wstring>;

    // Inserts the pair or replaces the value of an existing name; unless the
    // name is "/", also appends it to the attribute order (a repeated name
    // is listed twice there).
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    void Clear();

    int kind = TYPE_NONE;
    std::wstring section;     // the parser's section path when the element began
    std::wstring value;       // tag name, text, or instruction target
    std::wstring instruction; // rest of an instruction, or a comment's text
    AttributeMap attributes;
    std::vector<AttributeMap::iterator> attributeOrder;
};

class XMLParser {
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    bool OpenFile(const std::string& path);
    // The next element: false at the end of the input or on an error
    // (told apart by HasError).
    bool ReadElement(XMLParserElement* element);

    bool HasError() const { return hasError_; }
    // The error is the shape's: the document went past a bound.
    bool IsShapeRefused() const { return shape_.refused(); }
    const std::wstring& GetErrorMessage() const { return errorMessage_; }
    int GetLineNumber() const { return lineNumber_; }
    const std::string& GetFilePath() const { return filePath_; }
    bool IsUtf8() const { return reader_ == Reader::Utf8; }

    // Comments are skipped unless this is set.
    bool returnComments = false;

private:
    // One element's scan, a character at a time (XMLParser.cpp).
    struct Scan;
    enum class Reader { Byte, Utf16, Utf8 };
    enum class Got { Char, End, Malformed };

    Got ReadChar(wchar_t& c);
    Got ReadByteChar(wchar_t& c);
    Got ReadUtf16Char(wchar_t& c);
    Got ReadUtf8Char(wchar_t& c);
    bool ReadUnit(unsigned& unit);
    void SetError(const std::wstring& message);

    std::string filePath_;
    std::wstring errorMessage_;
    bool hasError_ = false;
    int lineNumber_ = 0;
    paklib::PakFileHandle* file_ = nullptr;
    std::vector<wchar_t> lookAhead_;
    std::wstring section_;
    // Bounds the section too, which every element copies.
    platform::XmlShape shape_;
    Reader reader_ = Reader::Utf8;
    bool beginOfFile_ = false;
    bool swapBytes_ = false;
};

// Decodes the entities &lt; &amp; &gt; &quot; &apos; &nbsp; (a space) and
// &cr; (a line feed); any other "&" stays as it is.
std::wstring XMLDecodeEntities(const std::wstring& text);

} // namespace Velk
