// The framework's descriptor command language: a file of commands, each a
// command word followed by parameters (words, quoted texts, parenthesised
// lists). The base parser reads the file through the pak layer, cuts it into
// commands and values, keeps named values (defines) and converts values; a
// derived parser interprets the commands in ExecuteCommand.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace Velk {

class DataElement {
public:
    explicit DataElement(bool list) : isList(list) {}
    virtual ~DataElement();
    // A new deep copy, owned by the caller.
    virtual DataElement* Clone() const = 0;

    bool isList;
};

class SingleDataElementW : public DataElement {
public:
    SingleDataElementW() : DataElement(false) {}
    explicit SingleDataElementW(std::wstring t) : DataElement(false), text(std::move(t)) {}
    DataElement* Clone() const override { return new SingleDataElementW(text); }

    std::wstring text;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    ListDataElement(const ListDataElement& other);
    ListDataElement& operator=(const ListDataElement& other);
    ~ListDataElement() override;
    DataElement* Clone() const override { return new ListDataElement(*this); }
    void Clear();

    std::vector<DataElement*> elements; // owned
};

class DescParserW {
public:
    DescParserW() = default;
    DescParserW(const DescParserW&) = delete;
    DescParserW& operator=(const DescParserW&) = delete;

    // Every error of the language comes here; the base stores the message
    // and returns false.
    virtual bool ReportError(const std::wstring& message);
    // The stored value of a define (not a copy), looked up in upper case.
    virtual DataElement* FindDefine(const std::wstring& name);
    // Interprets one command (element 0 is its name); false stops loading.
    virtual bool ExecuteCommand(ListDataElement* command) = 0;
    // Frees the defines.
    virtual ~DescParserW();

    // Reads and runs a whole descriptor file (8-bit text, or 16-bit text
    // marked FF FE or FE FF). Every return leaves currentLine empty and
    // currentLineNum 0.
    bool ParseFile(const std::string& fileName);
    // One command's text: split into elements and handed to ExecuteCommand.
    // An empty command is true; one that begins with a list is reported as
    // "Missing Command".
    bool ParseCommandText(const std::wstring& text);
    // The tokenizer: words, quoted texts (quotes kept, escapes removed) and
    // parenthesised lists, appended to list; position, when given, is where
    // it starts and where it stops.
    bool SplitIntoElements(const std::wstring& text, ListDataElement* list, bool expectListEnd,
                           int* position = nullptr);

    // A number or a quoted text (first character a digit, "-", "+" or a
    // quote), as opposed to the name of a define.
    bool IsLiteral(const std::wstring& text) const;
    std::wstring Unquote(const std::wstring& text) const;
    bool GetValues(ListDataElement* source, ListDataElement* values);
    bool DataToString(DataElement* element, std::wstring& out);
    bool DataToList(DataElement* element, ListDataElement* out);
    bool DataToStringVector(DataElement* element, std::vector<std::wstring>& out);
    bool DataToIntVector(DataElement* element, std::vector<int>& out);
    bool DataToDoubleVector(DataElement* element, std::vector<double>& out);
    std::wstring DataElementToString(DataElement* element) const;

    // Stores a define under its upper-cased name, taking ownership of the
    // value and freeing the one it replaces.
    void SetDefine(const std::wstring& name, DataElement* value);

    // The number rules: optional "-", decimal digits, or hex after "0x"
    // (integers wrap in 32 bits); decimals take one "." and no exponent.
    static bool StringToInt(const std::wstring& text, int& value);
    static bool StringToDouble(const std::wstring& text, double& value);

    int cmdSep = 1; // 1: ";" ends a command; 2: an unindented line starts one
    std::wstring error;
    int currentLineNum = 0;
    std::wstring currentLine;
    std::map<std::wstring, DataElement*> defineMap; // owned values

private:
    bool ReadCommands(struct DescReader& reader);
    int listDepth_ = 0;
};

} // namespace Velk
