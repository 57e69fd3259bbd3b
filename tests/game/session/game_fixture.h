// Game tests share one working folder, the fixture data folder, because the
// items and skills documents are read once per process from
// "xml/locations/". Each test gets a fresh property selecter with the common,
// language, "product" and "vegetation" managers over files of its own.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/stream_helpers.h"
#include "game/shell/Factories.h"
#include "platform/files/folders.h"
#include "record_bytes.h"
#include "t/Stream.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace game_test {

using tavik::test::hex;

using Written = qv_test::Written;

// An object stream over the bytes, header read.
struct Reading {
    std::stringbuf buffer;
    tavik::io::IStream stream;
    explicit Reading(const std::string& bytes, uint32_t mask = 0)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        stream.attach(&buffer);
        stream.read_header();
        stream.exceptions(mask);
    }
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = platform::temp_folder() + "qv_game_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // The managers over the given file contents (an empty text: no file).
    // Nothing is written back.
    void make_selecter(const std::string& product = "", const std::string& vegetation = "",
                       const std::string& language = "") {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            file("common.xml", ""));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", language));
        selecter->register_property_manager("product", file("product.xml", product));
        selecter->register_property_manager("vegetation", file("vegetation.xml", vegetation));
        selecter->close_files();
    }

    // The property of a manager's node, or null.
    static tavik::properties::PropertyPtr
    property(const std::string& manager, const std::string& path, const std::string& name) {
        tavik::properties::PropertyManager* m = tavik::wendle::property_manager(manager);
        const tavik::properties::PropertiesPtr node = m ? m->find_properties(path) : nullptr;
        return node ? node->own_property(name) : nullptr;
    }

    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string p = dir_ + "/" + name;
        if (!bytes.empty())
            std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    std::string dir_;
};

} // namespace game_test
