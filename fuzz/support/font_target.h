// Image-font descriptors: the bytes as "fonts/font.txt" beside the glyph
// sheet "fonts/sheet.png" that the font maker made for the seed descriptors,
// read for a test application that loads pictures from the disk.
#pragma once
#include <velk/app/VelkAppBase.h>
#include <velk/images/ImageLib.h>

#include <MkFont.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"

namespace qv_fuzz {

inline mkfont::Options font_options(bool kerning) {
    mkfont::Options o;
    o.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    o.points = 10;
    o.chars = {32, 33, 65, 66, 86, 97, 98, 0xE9, 0x416};
    o.sheetWidth = 64;
    o.kerning = kerning;
    return o;
}

// The descriptor the font maker writes for the options; its sheet is
// written to "fonts/sheet.png" (the same for either kerning setting).
inline std::wstring make_font(bool kerning) {
    mkfont::FontFiles files;
    std::string error;
    if (!mkfont::Build(font_options(kerning), "sheet.png", files, error)) {
        tell(("font maker: " + error).c_str());
        return L"";
    }
    uint32_t* bits = new uint32_t[files.sheet.size()];
    std::copy(files.sheet.begin(), files.sheet.end(), bits);
    const ImageLib::Image sheet(files.sheetWidth, files.sheetHeight, bits);
    std::filesystem::create_directories(folder() + "/fonts");
    if (!ImageLib::WritePNGImage(folder() + "/fonts/sheet.png", &sheet))
        tell("sheet not written");
    return files.descriptor;
}

inline Velk::VelkAppBase& font_app() {
    static Velk::VelkAppBase* app = [] {
        quiet();
        make_font(true);
        return new Velk::VelkAppBase;
    }();
    return *app;
}

} // namespace qv_fuzz
