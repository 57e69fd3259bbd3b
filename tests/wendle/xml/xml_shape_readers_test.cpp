// Every reader of the XML files that come from outside the program (options
// and configuration, settings, quests, property files, language texts, patch
// manifests, the publisher file) refuses a document nested too deeply or
// holding too many elements as it refuses a damaged one: the log says why,
// and the file is set aside or left as it is, whichever the reader does with
// damage, its bytes kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/log_fixture.h"
#include "support/xml_shapes.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PublisherFile.h"
#include "wendle/patches/PatchesDownloader.h"
#include "wendle/properties/WendlePropertyManager.h"
#include "wendle/quests/QuestCollection.h"
#include "wendle/xml/LanguageText.h"

namespace fs = std::filesystem;

namespace {

struct Shape {
    const char* name;
    std::string (*document)(const std::string& root);
    const char* refusal;
};

// A damaged options file as players met it: 75,000 nested elements of one
// attribute each, 975 KB, under every size limit; a wide one; one whose path
// grows long within a few levels.
const Shape kShapes[] = {
    {"75,000 levels", [](const std::string& root) { return qv_test::nested_xml(root, 75000); },
     "Elements nested too deeply (more than 128 levels)"},
    {"60,000 elements", [](const std::string& root) { return qv_test::wide_xml(root, 60000); },
     "Too many elements (more than 50000)"},
    {"a long path",
     [](const std::string& root) { return qv_test::nested_xml(root, 6, std::string(200, 'n')); },
     "Elements nested too deeply (a path of more than 1024 characters)"},
};

enum class Damage { set_aside, left };

struct Reader {
    const char* name;
    const char* root;
    Damage damage;
    std::function<void(const std::string& file)> read;
};

class XmlShapeReaders : public LogTest {};

TEST_F(XmlShapeReaders, RefuseDocumentsPastTheBoundsAsDamagedFiles) {
    const Reader readers[] = {
        {"options and configuration", "root", Damage::set_aside,
         [](const std::string& file) {
             // As a file past the size limit: set aside unread, so that the
             // start takes the shipped values.
             tavik::wendle::ConfigFile config;
             EXPECT_FALSE(config.load(file));
             EXPECT_EQ(config.set_aside_as(), file + ".bad");
             EXPECT_TRUE(config.elements().empty());
         }},
        {"settings", "root", Damage::left,
         [](const std::string& file) {
             tavik::wendle::ConfigAttributeMap settings;
             EXPECT_TRUE(settings.load(file));
         }},
        {"quests", "quests", Damage::set_aside,
         [](const std::string& file) {
             tavik::wendle::quests::QuestCollection quests;
             EXPECT_FALSE(quests.load(file));
         }},
        {"property file", "root", Damage::set_aside,
         [](const std::string& file) {
             tavik::wendle::WendlePropertyManager properties;
             try {
                 properties.load(file);
                 ADD_FAILURE() << "no error";
             } catch (const std::exception& e) {
                 tavik::log_text_entry(tavik::warning_log, e.what()) << std::endl;
             }
         }},
        {"language texts", "root", Damage::left,
         [](const std::string& file) {
             tavik::wendle::LanguageText texts;
             texts.load(file);
             texts.set_text("root/new", L"x");
             texts.save(); // never over a file it could not read
         }},
        {"patch manifest", "root", Damage::left,
         [](const std::string& file) {
             std::vector<tavik::wendle::patches::PatchInfo> records;
             EXPECT_FALSE(tavik::wendle::patches::PatchesDownloader::read_manifest(
                 LogTest::read_file(file), "en", records));
         }},
        {"publisher file", "app", Damage::left,
         [](const std::string& file) {
             std::string language, publisher;
             EXPECT_FALSE(tavik::wendle::complete_publisher_file(file, language, publisher));
         }},
    };
    for (const Shape& shape : kShapes) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + ", " + shape.name);
            const std::string file = dir_ + "/" + reader.root + ".xml";
            const std::string bytes = shape.document(reader.root);
            ASSERT_LT(bytes.size(), 1u << 20);
            fs::remove(file + ".bad");
            std::ofstream(file, std::ios::binary) << bytes;
            const std::size_t logged = log_text().size();

            reader.read(file);

            const std::string told = log_text().substr(logged);
            EXPECT_NE(told.find(shape.refusal), std::string::npos) << told;
            if (reader.damage == Damage::set_aside) {
                EXPECT_EQ(read_file(file + ".bad"), bytes);
                EXPECT_FALSE(fs::exists(file));
            } else {
                EXPECT_EQ(read_file(file), bytes);
                EXPECT_FALSE(fs::exists(file + ".bad"));
            }
        }
    }
}

} // namespace
