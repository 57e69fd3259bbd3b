// The framework resource manager: the records of the resource manifests and
// the objects loaded from them.
//
// A manifest ("ResourceManifest" root, "Resources" sections named by "id",
// "Image", "Sound", "Font" and "SetDefaults" elements) is read into one table
// per kind, keyed by id, and into ordered record lists per group. Groups are
// loaded one record per call (progress) or at once, counted by BeginGroup and
// dropped by as many ReleaseGroup calls. Images and fonts come from the
// application's resource manager as shared handles; sounds take ids of the
// application's sound manager.
//
// Reading and loading never raise: the first error is kept with its text
// (" on Line N in File 'name'" added while a manifest is read) and the
// operation answers false. Only the Require getters raise.
#pragma once
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "velk/common/Common.h"
#include "velk/graphics/Image.h"
#include "velk/resources/XMLParser.h"

namespace Velk {

class Font;
class VelkAppBase;

class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string text) : text(std::move(text)) {}
    const char* what() const noexcept override { return text.c_str(); }
    std::string text;
};

class ResourceManager {
public:
    enum ResType { ResType_Image = 0, ResType_Sound = 1, ResType_Font = 2 };

    struct BaseRes {
        virtual ~BaseRes() = default;
        // Drops the loaded object; a sound id goes back to the sound manager.
        virtual void ReleaseLoaded(VelkAppBase* app) = 0;

        int32_t type = ResType_Image;
        std::string id;
        std::string group;
        std::string path;
        XMLParserElement::AttributeMap attributes;
        bool fromProgram = false;
    };

    struct ImageRes : BaseRes {
        ImageRes() { type = ResType_Image; }
        void ReleaseLoaded(VelkAppBase* app) override;

        std::shared_ptr<Image> image;
        std::string alphaImage;
        std::string alphaGrid;
        std::string variant;
        bool autoFindAlpha = true;
        bool a4r4g4b4 = false;
        bool a8r8g8b8 = false;
        bool purge = true;
        bool minSubdivide = false;
        int32_t rows = 1;
        int32_t cols = 1;
        int32_t alphaColor = 0xFFFFFF;
        AnimationDescription animInfo;
    };

    struct SoundRes : BaseRes {
        SoundRes() { type = ResType_Sound; }
        void ReleaseLoaded(VelkAppBase* app) override;

        int32_t soundId = -1;
        double volume = -1.0;
        int32_t panning = 0;
    };

    struct FontRes : BaseRes {
        FontRes() { type = ResType_Font; }
        void ReleaseLoaded(VelkAppBase* app) override;

        std::shared_ptr<Font> font;
        std::string imagePath;
        std::string tags;
        bool sysFont = false;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool shadow = false;
        int32_t size = 0;
    };

    using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;
    using ResList = std::list<BaseRes*>;

    explicit ResourceManager(VelkAppBase* app);
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // ---- reading manifests ----
    virtual bool ReadRecordCommon(XMLParserElement& element, BaseRes* res, ResMap& map);
    virtual bool ReadSoundRecord(XMLParserElement& element);
    virtual bool ReadImageRecord(XMLParserElement& element);
    virtual bool ReadFontRecord(XMLParserElement& element);
    virtual bool ReadDefaults(XMLParserElement& element);
    virtual bool ReadSection();
    bool ReadManifestFile(const std::string& fileName);
    bool ReadManifest();

    // ---- groups ----
    virtual void ReleaseGroup(const std::string& group);
    virtual void ReleaseRecordsOfGroup(ResMap& map, const std::string& group);
    virtual bool LoadImageRecord(ImageRes& res);
    virtual bool LoadFontRecord(FontRes& res);
    virtual bool LoadSoundRecord(SoundRes& res);
    virtual bool LoadNextRecord();
    virtual void OnRecordLoaded(BaseRes& res);
    virtual void BeginGroup(const std::string& group);
    virtual void SetGroupLoaded(const std::string& group);
    virtual bool LoadGroup(const std::string& group);
    bool GroupIsLoaded(const std::string& group);
    int32_t CountRecords(const std::string& group);
    // What loading the group takes in memory, estimated from its records
    // without loading them: 4 bytes a pixel of each picture (PNG headers are
    // read alone), the picture of a font descriptor's name beside it, the
    // bytes of a sound file. References ("!ref:"), system fonts and files
    // that are not found count 0.
    uint64_t GroupMemoryNeed(const std::string& group);
    // The groups of the manifests read, in name order.
    std::vector<std::string> GroupNames() const;

    // ---- getters by id ----
    virtual std::shared_ptr<Image> RequireImage(const std::string& id);
    virtual int RequireSound(const std::string& id);
    virtual std::shared_ptr<Font> RequireFont(const std::string& id);
    std::shared_ptr<Image> FetchImage(const std::string& id);
    std::shared_ptr<Font> FetchFont(const std::string& id);
    std::shared_ptr<Image> PeekImage(const std::string& id);
    std::shared_ptr<Font> PeekFont(const std::string& id);

    // ---- errors ----
    bool HadError() const { return hadError; }
    std::string ErrorText() const { return errorText; }
    // Keeps the first error; always false.
    bool SetError(const std::string& text);

    // Record look-up for callers that inspect records (nullptr when absent).
    ImageRes* FindImageRes(const std::string& id);
    SoundRes* FindSoundRes(const std::string& id);
    FontRes* FindFontRes(const std::string& id);
    // Every font (image) record by id.
    const ResMap& FontRecords() const { return fontMap; }
    const ResMap& ImageRecords() const { return imageMap; }

protected:
    bool MergeAlphaImage(ImageRes& res, Image& image);
    bool MergeAlphaGrid(ImageRes& res, Image& image);

    ResMap imageMap;
    ResMap soundMap;
    ResMap fontMap;
    std::unique_ptr<XMLParser> parser;
    std::string errorText;
    bool hadError = false;
    VelkAppBase* app;
    std::string currentGroupName;
    std::string defaultPath;
    std::string defaultIdPrefix;
    std::map<std::string, ResList, NoCaseLessCompare> groups;
    ResList* currentGroup = nullptr;
    ResList::iterator cursor;
    std::set<std::string, NoCaseLessCompare> loadedGroups;
    std::map<std::string, int32_t> groupLoadCounts;
};

} // namespace Velk
