/*
 * Turns a font descriptor into named glyph layers, or wraps one image as a single layer. Load sets
 * up the error context and starts the parser; ExecuteCommand takes one command, finds its row in a
 * table, checks the element count, looks up the layer and characters the row asks for, and hands
 * them to the row's handler in a Call. Handlers write into the layers or the define map and answer
 * false on failure. AddLayer enters a new layer in the list, which owns it, and in the name map,
 * which only points to it.
 */
#include "velk/text/FontData.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/common/Saturate.h"
#include "velk/graphics/Image.h"

namespace Velk {

namespace {

const wchar_t* const kType = L"Invalid Paramater Type";

// value x 255 truncated toward zero, limited to the int range.
int ColorChannel(double value) {
    // 0.5 gives 127 and 1.0 gives 255; a value above 1.0 is not held to 255 here.
    return TruncToInt(value * 255.0);
}

// UTF-8 cut to at most 255 bytes, never inside a character.
std::string Cut255(const std::wstring& text) {
    std::string s = platform::wide_to_utf8(text);
    if (s.size() <= 255)
        return s;
    // s[n] is the first byte to be dropped. While it is a continuation byte the cut would split a
    // character, so the cut moves back to that character's first byte: a three-byte character at
    // bytes 254 to 256 leaves 254 bytes.
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

// Null for a missing element as well as for a list, so a caller needs only one test before using
// the text.
SingleDataElementW* Single(DataElement* e) {
    return e && !e->isList ? static_cast<SingleDataElementW*>(e) : nullptr;
}

// An integer parameter: the element's own text, no define look-up.
bool Int(DataElement* e, int& value) {
    SingleDataElementW* s = Single(e);
    return s && DescParserW::StringToInt(s->text, value);
}

// A one-character text naming a 16-bit character.
bool OneChar(const std::wstring& text, uint16_t& ch) {
    // Where wchar_t has 16 bits, a character above U+FFFF takes two units and fails the size test;
    // where it has 32, the range test refuses it.
    if (text.size() != 1 || text[0] < 0 || text[0] > 0xFFFF)
        return false;
    ch = uint16_t(text[0]);
    return true;
}

} // namespace

// Written out because the pages are held by unique_ptr and cannot be copied by default. A field
// added to FontLayer must be added here too, or copies made by CreateLayerFrom lose it.
FontLayer::FontLayer(const FontLayer& other)
    : fontData(other.fontData), requiredTags(other.requiredTags), excludedTags(other.excludedTags),
      colorMult(other.colorMult), colorAdd(other.colorAdd), image(other.image),
      drawMode(other.drawMode), offset(other.offset), spacing(other.spacing),
      minPointSize(other.minPointSize), maxPointSize(other.maxPointSize), pointSize(other.pointSize),
      ascent(other.ascent), ascentPadding(other.ascentPadding), height(other.height),
      defaultHeight(other.defaultHeight), lineSpacingOffset(other.lineSpacingOffset),
      baseOrder(other.baseOrder) {
    // Each page is cloned, so later writes to one layer do not show in the other. The image, by
    // contrast, stays shared.
    CopyPages(charData, other.charData);
}

FontData::~FontData() = default;

void FontData::Release() {
    // fetch_sub gives the count before the subtraction, so 1 marks the last reference. The count
    // starts at 0, so an owner must call AddRef before its Release. The acquire-release order lets
    // the deleting thread see what other threads wrote before they released.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool FontData::Load(VelkAppBase* application, const std::string& fileName) {
    if (initialized)
        return false;
    app = application;
    // Cleared so that an error raised before any line is read does not quote an old one.
    currentLine.clear();
    // Must be set before parsing, because SetImage resolves relative image names against this
    // file's folder.
    sourceFile = fileName;
    fontErrorHeader = "Font Descriptor Error in " + fileName + "\r\n";
    initialized = ParseFile(fileName);
    return true;
}

void FontData::InitFromImage(const std::shared_ptr<Image>& sheet) {
    // Marks the data as ready, so a later Load returns false and leaves the layer alone.
    initialized = true;
    FontLayer& layer = AddLayer(L"", nullptr);
    layer.image = sheet;
    // With ascent equal to the full height of the sheet, the derived descent is 0. A null sheet
    // gives 0 for both.
    layer.defaultHeight = layer.ascent = sheet ? sheet->GetHeight() : 0;
}

// Returns false in every case, so a caller can report and fail in one return statement. Without an
// application the message is dropped but the failure still counts.
bool FontData::ReportError(const std::wstring& message) {
    if (!app)
        return false;
    std::string text = fontErrorHeader + Cut255(message);
    if (!currentLine.empty())
        text += " on Line " + std::to_string(currentLineNum) + ":\r\n\r\n" + Cut255(currentLine);
    app->Popup(text);
    return false;
}

bool FontData::GetLayer(DataElement* element, FontLayer*& layer) {
    SingleDataElementW* s = Single(element);
    if (!s)
        return false;
    // The create commands store names in upper case, so the upper-cased look-up makes layer names
    // case-insensitive.
    const auto it = fontLayerMap.find(WStringToUpper(s->text));
    if (it == fontLayerMap.end())
        return ReportError(L"Undefined Layer");
    layer = it->second;
    return true;
}

FontLayer& FontData::AddLayer(const std::wstring& name, const FontLayer* source) {
    if (source)
        fontLayerList.push_back(*source);
    else
        fontLayerList.emplace_back();
    // A std::list never moves its elements, so the pointers kept in fontLayerMap stay valid as
    // more layers are added. A vector would break them.
    FontLayer& layer = fontLayerList.back();
    // Set after the copy, so the layer points to the data that owns it whatever the source held.
    layer.fontData = this;
    if (!fontLayerMap.emplace(name, &layer).second)
        ReportError(L"Layer Already Exists");
    return layer;
}

// The descriptor's commands. Each row names the command, its element count
// (the name included) and what is looked up before its handler runs: a
// command on a layer finds the layer named by its first parameter, and a
// per-character command also reads its list of characters; a failed look-up
// reports "Invalid Paramater Type".
struct FontData::Commands {
    enum class Target { Data, Layer, LayerChars };
    // What a handler receives. `layer` is set only for the Layer and LayerChars targets, and
    // `chars` is filled only for LayerChars, so a Data handler must not use either.
    struct Call {
        FontData& data;
        std::vector<DataElement*>& e;
        FontLayer* layer = nullptr;
        std::vector<std::wstring> chars{};

        bool Fail() { return data.ReportError(kType); }
        // A per-character command's second list pairs up with its characters.
        bool Paired(size_t otherSize, bool otherOk) {
            // Runs before anything is applied: three characters with two widths report a mismatch
            // and change no record. Handlers can then index both lists with one counter.
            if (!otherOk)
                return Fail();
            if (chars.size() != otherSize)
                return data.ReportError(L"List Size Mismatch");
            return true;
        }
    };
    struct Command {
        const wchar_t* name;
        size_t elements;
        Target target;
        bool (*run)(Call&);
    };
    static const Command kTable[];

    static bool Define(Call& c);
    static bool CreateHorzSpanRectList(Call& c);
    static bool SetDefaultPointSize(Call& c) {
        return Int(c.e[1], c.data.defaultPointSize) ? true : c.Fail();
    }
    static bool CreateLayer(Call& c) {
        SingleDataElementW* name = Single(c.e[1]);
        if (!name)
            return c.Fail();
        c.data.AddLayer(WStringToUpper(name->text), nullptr);
        return true;
    }
    // Copies the source as it stands at this command; later commands on the source do not reach
    // the new layer.
    static bool CreateLayerFrom(Call& c) {
        SingleDataElementW* name = Single(c.e[1]);
        FontLayer* source = nullptr;
        if (!name || !c.data.GetLayer(c.e[2], source))
            return c.Fail();
        c.data.AddLayer(WStringToUpper(name->text), source);
        return true;
    }

    // The field is a template argument, so each table row gets a plain function of its own from
    // this one body.
    template <int FontLayer::*Field> static bool SetInt(Call& c) {
        return Int(c.e[2], c.layer->*Field) ? true : c.Fail();
    }
    // Appends to the tags already there, so repeated commands add up. Tags are kept in upper case.
    template <std::vector<std::wstring> FontLayer::*Tags> static bool AddTags(Call& c) {
        std::vector<std::wstring> tags;
        if (!c.data.DataToStringVector(c.e[2], tags))
            return c.Fail();
        for (const auto& t : tags)
            (c.layer->*Tags).push_back(WStringToUpper(t));
        return true;
    }
    template <Color FontLayer::*Field> static bool SetColor(Call& c) {
        std::vector<double> v;
        if (!c.data.DataToDoubleVector(c.e[2], v) || v.size() != 4)
            return c.Fail();
        c.layer->*Field = Color(ColorChannel(v[0]), ColorChannel(v[1]), ColorChannel(v[2]), ColorChannel(v[3]));
        return true;
    }
    // The lower bound is stored before the upper one is read, so a bad upper bound still leaves
    // the new lower bound in place.
    static bool PointRange(Call& c) {
        if (!Int(c.e[2], c.layer->minPointSize) || !Int(c.e[3], c.layer->maxPointSize))
            return c.Fail();
        return true;
    }
    // Read into a local first, so a refused value leaves the layer as it was. The default of -1
    // cannot be set again from a descriptor.
    static bool SetDrawMode(Call& c) {
        int mode = 0;
        if (!Int(c.e[2], mode) || (mode != 0 && mode != 1))
            return c.Fail();
        c.layer->drawMode = mode;
        return true;
    }
    static bool SetOffset(Call& c) {
        std::vector<int> v;
        if (!c.data.DataToIntVector(c.e[2], v) || v.size() != 2)
            return c.Fail();
        c.layer->offset = {v[0], v[1]};
        return true;
    }
    static bool SetImage(Call& c);

    // Per-character commands apply the valid items and report the invalid
    // ones at the end.
    template <int CharData::*Field> static bool SetCharInts(Call& c) {
        std::vector<int> values;
        const bool ok = c.data.DataToIntVector(c.e[3], values);
        if (!c.Paired(values.size(), ok))
            return false;
        bool invalid = false;
        // Characters "A", "BC", "D" with values 5, 6, 7 give A 5 and D 7; "BC" is skipped and
        // makes the command fail after the loop. A character listed twice keeps its last value.
        for (size_t i = 0; i < c.chars.size(); ++i) {
            uint16_t ch;
            if (!OneChar(c.chars[i], ch)) {
                invalid = true;
                continue;
            }
            c.layer->Write(ch).*Field = values[i];
        }
        return invalid ? c.Fail() : true;
    }
    static bool SetImageMap(Call& c) { return SetCharRects(c, true); }
    static bool SetCharOffsets(Call& c) { return SetCharRects(c, false); }
    static bool SetCharRects(Call& c, bool map);
    static bool SetKerningPairs(Call& c);
};

// Searched from the top by ExecuteCommand. Since the element count is checked first, handlers
// index `e` without testing its size, so a row's count must cover every element its handler reads.
// LayerChars rows have their characters in e[2] and the paired values in e[3].
const FontData::Commands::Command FontData::Commands::kTable[] = {
    {L"Define", 3, Target::Data, &Define},
    {L"CreateHorzSpanRectList", 4, Target::Data, &CreateHorzSpanRectList},
    {L"SetDefaultPointSize", 2, Target::Data, &SetDefaultPointSize},
    {L"CreateLayer", 2, Target::Data, &CreateLayer},
    {L"CreateLayerFrom", 3, Target::Data, &CreateLayerFrom},
    {L"LayerRequireTags", 3, Target::Layer, &AddTags<&FontLayer::requiredTags>},
    {L"LayerExcludeTags", 3, Target::Layer, &AddTags<&FontLayer::excludedTags>},
    {L"LayerPointRange", 4, Target::Layer, &PointRange},
    {L"LayerSetPointSize", 3, Target::Layer, &SetInt<&FontLayer::pointSize>},
    {L"LayerSetDefaultHeight", 3, Target::Layer, &SetInt<&FontLayer::defaultHeight>},
    {L"LayerSetImage", 3, Target::Layer, &SetImage},
    {L"LayerSetDrawMode", 3, Target::Layer, &SetDrawMode},
    {L"LayerSetColorMult", 3, Target::Layer, &SetColor<&FontLayer::colorMult>},
    {L"LayerSetColorAdd", 3, Target::Layer, &SetColor<&FontLayer::colorAdd>},
    {L"LayerSetAscent", 3, Target::Layer, &SetInt<&FontLayer::ascent>},
    {L"LayerSetAscentPadding", 3, Target::Layer, &SetInt<&FontLayer::ascentPadding>},
    {L"LayerSetLineSpacingOffset", 3, Target::Layer, &SetInt<&FontLayer::lineSpacingOffset>},
    {L"LayerSetOffset", 3, Target::Layer, &SetOffset},
    {L"LayerSetCharWidths", 4, Target::LayerChars, &SetCharInts<&CharData::width>},
    {L"LayerSetSpacing", 3, Target::Layer, &SetInt<&FontLayer::spacing>},
    {L"LayerSetImageMap", 4, Target::LayerChars, &SetImageMap},
    {L"LayerSetCharOffsets", 4, Target::LayerChars, &SetCharOffsets},
    {L"LayerSetKerningPairs", 4, Target::LayerChars, &SetKerningPairs},
    {L"LayerSetBaseOrder", 3, Target::Layer, &SetInt<&FontLayer::baseOrder>},
    {L"LayerSetCharOrders", 4, Target::LayerChars, &SetCharInts<&CharData::order>},
};

bool FontData::Commands::Define(Call& c) {
    std::vector<DataElement*>& e = c.e;
    SingleDataElementW* name = Single(e[1]);
    if (!name || c.data.IsLiteral(name->text))
        return c.Fail();
    const std::wstring key = WStringToUpper(name->text);
    // The map holds bare pointers, so the old value is deleted by hand. This happens before the
    // new value is read: if a list value then fails, the name is left undefined.
    if (auto it = c.data.defineMap.find(key); it != c.data.defineMap.end()) {
        delete it->second;
        c.data.defineMap.erase(it);
    }
    DataElement* value;
    if (e[2]->isList) {
        auto* list = new ListDataElement;
        if (!c.data.GetValues(static_cast<ListDataElement*>(e[2]), list)) {
            delete list;
            return false;
        }
        value = list;
    } else if (DataElement* named = c.data.FindDefine(Single(e[2])->text)) {
        // A copy, because each define owns its value: redefining one name deletes that value and
        // must not pull it from under another.
        value = named->Clone();
    } else {
        value = new SingleDataElementW(Single(e[2])->text);
    }
    c.data.SetDefine(key, value);
    return true;
}

// Cuts a row into side-by-side rectangles and stores them as a define. The rectangle 0 5 100 12
// with widths 8 and 10 gives 0 5 8 12 and 8 5 10 12: y and height are kept, and each listed width
// takes the place of the rectangle's own.
bool FontData::Commands::CreateHorzSpanRectList(Call& c) {
    SingleDataElementW* name = Single(c.e[1]);
    std::vector<int> rect, widths;
    if (!name || !c.data.DataToIntVector(c.e[2], rect) || rect.size() != 4 ||
        !c.data.DataToIntVector(c.e[3], widths))
        return c.Fail();
    auto* list = new ListDataElement;
    uint32_t x = uint32_t(rect[0]);
    for (int w : widths) {
        auto* item = new ListDataElement;
        for (int v : {int(x), rect[1], w, rect[3]})
            item->elements.push_back(new SingleDataElementW(std::to_wstring(v)));
        list->elements.push_back(item);
        x += uint32_t(w); // wraps as unsigned 32-bit
    }
    c.data.SetDefine(WStringToUpper(name->text), list);
    return true;
}

bool FontData::Commands::SetImage(Call& c) {
    std::wstring file;
    if (!c.data.DataToString(c.e[2], file))
        return c.Fail();
    const std::string name = platform::wide_to_utf8(file);
    std::string path = name;
    // A name starting with '/' is used as it stands; any other is taken relative to the
    // descriptor's folder.
    if (name.empty() || name[0] != '/')
        path = ResolvePath(name, GetFolderOfPath(c.data.sourceFile, false));
    // Keyed by the resolved path, so layers that name the same file share one image and it is
    // loaded once.
    std::shared_ptr<Image>& cached = c.data.imageMap[path];
    if (!cached) {
        cached = c.data.app ? c.data.app->LoadImageFile(path, 1) : nullptr;
        if (!cached) {
            // `cached` refers to this entry and must not be used after the erase. Erasing keeps
            // null images out of the map.
            c.data.imageMap.erase(path);
            return c.data.ReportError(L"Failed to Load Image");
        }
    }
    c.layer->image = cached;
    return true;
}

// Image rectangles (x y w h, inside the layer's image) or offsets (x y).
bool FontData::Commands::SetCharRects(Call& c, bool map) {
    FontLayer& L = *c.layer;
    ListDataElement items;
    const bool ok = c.data.DataToList(c.e[3], &items);
    if (!c.Paired(items.elements.size(), ok))
        return false;
    // The bounds check needs the sheet's size, so LayerSetImage must come before LayerSetImageMap.
    // Offsets need no image.
    if (map && !L.image)
        return c.data.ReportError(L"Layer image not set");
    const size_t want = map ? 4 : 2;
    bool invalid = false;
    for (size_t i = 0; i < c.chars.size(); ++i) {
        std::vector<int> v;
        if (!c.data.DataToIntVector(items.elements[i], v) || v.size() != want) {
            invalid = true;
            continue;
        }
        if (map) {
            // 64-bit sums cannot overflow here; in int, a huge x plus a width could wrap to a
            // negative number and pass the bounds check.
            const int64_t x = v[0], y = v[1], w = v[2], h = v[3];
            // A rectangle may touch the edge: on a sheet 100 wide, x 90 with width 10 fits and
            // width 11 does not. Unlike a malformed item, this ends the command at once, with
            // earlier rectangles kept and defaultHeight not updated.
            if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > L.image->GetWidth() ||
                y + h > L.image->GetHeight())
                return c.data.ReportError(L"Image rectangle out of bounds");
        }
        uint16_t ch;
        if (!OneChar(c.chars[i], ch)) {
            invalid = true;
            continue;
        }
        if (map)
            L.Write(ch).imageRect = Rect(v[0], v[1], v[2], v[3]);
        else
            L.Write(ch).offset = {v[0], v[1]};
    }
    if (map) {
        // Takes the largest rectangle height plus y offset over all records of the layer, not just
        // those of this command: height 20 with offset 3 counts as 23. Offsets set later do not
        // change defaultHeight until another image map is read.
        int64_t tallest = 0;
        for (const auto& page : L.charData)
            if (page)
                for (const CharData& d : *page)
                    tallest = std::max<int64_t>(tallest, int64_t(d.imageRect.height) + d.offset.y);
        L.defaultHeight = SaturateInt(tallest);
    }
    return invalid ? c.Fail() : true;
}

// Two-character pairs; the first pair whose first character has no page
// ends the command without an error.
bool FontData::Commands::SetKerningPairs(Call& c) {
    std::vector<int> values;
    const bool ok = c.data.DataToIntVector(c.e[3], values);
    if (!c.Paired(values.size(), ok))
        return false;
    bool invalid = false;
    for (size_t i = 0; i < c.chars.size(); ++i) {
        const std::wstring& pair = c.chars[i];
        uint16_t a, b;
        if (pair.size() != 2 || !OneChar(pair.substr(0, 1), a) || !OneChar(pair.substr(1, 1), b)) {
            invalid = true;
            continue;
        }
        // Tested before Write, which would otherwise make a page of blank records just to hold
        // kerning. Commands that create the page, such as widths or image maps, therefore have to
        // come first.
        if (!c.layer->charData[a >> 8])
            return true;
        // Only the low byte is kept, read as signed: -3 stays -3, while 200 becomes -56.
        c.layer->Write(a).kerningOffsets[b] = int8_t(uint8_t(values[i] & 0xFF));
    }
    return invalid ? c.Fail() : true;
}

bool FontData::ExecuteCommand(ListDataElement* command) {
    using Target = Commands::Target;
    std::vector<DataElement*>& e = command->elements;
    // An empty command or one that starts with a list yields null here, matches no row and is
    // reported as unknown.
    SingleDataElementW* nameElement = Single(e.empty() ? nullptr : e[0]);
    const Commands::Command* found = nullptr;
    for (const Commands::Command& row : Commands::kTable)
        if (nameElement && platform::ascii_icompare(nameElement->text, row.name) == 0) {
            found = &row;
            break;
        }
    if (!found)
        return ReportError(L"Unknown Command");
    // Must come before the look-ups below, which read e[1] and e[2] without a size test.
    if (e.size() != found->elements)
        return ReportError(L"Invalid Number of Parameters");
    Commands::Call call{*this, e};
    // The layer is found before the characters are read, so a handler runs only when every look-up
    // its row asks for has succeeded.
    if (found->target != Target::Data && !GetLayer(e[1], call.layer))
        return call.Fail();
    if (found->target == Target::LayerChars && !DataToStringVector(e[2], call.chars))
        return call.Fail();
    return found->run(call);
}

} // namespace Velk
