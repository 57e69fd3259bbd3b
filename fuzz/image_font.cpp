// Image fonts made from a descriptor and used as widgets use them: measured,
// drawn in colour with tags and a scale, duplicated and reloaded.
#include <platform/text/text.h>
#include <velk/graphics/Color.h>
#include <velk/graphics/Graphics.h>
#include <velk/graphics/MemoryImage.h>
#include <velk/text/ImageFont.h>

#include "font_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Velk::VelkAppBase& app = qv_fuzz::font_app();
    const std::string path = qv_fuzz::write_file("fonts/font.txt", data, size);
    Velk::ImageFont font(&app, path);
    // The text mixes plain ASCII, a letter that fits in 8 bits (E9) and a Cyrillic one (0416) that
    // does not; the 8-bit call below can carry only the first two kinds.
    const std::wstring text = L"AV ab\u00E9\u0416!?";
    font.StringWidth(text);
    font.StringWidth(std::string("AV ab\xE9"));
    font.CharWidthKern(L'V', L'A');
    font.GetDefine("Chars");
    // The tag and the scale are set after the first measurements and before the height, the
    // drawing and the duplicate, so those work with both in force.
    font.AddTag("Shadow");
    font.SetScale(1.5);
    font.GetHeight();
    Velk::MemoryImage image;
    image.Create(48, 16);
    {
        Velk::Graphics g(&image);
        font.DrawString(g, 2, 12, text, Velk::Color(255, 200, 0), Velk::Rect(0, 0, 48, 16));
        std::vector<Velk::Rect> areas;
        int width = 0;
        // The negative x starts this text left of the image, and the alpha of 128 makes its colour
        // half transparent.
        font.DrawStringEx(g, -3, 5, std::string("bA"), Velk::Color(0, 0, 255, 128),
                          Velk::Rect(0, 0, 48, 16), &areas, &width);
    }
    // The caller owns the duplicate. It stays alive while the original loses its tag and reloads,
    // and is destroyed before it.
    std::unique_ptr<Velk::Font> copy(font.Duplicate());
    copy->StringWidth(text);
    font.RemoveTag("Shadow");
    font.Reload();
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    for (const bool kerning : {true, false})
        seeds.add(kerning ? "made_kerning.txt" : "made_plain.txt",
                  "\xFF\xFE" + platform::utf16le_from_wide(qv_fuzz::make_font(kerning)));
}
