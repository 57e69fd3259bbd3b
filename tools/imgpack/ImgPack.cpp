/*
 * Builds frames out of rendered part pictures and writes them as a strip, sheet, atlas or folder
 * of single pictures. Run chooses the command; for a description, pack first gathers all
 * statements, then draws each frame, and only then lays the frames out by kind. Drawing works on a
 * canvas of premultiplied doubles, and unpremultiply turns the finished canvas into the
 * straight-alpha words that the layout code copies and compares. Errors travel as exceptions up to
 * Run, which turns them into a message and status 1.
 */
#include "ImgPack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>

#include "velk/images/ImageLib.h"
#include "wendle/AnimationData.h"

namespace imgpack {

using contentdesc::Description;
using contentdesc::DescriptionError;
using contentdesc::Line;

namespace {

// The defaults place a part centred, upright and at its own size. The line number is kept for the
// error raised when its picture cannot be read, which happens after parsing.
struct Part {
    std::string file;
    double moveX = 0, moveY = 0, turn = 0, scale = 1;
    bool mirror = false;
    int line = 0;
};

// The line pointer refers into the Description being packed, so a Frame must not outlive it.
struct Frame {
    std::string name;
    std::vector<Part> parts;
    const Line* line = nullptr;
};

// With colour already multiplied by alpha, a transparent pixel adds no colour when neighbours are
// averaged, and drawing one pixel over another is a plain sum. The word 0x80FF0000 becomes r 128,
// a 128.
struct Rgba { // premultiplied, 0..255
    double r = 0, g = 0, b = 0, a = 0;
};

// Anything outside the picture reads as transparent. draw_part and sample depend on this: they ask
// for coordinates beyond the edges without clipping them first.
Rgba texel(const Picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height)
        return {};
    const uint32_t w = p.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                              static_cast<std::size_t>(x)];
    const double a = (w >> 24) & 255;
    return {((w >> 16) & 255) * a / 255.0, ((w >> 8) & 255) * a / 255.0, (w & 255) * a / 255.0, a};
}

// Bilinear sample at a pixel-centre coordinate of the source.
Rgba sample(const Picture& p, double x, double y) {
    // Rounding must go down, not towards zero, for the weights to hold left of the picture: x =
    // -0.25 gives column -1 and tx 0.75, so column 0 counts for three quarters and the edge fades
    // out.
    const double fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const double tx = x - fx, ty = y - fy;
    const Rgba c00 = texel(p, x0, y0), c10 = texel(p, x0 + 1, y0);
    const Rgba c01 = texel(p, x0, y0 + 1), c11 = texel(p, x0 + 1, y0 + 1);
    auto mix = [&](double a, double b, double c, double d) {
        const double top = a * (1 - tx) + b * tx;
        const double bottom = c * (1 - tx) + d * tx;
        return top * (1 - ty) + bottom * ty;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

// Draws `src` over the premultiplied canvas with the part's placement.
void draw_part(std::vector<Rgba>& canvas, int width, int height, const Picture& src, const Part& part) {
    // The part's centre in the box: integer offsets keep an unmoved part on
    // whole pixels, so it is copied exactly.
    const double cx = (width - src.width) / 2 + part.moveX + src.width / 2.0;
    // The first halving is an integer division. A part 5 high in a box 10 high starts at row 2
    // with its centre at 4.5, so sy comes out as y - 2, a whole number.
    const double cy = (height - src.height) / 2 + part.moveY + src.height / 2.0;
    const double angle = part.turn * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const bool exact = part.turn == 0 && part.scale == 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The loops run over the canvas and look up the source point for each pixel, so an
            // enlarged or turned part leaves no holes. The 0.5 measures from the middle of the
            // pixel.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Inverse of: mirror, scale, turn clockwise (y grows downwards).
            double ux = (dx * c + dy * s) / part.scale;
            // With turn 90, c is 0 and s is 1: the canvas point one pixel below the centre (dx 0,
            // dy 1) reads the source point one pixel to its right (ux 1, uy 0), which is a
            // clockwise turn.
            const double uy = (-dx * s + dy * c) / part.scale;
            // Drawing mirrors before it scales and turns, so the way back undoes the mirror last.
            if (part.mirror)
                ux = -ux;
            // Moves the origin from the part's centre to its top left corner; the last 0.5 turns a
            // position into the pixel index that texel and sample expect.
            const double sx = ux + src.width / 2.0 - 0.5, sy = uy + src.height / 2.0 - 0.5;
            Rgba p;
            if (exact) {
                // Rounding removes the tiny errors of the arithmetic above, so whole offsets copy
                // pixels unchanged. A move by 0.5 misses the whole number by far more than 1e-9
                // and is sampled instead.
                const double rx = std::round(sx), ry = std::round(sy);
                p = texel(src, static_cast<int>(rx), static_cast<int>(ry));
                if (std::abs(rx - sx) > 1e-9 || std::abs(ry - sy) > 1e-9)
                    p = sample(src, sx, sy);
            } else {
                p = sample(src, sx, sy);
            }
            if (p.a <= 0)
                continue;
            Rgba& d = canvas[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)];
            // The part hides the canvas by its own alpha: alpha 128 over an opaque pixel gives k
            // of about 0.498, and 128 + 255 * k is 255 again.
            const double k = 1 - p.a / 255.0;
            d = {p.r + d.r * k, p.g + d.g * k, p.b + d.b * k, p.a + d.a * k};
        }
    }
}

Picture unpremultiply(const std::vector<Rgba>& canvas, int width, int height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.argb.reserve(canvas.size());
    for (const Rgba& p : canvas) {
        const long a = std::lround(std::clamp(p.a, 0.0, 255.0));
        // An alpha that rounds to 0 becomes the word 0 whatever its colour, so invisible pixels
        // compare equal when a strip looks for repeated frames. Past this test p.a is at least
        // 0.5, so the division below cannot meet a zero.
        if (a == 0) {
            out.argb.push_back(0);
            continue;
        }
        // Divides by the alpha before rounding, to lose less colour: r 64 at alpha 128 gives
        // 127.5, stored as 128.
        auto ch = [&](double v) {
            return static_cast<uint32_t>(std::lround(std::clamp(v * 255.0 / p.a, 0.0, 255.0)));
        };
        out.argb.push_back(static_cast<uint32_t>(a) << 24 | ch(p.r) << 16 | ch(p.g) << 8 | ch(p.b));
    }
    return out;
}

// Replaces words without blending and without checking bounds. The rectangle must lie inside both
// pictures, so callers size the target first.
void blit(Picture& dst, const Picture& src, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst.argb[static_cast<std::size_t>(dy + y) * static_cast<std::size_t>(dst.width) +
                     static_cast<std::size_t>(dx + x)] =
                src.argb[static_cast<std::size_t>(sy + y) * static_cast<std::size_t>(src.width) +
                         static_cast<std::size_t>(sx + x)];
}

Picture blank(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return p;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Finds the smallest box around the pixels whose alpha is not 0; right and bottom lie one past the
// last such pixel. A single pixel at (3, 5) gives 3, 5, 4, 6.
Box visible(const Picture& p) {
    // The box starts inside out, so the first visible pixel sets all four sides; if there is none,
    // right stays 0.
    Box b{p.width, p.height, 0, 0};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] >>
                24) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    if (b.right <= b.left) // nothing visible: one transparent pixel
        b = {0, 0, 1, 1};
    return b;
}

// A name without the lower-case ending ".svg" passes unchanged, so a part can also name a PNG
// directly.
std::string png_name(const std::string& svg) {
    if (svg.size() > 4 && svg.compare(svg.size() - 4, 4, ".svg") == 0)
        return svg.substr(0, svg.size() - 4) + ".png";
    return svg;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

Picture read_png(const std::string& path) {
    const ImageLib::ImagePtr image = ImageLib::GetPNGImage(path);
    if (!image)
        throw DescriptionError(path + ": cannot read the picture");
    Picture p;
    p.width = image->GetWidth();
    p.height = image->GetHeight();
    p.argb.assign(image->GetBits(), image->GetBits() + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    return p;
}

void write_png(const std::string& path, const Picture& picture) {
    auto* bits = new uint32_t[picture.argb.size()];
    std::copy(picture.argb.begin(), picture.argb.end(), bits);
    const ImageLib::Image image(picture.width, picture.height, bits);
    if (!ImageLib::WritePNGImage(path, &image))
        throw DescriptionError(path + ": cannot write the picture");
}

// The name goes into the header as it stands, so it must be a valid C++ identifier.
std::string words_header(const Picture& picture, const std::string& name) {
    std::string out = "// Made by imgpack from a rendered picture: ARGB words, rows from the top.\n"
                      "#pragma once\n#include <cstdint>\n\n";
    out += "inline constexpr int " + name + "_width = " + std::to_string(picture.width) + ";\n";
    out += "inline constexpr int " + name + "_height = " + std::to_string(picture.height) + ";\n";
    out += "inline constexpr uint32_t " + name + "[] = {";
    char word[32];
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        // Puts eight words on a row: a break comes before words 0, 8, 16 and so on. The longest
        // piece is 17 characters, well within the buffer.
        std::snprintf(word, sizeof word, "%s0x%08Xu", i == 0 ? "\n    " : i % 8 ? ", " : ",\n    ",
                      picture.argb[i]);
        out += word;
    }
    return out + "\n};\n";
}

void pack(const Description& d, const std::string& parts, const std::string& out) {
    std::string kind;
    // A width or columns of 0 means the statement has not been given; the checks after the loop
    // and the frame sizing rely on that.
    int width = 0, height = 0, columns = 0, atlasWidth = 512;
    bool trim = false;
    std::vector<Frame> frames;
    // Settings may stand anywhere, as nothing is drawn until every line is read, and a repeated
    // one replaces the earlier value. Only 'part' depends on order: it joins the latest frame.
    for (const Line& line : d.lines()) {
        const std::string& key = line.words[0];
        if (key == "kind") {
            d.expect_words(line, 2, 2);
            kind = line.words[1];
            if (kind != "strip" && kind != "sheet" && kind != "atlas" && kind != "frames")
                throw d.error(line, "unknown kind '" + kind + "' (strip, sheet, atlas or frames)");
        } else if (key == "size") {
            d.expect_words(line, 3, 3);
            width = static_cast<int>(d.integer(line, 1));
            height = static_cast<int>(d.integer(line, 2));
            if (width < 1 || height < 1 || width > 4096 || height > 4096)
                throw d.error(line, "a size is 1 to 4096 pixels each way");
        } else if (key == "columns") {
            d.expect_words(line, 2, 2);
            columns = static_cast<int>(d.integer(line, 1));
            if (columns < 1)
                throw d.error(line, "a sheet has at least one column");
        } else if (key == "width") {
            d.expect_words(line, 2, 2);
            atlasWidth = static_cast<int>(d.integer(line, 1));
            if (atlasWidth < 1 || atlasWidth > 4096)
                throw d.error(line, "an atlas is 1 to 4096 pixels wide");
        } else if (key == "trim") {
            d.expect_words(line, 1, 1);
            trim = true;
        } else if (key == "frame") {
            d.expect_words(line, 1, 2);
            // Whether the name may be left out depends on the kind, which may come on a later
            // line, so that is checked when the frame is drawn.
            frames.push_back({line.words.size() > 1 ? line.words[1] : std::string(), {}, &line});
        } else if (key == "part") {
            if (frames.empty())
                throw d.error(line, "'part' before the first 'frame'");
            d.expect_words(line, 2, 12);
            Part p;
            p.file = line.words[1];
            p.line = line.number;
            // The search finds two dots anywhere, so a name like "a..b.svg" is refused too.
            if (p.file.find("..") != std::string::npos || p.file.front() == '/')
                throw d.error(line, "a part lies below the description's folder");
            // Each placement word steps i over its own values: for "part a.svg move 3 4 turn 90",
            // i goes from 2 to 4 and the loop moves it on to "turn" at 5. A missing value makes
            // number throw.
            for (std::size_t i = 2; i < line.words.size(); ++i) {
                const std::string& w = line.words[i];
                if (w == "move") {
                    p.moveX = d.number(line, i + 1);
                    p.moveY = d.number(line, i + 2);
                    i += 2;
                } else if (w == "turn") {
                    p.turn = d.number(line, ++i);
                } else if (w == "scale") {
                    p.scale = d.number(line, ++i);
                    if (p.scale <= 0)
                        throw d.error(line, "a scale is above 0");
                } else if (w == "mirror") {
                    p.mirror = true;
                } else {
                    throw d.error(line, "unknown placement '" + w + "'");
                }
            }
            frames.back().parts.push_back(p);
        } else {
            throw d.error(line, "unknown statement '" + key + "'");
        }
    }
    if (kind.empty())
        throw d.error("the description names no kind");
    if (frames.empty())
        throw d.error("the description has no frame");
    if (kind != "atlas" && width == 0)
        throw d.error("a " + kind + " needs a 'size'");
    if (kind == "sheet" && columns == 0)
        throw d.error("a sheet needs 'columns'");

    // Render every frame first: a missing part stops before any output.
    std::map<std::string, Picture> cache;
    // Reads each file once, however many frames use it. The returned reference stays good while
    // more pictures are added, because a std::map does not move its entries.
    auto part_picture = [&](const Part& p) -> const Picture& {
        auto it = cache.find(p.file);
        if (it == cache.end()) {
            const std::string path = (parts.empty() ? std::string() : parts + "/") + png_name(p.file);
            try {
                it = cache.emplace(p.file, read_png(path)).first;
            } catch (const DescriptionError&) {
                // Replaces the reader's message with one that points at the 'part' line, where the
                // name can be corrected.
                throw DescriptionError(d.path() + ":" + std::to_string(p.line) + ": no rendered picture for '" +
                                       p.file + "'");
            }
        }
        return it->second;
    };
    std::vector<Picture> pictures;
    for (const Frame& f : frames) {
        if (f.parts.empty())
            throw d.error(*f.line, "a frame needs at least one part");
        if (kind == "atlas" && f.name.empty())
            throw d.error(*f.line, "an atlas frame needs a name");
        int w = width, h = height;
        // Only an atlas gets here without a size. The first part's own pixel size counts, before
        // its scale: at scale 2 the frame stays as small and the rest is cut off.
        if (w == 0) {
            w = part_picture(f.parts[0]).width;
            h = part_picture(f.parts[0]).height;
        }
        std::vector<Rgba> canvas(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // Parts are drawn in the order of the description, so a later one covers an earlier one.
        for (const Part& p : f.parts)
            draw_part(canvas, w, h, part_picture(p), p);
        pictures.push_back(unpremultiply(canvas, w, h));
    }

    if (kind == "frames") {
        std::filesystem::create_directories(out);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            char name[32];
            // The buffer fits even a 20-digit index: 31 characters and the closing zero.
            std::snprintf(name, sizeof name, "/frame_%03zu.png", i);
            write_png(out + name, pictures[i]);
        }
        return;
    }
    if (kind == "sheet") {
        const int count = static_cast<int>(pictures.size());
        // Rounds up, so 7 frames in 3 columns take 3 rows, and frame 4 lands in column 1, row 1.
        // Cells without a frame stay transparent; 4 frames in 3 columns fill 2 rows and leave the
        // third column empty.
        const int rows = (count + columns - 1) / columns;
        Picture sheet = blank(width * columns, height * rows);
        for (int i = 0; i < count; ++i) // column by column, as the program cuts it
            blit(sheet, pictures[static_cast<std::size_t>(i)], 0, 0, width, height, (i / rows) * width,
                 (i % rows) * height);
        write_png(out, sheet);
        return;
    }
    if (kind == "strip") {
        if (!trim) {
            Picture strip = blank(width * static_cast<int>(pictures.size()), height);
            for (std::size_t i = 0; i < pictures.size(); ++i)
                blit(strip, pictures[i], 0, 0, width, height, static_cast<int>(i) * width, 0);
            write_png(out, strip);
            return;
        }
        // A frame drawn as an earlier one was points at that one's pixels:
        // an idle that rests on one pose between its moves costs the pose
        // once.
        std::vector<Box> boxes;
        // Holds, for each frame, the index of the earliest frame with the same pixels, or its own
        // index. Frames of a strip share one size, so comparing the words is enough.
        std::vector<std::size_t> first(pictures.size());
        int total = 0, tallest = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            first[i] = i;
            for (std::size_t j = 0; j < i; ++j)
                if (pictures[j].argb == pictures[i].argb) {
                    first[i] = j;
                    break;
                }
            // Repeated frames get a box as well, to keep boxes in step with pictures, but add
            // nothing to the strip's width.
            boxes.push_back(visible(pictures[i]));
            if (first[i] != i)
                continue;
            total += boxes.back().right - boxes.back().left;
            tallest = std::max(tallest, boxes.back().bottom - boxes.back().top);
        }
        Picture strip = blank(total, tallest);
        tavik::wendle::AnimationOptimizedData data;
        std::vector<tavik::wendle::AnimationFrame> placed(pictures.size());
        int x = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (first[i] != i) {
                // The earlier frame is the first of its kind, so its place is already filled in.
                // The data still gets one entry per frame, in playing order.
                placed[i] = placed[first[i]];
                data.add_frame(placed[i]);
                continue;
            }
            const Box& b = boxes[i];
            const int w = b.right - b.left, h = b.bottom - b.top;
            blit(strip, pictures[i], b.left, b.top, w, h, x, 0);
            // The first pair is where the cut part sits in the full frame, the rest its rectangle
            // in the strip. A frame visible from (10, 4) to (30, 24), placed after 16 pixels,
            // gives 10, 4, 16, 0, 36, 20.
            placed[i] = {b.left, b.top, x, 0, x + w, h};
            data.add_frame(placed[i]);
            x += w;
        }
        // Records the untrimmed frame box, which the strip's own size no longer shows.
        data.set_frame_size({width, height});
        const std::string anim = tavik::wendle::animation_data_path(out);
        const std::string temp = anim + ".part";
        if (!data.save(temp)) {
            std::remove(temp.c_str());
            throw DescriptionError(anim + ": cannot write the file");
        }
        // The data file takes its final name only after the picture is written, so a picture that
        // fails leaves an earlier data file as it was.
        write_png(out, strip);
        std::filesystem::rename(temp, anim);
        return;
    }
    // Atlas: rows of frames, tallest first (then by name), one pixel apart.
    std::vector<std::size_t> order(pictures.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices rather than pictures, so frames, pictures and places still match by index. As
    // names must differ, height and name settle the whole order, and moving frames about in the
    // description does not change the layout.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (pictures[a].height != pictures[b].height)
            return pictures[a].height > pictures[b].height;
        return frames[a].name < frames[b].name;
    });
    // The name becomes the link file's name, so a second frame of that name would overwrite the
    // first one's link.
    std::map<std::string, int> names;
    for (const Frame& f : frames)
        if (++names[f.name] > 1)
            throw d.error(*f.line, "two atlas frames are named '" + f.name + "'");
    std::vector<Box> places(pictures.size());
    int x = 0, y = 0, rowHeight = 0, usedWidth = 0;
    for (std::size_t i : order) {
        const Picture& p = pictures[i];
        // This has to be tested on its own, because the wrap below leaves a frame at the start of
        // a row where it is.
        if (p.width > atlasWidth)
            throw d.error(*frames[i].line, "the frame is wider than the atlas");
        // The gap after a frame is not counted against the limit: at width 64, after a frame 40
        // wide, x is 41, so one 23 wide still fits and one 24 wide starts a new row.
        if (x > 0 && x + p.width > atlasWidth) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        places[i] = {x, y, x + p.width, y + p.height};
        x += p.width + 1;
        rowHeight = std::max(rowHeight, p.height);
        usedWidth = std::max(usedWidth, places[i].right);
    }
    // The texture is only as wide as its longest row and ends with the last row, without a gap.
    Picture texture = blank(usedWidth, y + rowHeight);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        blit(texture, pictures[i], 0, 0, pictures[i].width, pictures[i].height, places[i].left, places[i].top);
    const std::string folder = folder_of(out);
    // The link files lie in the texture's folder, so they name it without a path.
    const std::string textureName = out.substr(folder.empty() ? 0 : folder.size() + 1);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Box& b = places[i];
        // The rectangle is written as left, top, width and height, not as the corners held in Box:
        // a frame 10 by 8 at (21, 0) gives "rect=21,0,10,8".
        const std::string link = "texture=" + textureName + "\r\nrect=" + std::to_string(b.left) + "," +
                                 std::to_string(b.top) + "," + std::to_string(b.right - b.left) + "," +
                                 std::to_string(b.bottom - b.top) + "\r\n";
        contentdesc::write_file((folder.empty() ? std::string() : folder + "/") + frames[i].name + ".ilnk", link);
    }
    write_png(out, texture);
}

// Returns 0 and leaves the message alone on success; otherwise returns 1 with either the usage
// text or the error in it.
int Run(const std::vector<std::string>& args, std::string& message) {
    const std::string usage = "usage: imgpack picture RENDERED.png OUT.png\n"
                              "       imgpack words RENDERED.png OUT.h NAME\n"
                              "       imgpack pack [--parts DIR] DESCRIPTION OUT";
    try {
        if (args.size() == 3 && args[0] == "picture") {
            write_png(args[2], read_png(args[1]));
            return 0;
        }
        if (args.size() == 4 && args[0] == "words") {
            contentdesc::write_file(args[2], words_header(read_png(args[1]), args[3]));
            return 0;
        }
        if (!args.empty() && args[0] == "pack") {
            std::string parts;
            std::size_t i = 1;
            if (args.size() > 2 && args[1] == "--parts") {
                parts = args[2];
                i = 3;
            }
            // Exactly two words must remain after the option; any other count falls through to the
            // usage text.
            if (args.size() == i + 2) {
                const Description d = Description::load(args[i]);
                // Stays empty when the description is named without a folder; pack then uses the
                // part names as they are.
                if (parts.empty())
                    parts = folder_of(args[i]);
                pack(d, parts, args[i + 1]);
                return 0;
            }
        }
        message = usage;
    } catch (const DescriptionError& e) {
        message = e.what();
    } catch (const std::exception& e) {
        // Covers errors that are not about a description, such as a folder that std::filesystem
        // cannot create.
        message = e.what();
    }
    return 1;
}

} // namespace imgpack
