// Fixture of the font tests: a test application that hands out glyph sheets
// by path, a recorder of message boxes, a scratch working folder, and the
// test font (glyphs a to f, "^" and blank as opaque white 4 x 6 boxes,
// widths 5, ascent 6, height 6).
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/msgbox.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/image_helpers.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/utf16_file.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"

namespace font_test {

namespace fs = std::filesystem;

class TestApp : public Velk::VelkAppBase {
public:
    std::shared_ptr<Velk::Image> LoadImageFile(const std::string& path, int flag) override {
        // Noted before the lookup, so a request for an image that does not exist is recorded as
        // well.
        requested.push_back(path);
        const auto it = images.find(path);
        // Images prepared by a test win; other paths go to the base class and so can still fail or
        // be read from disk.
        return it != images.end() ? it->second : VelkAppBase::LoadImageFile(path, flag);
    }
    // The key is the path exactly as the font code asks for it, such as "fonts/sheet.png",
    // relative to the scratch folder.
    std::map<std::string, std::shared_ptr<Velk::Image>> images;
    std::vector<std::string> requested;
};

struct Box {
    std::string text, caption;
    uint32_t flags;
};

inline std::shared_ptr<Velk::MemoryImage> Sheet(int w, int h, uint32_t word) {
    // Ownership passes from the unique pointer to a shared one, as the image map and the layers
    // share their sheets.
    return std::shared_ptr<Velk::MemoryImage>(velk_test::MakeFilled(w, h, word).release());
}

class FontFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered before the working folder changes, so that TearDown can return to it.
        old = fs::current_path();
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Leftovers of an earlier run with the same id are removed next.
        dir = fs::temp_directory_path() / ("font_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "fonts");
        fs::current_path(dir);
        // The hook records the box and answers OK at once. It captures this, so TearDown has to
        // remove it before the fixture is destroyed.
        platform::set_message_box_hook(
            [this](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
                boxes.push_back({text, caption, flags});
                return platform::IDOK;
            });
        // 32 pixels hold the eight glyphs of the test font, 4 wide each.
        app.images["fonts/sheet.png"] = Sheet(32, 6, 0xFFFFFFFFu);
    }
    void TearDown() override {
        platform::set_message_box_hook(nullptr);
        // Leaves the scratch folder before it is deleted.
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // Writes a descriptor as UTF-16LE text (with its byte-order mark).
    std::string Write(const std::string& name, const std::wstring& text) {
        // The name is relative to the scratch folder, where SetUp has created fonts. The temporary
        // stream closes with this statement, so the file is complete when a font loads it.
        std::ofstream(name, std::ios::binary) << Utf16File(text, false);
        return name;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes)
            out.push_back(b.text);
        return out;
    }
    // The messages of the boxes without the header and the line part.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) {
            std::string t = b.text.substr(b.text.find("\r\n") + 2);
            out.push_back(t.substr(0, t.find(" on Line ")));
        }
        return out;
    }

    static std::wstring TestFontText() {
        // Glyph number n, counted from 0, starts at x = 4n, so the blank lies at 28 and ends at
        // the sheet's edge, 32. A width of 5 for a box 4 wide leaves one empty column between
        // neighbours.
        return L"CreateLayer Main;\n"
               L"LayerSetImage Main 'sheet.png';\n"
               L"LayerSetImageMap Main ('a' 'b' 'c' 'd' 'e' 'f' '^' ' ') ((0 0 4 6) (4 0 4 6) "
               L"(8 0 4 6) (12 0 4 6) (16 0 4 6) (20 0 4 6) (24 0 4 6) (28 0 4 6));\n"
               L"LayerSetCharWidths Main ('a' 'b' 'c' 'd' 'e' 'f' '^' ' ') (5 5 5 5 5 5 5 5);\n"
               L"LayerSetAscent Main 6;\n";
    }
    std::shared_ptr<Velk::ImageFont> TestFont(const std::wstring& extra = L"") {
        // The extra commands run after the standard ones, so they can add layers or replace values
        // already set on Main.
        Write("fonts/test.txt", TestFontText() + extra);
        auto font = std::make_shared<Velk::ImageFont>(&app, "fonts/test.txt");
        // If loading failed, the first error box becomes the message of the failed check.
        EXPECT_TRUE(font->GetFontData()->initialized) << (boxes.empty() ? "" : boxes[0].text);
        return font;
    }

    TestApp app;
    std::vector<Box> boxes;
    fs::path dir, old;
};

// Opaque white canvas.
inline std::unique_ptr<Velk::MemoryImage> Canvas(int w, int h, uint32_t word = 0xFFFFFFFFu) {
    return velk_test::MakeFilled(w, h, word);
}

} // namespace font_test
