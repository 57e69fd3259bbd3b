/*
 * Checks how config values turn into text and back, how a config file is loaded, changed and
 * saved, and how a second reader numbers repeated list elements. The conversion tests work on
 * single attributes; the others mostly write small files into the fixture's folder, load them, and
 * compare the values in memory as well as the bytes and file names left on disk. A value is
 * addressed by its element path, then "/@", then the attribute name. Tests of a save often load
 * the result into a fresh object, so that a value found there must have come from disk. Input that
 * counts as damaged is expected to move to a name with ".bad" added, and several tests check that
 * this did or did not happen.
 */
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/files/file.h"
#include "t/SafeWrite.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/wendle_fixture.h"

using tavik::wendle::ConfigAttribute;
using tavik::wendle::ConfigAttributeMap;
using tavik::wendle::ConfigFile;

namespace {

using ConfigFileTest = WendleTest;

// Gives the message of the std::domain_error thrown by the conversion to T, or an empty text when
// the conversion succeeds. Comparing it with the expected message therefore checks both that the
// text is refused and for which type. An exception of another type is not caught here and fails
// the test.
template <class T> std::string conversion_error(const std::string& text) {
    try {
        (void)static_cast<T>(ConfigAttribute(text));
    } catch (const std::domain_error& e) {
        return e.what();
    }
    return "";
}

// Copies the four bytes of the float so that a test can compare its exact representation. Reading
// them through a cast pointer instead would be undefined behaviour.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

} // namespace

TEST(ConfigAttributeTest, IntegerTexts) {
    // Both ends of the int range convert; 2147483648 and -2147483649, one step past them, are
    // among the refused texts below.
    EXPECT_EQ(static_cast<int>(ConfigAttribute("-2147483648")), INT32_MIN);
    EXPECT_EQ(static_cast<int>(ConfigAttribute("+2147483647")), INT32_MAX);
    EXPECT_EQ(static_cast<int>(ConfigAttribute("007")), 7);
    // The whole text has to be one number: a space on either side, a lone sign, two signs or a
    // fraction is refused rather than read in part.
    for (const char* bad : {" 5", "5a", "5 ", "", "+", "-", "2147483648", "-2147483649", "+-1",
                            "1.0", "99999999999999999999999"})
        EXPECT_EQ(conversion_error<int>(bad), "Cannot convert value to Int") << bad;

    // A minus sign is accepted for an unsigned value and wraps around: 4294967296 - 1 =
    // 4294967295. The digits must still fit 32 bits by themselves, so "-4294967296" is refused
    // below instead of becoming 0.
    EXPECT_EQ(static_cast<unsigned>(ConfigAttribute("-1")), 4294967295u);
    EXPECT_EQ(static_cast<unsigned>(ConfigAttribute("4294967295")), 4294967295u);
    EXPECT_EQ(static_cast<unsigned>(ConfigAttribute("+12")), 12u);
    for (const char* bad : {"4294967296", "-4294967296", "x", " 1", ""})
        EXPECT_EQ(conversion_error<unsigned>(bad), "Cannot convert value to UInt") << bad;
}

TEST(ConfigAttributeTest, FloatTextsInTheCLocale) {
    // Nine significant digits are enough to bring back exactly the bits of 0.032f.
    EXPECT_EQ(bits(static_cast<float>(ConfigAttribute("0.0320000015"))), 0x3D03126Fu);
    EXPECT_EQ(static_cast<float>(ConfigAttribute("-2.5e1")), -25.0f);
    EXPECT_EQ(static_cast<float>(ConfigAttribute("+.5")), 0.5f);
    EXPECT_TRUE(std::isnan(static_cast<float>(ConfigAttribute("NaN"))));
    EXPECT_EQ(static_cast<float>(ConfigAttribute("-Infinity")), -INFINITY);
    EXPECT_EQ(static_cast<float>(ConfigAttribute("inf")), INFINITY);
    // A comma is no decimal point here, and "1e99", past the range of a float, is an error rather
    // than infinity, although "inf" itself converts.
    for (const char* bad : {"0,5", " 1", "1 ", "", "abc", "--1", "+-1", "0x10", "1e99", "nanx"})
        EXPECT_EQ(conversion_error<float>(bad), "Cannot convert value to float") << bad;

    ConfigAttribute a;
    // Floats are written with up to nine significant digits and no trailing zeros, so 0.1f gives
    // "0.100000001" while 50.0f gives just "50". The sign of a NaN is kept too.
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.100000001"},       {50.0f, "50"},      {0.032f, "0.0320000015"},
        {-1e-7f, "-1.00000001e-07"}, {NAN, "nan"},       {-NAN, "-nan"},
        {INFINITY, "inf"},           {-INFINITY, "-inf"}};
    for (const auto& [value, text] : cases) {
        a = value;
        EXPECT_EQ(a.text(), text);
    }
    a = -7;
    EXPECT_EQ(a.text(), "-7");
    // 4000000000 is above INT32_MAX, so it would come out negative if unsigned values were written
    // by way of int.
    a = 4000000000u;
    EXPECT_EQ(a.text(), "4000000000");
    a = true;
    EXPECT_EQ(a.text(), "true");
    // C++ converts a string literal to bool more readily than to std::string, so this fails with
    // "true" if the assignment has no overload that takes the literal as text.
    a = "text";
    EXPECT_EQ(a.text(), "text");
}

TEST(ConfigAttributeTest, BooleanTextsNeverFail) {
    // The comparison is exact: other capitals, a leading space or an empty text all read as false,
    // and none of them throws as the number conversions do.
    for (const char* text : {"0", "false", "True", "", "yes", "TRUE", " 1"})
        EXPECT_FALSE(static_cast<bool>(ConfigAttribute(text))) << text;
    EXPECT_TRUE(static_cast<bool>(ConfigAttribute("1")));
    EXPECT_TRUE(static_cast<bool>(ConfigAttribute("true")));
}

TEST_F(ConfigFileTest, SaveWritesTheFixedLayout) {
    ConfigFile file;
    file.set_int("options/@a", 1);
    file.set_int("options/@b", 2);
    ASSERT_TRUE(file.save(path("c.cfg.xml")));
    // Compared byte for byte: the byte order mark, "\r\n" line ends, one attribute to a line, and
    // a document element that the keys do not mention.
    EXPECT_EQ(read(path("c.cfg.xml")), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                              "<root>\r\n"
                                              "  <options\r\n"
                                              "    a=\"1\"\r\n"
                                              "    b=\"2\"/>\r\n"
                                              "</root>\r\n");
}

TEST_F(ConfigFileTest, ValuesAreEscapedAndLoadBack) {
    ConfigFile file;
    file.add_value("options/@q", "x\"<&y");
    // The value holds the characters "&lt;" literally. Its "&" has to be escaped in turn, or the
    // load would give back "<" instead.
    file.add_value("options/@u", "caf\xC3\xA9 &lt; >");
    file.add_value("z/@after", "kept");
    // The reader takes a "/" ending a tag's last value as the mark of an
    // empty element: the children of this one must not be lost by it.
    file.add_value("slash/@v", "x/");
    file.add_value("slash/inner/@w", "1/");
    ASSERT_TRUE(file.save(path("e.cfg.xml")));
    EXPECT_NE(read(path("e.cfg.xml")).find("q=\"x&quot;&lt;&amp;y\""), std::string::npos);

    ConfigFile again;
    ASSERT_TRUE(again.load(path("e.cfg.xml")));
    // The result of find_attribute is dereferenced on the next line, so a missing key has to stop
    // the test here.
    ASSERT_TRUE(again.find_attribute("options/@q"));
    EXPECT_EQ(again.find_attribute("options/@q")->text(), "x\"<&y");
    EXPECT_EQ(again.find_attribute("options/@u")->text(), "caf\xC3\xA9 &lt; >");
    EXPECT_EQ(again.find_attribute("z/@after")->text(), "kept");
    ASSERT_TRUE(again.find_attribute("slash/@v"));
    EXPECT_EQ(again.find_attribute("slash/@v")->text(), "x/");
    ASSERT_TRUE(again.find_attribute("slash/inner/@w"));
    EXPECT_EQ(again.find_attribute("slash/inner/@w")->text(), "1/");
    // With no copy set aside, the load took the program's own output as undamaged.
    EXPECT_FALSE(std::filesystem::exists(path("e.cfg.xml.bad")));
}

TEST_F(ConfigFileTest, HandEditedFilesComeBackWithTheSameValues) {
    // Each text strains a different part of the round trip: unquoted and empty values, repeated
    // elements, elements named like the document element, names with punctuation or letters beyond
    // ASCII, and values with a tab, quotes and entities.
    const char* const files[] = {
        "<c e=e><c e></c></c>", // repeated element and attribute, unquoted and empty values
        "<root><a x=\"1\"><b y=\"2\"/></a><a x=\"3\" z=\"4\"/><a><b y=\"5\"/></a></root>",
        "<root r=\"0\"><root r=\"1\" s=\"2\"><root t=\"3\"/></root></root>",
        "<root><a:b c-d=\"1\" e.f=\"2\" _g=\"3\" \xC3\xA9=\"4\"/><x><y><z "
        "deep=\"5\"/></y></x></root>",
        "<root><o v=\"tab\there &amp; &lt;there&gt; &quot;q&quot; 'a'\" "
        "w=\"\xE2\x82\xAC\"/></root>",
    };
    // What a caller sees: the first value of every name of every element.
    const auto values = [](const ConfigFile& file) {
        // A repeated attribute stays in the element's list more than once. emplace ignores a key
        // that is already present, so the first value is kept, as in a lookup by key.
        std::map<std::string, std::string> found;
        for (const auto& [key, attributes] : file.elements())
            for (const auto& [name, value] : attributes)
                found.emplace(key + "/@" + name, value.text());
        return found;
    };
    for (const char* text : files) {
        ConfigFile file;
        ASSERT_TRUE(file.load(write("h.cfg.xml", kBom + text))) << text;
        // XML turns raw line breaks in an attribute value into spaces, yet this value must come
        // back with its "\n" and "\r\n" intact.
        file.add_value("added/@line", "one\ntwo\r\nthree");
        const auto before = values(file);
        ASSERT_TRUE(file.save(path("h.cfg.xml"))) << text;
        const std::string written = read(path("h.cfg.xml"));
        // pugixml acts as an independent judge. The config reader also takes texts that are not
        // XML, such as the unquoted values above, so loading the file back would not prove it well
        // formed.
        pugi::xml_document document;
        EXPECT_EQ(document.load_string(written.c_str()).status, pugi::status_ok) << text << "\n"
                                                                                 << written;

        ConfigFile again;
        ASSERT_TRUE(again.load(path("h.cfg.xml"))) << text;
        EXPECT_EQ(values(again), before) << text << "\n" << written;
        EXPECT_FALSE(std::filesystem::exists(path("h.cfg.xml.bad"))) << text;
    }
}

TEST_F(ConfigFileTest, WhatXmlCannotHoldStaysInTheFileAsFound) {
    // "a\b" would be written as <a><b/></a> and come back as "a/b".
    const std::string text =
        "<root><q 1x=\"5\" ok=\"7\"/><9z k=\"1\"/><a\\b k=\"3\"/><r s=\"2\"/></root>";
    const std::string file = write("n.cfg.xml", text);
    ConfigFile config;
    ASSERT_TRUE(config.load(file));
    // Only the names XML does not allow, "1x", "9z" and "a\b", are dropped. Their neighbours load,
    // and the load as a whole still succeeds.
    EXPECT_EQ(config.get_int("q/@ok", 0), 7);
    EXPECT_EQ(config.get_int("r/@s", 0), 2);
    EXPECT_FALSE(config.has_value("q/@1x"));
    EXPECT_FALSE(config.has_value("9z/@k"));
    EXPECT_FALSE(config.has_value("a\\b/@k"));
    // Dropped values would be gone for good after the next save, so the original text is kept
    // under the ".bad" name.
    EXPECT_EQ(read(file + ".bad"), text);

    // A value the program adds that XML cannot carry is left out of the file.
    config.add_value("q/@bell", "\x07");
    // An XML name cannot contain a space, just as XML 1.0 cannot carry the character 0x07 above,
    // not even as a reference. The save succeeds without them.
    config.add_value("bad name/@x", "1");
    ASSERT_TRUE(config.save(file));
    const std::string written = read(file);
    pugi::xml_document document;
    EXPECT_EQ(document.load_string(written.c_str()).status, pugi::status_ok) << written;
    ConfigFile again;
    ASSERT_TRUE(again.load(file));
    EXPECT_EQ(again.get_int("q/@ok", 0), 7);
    EXPECT_FALSE(again.has_value("q/@bell"));
    // The second load found nothing wrong, so the first copy still holds the original text.
    EXPECT_EQ(read(file + ".bad"), text);
}

TEST_F(ConfigFileTest, LoadKeysElementsBelowTheDocumentElement) {
    const std::string f =
        write("k.cfg.xml", "<root r=\"0\">\r\n <options b=\"2\" a=\"1\"/><empty/>\r\n"
                           " <options a=\"3\" c=\"4\"/><a><b deep=\"5\"/></a></root>");
    ConfigFile file;
    // Present before the load, to show that loading replaces the contents instead of adding to
    // them.
    file.add_value("stale/@x", "1");
    ASSERT_TRUE(file.load(f));
    EXPECT_FALSE(file.has_value("stale/@x"));
    EXPECT_EQ(file.get_int("options/@a", 0), 1); // the first occurrence wins
    EXPECT_EQ(file.get_int("options/@c", 0), 4);
    // Both "options" elements share one entry: b and a from the first, a and c from the second.
    // The second a stays in the list although lookups find the first.
    EXPECT_EQ(file.elements().at("options").size(), 4u);
    // Attributes of the document element are keyed under its own name, while the paths of the
    // elements below it leave that name out, as in "a/b/@deep".
    EXPECT_EQ(file.get_int("root/@r", -1), 0);
    EXPECT_EQ(file.get_int("a/b/@deep", 0), 5);
    // An element without attributes gets no entry.
    EXPECT_FALSE(file.elements().count("empty"));
    // Keys distinguish capitals, so "A" is a missing key and the default comes back.
    EXPECT_EQ(file.get_int("options/@A", 9), 9);
    EXPECT_EQ(file.get_int("nokey", 9), 9);

    // A failed load leaves the object empty rather than holding the values of the previous file.
    EXPECT_FALSE(file.load(path("missing.cfg.xml")));
    EXPECT_TRUE(file.elements().empty());
}

TEST_F(ConfigFileTest, MalformedFileKeepsWhatWasReadBefore) {
    // The end tag of c does not match the open b, and reading stops there: a and b, read before
    // it, are kept, and d after it is not. The load still returns true.
    const std::string damaged = "<root><a x=\"1\"/><b y=\"2\"></c><d z=\"3\"/>";
    ConfigFile file;
    ASSERT_TRUE(file.load(write("m.cfg.xml", damaged)));
    EXPECT_TRUE(file.has_value("a/@x"));
    EXPECT_TRUE(file.has_value("b/@y"));
    EXPECT_FALSE(file.has_value("d/@z"));
    // The damaged file is kept aside before a save can replace it.
    EXPECT_EQ(read(path("m.cfg.xml.bad")), damaged);
    // The damaged file is moved, not copied, so its old name is free.
    EXPECT_FALSE(std::filesystem::exists(path("m.cfg.xml")));
    ASSERT_TRUE(file.load(write("good.cfg.xml", "<root><a x=\"1\"/></root>")));
    EXPECT_FALSE(std::filesystem::exists(path("good.cfg.xml.bad")));
    // Cut short between two elements: every tag is whole, the file ends
    // inside its document element.
    const std::string cut = "<root><a x=\"1\"/>\r\n  ";
    ASSERT_TRUE(file.load(write("cut.cfg.xml", cut)));
    EXPECT_TRUE(file.has_value("a/@x"));
    EXPECT_EQ(read(path("cut.cfg.xml.bad")), cut);
}

// A file past the limit is set aside without being read: none of its values
// are taken. Sparse, the test writes next to nothing of it.
TEST_F(ConfigFileTest, AFileLargerThanTheLimitIsSetAsideUnread) {
    const std::string file = write("huge.cfg.xml", "<root><a x=\"1\"/></root>\n");
    // Grows the file to one byte past the limit with zero bytes. Its beginning is still good XML,
    // so a load that ignored the size would find a/@x.
    std::filesystem::resize_file(file, tavik::wendle::kConfigFileSizeLimit + 1);
    ConfigFile config;
    EXPECT_FALSE(config.load(file));
    EXPECT_FALSE(config.has_value("a/@x"));
    EXPECT_EQ(config.set_aside_as(), file + ".bad");
    EXPECT_EQ(std::filesystem::file_size(file + ".bad"), tavik::wendle::kConfigFileSizeLimit + 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The file has moved away, so nothing under the old name needs protecting. The next test has
    // the opposite case, where the file stays in place and is_kept is true.
    EXPECT_FALSE(config.is_kept(file));
}

// A second damage keeps the copy the first one kept; a file that cannot be
// opened (no permission: the platform's open refuses it, as root is never
// refused) is no damage: it stays as it is and is never written over.
TEST_F(ConfigFileTest, KeptCopiesStayAndAFileThatCannotBeReadIsNeverWrittenOver) {
    const std::string damaged = "<root><a x=\"1\"/><b y=\"2\"></c>";
    const std::string file = write("s.cfg.xml", damaged);
    // Writing a file below this name makes the name a folder, so the first choice for the copy is
    // taken and ".bad.1" has to be used.
    write("s.cfg.xml.bad/inside", "a folder takes the name");
    ConfigFile config;
    ASSERT_TRUE(config.load(file));
    EXPECT_EQ(config.set_aside_as(), file + ".bad.1");
    EXPECT_EQ(read(file + ".bad.1"), damaged);
    EXPECT_EQ(read(file + ".bad/inside"), "a folder takes the name");

    const std::string good = "<root><options music_volume=\"40\"/></root>";
    write("s.cfg.xml", good);
    // Makes opening files in the test folder fail. It is lifted right after the load, so that the
    // save refused below is refused because the file is kept and not because of this setting.
    platform::set_failing_open_folders({path("")});
    EXPECT_FALSE(config.load(file));
    platform::set_failing_open_folders({});
    EXPECT_TRUE(config.is_kept(file));
    // The ".bad.1" of the earlier load must not linger: the name describes the latest load alone.
    EXPECT_EQ(config.set_aside_as(), "");
    config.set_int("options/@music_volume", 5);
    // The values in memory did not come from this file. Writing them would replace the player's
    // volume of 40 with 5.
    EXPECT_FALSE(config.save(file));
    EXPECT_EQ(read(file), good);
    EXPECT_FALSE(std::filesystem::exists(file + ".bad.2"));
    // The protection belongs to the one path; the same object may be saved elsewhere.
    EXPECT_TRUE(config.save(path("other.cfg.xml")));
    // Readable again, it loads and may be written.
    EXPECT_TRUE(config.load(file));
    // The load replaced the 5 set above with the 40 on disk, and by succeeding it lifted the
    // protection, so the save below goes through.
    EXPECT_EQ(config.get_int("options/@music_volume", 0), 40);
    EXPECT_TRUE(config.save(file));
}

TEST_F(ConfigFileTest, SettersKeepTheirTexts) {
    ConfigFile file;
    // The text written for a bool depends on whether the key exists: the first call adds it as
    // "true", while later calls store "0" or "1". Both forms read back correctly.
    file.set_bool("o/@flag", true);
    EXPECT_EQ(file.find_attribute("o/@flag")->text(), "true");
    file.set_bool("o/@flag", false);
    EXPECT_EQ(file.find_attribute("o/@flag")->text(), "0");
    EXPECT_FALSE(file.get_bool("o/@flag", true));
    file.set_bool("o/@flag", true);
    EXPECT_EQ(file.find_attribute("o/@flag")->text(), "1");
    EXPECT_TRUE(file.get_bool("o/@flag", false));

    file.set_float("o/@f", 0.1f);
    EXPECT_EQ(file.find_attribute("o/@f")->text(), "0.100000001");
    file.set_float("o/@f", 50.0f);
    EXPECT_EQ(file.find_attribute("o/@f")->text(), "50");
    EXPECT_EQ(file.get_float("o/@f", 0), 50.0f);
    file.set_int("o/@i", -3);
    file.set_int("o/@i", 12);
    EXPECT_EQ(file.get_int("o/@i", 0), 12);
    // Seven calls of setters leave three attributes, flag, f and i, because setting an existing
    // key replaces its value instead of adding another.
    EXPECT_EQ(file.elements().at("o").size(), 3u);

    // A text that does not convert takes the default, as a missing key does.
    for (const char* bad : {"abc", "12345678901234567890", "", "1e99"}) {
        ConfigFile options;
        options.add_value("o/@bad", bad);
        EXPECT_EQ(options.get_int("o/@bad", 7), 7) << bad;
        // Twenty digits are too many for an int but make a valid float of about 1.2e19, so this
        // text does not fall back to the default of get_float.
        if (std::string(bad) != "12345678901234567890") {
            EXPECT_EQ(options.get_float("o/@bad", 0.5f), 0.5f) << bad;
        }
    }
    file.add_value("o/@bad", "abc");
    // The default of get_bool is not used for a key that is present: a text that is no bool reads
    // as false.
    EXPECT_FALSE(file.get_bool("o/@bad", true));
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFile) {
    ConfigFile file;
    file.set_int("a/@b", 1);
    write("f.txt", "plain");
    // A plain file stands where the path needs a folder, so the save must fail and leave that file
    // alone.
    EXPECT_FALSE(file.save(path("f.txt/c.cfg.xml")));
    EXPECT_EQ(read(path("f.txt")), "plain");

    const std::string old = write("old.cfg.xml", "previous bytes");
    // The hook makes a step fail by returning true for it. Here that is the writing of the
    // temporary, before the old file is touched.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::write_temporary; // the temporary cannot be made
    });
    EXPECT_FALSE(file.save(old));
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(read(old), "previous bytes");
    // The two files are f.txt and old.cfg.xml; a third would be a temporary left behind.
    EXPECT_EQ(file_count(), 2u);
    EXPECT_TRUE(file.save(old));
    EXPECT_EQ(file_count(), 2u);
}

// A file the next load would refuse for its size is not written: the one
// on disk stays, and so do the settings it holds.
TEST_F(ConfigFileTest, ASaveLargerThanTheLoadLimitIsNotWritten) {
    const std::string old = write("big.cfg.xml", "<root><a x=\"1\"/></root>\n");
    ConfigFile config;
    ASSERT_TRUE(config.load(old));
    // 1,100 values of 1,000 characters make at least 1,100,000 bytes, which has to exceed
    // kConfigFileSizeLimit. If the limit is raised, this amount must grow with it.
    const std::string value(1000, 'v');
    for (int i = 0; i < 1100; ++i)
        config.add_value("e" + std::to_string(i) + "/@v", value);
    // Cleared first, so that the EFBIG seen below was set by this save and is not left from an
    // earlier call.
    errno = 0;
    EXPECT_FALSE(config.save(old));
    EXPECT_EQ(errno, EFBIG); // its own reason, for the player's notice
    EXPECT_EQ(read(old), "<root><a x=\"1\"/></root>\n");
    ConfigFile again;
    ASSERT_TRUE(again.load(old));
    EXPECT_TRUE(again.has_value("a/@x"));
}

// What the load takes, the save writes back: an element of 100,000
// attributes (each of which would take a line of its own past the limit),
// and a file of exactly the limit. Each reads back as it was.
TEST_F(ConfigFileTest, WhatTheLoadTakesTheSaveWritesBack) {
    // Writes n in base 36 to get 100,000 different names of at most four digits. For 99999 the
    // remainders are 27, 5, 5 and 2, each put in front of the last, which gives "255r".
    const auto base36 = [](int n) {
        std::string digits;
        // The body runs once even for 0, which gives "0" rather than an empty name ending.
        do {
            digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
            n /= 36;
        } while (n != 0);
        return digits;
    };
    std::string wide = "<root><options music_volume=\"33\"/><wide";
    for (int i = 0; i < 100000; ++i)
        wide += " a" + base36(i) + "=\"" + std::to_string(i % 10) + "\"";
    wide += "/></root>\n";
    ASSERT_LT(wide.size(), tavik::wendle::kConfigFileSizeLimit);
    const std::string head = "<root><options music_volume=\"33\"/><!-- ";
    const std::string tail = " --></root>\n";
    // The filler takes what head and tail leave of the limit. It sits inside an XML comment, so
    // the file is full while holding a single value.
    const std::string exact =
        head + std::string(tavik::wendle::kConfigFileSizeLimit - head.size() - tail.size(), 'x') +
        tail;
    ASSERT_EQ(exact.size(), tavik::wendle::kConfigFileSizeLimit);
    // The number in each tuple is how many attributes the element "wide" must have after the round
    // trip; the second file has no such element, hence 0.
    for (const auto& [name, bytes, attributes] :
         {std::tuple{"100,000 attributes", wide, 100000u}, std::tuple{"exactly the limit", exact, 0u}}) {
        SCOPED_TRACE(name);
        const std::string file = write("options.cfg.xml", bytes);
        ConfigFile read_first;
        ASSERT_TRUE(read_first.load(file));
        EXPECT_EQ(read_first.set_aside_as(), "");
        EXPECT_EQ(read_first.get_int("options/@music_volume", 0), 33);
        ASSERT_TRUE(read_first.save(file));
        // A larger result would be set aside by the next load, losing the settings just saved.
        EXPECT_LE(std::filesystem::file_size(file), tavik::wendle::kConfigFileSizeLimit);
        ConfigFile read_back;
        ASSERT_TRUE(read_back.load(file));
        EXPECT_EQ(read_back.set_aside_as(), "");
        EXPECT_EQ(read_back.get_int("options/@music_volume", 0), 33);
        const auto found = read_back.elements().find("wide");
        EXPECT_EQ(found == read_back.elements().end() ? 0u : found->second.size(), attributes);
        if (attributes != 0) {
            // The last attribute of the loop, a255r, has the value 99999 % 10 = 9.
            EXPECT_EQ(read_back.find_attribute("wide/@a" + base36(99999))->text(), "9");
            // Lists the values in the order the file object holds them, so the comparison also
            // notices attributes that were reordered or repeated.
            const auto texts = [](const ConfigFile& config) {
                std::vector<std::string> all;
                for (const auto& [key, list] : config.elements())
                    for (const auto& [attribute, value] : list)
                        all.push_back(key + "/@" + attribute + "=" + value.text());
                return all;
            };
            EXPECT_EQ(texts(read_back), texts(read_first));
        }
        EXPECT_FALSE(std::filesystem::exists(file + ".bad"));
    }
}

// A file within the limit whose values the save could not write back within
// it (each ">" is written as "&gt;") is damage: set aside, none of it taken,
// rather than read and never saved again.
TEST_F(ConfigFileTest, AFileTheSaveCouldNotWriteBackIsSetAside) {
    // The 300,000 characters take one byte each when loaded but four when saved, so 1,200,000
    // bytes would have to be written.
    const std::string bytes =
        "<root><options music_volume=\"33\" v=\"" + std::string(300000, '>') + "\"/></root>\n";
    const std::string file = write("quotes.cfg.xml", bytes);
    ConfigFile config;
    EXPECT_FALSE(config.load(file));
    EXPECT_FALSE(config.has_value("options/@music_volume"));
    EXPECT_EQ(config.set_aside_as(), file + ".bad");
    EXPECT_TRUE(read(file + ".bad") == bytes); // not printed: 300 KB
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ConfigFileTest, AttributeMapNumbersListElements) {
    // A name ending in a dot marks a list element: its number is put after the dot, so the second
    // "slot." becomes "slot.2". Names without the dot, such as "language", stay as they are.
    const std::string f = write("s.xml", "<settings v=\"1\">"
                                         "<language lang=\"en\"/>"
                                         "<slot. n=\"a\"><item. k=\"1\"/><item. k=\"2\"/></slot.>"
                                         "<slot. n=\"b\"><item. k=\"3\"/></slot.>"
                                         "<path folder=\"x\" other=\"y\"/>"
                                         "</settings>");
    ConfigAttributeMap map(f);
    EXPECT_TRUE(map.loaded());
    EXPECT_EQ(map.get("settings/@v"), "1");
    EXPECT_EQ(map.get("language/@lang"), "en");
    EXPECT_EQ(map.get("slot.1/@n"), "a");
    EXPECT_EQ(map.get("slot.2/@n"), "b");
    EXPECT_EQ(map.get("slot.1/item.1/@k"), "1");
    EXPECT_EQ(map.get("slot.1/item.2/@k"), "2");
    EXPECT_EQ(map.get("slot.2/item.1/@k"), "3"); // numbering restarts in the next slot
    // A missing key gives an empty text, so contains is needed to tell it from a value that is
    // empty.
    EXPECT_EQ(map.get("absent/@x"), "");
    EXPECT_FALSE(map.contains("absent/@x"));

    // The stale entry shows that get_attributes replaces the contents of the map it is given.
    std::map<std::string, ConfigAttribute> attributes{{"stale", ConfigAttribute("1")}};
    map.get_attributes("path", attributes);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes["folder"].text(), "x");
    EXPECT_EQ(attributes["other"].text(), "y");

    EXPECT_FALSE(map.load(path("missing.xml")));
    EXPECT_FALSE(map.loaded());
    EXPECT_TRUE(map.values().empty());
}

// An end tag restarts every count whose path holds the closing element's
// path, with more after it: lists nested in it, and also lists elsewhere
// whose path merely holds those characters.
TEST_F(ConfigFileTest, AttributeMapRestartsTheCountsAnEndTagNames) {
    // The second case, step by step: the first "ab." is stored as ab.1 with 1. The end of "a"
    // restarts the count, since the path of "ab." begins with the same characters. The next "ab."
    // is therefore ab.1 again and replaces the 1 with 2, and the last becomes ab.2 with 3.
    const std::pair<const char*, const char*> cases[] = {
        {"<r><a. v=\"1\"><b. w=\"1\"/><b. w=\"2\"/></a.><a. v=\"2\"><b. w=\"3\"/></a.></r>",
         "a.1/@v=1 a.1/b.1/@w=1 a.1/b.2/@w=2 a.2/@v=2 a.2/b.1/@w=3 "},
        {"<r><ab. v=\"1\"/><a x=\"1\"/><ab. v=\"2\"/><ab. v=\"3\"/></r>",
         "a/@x=1 ab.1/@v=2 ab.2/@v=3 "},
        {"<x. v=\"1\"/><x. v=\"2\"/><x v=\"0\"/><x. v=\"3\"/>", "x.1/@v=3 x.2/@v=2 x/@v=0 "},
        {"<r><a/b. v=\"1\"></b.><a/b. v=\"2\"></b.></a></r>", "a/a/b.1/@v=2 a/b.1/@v=1 "},
        {"<r><p><q. v=\"1\"/></p><p><q. v=\"2\"/></p><p.q. v=\"3\"/><p x=\"1\"/><p.q. v=\"4\"/></r>",
         "p.q.1/@v=4 p/@x=1 p/q.1/@v=2 "},
    };
    for (const auto& [document, expected] : cases) {
        ConfigAttributeMap map(write("l.xml", document));
        std::string got;
        // Joins the values in the byte order of their keys, where "." comes before "/"; this is
        // why x.1 stands ahead of x in the expected text.
        for (const auto& [key, value] : map.values())
            got += key + "=" + value.text() + " ";
        EXPECT_EQ(got, expected) << document;
    }
}
