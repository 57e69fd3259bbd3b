#include "velk/images/ImageLinkCache.h"

#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "paklib/PakInterface.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"

namespace Velk {

namespace {

constexpr std::size_t kLinkFileBytes = 1024;

struct LinkRecord {
    Rect rect;
    std::string texture;
};

struct TextureUse {
    std::string path;
    int count = 0;
};

// The three tables, guarded by one lock. The lock is never held while a file
// is read or decoded, nor while a texture is destroyed.
struct Cache {
    std::mutex lock;
    std::map<std::string, LinkRecord> records;
    std::map<std::string, std::shared_ptr<MemoryImage>> textures;
    std::map<Image*, TextureUse> uses;
};

Cache& cache() {
    static Cache c;
    return c;
}

// "rect=" values: integers separated by single characters, read until a read
// fails; only exactly four integers change the rectangle.
void ApplyRect(const std::string& text, Rect& rect) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<int> values;
    for (;;) {
        int v = 0;
        if (!(in >> v))
            break;
        values.push_back(v);
        char separator = 0;
        if (!(in >> separator))
            break;
    }
    if (values.size() == 4)
        rect = Rect(values[0], values[1], values[2], values[3]);
}

// Lines end with LF, a CR before the LF is dropped; the text after the last
// LF is the last line.
LinkRecord ParseLinkFile(const std::string& text) {
    LinkRecord record;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = (end == std::string::npos);
        if (last)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("texture=", 0) == 0)
            record.texture = line.substr(8);
        else if (line.rfind("rect=", 0) == 0)
            ApplyRect(line.substr(5), record.rect);
        if (last)
            break;
        start = end + 1;
    }
    return record;
}

// Reads the link file; false when it is missing or cannot be opened.
bool ReadLinkFile(const std::string& path, std::string& text) {
    if (!paklib::pak_file_exists(path.c_str()))
        return false;
    paklib::PakFileHandle* f = paklib::pak_fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[kLinkFileBytes];
    const std::size_t n = paklib::pak_fread(buffer, 1, sizeof buffer, f);
    paklib::pak_fclose(f);
    text.assign(buffer, n);
    return true;
}

// The texture path: each "..\" in the texture name steps the link folder up
// by one "/" level.
std::string ResolveTexturePath(std::string folder, std::string texture) {
    while (texture.find("..\\") != std::string::npos) {
        texture.erase(0, 3);
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            folder.clear();
            break;
        }
        folder.resize(slash);
    }
    return folder.empty() ? texture : folder + "/" + texture;
}

// The cached record of a link file, read and stored at its first use.
bool FindRecord(const std::string& linkPath, LinkRecord& record) {
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.records.find(linkPath);
        if (it != c.records.end()) {
            record = it->second;
            return true;
        }
    }
    std::string text;
    if (!ReadLinkFile(linkPath, text))
        return false;
    LinkRecord parsed = ParseLinkFile(text);
    std::lock_guard<std::mutex> guard(c.lock);
    record = c.records.emplace(linkPath, std::move(parsed)).first->second;
    return true;
}

// The cached texture with one more use, reading it at its first use.
std::shared_ptr<MemoryImage> TakeTexture(const std::string& path, bool commit) {
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.textures.find(path);
        if (it != c.textures.end()) {
            ++c.uses[it->second.get()].count;
            return it->second;
        }
    }
    ImageLib::ImagePtr picture = ImageLib::GetImage(path, true);
    if (!picture)
        return nullptr;
    auto texture = std::make_shared<MemoryImage>();
    texture->name = path;
    texture->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), commit);
    picture.reset();

    std::shared_ptr<MemoryImage> stored;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // When another thread stored this texture meanwhile, its entry wins.
        stored = c.textures.emplace(path, texture).first->second;
        TextureUse& use = c.uses[stored.get()];
        use.path = path;
        ++use.count;
    }
    // A texture that lost the race is destroyed here, outside the lock.
    return stored;
}

} // namespace

std::shared_ptr<MemoryImage> ReadImageLinkFile(const std::string& imagePath, bool commit) {
    const std::size_t slash = imagePath.rfind('/');
    const std::string folder = (slash == std::string::npos) ? "" : imagePath.substr(0, slash);
    const std::size_t dot = imagePath.rfind('.');
    const std::string linkPath =
        (dot == std::string::npos ? imagePath : imagePath.substr(0, dot)) + ".ilnk";

    LinkRecord record;
    if (!FindRecord(linkPath, record))
        return nullptr;
    // The view is made before the texture is taken, so that the use it holds
    // is always released by its destructor.
    auto view = std::make_shared<MemoryImage>();
    std::shared_ptr<MemoryImage> texture =
        TakeTexture(ResolveTexturePath(folder, record.texture), commit);
    if (!texture)
        return nullptr;
    // A rectangle reaching outside the texture is cut to it.
    const Rect rect =
        record.rect.Intersection(Rect(0, 0, texture->GetWidth(), texture->GetHeight()));
    view->SetView(texture, rect);
    view->fromImageLink = true;
    return view;
}

void ImageLinkCache::Release(Image* texture) {
    Cache& c = cache();
    std::shared_ptr<MemoryImage> dropped;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.uses.find(texture);
        if (it == c.uses.end())
            return;
        if (--it->second.count > 0)
            return;
        const auto t = c.textures.find(it->second.path);
        if (t != c.textures.end() && t->second.get() == texture) {
            dropped = std::move(t->second);
            c.textures.erase(t);
        }
        c.uses.erase(it);
    }
}

void ImageLinkCache::Clear() {
    Cache& c = cache();
    std::map<std::string, LinkRecord> records;
    std::map<std::string, std::shared_ptr<MemoryImage>> textures;
    std::map<Image*, TextureUse> uses;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        records.swap(c.records);
        textures.swap(c.textures);
        uses.swap(c.uses);
    }
}

std::size_t ImageLinkCache::TextureCount() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.textures.size();
}

} // namespace Velk
