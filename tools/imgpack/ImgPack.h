// imgpack: makes the pictures of the pack from rendered SVG files, every PNG
// written with the program's own PNG writer so its bytes depend only on its
// pixels.
//
//   imgpack picture RENDERED.png OUT.png
//   imgpack words RENDERED.png OUT.h NAME
//   imgpack pack [--parts DIR] DESCRIPTION OUT
//
// "picture" writes one rendered picture again; "words" writes it as a C++
// header of ARGB words (NAME, NAME_width, NAME_height) to compile in.
// "pack" reads a description:
//   kind strip|sheet|atlas|frames
//   size W H            frame box (strip, sheet, frames)
//   columns N           sheet: frames per row of the grid
//   trim                strip: cut each frame to its visible part and write
//                       OUT's "_anim.dat" beside OUT
//   width N             atlas: widest texture row (default 512)
//   frame [NAME]        starts a frame; an atlas frame is named: NAME.ilnk
//                       is written beside the texture
//   part FILE [move X Y] [turn DEG] [scale S] [mirror]
//                       a rendered SVG: FILE with ".png" for ".svg", below
//                       DIR (default: the description's folder),
//                       centred in the box, mirrored left to right, scaled,
//                       turned clockwise about its centre and moved
// A strip lays its frames left to right; a sheet fills its grid column by
// column, as the program cuts it (frame = column * rows + row); an atlas
// packs its frames in rows, tallest first, and its frames take the size of
// their first part unless "size" is given; "frames" writes OUT/frame_NNN.png.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Description.h"

namespace imgpack {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // straight alpha, rows from the top
};

// Reads a PNG; throws contentdesc::DescriptionError when it cannot.
Picture read_png(const std::string& path);
// Writes with the program's PNG writer under a temporary name.
void write_png(const std::string& path, const Picture& picture);

// The "words" header of a picture.
std::string words_header(const Picture& picture, const std::string& name);

// Runs a description; `parts` is the folder of the rendered parts. Throws
// contentdesc::DescriptionError naming the line; writes nothing then.
void pack(const contentdesc::Description& description, const std::string& parts, const std::string& out);

int Run(const std::vector<std::string>& args, std::string& message);

} // namespace imgpack
