#include "velk/text/FontData.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"
#include "velk/common/Common.h"
#include "velk/graphics/Image.h"
#include "velk/common/Saturate.h"
#include "velk/app/VelkAppBase.h"

namespace Velk {

namespace {

const wchar_t* const kType = L"Invalid Paramater Type";

// value x 255 truncated toward zero, limited to the int range.
int ColorChannel(double value) {
    return TruncToInt(value * 255.0);
}

// UTF-8 cut to at most 255 bytes, never inside a character.
std::string Cut255(const std::wstring& text) {
    std::string s = platform::wide_to_utf8(text);
    if (s.size() <= 255)
        return s;
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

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
    if (text.size() != 1 || text[0] < 0 || text[0] > 0xFFFF)
        return false;
    ch = uint16_t(text[0]);
    return true;
}

} // namespace

FontLayer::FontLayer(const FontLayer& other)
    : fontData(other.fontData), requiredTags(other.requiredTags), excludedTags(other.excludedTags),
      colorMult(other.colorMult), colorAdd(other.colorAdd), image(other.image),
      drawMode(other.drawMode), offset(other.offset), spacing(other.spacing),
      minPointSize(other.minPointSize), maxPointSize(other.maxPointSize), pointSize(other.pointSize),
      ascent(other.ascent), ascentPadding(other.ascentPadding), height(other.height),
      defaultHeight(other.defaultHeight), lineSpacingOffset(other.lineSpacingOffset),
      baseOrder(other.baseOrder) {
    CopyPages(charData, other.charData);
}

FontData::~FontData() = default;

void FontData::Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool FontData::Load(VelkAppBase* application, const std::string& fileName) {
    if (initialized)
        return false;
    app = application;
    currentLine.clear();
    sourceFile = fileName;
    fontErrorHeader = "Font Descriptor Error in " + fileName + "\r\n";
    initialized = ParseFile(fileName);
    return true;
}

void FontData::InitFromImage(const std::shared_ptr<Image>& sheet) {
    initialized = true;
    FontLayer& layer = AddLayer(L"", nullptr);
    layer.image = sheet;
    layer.defaultHeight = layer.ascent = sheet ? sheet->GetHeight() : 0;
}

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
    FontLayer& layer = fontLayerList.back();
    layer.fontData = this;
    if (!fontLayerMap.emplace(name, &layer).second)
        ReportError(L"Layer Already Exists");
    return layer;
}

bool FontData::ExecuteCommand(ListDataElement* command) {
    enum Cmd {
        Define, CreateHorzSpanRectList, SetDefaultPointSize, CreateLayer, CreateLayerFrom,
        LayerRequireTags, LayerExcludeTags, LayerPointRange, LayerSetPointSize, LayerSetDefaultHeight,
        LayerSetImage, LayerSetDrawMode, LayerSetColorMult, LayerSetColorAdd, LayerSetAscent,
        LayerSetAscentPadding, LayerSetLineSpacingOffset, LayerSetOffset, LayerSetCharWidths,
        LayerSetSpacing, LayerSetImageMap, LayerSetCharOffsets, LayerSetKerningPairs, LayerSetBaseOrder,
        LayerSetCharOrders, Count
    };
    static const struct {
        const wchar_t* name;
        size_t n;
    } table[Count] = {
        {L"Define", 3}, {L"CreateHorzSpanRectList", 4}, {L"SetDefaultPointSize", 2},
        {L"CreateLayer", 2}, {L"CreateLayerFrom", 3}, {L"LayerRequireTags", 3},
        {L"LayerExcludeTags", 3}, {L"LayerPointRange", 4}, {L"LayerSetPointSize", 3},
        {L"LayerSetDefaultHeight", 3}, {L"LayerSetImage", 3}, {L"LayerSetDrawMode", 3},
        {L"LayerSetColorMult", 3}, {L"LayerSetColorAdd", 3}, {L"LayerSetAscent", 3},
        {L"LayerSetAscentPadding", 3}, {L"LayerSetLineSpacingOffset", 3}, {L"LayerSetOffset", 3},
        {L"LayerSetCharWidths", 4}, {L"LayerSetSpacing", 3}, {L"LayerSetImageMap", 4},
        {L"LayerSetCharOffsets", 4}, {L"LayerSetKerningPairs", 4}, {L"LayerSetBaseOrder", 3},
        {L"LayerSetCharOrders", 4},
    };
    std::vector<DataElement*>& e = command->elements;
    SingleDataElementW* nameElement = Single(e.empty() ? nullptr : e[0]);
    if (!nameElement)
        return ReportError(L"Unknown Command");
    int cmd = 0;
    while (cmd < Count && platform::ascii_icompare(nameElement->text, table[cmd].name) != 0)
        ++cmd;
    if (cmd == Count)
        return ReportError(L"Unknown Command");
    if (e.size() != table[cmd].n)
        return ReportError(L"Invalid Number of Parameters");

    // Commands that name no layer first.
    switch (cmd) {
    case Define: {
        SingleDataElementW* name = Single(e[1]);
        if (!name || IsLiteral(name->text))
            return ReportError(kType);
        const std::wstring key = WStringToUpper(name->text);
        if (auto it = defineMap.find(key); it != defineMap.end()) {
            delete it->second;
            defineMap.erase(it);
        }
        DataElement* value;
        if (e[2]->isList) {
            auto* list = new ListDataElement;
            if (!GetValues(static_cast<ListDataElement*>(e[2]), list)) {
                delete list;
                return false;
            }
            value = list;
        } else if (DataElement* named = FindDefine(Single(e[2])->text)) {
            value = named->Clone();
        } else {
            value = new SingleDataElementW(Single(e[2])->text);
        }
        SetDefine(key, value);
        return true;
    }
    case CreateHorzSpanRectList: {
        SingleDataElementW* name = Single(e[1]);
        std::vector<int> rect, widths;
        if (!name || !DataToIntVector(e[2], rect) || rect.size() != 4 || !DataToIntVector(e[3], widths))
            return ReportError(kType);
        auto* list = new ListDataElement;
        uint32_t x = uint32_t(rect[0]);
        for (int w : widths) {
            auto* item = new ListDataElement;
            for (int v : {int(x), rect[1], w, rect[3]})
                item->elements.push_back(new SingleDataElementW(std::to_wstring(v)));
            list->elements.push_back(item);
            x += uint32_t(w); // wraps as unsigned 32-bit
        }
        SetDefine(WStringToUpper(name->text), list);
        return true;
    }
    case SetDefaultPointSize:
        return Int(e[1], defaultPointSize) ? true : ReportError(kType);
    case CreateLayer: {
        SingleDataElementW* name = Single(e[1]);
        if (!name)
            return ReportError(kType);
        AddLayer(WStringToUpper(name->text), nullptr);
        return true;
    }
    default:
        break;
    }

    FontLayer* layer = nullptr;
    if (cmd == CreateLayerFrom) {
        SingleDataElementW* name = Single(e[1]);
        if (!name)
            return ReportError(kType);
        if (!GetLayer(e[2], layer))
            return ReportError(kType);
        AddLayer(WStringToUpper(name->text), layer);
        return true;
    }
    if (!GetLayer(e[1], layer))
        return ReportError(kType);
    FontLayer& L = *layer;

    auto intParam = [&](int& field) { return Int(e[2], field) ? true : ReportError(kType); };
    // Characters and a second list that pair up; false after reporting.
    std::vector<std::wstring> chars;
    auto pairedChars = [&](size_t otherSize, bool otherOk) {
        if (!otherOk)
            return ReportError(kType);
        if (chars.size() != otherSize)
            return ReportError(L"List Size Mismatch");
        return true;
    };

    switch (cmd) {
    case LayerRequireTags:
    case LayerExcludeTags: {
        std::vector<std::wstring> tags;
        if (!DataToStringVector(e[2], tags))
            return ReportError(kType);
        auto& to = cmd == LayerRequireTags ? L.requiredTags : L.excludedTags;
        for (const auto& t : tags)
            to.push_back(WStringToUpper(t));
        return true;
    }
    case LayerPointRange:
        if (!Int(e[2], L.minPointSize) || !Int(e[3], L.maxPointSize))
            return ReportError(kType);
        return true;
    case LayerSetPointSize: return intParam(L.pointSize);
    case LayerSetDefaultHeight: return intParam(L.defaultHeight);
    case LayerSetAscent: return intParam(L.ascent);
    case LayerSetAscentPadding: return intParam(L.ascentPadding);
    case LayerSetLineSpacingOffset: return intParam(L.lineSpacingOffset);
    case LayerSetSpacing: return intParam(L.spacing);
    case LayerSetBaseOrder: return intParam(L.baseOrder);
    case LayerSetDrawMode: {
        int mode = 0;
        if (!Int(e[2], mode) || (mode != 0 && mode != 1))
            return ReportError(kType);
        L.drawMode = mode;
        return true;
    }
    case LayerSetImage: {
        std::wstring file;
        if (!DataToString(e[2], file))
            return ReportError(kType);
        const std::string name = platform::wide_to_utf8(file);
        std::string path = name;
        if (name.empty() || name[0] != '/')
            path = ResolvePath(name, GetFolderOfPath(sourceFile, false));
        std::shared_ptr<Image>& cached = imageMap[path];
        if (!cached) {
            cached = app ? app->LoadImageFile(path, 1) : nullptr;
            if (!cached) {
                imageMap.erase(path);
                return ReportError(L"Failed to Load Image");
            }
        }
        L.image = cached;
        return true;
    }
    case LayerSetColorMult:
    case LayerSetColorAdd: {
        std::vector<double> v;
        if (!DataToDoubleVector(e[2], v) || v.size() != 4)
            return ReportError(kType);
        Color& c = cmd == LayerSetColorMult ? L.colorMult : L.colorAdd;
        c = Color(ColorChannel(v[0]), ColorChannel(v[1]), ColorChannel(v[2]), ColorChannel(v[3]));
        return true;
    }
    case LayerSetOffset: {
        std::vector<int> v;
        if (!DataToIntVector(e[2], v) || v.size() != 2)
            return ReportError(kType);
        L.offset = {v[0], v[1]};
        return true;
    }
    default:
        break;
    }

    // Per-character commands: apply the valid items, report the invalid at
    // the end.
    const bool charsOk = DataToStringVector(e[2], chars);
    if (!charsOk)
        return ReportError(kType);
    bool invalid = false;
    switch (cmd) {
    case LayerSetCharWidths:
    case LayerSetCharOrders: {
        std::vector<int> values;
        const bool ok = DataToIntVector(e[3], values);
        if (!pairedChars(values.size(), ok))
            return false;
        for (size_t i = 0; i < chars.size(); ++i) {
            uint16_t ch;
            if (!OneChar(chars[i], ch)) {
                invalid = true;
                continue;
            }
            (cmd == LayerSetCharWidths ? L.Write(ch).width : L.Write(ch).order) = values[i];
        }
        break;
    }
    case LayerSetImageMap:
    case LayerSetCharOffsets: {
        ListDataElement items;
        const bool ok = DataToList(e[3], &items);
        if (!pairedChars(items.elements.size(), ok))
            return false;
        const bool map = cmd == LayerSetImageMap;
        if (map && !L.image)
            return ReportError(L"Layer image not set");
        const size_t want = map ? 4 : 2;
        for (size_t i = 0; i < chars.size(); ++i) {
            std::vector<int> v;
            if (!DataToIntVector(items.elements[i], v) || v.size() != want) {
                invalid = true;
                continue;
            }
            if (map) {
                const int64_t x = v[0], y = v[1], w = v[2], h = v[3];
                if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > L.image->GetWidth() ||
                    y + h > L.image->GetHeight())
                    return ReportError(L"Image rectangle out of bounds");
            }
            uint16_t ch;
            if (!OneChar(chars[i], ch)) {
                invalid = true;
                continue;
            }
            if (map)
                L.Write(ch).imageRect = Rect(v[0], v[1], v[2], v[3]);
            else
                L.Write(ch).offset = {v[0], v[1]};
        }
        if (map) {
            int64_t tallest = 0;
            for (const auto& page : L.charData)
                if (page)
                    for (const CharData& c : *page)
                        tallest = std::max<int64_t>(tallest, int64_t(c.imageRect.height) + c.offset.y);
            L.defaultHeight = SaturateInt(tallest);
        }
        break;
    }
    case LayerSetKerningPairs: {
        std::vector<int> values;
        const bool ok = DataToIntVector(e[3], values);
        if (!pairedChars(values.size(), ok))
            return false;
        for (size_t i = 0; i < chars.size(); ++i) {
            const std::wstring& pair = chars[i];
            uint16_t a, b;
            if (pair.size() != 2 || !OneChar(pair.substr(0, 1), a) || !OneChar(pair.substr(1, 1), b)) {
                invalid = true;
                continue;
            }
            if (!L.charData[a >> 8])
                return true;
            L.Write(a).kerningOffsets[b] = int8_t(uint8_t(values[i] & 0xFF));
        }
        break;
    }
    default:
        break;
    }
    return invalid ? ReportError(kType) : true;
}

} // namespace Velk
