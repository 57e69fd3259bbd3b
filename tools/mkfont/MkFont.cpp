/*
 * Renders chosen characters of a font onto one glyph sheet and writes it as a PNG beside a UTF-16
 * descriptor that tells where each glyph lies and how it is spaced. Run has ParseArguments fill an
 * Options, then Make calls Build, which produces the sheet and the descriptor in memory without
 * writing anything. Make then saves both under temporary names and renames them. The first step
 * that fails leaves its message in the error string passed down from Run, and the later steps are
 * skipped.
 */
#include "MkFont.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text/font.h"
#include "platform/text/text.h"
#include "velk/images/ImageLib.h"

namespace mkfont {

namespace {

// 67,108,864 pixels, or 256 MiB at four bytes each.
constexpr int64_t kMaxSheetPixels = int64_t(1) << 26;
// Printable ASCII, the upper part of Latin-1 and a Cyrillic block: 95 + 96 + 96 = 287 characters.
const char* const kDefaultChars = "32-126,160-255,0x400-0x45F";

// A whole decimal or 0x-hex number that fits in 32 bits.
bool ParseNumber(const std::string& text, int64_t& value) {
    // Twelve characters hold at most 12 decimal or 10 hex digits, below 2^40, so the sum in the
    // loop cannot overflow before the final range check.
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = 0;
    int base = 10;
    // A bare "0x" is too short for this branch and fails as decimal at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value * base + d;
    }
    // The limit is the signed one, so 0x80000000 is refused.
    return value <= INT32_MAX;
}

// Strips one minus and leaves the rest to ParseNumber, so "--5" and "-" fail. The value is
// untouched on failure, and the negation cannot overflow because ParseNumber stops at INT32_MAX.
bool ParseInt(const std::string& text, int& value) {
    const bool negative = !text.empty() && text[0] == '-';
    int64_t v;
    if (!ParseNumber(negative ? text.substr(1) : text, v))
        return false;
    value = int(negative ? -v : v);
    return true;
}

// The descriptor's decimal form: optional "-", digits, optionally "." and
// digits.
bool ParseDecimal(const std::string& text, double& value) {
    // Stricter than strtod because callers paste the text itself into the descriptor: forms such
    // as 1e-1, inf or +1 are refused here.
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t start = i;
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !dot)
            dot = true;
        else if (text[i] < '0' || text[i] > '9')
            return false;
    }
    if (i == start)
        return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// A character as a quoted one-character descriptor string.
std::wstring Quoted(uint16_t ch) {
    // An apostrophe cannot stand bare between apostrophes, so it gets double quotes; a backslash
    // is doubled.
    if (ch == L'\'')
        return L"\"'\"";
    if (ch == L'\\')
        return L"'\\\\'";
    return std::wstring(L"'") + wchar_t(ch) + L"'";
}

// Unlike in Quoted, an apostrophe is doubled within the same quotes: it's becomes 'it''s'.
std::wstring QuotedName(const std::string& name) {
    std::wstring out = L"'";
    for (wchar_t c : platform::utf8_to_wide(name)) {
        if (c == L'\'')
            out += L"''";
        else if (c == L'\\')
            out += L"\\\\";
        else
            out += c;
    }
    return out + L"'";
}

std::wstring Num(int64_t v) {
    return std::to_wstring(v);
}

bool WriteFileSynced(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done. A call
        // interrupted by a signal is tried again.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    // The result is kept so that close runs even when the sync fails. A file left by a failure is
    // for the caller to remove.
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void SyncFolderOf(const std::string& path) {
    // A rename lasts through a crash only once its folder is synced. "a.png" gives ".", "/a.png"
    // gives "/", and "x/a.png" gives "x". Failure is ignored, as the files already have their
    // names by then.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Reads single characters and ranges split by commas and returns them sorted without repeats:
// "66-67,65,66" gives 65, 66, 67. An empty item is an error, so an empty list or a trailing comma
// fails. On failure chars may hold part of the list.
bool ParseCharList(const std::string& text, std::vector<uint16_t>& chars, std::string& error) {
    chars.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-');
        // Without a dash, substr(0, npos) takes the whole item and last copies first; the comma
        // expression then yields false, meaning no error. A range that runs backwards is refused.
        int64_t first, last;
        if (!ParseNumber(item.substr(0, dash), first) ||
            (dash != std::string::npos ? !ParseNumber(item.substr(dash + 1), last) : (last = first, false)) ||
            last < first) {
            error = "bad character list item \"" + item + "\"";
            return false;
        }
        // The 64-bit counter can pass 0xFFFF without wrapping, and the check ends the loop there,
        // so a range with a huge end stops at U+10000.
        for (int64_t c = first; c <= last; ++c) {
            if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0x0D || c == 0xFFFF) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04llX", static_cast<unsigned long long>(c));
                error = std::string("character ") + code + " cannot be in an image font";
                return false;
            }
            chars.push_back(uint16_t(c));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return true;
}

// Resets options, reads the arguments in any order, and tests what depends on several of them
// after the loop. On failure options may be partly filled.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
    options = Options();
    std::string chars = kDefaultChars;
    bool points = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Steps i onto the value, so it may be called once per option, and only when a value
        // exists. An option that takes a value must therefore also be in the list below, or this
        // could index past the end.
        const auto value = [&]() -> const std::string& { return args[++i]; };
        if ((a == "--face" || a == "--file" || a == "--points" || a == "--chars" || a == "--sheet-width" ||
             a == "--shadow" || a == "--outline") && !hasValue) {
            error = a + " needs a value";
            return false;
        }
        if (a == "--face") {
            options.face = value();
        } else if (a == "--file") {
            options.file = value();
        } else if (a == "--points") {
            if (!ParseInt(value(), options.points) || options.points < 1) {
                error = "--points needs a whole number of at least 1";
                return false;
            }
            // Records that the option was seen, so that a missing one is noticed whatever default
            // the field has.
            points = true;
        } else if (a == "--chars") {
            chars = value();
        } else if (a == "--sheet-width") {
            if (!ParseInt(value(), options.sheetWidth) || options.sheetWidth < 1) {
                error = "--sheet-width needs a whole number of at least 1";
                return false;
            }
        } else if (a == "--no-kerning") {
            options.kerning = false;
        } else if (a == "--shadow") {
            const std::string& v = value();
            // A missing first comma passes on to c2, so one test covers both. "2,-3,0.5" gives c1
            // = 1 and c2 = 4, and the parts "2", "-3" and "0.5". A fourth part fails in
            // ParseDecimal at its comma.
            const size_t c1 = v.find(','), c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
            double alpha = -1;
            if (c2 == std::string::npos || !ParseInt(v.substr(0, c1), options.shadowDx) ||
                !ParseInt(v.substr(c1 + 1, c2 - c1 - 1), options.shadowDy) ||
                !ParseDecimal(v.substr(c2 + 1), alpha) || alpha < 0 || alpha > 1) {
                error = "--shadow needs DX,DY,ALPHA with ALPHA a decimal from 0 to 1";
                return false;
            }
            options.shadow = true;
            // Kept as typed, since Build copies the text into the descriptor.
            options.shadowAlpha = v.substr(c2 + 1);
        } else if (a == "--outline") {
            const std::string& v = value();
            const size_t c = v.find(',');
            double alpha = -1;
            if (c == std::string::npos || !ParseInt(v.substr(0, c), options.outlineWidth) ||
                options.outlineWidth < 1 || options.outlineWidth > 4 ||
                !ParseDecimal(v.substr(c + 1), alpha) || alpha < 0 || alpha > 1) {
                error = "--outline needs WIDTH,ALPHA with WIDTH from 1 to 4 and ALPHA a decimal from 0 to 1";
                return false;
            }
            options.outlineAlpha = v.substr(c + 1);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // Values have been stepped over by now, so a negative offset such as "-2,3,0.5" is not
            // taken for an option.
            error = "unknown option " + a;
            return false;
        } else if (options.out.empty()) {
            options.out = a;
        } else {
            error = "more than one output name";
            return false;
        }
    }
    // The two are equal when both or neither are given, and both cases are errors.
    if (options.face.empty() == options.file.empty()) {
        error = "give either --face NAME or --file FONT.ttf";
        return false;
    }
    if (!points) {
        error = "--points is required";
        return false;
    }
    if (options.out.empty()) {
        error = "no output name";
        return false;
    }
    // The default list goes through the same parser as one from the command line.
    return ParseCharList(chars, options.chars, error);
}

bool Build(const Options& options, const std::string& imageName, FontFiles& files, std::string& error) {
    // Converts points to pixels at 96 per inch, with 72 points to the inch: 12 points give 16
    // pixels. The result is held to at least 1.
    const int px = std::max(1, platform::font::mul_div(options.points, 96, 72));
    std::unique_ptr<platform::font::Face> face;
    if (!options.file.empty()) {
        face = platform::font::Face::open_file(options.file, px);
        if (!face) {
            error = "cannot open the font file " + options.file;
            return false;
        }
    } else {
        face = platform::font::Face::create({options.face, px, false, false, false});
        // Here failure shows in loaded(), while open_file shows it with a null pointer.
        if (!face->loaded()) {
            error = "cannot open the face " + options.face;
            return false;
        }
    }
    const platform::font::Metrics m = face->metrics();
    const int A = m.ascent;

    // A glyph with the top left corner of its cell on the sheet. Without ink it gets no cell, and
    // x and y stay 0.
    struct Placed {
        platform::font::Glyph glyph;
        bool inked;
        int64_t x, y;
    };
    std::vector<Placed> placed;
    placed.reserve(options.chars.size());
    // Glyphs are packed in rows, left to right in the order of options.chars. Each row is as high
    // as its tallest cell, and width tracks the widest row. The sums are 64-bit, so the size limit
    // can be tested on exact values.
    int64_t x = 0, y = 0, rowHeight = 0, width = 0;
    for (uint16_t ch : options.chars) {
        Placed p{face->glyph(ch), false, 0, 0};
        p.inked = std::any_of(p.glyph.coverage.begin(), p.glyph.coverage.end(), [](uint8_t c) { return c != 0; });
        if (p.inked) {
            // The cell has one blank pixel on each side, which keeps the ink of neighbours at
            // least two pixels apart.
            const int64_t bw = int64_t(p.glyph.width) + 2, bh = int64_t(p.glyph.rows) + 2;
            // With a sheet width of 256, x = 250 and bw = 10, the cell would end at 260 and starts
            // a new row. The x > 0 test lets a cell wider than the sheet stand alone in its row,
            // and the sheet grows to fit it.
            if (x > 0 && x + bw > options.sheetWidth) {
                y += rowHeight;
                x = rowHeight = 0;
            }
            p.x = x, p.y = y;
            x += bw;
            rowHeight = std::max(rowHeight, bh);
            width = std::max(width, x);
        }
        placed.push_back(std::move(p));
    }
    // With no inked glyph at all the sheet is still 1 x 1, so there is an image to write.
    const int64_t height = std::max<int64_t>(1, y + rowHeight);
    width = std::max<int64_t>(1, width);
    // Must precede the casts and the allocation below; under this limit both sides fit an int.
    if (width * height > kMaxSheetPixels) {
        error = "the glyph sheet would be " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, over 2^26";
        return false;
    }
    files.sheetWidth = int(width);
    files.sheetHeight = int(height);
    // White with zero alpha. The glyphs change only the alpha, so colour is the same everywhere
    // and the borders stay transparent.
    files.sheet.assign(size_t(width * height), 0x00FFFFFFu);
    for (const Placed& p : placed) {
        if (!p.inked)
            continue;
        // The + 1 in both directions skips the cell's blank border.
        for (int r = 0; r < p.glyph.rows; ++r)
            for (int c = 0; c < p.glyph.width; ++c)
                files.sheet[size_t((p.y + 1 + r) * width + p.x + 1 + c)] =
                    uint32_t(p.glyph.coverage[size_t(r) * size_t(p.glyph.width) + size_t(c)]) << 24 | 0xFFFFFFu;
    }

    // The lists run in parallel: entry i of each belongs to options.chars[i], and placed was
    // filled in the same order. A character left out of one list would shift all that follow.
    std::wstring list, rects, offsets, advances;
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const wchar_t* sep = i ? L" " : L"";
        list += sep + Quoted(options.chars[i]);
        // A blank character such as the space still needs an entry to keep the lists aligned, and
        // its advance still counts.
        if (p.inked)
            rects += sep + (L"(" + Num(p.x) + L" " + Num(p.y) + L" " + Num(p.glyph.width + 2) + L" " +
                            Num(p.glyph.rows + 2) + L")");
        else
            rects += sep + std::wstring(L"(0 0 0 0)");
        // Places the cell, not the ink, hence the - 1 for the border on both axes. The glyph's top
        // is measured up from the baseline and the offset down from the ascent line: ascent 20 and
        // top 15 give 20 - 15 - 1 = 4, with the ink starting at 5.
        offsets += sep + (L"(" + Num(int64_t(p.glyph.left) - 1) + L" " + Num(int64_t(A) - p.glyph.top - 1) + L")");
        advances += sep + Num(p.glyph.advance);
    }
    const std::wstring P = Num(options.points);
    std::wstring& d = files.descriptor;
    d = L"SetDefaultPointSize " + P + L";\n";
    d += L"CreateLayer Main;\n";
    d += L"LayerSetImage Main " + QuotedName(imageName) + L";\n";
    d += L"LayerSetPointSize Main " + P + L";\n";
    d += L"LayerSetAscent Main " + Num(A) + L";\n";
    d += L"LayerSetImageMap Main (" + list + L") (" + rects + L");\n";
    d += L"LayerSetCharOffsets Main (" + list + L") (" + offsets + L");\n";
    d += L"LayerSetCharWidths Main (" + list + L") (" + advances + L");\n";
    d += L"LayerSetDefaultHeight Main " + Num(int64_t(A) + m.descent) + L";\n";
    // Asks for each ordered pair, since AV and VA can differ. The cost is the square of the
    // character count: the 287 default characters take 82,369 lookups.
    if (options.kerning) {
        std::wstring pairs, values;
        for (uint16_t a : options.chars)
            for (uint16_t b : options.chars) {
                // Pairs are written as two bare characters between apostrophes, and these two
                // would need escaping there. They go without kerning.
                if (a == L'\'' || a == L'\\' || b == L'\'' || b == L'\\')
                    continue;
                // Held to the range of a signed byte.
                const int k = std::clamp(face->kerning(a, b), -128, 127);
                if (k == 0)
                    continue;
                pairs += (pairs.empty() ? L"'" : L" '") + std::wstring(1, wchar_t(a)) + wchar_t(b) + L"'";
                values += (values.empty() ? L"" : L" ") + Num(k);
            }
        // No command is written when no pair has kerning, which avoids empty lists.
        if (!pairs.empty())
            d += L"LayerSetKerningPairs Main (" + pairs + L") (" + values + L");\n";
    }
    // The outline: copies of the main layer in black, drawn before it, at
    // every offset within the width's circle, so that a light text keeps a
    // dark rim on a light ground.
    const int w = options.outlineWidth;
    int rim = 0;
    for (int dy = -w; dy <= w; ++dy)
        for (int dx = -w; dx <= w; ++dx) {
            // Adding w to the squared radius rounds the circle outwards. Width 1 keeps the corners
            // (2 <= 2) and gives 8 copies; width 2 drops them (8 > 6) and gives 20. With width 0
            // the loop meets only the centre and adds nothing.
            if ((dx == 0 && dy == 0) || dx * dx + dy * dy > w * w + w)
                continue;
            const std::wstring name = L"Outline" + Num(++rim);
            // The copies name Main as their source, so these lines follow all of its settings,
            // kerning included. The running number keeps the layer names distinct.
            d += L"CreateLayerFrom " + name + L" Main;\n";
            d += L"LayerSetOffset " + name + L" (" + Num(dx) + L" " + Num(dy) + L");\n";
            d += L"LayerSetColorMult " + name + L" (0 0 0 " + platform::utf8_to_wide(options.outlineAlpha) + L");\n";
            d += L"LayerSetBaseOrder " + name + L" -1;\n";
        }
    if (options.shadow) {
        d += L"CreateLayerFrom Shadow Main;\n";
        d += L"LayerSetOffset Shadow (" + Num(options.shadowDx) + L" " + Num(options.shadowDy) + L");\n";
        d += L"LayerSetColorMult Shadow (0 0 0 " + platform::utf8_to_wide(options.shadowAlpha) + L");\n";
        d += L"LayerSetBaseOrder Shadow -1;\n";
    }
    return true;
}

// Builds everything in memory, writes both temporary files, and starts renaming only when both are
// complete, so a failed build or write leaves an existing pair as it was.
bool Make(const Options& options, std::string& error) {
    const std::string png = options.out + ".png", txt = options.out + ".txt";
    const size_t slash = png.rfind('/');
    // The descriptor names the image without its folder: "fonts/a" gives "a.png".
    const std::string imageName = slash == std::string::npos ? png : png.substr(slash + 1);
    FontFiles files;
    if (!Build(options, imageName, files, error))
        return false;

    // The process id keeps two runs with the same output from writing to one temporary file.
    const std::string suffix = ".tmp" + std::to_string(::getpid());
    const std::string pngTemp = png + suffix, txtTemp = txt + suffix;
    auto* words = new uint32_t[files.sheet.size()];
    std::copy(files.sheet.begin(), files.sheet.end(), words);
    const ImageLib::Image sheet(files.sheetWidth, files.sheetHeight, words);
    // FF FE is the byte order mark of little-endian UTF-16.
    const std::string text = "\xFF\xFE" + platform::utf16le_from_wide(files.descriptor);
    // The text is not attempted once the PNG fails. Both names are unlinked in either case;
    // unlinking one that does not exist does no harm.
    if (!ImageLib::WritePNGImage(pngTemp, &sheet) || !WriteFileSynced(txtTemp, text)) {
        ::unlink(pngTemp.c_str());
        ::unlink(txtTemp.c_str());
        error = "cannot write " + options.out + ".png and .txt";
        return false;
    }
    // The image goes first, so that the new descriptor does not appear before the sheet it
    // describes.
    if (std::rename(pngTemp.c_str(), png.c_str()) != 0) {
        ::unlink(pngTemp.c_str());
        ::unlink(txtTemp.c_str());
        error = "cannot write " + png;
        return false;
    }
    if (std::rename(txtTemp.c_str(), txt.c_str()) != 0) {
        ::unlink(txtTemp.c_str());
        error = "cannot write " + txt;
        return false;
    }
    // One sync covers both renames, because the two files share a folder.
    SyncFolderOf(png);
    return true;
}

int Run(const std::vector<std::string>& args, std::string& message) {
    Options options;
    message.clear();
    // The order matters: Make relies on the output name and characters that ParseArguments has
    // checked. On success the message stays empty.
    if (!ParseArguments(args, options, message) || !Make(options, message))
        return 1;
    return 0;
}

} // namespace mkfont
