// The descriptor language over a file (8-bit or 16-bit text): a parser that
// keeps defines like the font data does and converts every parameter of the
// other commands as a command handler would.
#include <platform/text/text.h>
#include <velk/resources/DescParser.h>

#include <vector>

#include "fuzz_support.h"

namespace {

class Handler : public Velk::DescParserW {
public:
    bool ExecuteCommand(Velk::ListDataElement* command) override {
        auto& e = command->elements;
        const bool define = e.size() == 3 && !e[1]->isList &&
                            static_cast<Velk::SingleDataElementW*>(e[0])->text == L"Define";
        Velk::ListDataElement parameters;
        for (std::size_t i = define ? 2 : 1; i < e.size(); ++i)
            parameters.elements.push_back(e[i]->Clone());
        auto* values = new Velk::ListDataElement;
        if (!GetValues(&parameters, values)) {
            // A word that names no define: the command's own business.
            delete values;
            return !define;
        }
        if (define) {
            SetDefine(static_cast<Velk::SingleDataElementW*>(e[1])->text, values);
            return true;
        }
        for (Velk::DataElement* v : values->elements) {
            std::wstring text;
            std::vector<std::wstring> texts;
            std::vector<int> ints;
            std::vector<double> doubles;
            Velk::ListDataElement list;
            DataToString(v, text);
            DataToStringVector(v, texts);
            DataToIntVector(v, ints);
            DataToDoubleVector(v, doubles);
            DataToList(v, &list);
            DataElementToString(v);
        }
        delete values;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.txt", data, size);
    Handler parser;
    parser.cmdSep = size % 2 ? 2 : 1;
    qv_fuzz::tell(parser.ParseFile(path) ? "read" : platform::wide_to_utf8(L"failed: " + parser.error).c_str());
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    const std::wstring text =
        L"Define Pair (1, 2);\nDefine Name 'sheet.png';\nDefine Both (Pair Name);\n"
        L"CreateLayer 'Main';\nLayerSetImage 'Main' Name;\n"
        L"LayerSetImageMap 'Main' ('a' 'b') ((0 0 4 6) (4 0 4 6));\n"
        L"LayerSetAscent \"Main\" 0x10; Scale -1.5 Both\n";
    seeds.add("font_like.txt", platform::wide_to_utf8(text));
    seeds.add("utf16le.txt", "\xFF\xFE" + platform::utf16le_from_wide(text));
    // A high surrogate followed by the unit FFFF, which ends the reading.
    seeds.add("surrogate_then_ffff.txt", std::string("\xFF\xFE" "A\0 \0" "\x00\xD8\xFF\xFF" "B\0", 12));
}
