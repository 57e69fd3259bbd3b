// Loading, fetching and releasing the records of Velk::ResourceManager.
#include "velk/resources/ResourceManager.h"

#include <cstdio>
#include <cstring>

#include "paklib/PakInterface.h"
#include "platform/text/text.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/sound/SoundManager.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"
#include "velk/text/SysFont.h"

namespace Velk {

namespace {

// Fills the first "%s" with a and the next with b. Text without a placeholder comes back
// unchanged, and a second placeholder with no b given is replaced by nothing.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, a);
        // The search resumes behind the inserted text, so a "%s" that happens to be part of a path
        // in a is left as it is.
        at = text.find("%s", at + a.size());
        if (at != std::string::npos)
            text.replace(at, 2, b);
    }
    return text;
}

// "\" read as "/", letters compared ignoring ASCII case.
bool SameFontPath(const std::string& a, const std::string& b) {
    // Neither conversion changes the length, so different sizes settle the answer at once. For
    // example "Fonts\Big.txt" matches "fonts/big.TXT", while "fonts/big" does not.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '\\' ? '/' : platform::ascii_lower(a[i]);
        char y = b[i] == '\\' ? '/' : platform::ascii_lower(b[i]);
        if (x != y)
            return false;
    }
    return true;
}

// Splits at any of ", \r\n\t" without touching shared state (fonts load on
// several threads); only the first 1023 bytes count.
std::vector<std::string> SplitTags(const std::string& text) {
    // A tag that crosses the limit is cut there and its first part still counts as a tag.
    const std::string limited = text.substr(0, 1023);
    std::vector<std::string> tags;
    size_t pos = 0;
    while (pos < limited.size()) {
        const size_t start = limited.find_first_not_of(", \r\n\t", pos);
        if (start == std::string::npos)
            break;
        size_t end = limited.find_first_of(", \r\n\t", start);
        if (end == std::string::npos)
            end = limited.size();
        tags.push_back(limited.substr(start, end - start));
        // pos now rests on a separator or at the end, and the next round skips the whole run of
        // separators. So "a, b" gives "a" and "b" with no empty tag between them, and text made of
        // separators alone gives an empty list.
        pos = end;
    }
    return tags;
}

// Gives null both for an empty pointer and for an image of another class, so callers use this one
// test for "not loaded" and "has no pixels of its own to work on".
MemoryImage* AsMemoryImage(const std::shared_ptr<Image>& image) {
    return dynamic_cast<MemoryImage*>(image.get());
}

// Restores the thread's alpha-only colour when the request ends.
class ScopedAlphaColor {
public:
    explicit ScopedAlphaColor(uint32_t color) { ThreadAlphaOnlyColor() = color & 0xFFFFFF; }
    // Writes the fixed default and not a saved earlier value, so these scopes must not be nested
    // on one thread: the inner one would end the outer one's colour too.
    ~ScopedAlphaColor() { ThreadAlphaOnlyColor() = 0xFFFFFF; }
    ScopedAlphaColor(const ScopedAlphaColor&) = delete;
    ScopedAlphaColor& operator=(const ScopedAlphaColor&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------
// Records

void ResourceManager::ImageRes::ReleaseLoaded(VelkAppBase*) {
    // Gives up this record's share alone; the image lives on while the handle or another holder
    // keeps it.
    image.reset();
}

void ResourceManager::FontRes::ReleaseLoaded(VelkAppBase*) {
    font.reset();
}

void ResourceManager::SoundRes::ReleaseLoaded(VelkAppBase* owner) {
    if (soundId >= 0 && owner && owner->soundManager)
        owner->soundManager->ReleaseSound(soundId);
    // Resetting the id makes a second release harmless to the sound manager and lets
    // LoadNextRecord load the sound again. Without an owner the id is simply forgotten.
    soundId = -1;
}

// ---------------------------------------------------------------------------
// Manager

ResourceManager::ResourceManager(VelkAppBase* owner) : app(owner) {}

ResourceManager::~ResourceManager() {
    // Clearing the maps would free images and fonts but not hand back sound ids, so ReleaseLoaded
    // runs first. The app pointer must therefore still be valid, or null, when the manager is
    // destroyed.
    for (ResMap* map : {&imageMap, &soundMap, &fontMap}) {
        for (auto& [id, res] : *map)
            res->ReleaseLoaded(app);
        map->clear();
    }
}

ResourceManager::ImageRes* ResourceManager::FindImageRes(const std::string& id) {
    auto it = imageMap.find(id);
    // The cast is unchecked and relies on imageMap holding nothing but ImageRes records; the sound
    // and font look-ups depend on the same rule for their maps.
    return it == imageMap.end() ? nullptr : static_cast<ImageRes*>(it->second.get());
}

ResourceManager::SoundRes* ResourceManager::FindSoundRes(const std::string& id) {
    auto it = soundMap.find(id);
    return it == soundMap.end() ? nullptr : static_cast<SoundRes*>(it->second.get());
}

ResourceManager::FontRes* ResourceManager::FindFontRes(const std::string& id) {
    auto it = fontMap.find(id);
    return it == fontMap.end() ? nullptr : static_cast<FontRes*>(it->second.get());
}

void ResourceManager::BeginGroup(const std::string& group) {
    errorText.clear();
    hadError = false;
    currentGroupName = group;
    // Indexing creates an empty list for an unknown name, so loading such a group succeeds with
    // nothing to do. The pointer and the cursor stay valid while other groups are added, because
    // map and list nodes do not move.
    currentGroup = &groups[group];
    cursor = currentGroup->begin();
    // Counted at the start, before anything is loaded, so a group whose loading fails or stops
    // halfway still needs its ReleaseGroup call.
    ++groupLoadCounts[group];
}

// Loads at most one record per call and passes over those that already hold their object. False
// means either the end of the group or an error, so callers must look at HadError to tell them
// apart.
bool ResourceManager::LoadNextRecord() {
    if (hadError || !currentGroup)
        return false;
    while (cursor != currentGroup->end()) {
        // The cursor moves on before the load, so a record that fails is not tried again until
        // BeginGroup starts a new pass.
        BaseRes* res = *cursor++;
        if (res->fromProgram)
            continue;
        switch (res->type) {
        case ResType_Image: {
            auto* image = static_cast<ImageRes*>(res);
            if (!AsMemoryImage(image->image))
                return LoadImageRecord(*image);
            break;
        }
        case ResType_Sound: {
            auto* sound = static_cast<SoundRes*>(res);
            if (sound->soundId == -1)
                return LoadSoundRecord(*sound);
            break;
        }
        case ResType_Font: {
            auto* font = static_cast<FontRes*>(res);
            if (!font->font)
                return LoadFontRecord(*font);
            break;
        }
        }
    }
    return false;
}

// Hook for subclasses; the three record loaders call it just before they return true.
void ResourceManager::OnRecordLoaded(BaseRes&) {}

bool ResourceManager::LoadGroup(const std::string& group) {
    errorText.clear();
    hadError = false;
    // Runs before the loaded test, so asking for a loaded group again still raises its count. Two
    // LoadGroup calls need two ReleaseGroup calls before the objects are dropped.
    BeginGroup(group);
    if (GroupIsLoaded(group))
        return true;
    while (LoadNextRecord()) {
    }
    // The loop also ends on an error. The group is then not marked as loaded, but the records read
    // so far keep their objects, and a later LoadGroup skips them.
    if (hadError)
        return false;
    SetGroupLoaded(group);
    return true;
}

void ResourceManager::SetGroupLoaded(const std::string& group) {
    loadedGroups.insert(group);
}

bool ResourceManager::GroupIsLoaded(const std::string& group) {
    return loadedGroups.count(group) != 0;
}

void ResourceManager::ReleaseGroup(const std::string& group) {
    auto it = groupLoadCounts.find(group);
    if (it != groupLoadCounts.end())
        --it->second;
    else
        it = groupLoadCounts.emplace(group, 0).first;
    // With two BeginGroup calls the first release leaves 1 and returns here; the second leaves 0
    // and drops the objects. A group that was never begun is entered with 0 and released at once.
    if (it->second > 0)
        return;
    ReleaseRecordsOfGroup(imageMap, group);
    ReleaseRecordsOfGroup(soundMap, group);
    ReleaseRecordsOfGroup(fontMap, group);
    loadedGroups.erase(group);
}

// An empty group name matches all records of the map. The records themselves stay in the map, so
// they can be loaded again later.
void ResourceManager::ReleaseRecordsOfGroup(ResMap& map, const std::string& group) {
    for (auto& [id, res] : map)
        if (group.empty() || group == res->group)
            res->ReleaseLoaded(app);
}

namespace {

// Bytes of a file through the pak layer; 0 when it cannot be opened.
uint64_t FileBytes(const std::string& path) {
    paklib::PakFileHandle* f = paklib::pak_fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    long size = 0;
    if (paklib::pak_fseek(f, 0, SEEK_END) == 0)
        size = paklib::pak_ftell(f);
    paklib::pak_fclose(f);
    // A failed position query gives a negative size, which must not be cast to a huge unsigned
    // number.
    return size > 0 ? uint64_t(size) : 0;
}

uint64_t PictureBytes(const std::string& path) {
    int w = 0, h = 0;
    // The widths are widened before multiplying so a large picture does not overflow int. A 1024
    // by 512 picture counts 2097152 bytes.
    return ImageLib::GetImageSize(path, w, h) ? uint64_t(w) * uint64_t(h) * 4 : 0;
}

} // namespace

uint64_t ResourceManager::GroupMemoryNeed(const std::string& group) {
    uint64_t bytes = 0;
    const auto found = groups.find(group);
    if (found == groups.end())
        return 0;
    for (const BaseRes* res : found->second) {
        if (res->path.compare(0, 5, "!ref:") == 0)
            continue; // shares the record it names
        switch (res->type) {
        case ResType_Image:
            bytes += PictureBytes(res->path);
            break;
        case ResType_Font:
            // A descriptor's glyphs are the picture of the same name beside
            // it; a system font's sheet is made on first use and not counted.
            if (!static_cast<const FontRes*>(res)->sysFont) {
                const size_t dot = res->path.rfind('.');
                const size_t sep = res->path.find_last_of("/\\");
                // A dot counts as an extension only behind the last separator: "fonts/title.txt"
                // becomes "fonts/title", while "data.v2/title" keeps its full path.
                const bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
                bytes += PictureBytes(hasExt ? res->path.substr(0, dot) : res->path);
            }
            break;
        case ResType_Sound: {
            uint64_t file = FileBytes(res->path);
            // The path is tried as written first; the endings are added in turn only while no size
            // has been found, so at most one file is counted.
            for (const char* ext : {".ogg", ".wav"})
                if (file == 0)
                    file = FileBytes(res->path + ext);
            bytes += file;
            break;
        }
        default:
            break;
        }
    }
    return bytes;
}

std::vector<std::string> ResourceManager::GroupNames() const {
    std::vector<std::string> names;
    for (const auto& [name, records] : groups)
        names.push_back(name);
    return names;
}

int32_t ResourceManager::CountRecords(const std::string& group) {
    int32_t count = 0;
    for (ResMap* map : {&imageMap, &soundMap, &fontMap}) {
        // An empty name counts the whole tables, records made by the program included; a named
        // group leaves those out.
        if (group.empty()) {
            count += int32_t(map->size());
            continue;
        }
        for (auto& [id, res] : *map)
            if (res->group == group && !res->fromProgram)
                ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Loading one record

bool ResourceManager::LoadImageRecord(ImageRes& res) {
    std::shared_ptr<Image> image;
    {
        // The inner block ends the colour setting right after the request, so later loads on this
        // thread do not inherit this record's colour.
        ScopedAlphaColor color(uint32_t(res.alphaColor));
        if (app)
            image = app->LoadImageFile(res.path, 1);
    }
    MemoryImage* memoryImage = AsMemoryImage(image);
    if (!memoryImage)
        return SetError(Format("Failed to load image: %s", res.path));
    // Only the handle and this call hold a newly loaded image; a shared one
    // was merged when it was first loaded.
    if (image.use_count() < 3) {
        if (!res.alphaImage.empty())
            MergeAlphaImage(res, *image);
        if (!res.alphaGrid.empty())
            MergeAlphaGrid(res, *image);
    }
    // Stored after the use count test above: with the handle and the local pointer a new image
    // counts 2, and this reference would make it 3 and skip the merges.
    res.image = image;
    memoryImage->purgeWanted = res.purge;
    if (res.animInfo.type != AnimationDescription::None)
        image->animInfo = std::make_unique<AnimationDescription>(res.animInfo);
    image->rows = res.rows;
    image->columns = res.cols;
    // Purging has to follow the merges, which write into the pixels through GetBits.
    if (res.purge)
        memoryImage->PurgeBits();
    OnRecordLoaded(res);
    return true;
}

bool ResourceManager::MergeAlphaImage(ImageRes& res, Image& image) {
    ImageLib::ImagePtr picture = ImageLib::GetImage(res.alphaImage, true);
    if (!picture)
        return SetError(Format("Failed to load image: %s", res.alphaImage));
    // The unchecked cast depends on the caller: LoadImageRecord has already made sure that the
    // image is a MemoryImage.
    auto& memoryImage = static_cast<MemoryImage&>(image);
    if (picture->GetWidth() != image.width || picture->GetHeight() != image.height)
        return SetError(
            Format("AlphaImage size mismatch between %s and %s", res.path, res.alphaImage));
    uint32_t* bits = memoryImage.GetBits();
    const uint32_t* alpha = picture->GetBits();
    const size_t count = size_t(image.width) * size_t(image.height);
    // The low byte of the mask pixel becomes the alpha and the colour stays. Pixel 0xFF123456 with
    // mask pixel 0xFF808080 gives 0x80123456.
    for (size_t i = 0; i < count; ++i)
        bits[i] = (bits[i] & 0x00FFFFFFu) | ((alpha[i] & 0xFFu) << 24);
    memoryImage.hasTranslucency = true;
    memoryImage.BitsChanged();
    return true;
}

bool ResourceManager::MergeAlphaGrid(ImageRes& res, Image& image) {
    ImageLib::ImagePtr picture = ImageLib::GetImage(res.alphaGrid, true);
    if (!picture)
        return SetError(Format("Failed to load image: %s", res.alphaGrid));
    const std::string mismatch =
        Format("GridAlphaImage size mismatch between %s and %s", res.path, res.alphaGrid);
    // A grid of no cells has no cell size.
    if (res.rows < 1 || res.cols < 1)
        return SetError(mismatch);
    // Integer division drops a remainder: a width of 100 with 3 columns gives cells of 33, and the
    // last pixel column keeps the alpha it had.
    const int cellWidth = image.width / res.cols;
    const int cellHeight = image.height / res.rows;
    if (picture->GetWidth() != cellWidth || picture->GetHeight() != cellHeight)
        return SetError(mismatch);
    auto& memoryImage = static_cast<MemoryImage&>(image);
    uint32_t* bits = memoryImage.GetBits();
    const uint32_t* alpha = picture->GetBits();
    for (int row = 0; row < res.rows; ++row)
        for (int col = 0; col < res.cols; ++col)
            for (int y = 0; y < cellHeight; ++y)
                for (int x = 0; x < cellWidth; ++x) {
                    // Steps to the cell's corner, then to the pixel inside it. With width 64 and
                    // cells of 16 by 8, row 1, col 2, y 2, x 3 is (8 + 2) * 64 + 35 = 675.
                    uint32_t& word = bits[size_t(row * cellHeight + y) * size_t(image.width) +
                                          size_t(col * cellWidth + x)];
                    // The mask is one cell in size and is indexed by x and y alone, so the same
                    // mask is stamped on all cells.
                    const uint32_t a = alpha[size_t(y) * size_t(cellWidth) + size_t(x)] & 0xFFu;
                    word = (word & 0x00FFFFFFu) | (a << 24);
                }
    memoryImage.hasTranslucency = true;
    memoryImage.BitsChanged();
    return true;
}

bool ResourceManager::LoadSoundRecord(SoundRes& res) {
    SoundManager* sounds = app ? app->soundManager.get() : nullptr;
    int id = -1;
    const bool loaded = sounds && sounds->LoadSoundInFreeId(res.path, id);
    // The id is tested before the load result, because a negative id also covers the case of no
    // application or sound manager, where nothing was tried.
    if (id < 0)
        return SetError("Out of free sound ids");
    if (!loaded)
        return SetError(Format("Failed to load sound: %s", res.path));
    // The record's default of -1.0 leaves the base volume untouched, while 0.0 is a real setting
    // and makes the sound silent.
    if (res.volume >= 0.0)
        sounds->SetBaseVolume(id, res.volume);
    if (res.panning != 0)
        sounds->SetBasePan(id, res.panning);
    res.soundId = id;
    OnRecordLoaded(res);
    return true;
}

bool ResourceManager::LoadFontRecord(FontRes& res) {
    std::shared_ptr<Font> font;
    if (res.sysFont) {
        const bool bold = res.bold && !IsWindows9x();
        font = std::make_shared<SysFont>(res.path, res.size, bold, res.italic, res.underline);
    } else if (!res.imagePath.empty()) {
        // An image font record gets no font object.
    } else {
        // A font already loaded from the same path is shared before anything is read. Callers come
        // here with this record's font still empty, so it cannot find itself.
        for (auto& [id, other] : fontMap) {
            auto* otherFont = static_cast<FontRes*>(other.get());
            if (otherFont->font && SameFontPath(otherFont->path, res.path)) {
                font = otherFont->font;
                break;
            }
        }
        if (!font) {
            if (res.path.compare(0, 5, "!ref:") == 0) {
                const std::string refId = res.path.substr(5);
                // PeekFont does not load, so the named record must have its font already; within a
                // group it has to stand before the record that refers to it.
                font = PeekFont(refId);
                if (!font)
                    return SetError("Ref font not found: " + refId);
            } else {
                font = GetFontResource(res.path);
            }
        }
    }
    if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
        if (!imageFont->GetFontData() || !imageFont->GetFontData()->initialized)
            return SetError(Format("Failed to load font: %s", res.path));
        if (!res.tags.empty()) {
            for (const std::string& tag : SplitTags(res.tags))
                imageFont->AddTag(tag);
            // Prepare follows once all tags are in; a record without tags leaves the font as it
            // was received.
            imageFont->Prepare();
        }
    }
    res.font = font;
    OnRecordLoaded(res);
    return true;
}

// ---------------------------------------------------------------------------
// Getters

std::shared_ptr<Image> ResourceManager::FetchImage(const std::string& id) {
    ImageRes* res = FindImageRes(id);
    if (!res)
        return nullptr;
    // An image already held is returned even for a program record; the record is loaded on demand
    // otherwise. This does not touch the group counts, so the image goes when the record's group
    // is released.
    if (AsMemoryImage(res->image))
        return res->image;
    if (res->fromProgram)
        return nullptr;
    return LoadImageRecord(*res) ? res->image : nullptr;
}

std::shared_ptr<Font> ResourceManager::FetchFont(const std::string& id) {
    FontRes* res = FindFontRes(id);
    if (!res)
        return nullptr;
    if (res->font)
        return res->font;
    if (res->fromProgram)
        return nullptr;
    return LoadFontRecord(*res) ? res->font : nullptr;
}

// Returns what the record holds now, without loading or setting an error, so null can mean an
// unknown id or a record not loaded yet.
std::shared_ptr<Image> ResourceManager::PeekImage(const std::string& id) {
    ImageRes* res = FindImageRes(id);
    return res ? res->image : nullptr;
}

std::shared_ptr<Font> ResourceManager::PeekFont(const std::string& id) {
    FontRes* res = FindFontRes(id);
    return res ? res->font : nullptr;
}

std::shared_ptr<Image> ResourceManager::RequireImage(const std::string& id) {
    ImageRes* res = FindImageRes(id);
    // Unlike FetchImage this never loads: a known record whose image is not loaded raises just
    // like an unknown id.
    if (res && AsMemoryImage(res->image))
        return res->image;
    SetError(Format("Image resource not found: %s", id));
    // SetError keeps the first error, so the exception can carry the text of an earlier failure
    // and not the line above.
    throw ResourceManagerException(ErrorText());
}

int ResourceManager::RequireSound(const std::string& id) {
    SoundRes* res = FindSoundRes(id);
    // Id 0 is a valid sound; -1 alone marks a record that is not loaded.
    if (res && res->soundId != -1)
        return res->soundId;
    SetError(Format("Sound resource not found: %s", id));
    throw ResourceManagerException(ErrorText());
}

std::shared_ptr<Font> ResourceManager::RequireFont(const std::string& id) {
    FontRes* res = FindFontRes(id);
    if (res && res->font)
        return res->font;
    SetError(Format("Font resource not found: %s", id));
    throw ResourceManagerException(ErrorText());
}

} // namespace Velk
