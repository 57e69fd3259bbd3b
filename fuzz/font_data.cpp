// Font data: a descriptor read into layers as the font cache reads it.
#include <platform/text/text.h>
#include <velk/text/FontData.h>

#include "font_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Velk::VelkAppBase& app = qv_fuzz::font_app();
    const std::string path = qv_fuzz::write_file("fonts/font.txt", data, size);
    auto* font = new Velk::FontData;
    // The reference taken here is given back by Release at the end, in place of a delete, so the
    // font's fields are read before that.
    font->AddRef();
    font->Load(&app, path);
    // The converted error text is a temporary that lives only until this statement ends, so its
    // pointer is good for the call and no longer.
    qv_fuzz::tell(font->initialized ? "initialized" : platform::wide_to_utf8(L"failed: " + font->error).c_str());
    font->Release();
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    // These two begin with the UTF-16LE byte order mark FF FE, while the seed after them is 8-bit
    // text.
    for (const bool kerning : {true, false})
        seeds.add(kerning ? "made_kerning.txt" : "made_plain.txt",
                  "\xFF\xFE" + platform::utf16le_from_wide(qv_fuzz::make_font(kerning)));
    // Order matters in this text: Chars is defined before the commands that name it, and Main is
    // set up before Shadow is created from it.
    seeds.add("layers.txt",
              "Define Chars ('a' 'b');\nCreateLayer Main;\nLayerSetImage Main 'sheet.png';\n"
              "LayerSetImageMap Main Chars ((0 0 4 6) (4 0 4 6));\n"
              "LayerSetCharWidths Main Chars (5 5);\nLayerSetAscent Main 6;\n"
              "CreateLayerFrom Shadow Main;\nLayerSetDrawMode Shadow 1;\nLayerRequireTags Shadow (\"Shadow\");\n"
              "LayerSetColorMult Shadow (0 0 0 0.5);\nLayerSetOffset Shadow (1 1);\n"
              "LayerSetKerningPairs Main ('ab') (-1);\nLayerPointRange Main 8 14;\n"
              "SetDefaultPointSize 10;\nCreateHorzSpanRectList Spans (0 0 8 6) (4 4);\n");
}
