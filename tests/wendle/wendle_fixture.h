// A folder of its own for each test, with helpers to write and read files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/folders.h"
#include "wendle/properties/PropertyManagerSelecter.h"

class WendleTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = platform::temp_folder() + "qv_wendle_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Registers the language and common property managers over files with
    // the given XML (an empty text makes an empty tree).
    void use_property_files(const std::string& lang_xml, const std::string& common_xml = "") {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            write("common.xml", common_xml));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            write("lang.xml", lang_xml));
    }

    // Files in the test's folder, for checking that no temporary is left.
    std::size_t file_count() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    std::string dir_;
};

inline const std::string kBom = "\xEF\xBB\xBF";
