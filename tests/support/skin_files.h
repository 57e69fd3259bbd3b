// Skins made from files for tests: the helper writes a language skin file, a
// resource manifest and PNG pictures into its own folder and creates the
// language and common skins from them, again after every addition. A
// picture is both a manifest image (its key is the resource id, in the group
// "Common", loaded at once) and a file (the key plus ".png" in the folder;
// while the helper lives the folder's "data" stands for the language-local
// data folder), so a "data/..." key answers image(id) and image_ptr(file)
// alike. Positions, numbers and other
// attributes become attributes of the skin file's elements.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "t/math/Vector2.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/resources/ResourceManager.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::test {

// A w x h memory image filled with one ARGB word.
inline std::shared_ptr<Velk::MemoryImage> solid_image(int w, int h, uint32_t argb) {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(w, h);
    uint32_t* bits = image->GetBits();
    for (int i = 0; i < w * h; ++i)
        bits[i] = argb;
    image->BitsChanged();
    return image;
}

class SkinFiles {
public:
    explicit SkinFiles(std::string folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        previous_resource_folder_ = wendle::resource_folder();
        wendle::set_resource_folder(folder_ + "/data");
        // Pictures made without an application of the test's own keep a
        // process-wide one: they may outlive the helper. It is never
        // destroyed, since at exit the services it shuts down are gone.
        if (!Velk::gVelkApp) {
            static Velk::VelkAppBase* const process_app = new Velk::VelkAppBase();
            Velk::gVelkApp = process_app;
        }
        rebuild();
    }

    ~SkinFiles() {
        wendle::destroy_skin();
        wendle::destroy_common_skin();
        manager_.reset();
        wendle::set_resource_folder(previous_resource_folder_);
    }

    SkinFiles(const SkinFiles&) = delete;
    SkinFiles& operator=(const SkinFiles&) = delete;

    const std::string& folder() const { return folder_; }

    // The picture under the key, as a resource id and as a file.
    void add_image(const std::string& key, const std::shared_ptr<Velk::MemoryImage>& image) {
        write_png(folder_ + "/" + key + ".png", *image);
        images_[key] = folder_ + "/" + key + ".png";
        rebuild();
    }
    void add_resource_image(const std::string& id, const std::shared_ptr<Velk::MemoryImage>& image) {
        add_image(id, image);
    }
    // A system font resource ("Sans" maps to an installed face).
    void add_sys_font(const std::string& id, const std::string& face, int size) {
        fonts_[id] = "path=\"!sys:" + face + "\" size=\"" + std::to_string(size) + "\"";
        rebuild();
    }
    void add_position(const std::string& path, const math::Point2<int>& p) {
        add_attribute(path, "position", std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void add_value(const std::string& path, const std::string& name, float value) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << value;
        add_attribute(path, name, text.str());
    }
    // A particle settings file named at the path ("psi").
    void add_particles(const std::string& path) { add_attribute(path, "psi", "particles.psi"); }
    void add_attribute(const std::string& path, const std::string& name, const std::string& text) {
        attributes_[path][name] = text;
        rebuild();
    }

    static void write_png(const std::string& file, Velk::MemoryImage& image) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        const size_t count = size_t(image.GetWidth()) * size_t(image.GetHeight());
        auto* words = new uint32_t[count];
        std::copy(image.GetBits(), image.GetBits() + count, words);
        ImageLib::Image picture(image.GetWidth(), image.GetHeight(), words);
        ImageLib::WritePNGImage(file, &picture);
    }

private:
    // Elements by path, nested under the document root "root".
    struct Element {
        std::map<std::string, std::string> attributes;
        std::map<std::string, Element> children;
    };

    static void write_element(std::ostream& out, const std::string& name, const Element& e) {
        out << "<" << name;
        for (const auto& [key, value] : e.attributes)
            out << " " << key << "=\"" << value << "\"";
        out << ">";
        for (const auto& [child, inner] : e.children)
            write_element(out, child, inner);
        out << "</" << name << ">";
    }

    void rebuild() {
        wendle::destroy_skin();
        wendle::destroy_common_skin();
        {
            std::ofstream manifest(folder_ + "/resources.xml");
            manifest << "<ResourceManifest><Resources id=\"Common\">";
            for (const auto& [id, file] : images_)
                manifest << "<Image id=\"" << id << "\" path=\"" << file << "\"/>";
            for (const auto& [id, attributes] : fonts_)
                manifest << "<Font id=\"" << id << "\" " << attributes << "/>";
            manifest << "</Resources></ResourceManifest>";
        }
        std::map<std::string, Element> documents;
        for (const auto& [path, attributes] : attributes_) {
            std::string rest = path;
            const size_t first = rest.find('/');
            Element* e = &documents[rest.substr(0, first)];
            rest = first == std::string::npos ? std::string() : rest.substr(first + 1);
            while (!rest.empty()) {
                const size_t slash = rest.find('/');
                e = &e->children[rest.substr(0, slash)];
                rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            }
            for (const auto& [name, text] : attributes)
                e->attributes[name] = text;
        }
        {
            std::ofstream skin_file(folder_ + "/skin.xml");
            if (documents.empty())
                skin_file << "<root/>";
            for (const auto& [name, e] : documents)
                write_element(skin_file, name, e);
        }
        manager_ = std::make_unique<Velk::ResourceManager>(Velk::gVelkApp);
        wendle::set_resource_manifest(folder_ + "/resources.xml");
        wendle::set_language_resource_manifest(folder_ + "/no_language_resources.xml");
        wendle::set_language_skin_file(folder_ + "/skin.xml");
        wendle::set_common_skin_file(folder_ + "/common_skin.xml");
        wendle::set_language_texts_file(folder_ + "/texts.xml");
        wendle::load_skin(manager_.get(), "Common");
        wendle::create_common_skin(manager_.get());
    }

    std::string folder_;
    std::string previous_resource_folder_;
    std::unique_ptr<Velk::ResourceManager> manager_;
    std::map<std::string, std::string> images_;
    std::map<std::string, std::string> fonts_;
    std::map<std::string, std::map<std::string, std::string>> attributes_;
};

} // namespace tavik::test
