/*
 * Finds a font file for a requested face name through fontconfig, opens it with FreeType at a
 * pixel height, and measures text or paints it in white onto 32-bit pixels. Face::create goes
 * through resolve_locked to a Match and hands that to Impl::open, while Face::open_file takes a
 * path directly. library_lock covers the FreeType library, the creation and destruction of faces,
 * fontconfig and the match cache; each Impl has its own lock for its glyph slot and advance cache.
 * A face that create could not open still exists, and then measures as zero and draws nothing.
 */
#include "platform/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/text/text.h"

namespace platform::font {
namespace {

std::atomic<int> g_test_dpi{0};

// One lock for the library, face creation and destruction and fontconfig.
std::mutex& library_lock() {
    static std::mutex lock;
    return lock;
}

// Made on first use, under library_lock(); lives as long as the process.
FT_Library library_locked() {
    static FT_Library library = nullptr;
    // A failed initialisation is not repeated: later calls get null, and Impl::open then fails.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return library;
}

// What fontconfig found. File and family both empty mean no match; weight is that of the font
// found, which can be lighter than the one asked for.
struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
};

const char* const kDefaultFamily = "DejaVu Sans";

// The Windows face names the game uses, and the families that stand in.
const char* mapped_family(const std::string& asked) {
    static const std::pair<const char*, const char*> table[] = {
        {"Arial", "DejaVu Sans"},           {"Arial Unicode MS", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},          {"Courier New", "DejaVu Sans Mono"},
        {"Times New Roman", "DejaVu Serif"},
    };
    // Letter case is ignored, so "TAHOMA" is found too. A null answer only means the name is not
    // in the table.
    for (const auto& [name, family] : table)
        if (ascii_icompare(asked, name) == 0)
            return family;
    return nullptr;
}

// fontconfig's best match for a family; under library_lock().
Match match_family_locked(const std::string& family, bool bold) {
    Match result;
    // Set only after FcInit succeeds, so a failure is tried again on the next call and FcFini is
    // registered once.
    static bool initialised = false;
    if (!initialised) {
        if (!FcInit())
            return result;
        initialised = true;
        // fontconfig keeps its configuration until it is finalised; doing so
        // at exit hands its memory back (no face outlives the process's use
        // of fontconfig: faces only hold FreeType objects).
        std::atexit(FcFini);
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return result;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Weight and slant are preferences: fontconfig returns the nearest font it has, which is why
    // the weight is read back below. The slant is always roman, because Impl::load makes italics
    // by slanting the outline.
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern completed by the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &status);
    if (match) {
        FcChar8* value = nullptr;
        // The string belongs to the match pattern, so it is copied before FcPatternDestroy frees
        // it.
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
            result.file = reinterpret_cast<const char*>(value);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            result.index = index;
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
            result.family = reinterpret_cast<const char*>(value);
        int weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            result.weight = weight;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

// The face file for an asked name, kept per (name, bold); under library_lock().
Match resolve_locked(const std::string& asked, bool bold) {
    // Entries stay for the life of the process, including an empty Match, so a font installed
    // later is not noticed for a name already asked.
    static std::map<std::pair<std::string, bool>, Match> cache;
    const std::string key = ascii_lower(asked);
    auto found = cache.find({key, bold});
    if (found != cache.end())
        return found->second;
    Match match;
    if (const char* family = mapped_family(asked)) {
        match = match_family_locked(family, bold);
    } else if (!asked.empty()) {
        match = match_family_locked(asked, bold);
        if (ascii_icompare(match.family, asked) != 0)
            match = Match{};
    }
    if (match.file.empty() && match.family.empty())
        match = match_family_locked(kDefaultFamily, bold);
    cache[{key, bold}] = match;
    return match;
}

// Limits to the int range instead of wrapping, since sizes from the font file and sums over long
// texts can exceed it.
int saturate(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

int screen_dpi() {
    const int dpi = g_test_dpi.load();
    return dpi > 0 ? dpi : 96;
}

// Zero or a negative value removes the override, and screen_dpi answers 96 again.
void testing::set_screen_dpi(int dpi) {
    g_test_dpi.store(dpi > 0 ? dpi : 0);
}

// Computes a * b / c with a 64-bit product, rounding halves away from zero: (5, 3, 2) gives 8 and
// (-5, 3, 2) gives -8. A zero divisor or a result outside int gives -1, which a caller cannot tell
// from a true -1.
int mul_div(int a, int b, int c) {
    if (c == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Magnitudes are taken in unsigned arithmetic, where negating is defined for every value. The
    // sign is put back at the end.
    const uint64_t n = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    const uint64_t d = c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    const uint64_t q = (n + d / 2) / d; // half away from zero
    if (negative) {
        // A negative result may reach one further than a positive one: 2147483648 is still allowed
        // here and becomes INT_MIN.
        if (q > static_cast<uint64_t>(INT_MAX) + 1)
            return -1;
        return static_cast<int>(-static_cast<int64_t>(q));
    }
    if (q > static_cast<uint64_t>(INT_MAX))
        return -1;
    return static_cast<int>(q);
}

// State of one face. open fills everything but the advances before the Face is handed out, and
// nothing changes it later, so the plain getters read without the lock. The glyph slot and
// advances do change and need it.
struct Face::Impl {
    Request request;
    std::string file;
    std::string family;
    FT_Face face = nullptr;
    bool embolden = false;
    Metrics metrics;
    // Underline rows below the baseline and their count.
    int underline_top = 0;
    int underline_rows = 0;
    std::mutex lock; // glyph loading of this face
    // Filled on demand, one entry per character. Entries stay valid because height, slant and
    // emboldening are fixed once the face is made.
    std::unordered_map<char32_t, int> advances;

    ~Impl() {
        if (face) {
            // FreeType keeps its faces in a list inside the library, so removal needs the shared
            // lock, not this face's own.
            std::lock_guard<std::mutex> guard(library_lock());
            FT_Done_Face(face);
        }
    }

    // Opens file at request.pixel_height; false when it cannot.
    bool open(const std::string& path, int index) {
        FT_Face opened = nullptr;
        {
            std::lock_guard<std::mutex> guard(library_lock());
            FT_Library library = library_locked();
            if (!library || FT_New_Face(library, path.c_str(), index, &opened) != 0)
                return false;
        }
        // Bitmap-only fonts are refused, as the metrics and the synthetic styles need outlines.
        // The 0 for width means the same as the height.
        if (!FT_IS_SCALABLE(opened) ||
            FT_Set_Pixel_Sizes(opened, 0, static_cast<FT_UInt>(request.pixel_height)) != 0) {
            // The first guard ended with its block; holding it until here would lock the same
            // std::mutex twice.
            std::lock_guard<std::mutex> guard(library_lock());
            FT_Done_Face(opened);
            return false;
        }
        face = opened;
        file = path;
        // A family already set by create wins; open_file leaves it empty and so gets the font's
        // own name.
        if (opened->family_name && family.empty())
            family = opened->family_name;
        compute_metrics();
        return true;
    }

    // Scales font units to pixels, rounding to nearest by adding half of upem. With 2048 units per
    // em at 16 pixels, an ascent of 1901 gives (30416 + 1024) / 2048 = 15 and a descent of 483
    // gives 4. The height is then 19, so a line can be taller than pixel_height.
    void compute_metrics() {
        const int64_t px = request.pixel_height;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const int64_t upem = face->units_per_EM;
        // FreeType marks an absent OS/2 table with version 0xFFFF; the face's general ascender and
        // descender serve then.
        if (os2 && os2->version != 0xFFFF && upem > 0) {
            metrics.ascent = saturate((os2->usWinAscent * px + upem / 2) / upem);
            metrics.descent = saturate((os2->usWinDescent * px + upem / 2) / upem);
        } else if (upem > 0) {
            metrics.ascent = saturate((face->ascender * px + upem / 2) / upem);
            // The descender is negative below the baseline, while metrics.descent counts downwards
            // as a positive number.
            metrics.descent = saturate((-static_cast<int64_t>(face->descender) * px + upem / 2) / upem);
        }
        metrics.height = saturate(static_cast<int64_t>(metrics.ascent) + metrics.descent);
        const FT_Fixed y_scale = face->size->metrics.y_scale;
        const int64_t pos = FT_MulFix(face->underline_position, y_scale);
        const int64_t th = FT_MulFix(face->underline_thickness, y_scale);
        // Positions are in 1/64 pixel with y upwards, and underline_position is the middle of the
        // line, so half the thickness is taken off to reach its top. A position of -96 and a
        // thickness of 64 give (96 - 32 + 32) >> 6 = 1 row below the baseline.
        underline_top = saturate((-pos - th / 2 + 32) >> 6);
        // A thin line at a small size would round to no rows, so at least one is kept.
        underline_rows = std::max<int>(1, saturate((th + 32) >> 6));
    }

    // Loads and synthesises one glyph into the slot; under `lock`. False when
    // FreeType refuses it.
    bool load(char32_t ch) {
        // A character the font lacks gives index 0, the font's missing-glyph shape, and is
        // measured and drawn as that.
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
            return false;
        // Emboldening also widens the advance, so measuring and drawing both go through this
        // method to agree on positions. Each load overwrites the face's single slot.
        if (request.italic)
            FT_GlyphSlot_Oblique(face->glyph);
        if (embolden)
            FT_GlyphSlot_Embolden(face->glyph);
        return true;
    }

    // Rounds 1/64 pixels to whole ones: 600 gives 9 and 620 gives 10. Valid only after a
    // successful load.
    int slot_advance() const { return saturate((face->glyph->advance.x + 32) >> 6); }

    int advance_locked(char32_t ch) {
        auto found = advances.find(ch);
        if (found != advances.end())
            return found->second;
        // A refused glyph is remembered as 0 wide, matching draw_text, which skips it without
        // moving the pen.
        const int a = load(ch) ? slot_advance() : 0;
        advances.emplace(ch, a);
        return a;
    }
};

Face::Face(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Face::~Face() = default;

std::unique_ptr<Face> Face::create(const Request& request) {
    auto impl = std::make_unique<Impl>();
    impl->request = request;
    impl->request.pixel_height = std::clamp(request.pixel_height, 1, 0xFFFF);
    Match match;
    {
        // The guard must end before impl->open, which takes the same lock itself.
        std::lock_guard<std::mutex> guard(library_lock());
        match = resolve_locked(request.face, request.bold);
    }
    if (!match.file.empty()) {
        impl->family = match.family;
        // Bold is synthesised only when the font found is lighter than demibold; a real bold face
        // would otherwise be thickened twice.
        impl->embolden = request.bold && match.weight < FC_WEIGHT_DEMIBOLD;
        // The Face is returned even so; loaded() then answers false.
        if (!impl->open(match.file, match.index))
            impl->family.clear();
    }
    return std::unique_ptr<Face>(new Face(std::move(impl)));
}

// Unlike create, answers null when the file cannot be opened. Only the first face of the file is
// used.
std::unique_ptr<Face> Face::open_file(const std::string& path, int pixel_height) {
    auto impl = std::make_unique<Impl>();
    impl->request.pixel_height = std::clamp(pixel_height, 1, 0xFFFF);
    if (!impl->open(path, 0))
        return nullptr;
    impl->request.face = impl->family;
    return std::unique_ptr<Face>(new Face(std::move(impl)));
}

const Request& Face::request() const {
    return impl_->request;
}

bool Face::loaded() const {
    return impl_->face != nullptr;
}

const std::string& Face::file() const {
    return impl_->file;
}

const std::string& Face::family() const {
    return impl_->family;
}

Metrics Face::metrics() const {
    return impl_->metrics;
}

int Face::advance(char32_t ch) {
    if (!impl_->face)
        return 0;
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->advance_locked(ch);
}

int Face::text_width(std::wstring_view text) {
    if (!impl_->face || text.empty())
        return 0;
    std::lock_guard<std::mutex> guard(impl_->lock);
    int64_t total = 0;
    // Each wchar_t is taken as a whole code point, which fits its 32 bits on Linux. No kerning is
    // added, as in draw_text, so the width matches the pen's travel.
    for (wchar_t c : text)
        total += impl_->advance_locked(static_cast<char32_t>(c));
    return saturate(total);
}

Glyph Face::glyph(char32_t ch) {
    Glyph g;
    if (!impl_->face)
        return g;
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->load(ch))
        return g;
    FT_GlyphSlot slot = impl_->face->glyph;
    // Set before rendering, so a glyph that fails to render still moves the pen, with empty
    // coverage.
    g.advance = impl_->slot_advance();
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (int r = 0; r < g.rows; ++r) {
        // FreeType's rows are bitmap.pitch bytes apart, which can differ from the width; coverage
        // is packed with no padding.
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
    }
    return g;
}

// The adjustment between two characters in whole pixels, usually negative. text_width and
// draw_text do not apply it.
int Face::kerning(char32_t a, char32_t b) {
    if (!impl_->face || !FT_HAS_KERNING(impl_->face))
        return 0;
    std::lock_guard<std::mutex> guard(impl_->lock);
    const FT_UInt ia = FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(a));
    const FT_UInt ib = FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(b));
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(impl_->face, ia, ib, FT_KERNING_DEFAULT, &v) != 0)
        return 0;
    return saturate(v.x >> 6);
}

namespace {

// Adds coverage to one pixel's three colour bytes.
inline uint32_t add_white(uint32_t pixel, unsigned coverage) {
    // The top byte passes through unchanged.
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned c = (pixel >> shift) & 0xFF;
        // Moves the channel towards 255 by coverage / 255, rounded: 100 at coverage 128 gains (155
        // * 128 + 127) / 255 = 78 and becomes 178. It cannot pass 255, so nothing carries into the
        // next channel.
        out |= (c + ((255 - c) * coverage + 127) / 255) << shift;
    }
    return out;
}

// Adds a coverage block whose top-left is at (x, y), clipped to the buffer.
void add_block(uint32_t* pixels, int width, int height, int pitch, int64_t x, int64_t y, int w, int h,
               const unsigned char* coverage, ptrdiff_t coverage_pitch) {
    // 64-bit sums keep x + w from overflowing. With x = -3, w = 10 and width 5, columns 0 to 4 are
    // painted from coverage columns 3 to 7; a block wholly outside leaves an empty range.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + w, width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + h, height);
    for (int64_t row = y0; row < y1; ++row) {
        // pitch counts pixels here, while coverage_pitch counts bytes.
        uint32_t* dest = pixels + row * pitch;
        for (int64_t col = x0; col < x1; ++col) {
            // Null coverage means a solid block, which draw_text uses for underlines.
            const unsigned cov = coverage ? coverage[(row - y) * coverage_pitch + (col - x)] : 255u;
            if (cov)
                dest[col] = add_white(dest[col], cov);
        }
    }
}

} // namespace

void Face::draw_text(uint32_t* pixels, int width, int height, int pitch, int x, int y,
                     std::wstring_view text) {
    if (!impl_->face || !pixels || width <= 0 || height <= 0 || pitch < width)
        return;
    std::lock_guard<std::mutex> guard(impl_->lock);
    FT_GlyphSlot slot = impl_->face->glyph;
    // y is the top of the line, so the baseline lies one ascent lower; bitmap_top then counts
    // upwards from it.
    const int64_t baseline = static_cast<int64_t>(y) + impl_->metrics.ascent;
    int64_t pen = x;
    for (wchar_t c : text) {
        if (!impl_->load(static_cast<char32_t>(c)))
            continue;
        // Read before rendering, as in glyph(), and unaffected when rendering fails or a blank has
        // no bitmap: the underline and the pen still follow it.
        const int advance = impl_->slot_advance();
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.buffer) {
            const FT_Bitmap& bitmap = slot->bitmap;
            add_block(pixels, width, height, pitch, pen + slot->bitmap_left, baseline - slot->bitmap_top,
                      static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), bitmap.buffer,
                      bitmap.pitch);
        }
        // Each glyph underlines its own advance, so neighbouring pieces meet without a gap, blanks
        // included.
        if (impl_->request.underline && advance > 0)
            add_block(pixels, width, height, pitch, pen, baseline + impl_->underline_top, advance,
                      impl_->underline_rows, nullptr, 0);
        pen += advance;
    }
}

} // namespace platform::font
