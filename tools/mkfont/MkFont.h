// The image-font maker: renders a TrueType face through the platform font
// service and writes a glyph sheet (OUT.png) and the font descriptor that maps
// it (OUT.txt), so an image font made at P points draws what the system font
// draws at P points.
//
//   mkfont (--face NAME | --file FONT.ttf) --points P [--chars LIST]
//          [--sheet-width N] [--no-kerning] [--shadow DX,DY,ALPHA]
//          [--outline WIDTH,ALPHA] OUT
//
// The sheet is white with the coverage as alpha; each inked glyph sits in
// its own box with a one-pixel transparent border, boxes in code order, left
// to right, rows as tall as their tallest box. The descriptor is UTF-16LE
// text beginning FF FE. A failure leaves no output file; both files are
// written under temporary names and renamed at the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkfont {

struct Options {
    std::string face;  // --face: resolved like the system font's names
    std::string file;  // --file: that font file, no look-up
    int points = 0;
    std::vector<uint16_t> chars; // ascending, no repeats
    int sheetWidth = 1024;
    bool kerning = true;
    bool shadow = false;
    int shadowDx = 0, shadowDy = 0;
    std::string shadowAlpha; // as written, a decimal from 0 to 1
    int outlineWidth = 0;     // pixels of black rim around each glyph; 0 none
    std::string outlineAlpha; // as written, a decimal from 0 to 1
    std::string out;         // path without extension
};

// The characters of a --chars list ("32-126,160-255,0x400-0x45F").
// Refuses characters above U+FFFF, surrogates, U+000D and U+FFFF.
bool ParseCharList(const std::string& text, std::vector<uint16_t>& chars, std::string& error);
// The command line without the program name.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

struct FontFiles {
    int sheetWidth = 0, sheetHeight = 0;
    std::vector<uint32_t> sheet; // ARGB words, rows from the top
    std::wstring descriptor;
};

// Renders the sheet and writes the descriptor text in memory; imageName is
// the sheet's file name as the descriptor names it.
bool Build(const Options& options, const std::string& imageName, FontFiles& files, std::string& error);
// Build, then write OUT.png and OUT.txt.
bool Make(const Options& options, std::string& error);
// The whole command: 0, or 1 with a message.
int Run(const std::vector<std::string>& args, std::string& message);

} // namespace mkfont
