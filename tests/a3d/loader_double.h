// A loader for the scene loading tests: pictures come from a table of names
// (each load counted), paths map to a folder of the test's own.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "a3d/AnimationLoader.h"
#include "velk/graphics/MemoryImage.h"

namespace a3d_test {

inline std::shared_ptr<Velk::MemoryImage> solid_picture(int w, int h, uint32_t argb) {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(w, h);
    uint32_t* bits = image->GetBits();
    for (int i = 0; i < w * h; ++i)
        bits[i] = argb;
    return image;
}

class TableLoader : public tavik::wendle::a3d::AnimationLoaderBase {
public:
    // Pictures are made afresh at each load, so a second load is a new one.
    void add(const std::string& name, int w = 4, int h = 4, uint32_t argb = 0xFFFFFFFFu) {
        std::lock_guard<std::mutex> hold(lock_);
        table_[name] = {w, h, argb};
    }
    std::shared_ptr<Velk::Image> load_image(const std::string& name) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++loads_[name];
        const auto it = table_.find(name);
        if (it == table_.end())
            return nullptr;
        return solid_picture(it->second.w, it->second.h, it->second.argb);
    }
    std::string resolve_path(const std::string& path) override { return root + path; }
    int loads(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock_);
        return loads_[name];
    }

    std::string root; // prefixed to every path

private:
    struct Entry {
        int w, h;
        uint32_t argb;
    };
    std::mutex lock_;
    std::map<std::string, Entry> table_;
    std::map<std::string, int> loads_;
};

} // namespace a3d_test
