// A scratch folder as the current folder, with a fresh process-wide pak
// layer, for the picture and image-link tests.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_files.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "velk/images/ImageLib.h"
#include "velk/images/ImageLinkCache.h"

namespace velk_test {

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        delete paklib::get_pak_interface();
        pak = new paklib::PakInterface;
        paklib::ClearFolderFiles();
        Velk::ImageLinkCache::Clear();
        oldCwd = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("image_file_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        Velk::ImageLinkCache::Clear();
        delete paklib::get_pak_interface();
        paklib::ClearFolderFiles();
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }

    static void Write(const std::string& path, const Bytes& bytes) {
        const std::filesystem::path p(path);
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void Write(const std::string& path, const std::string& text) {
        Write(path, Bytes(text.begin(), text.end()));
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Packs the entries (stored names with backslashes) and loads the pak.
    void AddPak(const std::vector<std::pair<std::string, Bytes>>& files) {
        std::vector<paklib::PakWriteEntry> entries;
        for (const auto& [name, bytes] : files)
            entries.emplace_back(name, std::string(bytes.begin(), bytes.end()));
        const std::string path = (dir / ("data" + std::to_string(++paks) + ".pak")).string();
        paklib::WritePak(path, std::move(entries));
        ASSERT_TRUE(pak->AddPakFile(path));
    }

    static std::vector<uint32_t> Words(const ImageLib::Image& img) {
        return std::vector<uint32_t>(img.GetBits(),
                                     img.GetBits() + size_t(img.GetWidth()) * img.GetHeight());
    }

    paklib::PakInterface* pak = nullptr;
    std::filesystem::path dir;
    std::filesystem::path oldCwd;
    int paks = 0;
};

// An 8-bit RGBA PNG of ARGB words.
inline Bytes PngOfWords(int width, int height, const std::vector<uint32_t>& words,
                        bool interlaced = false) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = 6;
    spec.interlaced = interlaced;
    // GCC 12 at -O3 reports a write past the end of the vector's fresh storage
    // here, which cannot happen (a false positive of that compiler): silenced
    // for these lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    for (uint32_t w : words)
        spec.rows.insert(spec.rows.end(),
                         {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(w >> 24)});
#pragma GCC diagnostic pop
    return EncodePng(spec);
}

} // namespace velk_test
