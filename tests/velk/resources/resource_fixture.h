// A scratch folder with an application whose sound manager is a double, for
// the manifest, resource manager and resource handle tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "velk/app/VelkAppBase.h"
#include "velk/images/image_file_fixture.h"
#include "velk/resources/ResourceManager.h"
#include "velk/sound/DSoundManager.h"

namespace velk_test {

// Records the loads and releases; refuses files that are not on disk when
// asked to, and hands out no id when full.
class SoundManagerDouble : public Velk::DSoundManager {
public:
    bool LoadSoundInFreeId(const std::string& fileName, int& id) override {
        loads.push_back(fileName);
        if (full) {
            id = -1;
            return false;
        }
        return DSoundManager::LoadSoundInFreeId(fileName, id);
    }
    void ReleaseSound(int id) override {
        releases.push_back(id);
        DSoundManager::ReleaseSound(id);
    }
    bool SetBaseVolume(int id, double volume) override {
        volumeCalls.push_back(id);
        return DSoundManager::SetBaseVolume(id, volume);
    }
    bool SetBasePan(int id, int pan) override {
        panCalls.push_back(id);
        return DSoundManager::SetBasePan(id, pan);
    }

    bool full = false;
    std::vector<std::string> loads;
    std::vector<int> releases;
    std::vector<int> volumeCalls;
    std::vector<int> panCalls;
};

class ResourceTest : public ImageFileTest {
protected:
    void SetUp() override {
        ImageFileTest::SetUp();
        app = std::make_unique<Velk::VelkAppBase>();
        auto double_ = std::make_unique<SoundManagerDouble>();
        sounds = double_.get();
        app->soundManager = std::move(double_);
    }
    void TearDown() override {
        app.reset();
        ImageFileTest::TearDown();
    }

    // A manager that has read the manifest text from "res.xml".
    std::unique_ptr<Velk::ResourceManager> Read(const std::string& text, bool* ok = nullptr) {
        Write("res.xml", text);
        auto manager = std::make_unique<Velk::ResourceManager>(app.get());
        const bool read = manager->ReadManifestFile("res.xml");
        if (ok)
            *ok = read;
        return manager;
    }

    void WritePng(const std::string& path, int width, int height, uint32_t word) {
        Write(path, PngOfWords(width, height, std::vector<uint32_t>(size_t(width) * height, word)));
    }

    std::unique_ptr<Velk::VelkAppBase> app;
    SoundManagerDouble* sounds = nullptr;
};

} // namespace velk_test
