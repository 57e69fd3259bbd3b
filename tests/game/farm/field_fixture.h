// Helpers of the farm field tests: little-endian bytes, object streams over
// memory without header, small memory images, an in-memory language skin and
// a fresh property selecter with the managers the field reads.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stream_helpers.h"
#include "game/farm/WayMap.h"
#include "game/items/Skills.h"
#include "game/session/game_fixture.h"
#include "platform/files/folders.h"
#include "support/skin_files.h"
#include "t/Stream.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace tavik::test {

inline std::string le32(int32_t v) {
    return bytes_of<int32_t>(v);
}

struct Output {
    std::stringbuf buffer{std::ios::out | std::ios::binary};
    io::OStream stream;
    Output() { stream.attach(&buffer); }
    std::string bytes() const { return buffer.str(); }
};

struct Input {
    std::stringbuf buffer;
    io::IStream stream;
    explicit Input(const std::string& bytes, uint32_t mask = 0)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        stream.attach(&buffer);
        stream.exceptions(mask);
    }
};

// Every counter of a way map, column by column.
inline std::vector<int32_t> grid_counters(const quorvanel::WayMap& m) {
    std::vector<int32_t> v;
    for (int x = 0; x < m.columns(); ++x)
        for (int y = 0; y < m.rows(); ++y)
            v.push_back(m.counter(x, y));
    return v;
}

inline uint32_t pixel(Velk::MemoryImage& image, int x, int y) {
    return image.GetBits()[static_cast<std::size_t>(y) * image.GetWidth() + x];
}

// Sets a skill value through its saved record.
inline void set_skill_value(quorvanel::Skills& skills, const std::string& name, float value) {
    Output out;
    io::write_int32(out.stream, 0);
    io::write_map(out.stream, std::map<std::string, float>{{name, value}});
    io::write_map(out.stream, std::map<std::string, float>{});
    io::write_map(out.stream, std::map<std::string, int32_t>{});
    Input in(out.bytes());
    read_skills(in.stream, skills);
}

} // namespace tavik::test

// A fresh language skin and property managers for each field test.
class FieldTest : public game_test::GameTest {
protected:
    void SetUp() override {
        game_test::GameTest::SetUp();
        skin_files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
    }

    void TearDown() override {
        skin_files_.reset();
        game_test::GameTest::TearDown();
    }

    tavik::test::SkinFiles& skin() { return *skin_files_; }
    std::unique_ptr<tavik::test::SkinFiles> skin_files_;

    // Registers the common, language and "bugs" managers from the given
    // property file texts (an empty text makes an empty tree).
    tavik::wendle::PropertyManagerSelecter& make_properties(const std::string& common = {},
                                                            const std::string& language = {},
                                                            const std::string& bugs = {}) {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            file("common.xml", common));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", language));
        selecter->register_property_manager("bugs", file("bugs.xml", bugs));
        selecter->close_files();
        return *selecter;
    }

    // Sets a property as the developer's tools do.
    void set_property(const std::string& id, const std::string& path, const std::string& name,
                      const std::string& value) {
        auto p = property(id, path, name);
        ASSERT_TRUE(p) << path << "/@" << name;
        p->set_value(value);
    }
};
