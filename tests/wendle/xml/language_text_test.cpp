/*
 * Checks a store that loads an XML file and answers texts by path, where "@name" as the last part
 * means an attribute. Each test writes or names a file, loads it and changes texts, then looks at
 * the answers, the listener's records, the modified flag or the saved bytes. Creating missing
 * texts is switched by a free function and not per store, so the fixture turns it off again after
 * each test.
 */
#include "t/File.h"
#include "wendle/wendle_fixture.h"
#include "wendle/xml/LanguageText.h"

namespace {

// Keeps changes and removals apart and in order, so a test can check both that an event came and
// that none did.
struct Heard : tavik::wendle::LanguageTextListener {
    void on_text_changed(const std::string& path, const std::wstring& value) override {
        changes.emplace_back(path, value);
    }
    void on_text_removed(const std::string& path) override { removed.push_back(path); }
    std::vector<std::pair<std::string, std::wstring>> changes;
    std::vector<std::string> removed;
};

class LanguageTextTest : public WendleTest {
protected:
    void TearDown() override {
        tavik::wendle::set_create_missing_texts(false);
        WendleTest::TearDown();
    }
};

// With creation off, a missing text answers its own path and tells no listener. With it on, the
// same request stores the last name without "@" as the text and reports it. Element text is
// trimmed on reading.
TEST_F(LanguageTextTest, MissingTextsReturnThePathOrAreCreated) {
    tavik::wendle::LanguageText store;
    store.load(write("lang.xml", "<root><menu/><title>  Hello \n</title></root>"));
    Heard heard;
    store.add_listener(&heard);
    EXPECT_EQ(store.get_text("root/menu/@play"), L"root/menu/@play");
    EXPECT_TRUE(heard.changes.empty());
    EXPECT_EQ(store.get_text("root/title"), L"Hello");

    tavik::wendle::set_create_missing_texts(true);
    EXPECT_EQ(store.get_text("root/menu/@play"), L"play");
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_EQ(heard.changes[0].first, "root/menu/@play");
    EXPECT_EQ(heard.changes[0].second, L"play");

    // Removing a path that does not exist is not reported.
    store.remove("root/none/@x");
    EXPECT_TRUE(heard.removed.empty());
    store.remove("root/menu/@play");
    EXPECT_EQ(heard.removed, (std::vector<std::string>{"root/menu/@play"}));
}

TEST_F(LanguageTextTest, SettingMissingTexts) {
    tavik::wendle::LanguageText store;
    store.load(write("lang.xml", "<root/>"));
    EXPECT_FALSE(store.is_modified());
    Heard heard;
    store.add_listener(&heard);
    store.remove("root/none");
    EXPECT_FALSE(store.is_modified()) << "removing nothing changes nothing";

    // An "@" with no name after it creates nothing, not even the element `a`, and no listener
    // hears of it, yet the store counts as modified.
    store.set_text("root/a/@", L"v");
    EXPECT_TRUE(store.is_modified());
    EXPECT_FALSE(store.exists("root/a"));
    EXPECT_TRUE(heard.changes.empty());

    // An empty value is replaced by the attribute's name.
    store.set_text("root/a/@b", L"");
    EXPECT_EQ(store.get_text("root/a/@b"), L"b");
    // Listeners get the value as it was passed, with its blanks, while get_text() trims it.
    store.set_text("root/c/d", L"  text ");
    EXPECT_EQ(store.get_text("root/c/d"), L"text");
    store.remove_listener(&heard);
    store.set_text("root/c/d", L"again");
    // Two, not three: the change to "again" came after the listener was removed.
    ASSERT_EQ(heard.changes.size(), 2u);
    EXPECT_EQ(heard.changes[0].second, L"b");
    EXPECT_EQ(heard.changes[1].second, L"  text ");
}

TEST_F(LanguageTextTest, SetAttributeMovesLastAndKeepsWideText) {
    const std::string file = write("lang.xml", "<root><a x=\"1\" y=\"2\"/></root>");
    {
        tavik::wendle::LanguageText store;
        store.load(file);
        store.set_text("root/a/@x", L"Grüße 😀");
        store.save();
    }
    const std::string bytes = read(file);
    EXPECT_EQ(bytes.substr(0, 3), kBom);
    // Setting an existing attribute moves it behind the others, so y now comes before x.
    EXPECT_LT(bytes.find("y=\"2\""), bytes.find("x=\""));
    tavik::wendle::LanguageText again;
    again.load(file);
    EXPECT_EQ(again.get_text("root/a/@x"), L"Grüße 😀");
}

TEST_F(LanguageTextTest, SaveNeverCreatesOrOverwritesUnreadableFiles) {
    {
        tavik::wendle::LanguageText store;
        // Loading a missing file raises no error, but a later save() does not create it, even with
        // a text set.
        store.load(path("missing.xml"));
        store.set_text("root/a/@b", L"c");
        store.save();
        EXPECT_FALSE(std::filesystem::exists(path("missing.xml")));
    }
    const std::string broken = write("broken.xml", "<a><b></a>");
    tavik::wendle::LanguageText store;
    store.load(broken);
    // After a malformed file the store behaves as if empty, so the path comes back. Neither save()
    // nor save_as() may then write, or the user's damaged text would be lost to an almost empty
    // document.
    EXPECT_EQ(store.get_text("a/b"), L"a/b");
    store.set_text("root/a/@b", L"c");
    store.save();
    store.save_as(path("other.xml"));
    EXPECT_EQ(read(broken), "<a><b></a>");
    EXPECT_FALSE(std::filesystem::exists(path("other.xml")));
}

TEST_F(LanguageTextTest, ALockedStoreKeepsWritersOut) {
    const std::string file = write("lang.xml", "<root/>");
    tavik::wendle::LanguageText store;
    store.load(file);
    {
        tavik::File f;
        // A loaded store holds its file against writers without being asked to; set_locked(false)
        // gives it free while the store lives on.
        EXPECT_FALSE(f.open(file, tavik::kOpenWrite));
    }
    store.set_locked(false);
    tavik::File f;
    EXPECT_TRUE(f.open(file, tavik::kOpenWrite));
}

} // namespace
