// Reading resource manifests into the records of Velk::ResourceManager.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "platform/text/text.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/resources/ResourceManager.h"

namespace Velk {

namespace {

// One lock for every manager's record insertion.
std::recursive_mutex& RecordLock() {
    // A function-local static is built on the first call, in a thread-safe way, so the lock is
    // ready however early a record is read.
    static std::recursive_mutex lock;
    return lock;
}

// Rows or columns beyond this many cannot belong to a picture.
constexpr int kMaxCells = 8192;

// The pointer leads into the element's own map and holds only until the element is cleared, which
// ReadElement does first. Null means the attribute is absent; a bare attribute such as noalpha is
// found, with an empty value.
const std::wstring* FindAttribute(const XMLParserElement& element, const wchar_t* name) {
    auto it = element.attributes.find(name);
    return it == element.attributes.end() ? nullptr : &it->second;
}

// Absent and empty both come back as an empty string, so callers that must tell them apart ask
// FindAttribute first.
std::string TextAttribute(const XMLParserElement& element, const wchar_t* name) {
    const std::wstring* v = FindAttribute(element, name);
    return v ? WStringToString(*v) : std::string();
}

// wcstol base 10 from p, held in the int32 range; *end gets the stop.
int32_t ReadInt(const wchar_t* p, const wchar_t** end = nullptr) {
    wchar_t* stop = nullptr;
    errno = 0;
    // A number too long even for long long comes back as that type's limit, so the clamping below
    // still gives the right end of the range. Text without leading digits gives 0.
    long long v = std::wcstoll(p, &stop, 10);
    if (end)
        *end = stop;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// An absent attribute leaves value untouched, so whatever the caller put there is the default. A
// present one always writes: "abc" stores 0.
bool IntAttribute(const XMLParserElement& element, const wchar_t* name, int32_t& value) {
    const std::wstring* v = FindAttribute(element, name);
    if (!v)
        return false;
    value = ReadInt(v->c_str());
    return true;
}

// The first integer at the start, then one after every ",".
std::vector<int> IntList(const std::wstring& text) {
    // The list is never empty, and a gap counts as 0: "3,,5" gives 3, 0, 5 and an empty text gives
    // a single 0.
    std::vector<int> list;
    const wchar_t* p = text.c_str();
    for (;;) {
        list.push_back(ReadInt(p));
        const wchar_t* comma = std::wcschr(p, L',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return list;
}

bool SameNoCase(const std::wstring& a, const wchar_t* b) {
    return platform::ascii_icompare(a, b) == 0;
}

// swscanf in the C locale, whatever the process locale is.
template <class T> bool ScanC(const std::wstring& text, const wchar_t* format, T* out) {
    // Made once and kept for the life of the process. uselocale switches only the calling thread,
    // so other threads keep their locale while this one scans "0.5" with a point as the decimal
    // mark.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    locale_t old = uselocale(c_locale);
    const int n = std::swscanf(text.c_str(), format, out);
    uselocale(old);
    return n == 1;
}

// Only one separator goes: "images/" becomes "images", but "images//" becomes "images/".
std::string StripOneSeparator(std::string text) {
    if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

} // namespace

bool ResourceManager::SetError(const std::string& text) {
    if (hadError)
        return false;
    hadError = true;
    errorText = text;
    if (parser) {
        if (parser->GetLineNumber() > 0)
            errorText += " on Line " + std::to_string(parser->GetLineNumber());
        if (!parser->GetFilePath().empty())
            errorText += " in File '" + parser->GetFilePath() + "'";
    }
    return false;
}

// Skips whatever comes before the first start tag, which must be ResourceManifest, and leaves the
// parser open just behind it for ReadManifest to go on from.
bool ResourceManager::ReadManifestFile(const std::string& fileName) {
    parser = std::make_unique<XMLParser>();
    if (!parser->OpenFile(fileName)) {
        // Dropped before SetError, which would otherwise add the line and file of a parser that
        // has nothing open.
        parser.reset();
        return SetError("Resource file not found: " + fileName);
    }
    XMLParserElement element;
    bool found = false;
    while (!parser->HasError()) {
        if (!parser->ReadElement(&element)) {
            SetError(WStringToString(parser->GetErrorMessage()));
            break;
        }
        if (element.kind == XMLParserElement::TYPE_START) {
            found = element.value == L"ResourceManifest";
            break;
        }
    }
    if (!found)
        SetError("Expecting ResourceManifest tag");
    return ReadManifest();
}

// Expects the parser to stand inside the root element. Each Resources tag sets the current group
// and hands over to ReadSection, which consumes everything up to the matching end tag; the root's
// own end tag falls through both tests. The parser is released on every way out.
bool ResourceManager::ReadManifest() {
    XMLParserElement element;
    while (parser && !parser->HasError() && parser->ReadElement(&element)) {
        if (element.kind == XMLParserElement::TYPE_START) {
            if (element.value != L"Resources") {
                SetError("Invalid Section '" + WStringToString(element.value) + "'");
                break;
            }
            const std::wstring* id = FindAttribute(element, L"id");
            currentGroupName = id ? WStringToString(*id) : std::string();
            // Indexing creates the entry, so a section without records still has its group.
            groups[currentGroupName];
            if (currentGroupName.empty()) {
                SetError("No id specified.");
                break;
            }
            if (!ReadSection())
                break;
        } else if (element.kind == XMLParserElement::TYPE_TEXT) {
            SetError("Element Not Expected '" + WStringToString(element.value) + "'");
            break;
        }
    }
    // ReadSection returns false without a message when the parser fails, so the parser's message
    // is picked up here. If an error was already set, SetError ignores this one.
    if (parser && parser->HasError())
        SetError(WStringToString(parser->GetErrorMessage()));
    parser.reset();
    return !hadError;
}

// Reads the records of one Resources section until its end tag. An unknown tag, stray text or a
// failed record stops the reading.
bool ResourceManager::ReadSection() {
    XMLParserElement element;
    while (parser->ReadElement(&element)) {
        switch (element.kind) {
        case XMLParserElement::TYPE_START: {
            bool ok;
            if (element.value == L"Image")
                ok = ReadImageRecord(element);
            else if (element.value == L"Sound")
                ok = ReadSoundRecord(element);
            else if (element.value == L"Font")
                ok = ReadFontRecord(element);
            else if (element.value == L"SetDefaults")
                ok = ReadDefaults(element);
            else
                return SetError("Invalid Section '" + WStringToString(element.value) + "'");
            if (!ok)
                return false;
            // A record holds no content: its end tag must come next. For a self-closing tag the
            // parser supplies that end tag itself. The element is reused here, so the record must
            // have copied what it needs by now.
            if (!parser->ReadElement(&element))
                return false;
            if (element.kind != XMLParserElement::TYPE_END)
                return SetError("Unexpected element found.");
            break;
        }
        case XMLParserElement::TYPE_TEXT:
            return SetError("Element Not Expected '" + WStringToString(element.value) + "'");
        case XMLParserElement::TYPE_END:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Fills in what all record kinds share and enters the record in map and in the current group. On
// success the map owns res; on failure res still belongs to the caller, which deletes it.
bool ResourceManager::ReadRecordCommon(XMLParserElement& element, BaseRes* res, ResMap& map) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock());
    const std::string path = TextAttribute(element, L"path");
    if (path.empty())
        return SetError("No path specified.");
    res->attributes = element.attributes;
    res->fromProgram = false;
    // A path starting with "!" is a special name, not a file, so the default path is not put
    // before it.
    if (path[0] == '!') {
        res->path = path;
        res->fromProgram = path == "!program";
    } else {
        res->path = defaultPath + path;
    }
    if (const std::wstring* id = FindAttribute(element, L"id")) {
        res->id = defaultIdPrefix + WStringToString(*id);
    } else {
        // Without an id the file name serves, less its directory and last extension:
        // "images/a.b.png" gives "a.b". The id prefix goes before it as it does before a given id.
        const size_t sep = res->path.find_last_of("\\/");
        std::string name = sep == std::string::npos ? res->path : res->path.substr(sep + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
        res->id = defaultIdPrefix + name;
    }
    res->group = currentGroupName;
    // Inserts an empty slot only if the id is new, so a duplicate leaves the earlier record in
    // place.
    auto [it, inserted] = map.try_emplace(res->id);
    if (!inserted)
        return SetError("Resource already defined.");
    // The map takes ownership; the group list holds a plain pointer to the same record.
    it->second.reset(res);
    groups[currentGroupName].push_back(res);
    return true;
}

bool ResourceManager::ReadSoundRecord(XMLParserElement& element) {
    auto* res = new SoundRes;
    if (!ReadRecordCommon(element, res, soundMap)) {
        delete res;
        return false;
    }
    res->soundId = -1;
    res->volume = -1.0;
    res->panning = 0;
    // Scanned into a local first, so a value that is not a number leaves the default of -1.0
    // standing.
    if (const std::wstring* v = FindAttribute(element, L"volume")) {
        double volume;
        if (ScanC(*v, L"%lf", &volume))
            res->volume = volume;
    }
    if (const std::wstring* v = FindAttribute(element, L"pan")) {
        int pan;
        if (ScanC(*v, L"%d", &pan))
            res->panning = pan;
    }
    return true;
}

bool ResourceManager::ReadImageRecord(XMLParserElement& element) {
    auto* res = new ImageRes;
    // Past this call the map owns the record, so later errors return without deleting it.
    if (!ReadRecordCommon(element, res, imageMap)) {
        delete res;
        return false;
    }
    res->purge = app ? app->autoPurgeImages : true;
    // Tested first because an absent attribute would otherwise leave the bare default path as the
    // image's name.
    if (FindAttribute(element, L"alphaimage"))
        res->alphaImage = defaultPath + TextAttribute(element, L"alphaimage");
    if (FindAttribute(element, L"alphagrid"))
        res->alphaGrid = defaultPath + TextAttribute(element, L"alphagrid");
    if (const std::wstring* v = FindAttribute(element, L"alphacolor")) {
        // Scanned as unsigned so that all 32 bits fit: "FF000000" is beyond int32_t and is stored
        // with the same bits as a negative number.
        unsigned color;
        if (ScanC(*v, L"%x", &color))
            res->alphaColor = int32_t(color);
    }
    res->variant = TextAttribute(element, L"variant");
    // For the flags here presence alone counts; noalpha="false" turns the search off as well.
    res->autoFindAlpha = !FindAttribute(element, L"noalpha");
    res->a4r4g4b4 = FindAttribute(element, L"a4r4g4b4") != nullptr;
    res->a8r8g8b8 = FindAttribute(element, L"a8r8g8b8") != nullptr;
    res->minSubdivide = FindAttribute(element, L"minsubdivide") != nullptr;
    IntAttribute(element, L"rows", res->rows);
    IntAttribute(element, L"cols", res->cols);

    res->animInfo = AnimationDescription();
    res->animInfo.type = AnimationDescription::None;
    // These stand for a picture without animation, and the delay of 1 also for an animated one
    // that gives no framedelay.
    res->animInfo.frameDelay = 1;
    res->animInfo.frameCount = 1;
    if (const std::wstring* anim = FindAttribute(element, L"anim")) {
        if (SameNoCase(*anim, L"none"))
            res->animInfo.type = AnimationDescription::None;
        else if (SameNoCase(*anim, L"once"))
            res->animInfo.type = AnimationDescription::Once;
        else if (SameNoCase(*anim, L"pingpong"))
            res->animInfo.type = AnimationDescription::PingPong;
        else if (SameNoCase(*anim, L"loop"))
            res->animInfo.type = AnimationDescription::Loop;
        else
            return SetError("Invalid animation type.");
    }
    if (res->animInfo.type != AnimationDescription::None) {
        int32_t beginDelay = 0;
        int32_t endDelay = 0;
        IntAttribute(element, L"framedelay", res->animInfo.frameDelay);
        IntAttribute(element, L"begindelay", beginDelay);
        IntAttribute(element, L"enddelay", endDelay);
        if (const std::wstring* v = FindAttribute(element, L"perframedelay"))
            res->animInfo.frameDelays = IntList(*v);
        if (const std::wstring* v = FindAttribute(element, L"framemap"))
            res->animInfo.frameMap = IntList(*v);
        // The longer side of the grid is taken as the number of frames: 1 row and 8 columns give
        // 8. The cap bounds what a manifest can ask Compute for, so rows and cols must be read
        // before this.
        const int cells = std::min(std::max(res->rows, res->cols), kMaxCells);
        res->animInfo.Compute(cells, beginDelay, endDelay);
    }
    return true;
}

bool ResourceManager::ReadFontRecord(XMLParserElement& element) {
    auto* res = new FontRes;
    if (!ReadRecordCommon(element, res, fontMap)) {
        delete res;
        return false;
    }
    res->imagePath = TextAttribute(element, L"image");
    res->tags = TextAttribute(element, L"tags");
    // The prefix marks a system font and is cut off: "!sys:Sans" becomes "Sans". The id was
    // derived earlier, so without an id attribute it keeps the prefix.
    if (res->path.compare(0, 5, "!sys:") == 0) {
        res->sysFont = true;
        res->path = res->path.substr(5);
        // The size has no default for a system font. On this error the record stays in fontMap,
        // which already owns it.
        if (!IntAttribute(element, L"size", res->size) || res->size < 1)
            return SetError("SysFont needs point size");
        res->bold = FindAttribute(element, L"bold") != nullptr;
        res->italic = FindAttribute(element, L"italic") != nullptr;
        res->shadow = FindAttribute(element, L"shadow") != nullptr;
        res->underline = FindAttribute(element, L"underline") != nullptr;
    } else {
        res->sysFont = false;
    }
    return true;
}

// Sets what ReadRecordCommon puts before later paths and ids. "images" and "images/" both become
// "images/", while an id prefix gets no separator added. The values carry over into following
// sections, as neither ReadSection nor ReadManifest resets them.
bool ResourceManager::ReadDefaults(XMLParserElement& element) {
    if (FindAttribute(element, L"path"))
        defaultPath = StripOneSeparator(TextAttribute(element, L"path")) + "/";
    if (FindAttribute(element, L"idprefix"))
        defaultIdPrefix = StripOneSeparator(TextAttribute(element, L"idprefix"));
    return true;
}

} // namespace Velk
