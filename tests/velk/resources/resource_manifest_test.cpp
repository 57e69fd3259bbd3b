/*
 * Checks how manifest text turns into image, sound and font records, mostly without loading what
 * they name. Read parses a text and reports success through a flag, after which the tests look
 * records up by id or compare the error text. The last test goes one step further and has the
 * manager add up a group's memory from the files its records point to.
 */
#include "resource_fixture.h"

using velk_test::ResourceTest;

namespace {

using ManifestTest = ResourceTest;

// These tests start threads (the mark that runs them under ThreadSanitizer).
using ManifestTestThreads = ManifestTest;

TEST_F(ManifestTestThreads, DefaultsGiveIdPathAndGroup) {
    bool ok = false;
    // The default path ends in a backslash, which must come out as one forward slash in the joined
    // path.
    auto m = Read("<ResourceManifest>\n<Resources id=\"Common\">\n"
                  "<SetDefaults path=\"data\\\" idprefix=\"IMG_\"/>\n"
                  "<Image path=\"images/ok.png\"/>\n"
                  "<Image id=\"strip\" path=\"s.png\" rows=\"2\" cols=\"4\" anim=\"pingpong\"/>\n"
                  "<Sound path=\"a.b/readme\"/>\n"
                  "<Sound path=\"sound.ogg\" volume=\"0.5\" pan=\"x\"/>\n"
                  "</Resources>\n</ResourceManifest>\n",
                  &ok);
    ASSERT_TRUE(ok) << m->ErrorText();
    // With no id given, the id is the prefix plus the file name without folder and extension:
    // images/ok.png becomes IMG_ok.
    auto* image = m->FindImageRes("IMG_ok");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->path, "data/images/ok.png");
    EXPECT_EQ(image->group, "Common");

    auto* strip = m->FindImageRes("IMG_strip");
    ASSERT_NE(strip, nullptr);
    // Ping-pong runs forward and then back without repeating either end, so 4 frames give 6
    // entries: 0 to 3, then 2 and 1. The strip of 2 rows by 4 columns counts as 4 frames here, not
    // 8.
    EXPECT_EQ(strip->animInfo.frameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(strip->animInfo.frameCount, 6);

    // The dot belongs to the folder a.b, so it must not be taken for the start of an extension.
    ASSERT_NE(m->FindSoundRes("IMG_readme"), nullptr);
    auto* sound = m->FindSoundRes("IMG_sound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->volume, 0.5);
    EXPECT_EQ(sound->panning, 0); // a value that does not scan keeps the default
}

TEST_F(ManifestTestThreads, ErrorsKeepTheFirstTextWithLineAndFile) {
    const std::string head = "<ResourceManifest>\n<Resources id=\"Common\">\n";
    const std::string tail = "</Resources>\n</ResourceManifest>\n";
    // Here text is the beginning of the expected error, not necessarily all of it.
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"no path", "<Image id=\"x\"/>\n", "No path specified. on Line 3 in File 'res.xml'"},
        {"bad anim", "<Image path=\"a.png\" anim=\"bounce\"/>\n", "Invalid animation type."},
        {"duplicate", "<Image path=\"a.png\" rows=\"2\"/>\n<Image path=\"x/a.png\"/>\n",
         "Resource already defined."},
        {"sys font size 0", "<Font path=\"!sys:Arial\" size=\"0\" bold=\"false\"/>\n",
         "SysFont needs point size"},
        {"text in image", "<Image path=\"a.png\">hello</Image>\n", "Unexpected element found."},
        {"nested section", "<Sounds/>\n", "Invalid Section 'Sounds'"},
    };
    for (const Case& c : cases) {
        // Starts as true, so the check fails unless the read itself reports the error.
        bool ok = true;
        auto m = Read(head + c.body + tail, &ok);
        EXPECT_FALSE(ok) << c.name;
        // Comparing only the beginning spares most cases the line and file ending; the no path
        // case below checks the full text once.
        EXPECT_EQ(m->ErrorText().substr(0, c.text.size()), c.text) << c.name;
        if (std::string(c.name) == "no path") {
            EXPECT_EQ(m->ErrorText(), c.text);
        }
        if (std::string(c.name) == "bad anim") {
            EXPECT_NE(m->FindImageRes("a"), nullptr) << "the record stays";
        }
        // Both a.png and x/a.png yield the id a. The second record names no rows, so a count of 2
        // shows that it did not replace the first.
        if (std::string(c.name) == "duplicate") {
            EXPECT_EQ(m->FindImageRes("a")->rows, 2) << "the first record is unchanged";
        }
    }

    Velk::ResourceManager missing(app.get());
    // A file that cannot be found is reported without the line and file ending that parse errors
    // carry.
    EXPECT_FALSE(missing.ReadManifestFile("nope.xml"));
    EXPECT_EQ(missing.ErrorText(), "Resource file not found: nope.xml");
}

TEST_F(ManifestTestThreads, RecordDetails) {
    bool ok = false;
    auto m = Read("<ResourceManifest><Resources id=\"G\">"
                  "<Image path=\"x.png\" anim=\"Loop\"/>"
                  "<Sound path=\"x.ogg\"/>"
                  "<Image id=\"d\" path=\"d.png\" anim=\"once\" cols=\"3\" framedelay=\"7\""
                  " perframedelay=\"\"/>"
                  "<Image id=\"l\" path=\"l.png\" anim=\"none\" framemap=\"10, 20,30\"/>"
                  "<Image id=\"m\" path=\"m.png\" anim=\"once\" framemap=\"10, 20,30\"/>"
                  "<Font id=\"s\" path=\"!sys:Sans\" size=\"12\" bold=\"false\"/>"
                  "</Resources></ResourceManifest>",
                  &ok);
    ASSERT_TRUE(ok) << m->ErrorText();
    // The animation name is matched whatever its case: Loop here, lower case elsewhere.
    EXPECT_EQ(m->FindImageRes("x")->animInfo.type, Velk::AnimationDescription::Loop);
    EXPECT_NE(m->FindSoundRes("x"), nullptr) << "an image and a sound may share an id";
    // An empty perframedelay leaves framedelay to fill all three frames with 7.
    EXPECT_EQ(m->FindImageRes("d")->animInfo.frameDelays, (std::vector<int>{7, 7, 7}));
    // With anim set to none the frame map is not read at all; the record m has the same map and
    // keeps it.
    EXPECT_TRUE(m->FindImageRes("l")->animInfo.frameMap.empty());
    EXPECT_EQ(m->FindImageRes("m")->animInfo.frameMap, (std::vector<int>{10, 20, 30}));
    auto* font = m->FindFontRes("s");
    // The presence of the bold attribute sets the flag, whatever its text says.
    EXPECT_TRUE(font->sysFont && font->bold);
    // The !sys: mark is taken off, leaving the bare font name.
    EXPECT_EQ(font->path, "Sans");

    bool none = true;
    auto empty = Read("just text, no tag", &none);
    EXPECT_FALSE(none);
    EXPECT_EQ(empty->ErrorText().find(" in File 'res.xml'") != std::string::npos, true)
        << empty->ErrorText();
}

TEST_F(ManifestTestThreads, AFileEndingAfterACompleteRecordReads) {
    bool ok = false;
    // Neither Resources nor ResourceManifest is closed. That is accepted because the last record
    // is complete; a file broken off inside a tag is an error, as the malformed case of the next
    // test shows.
    auto m = Read("<ResourceManifest><Resources id=\"G\"><Image path=\"a.png\"/>", &ok);
    EXPECT_TRUE(ok) << m->ErrorText();
    EXPECT_NE(m->FindImageRes("a"), nullptr);
}

TEST_F(ManifestTestThreads, BadInputEndsWithAnErrorAndKeepsEarlierRecords) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // 1 << 20 is 1048576 characters, used for a path and for a variant in the same record.
    const std::string big(1 << 20, 'x');
    const Case cases[] = {
        {"malformed", "<ResourceManifest><Resources id=\"G\"><Image path=\"a.png\"/><Image <</",
         false},
        {"wrong root",
         "<Manifest><Resources id=\"G\"><Image path=\"a.png\"/></Resources></Manifest>", false},
        {"text at top", "<ResourceManifest>junk<Resources id=\"G\"/></ResourceManifest>", false},
        {"no group id",
         "<ResourceManifest><Resources><Image path=\"b.png\"/></Resources>"
         "</ResourceManifest>",
         false},
        {"huge numbers",
         "<ResourceManifest><Resources id=\"G\"><Image path=\"a.png\"/>"
         "<Image path=\"h.png\" rows=\"99999999999\" cols=\"-5\" anim=\"loop\""
         " framedelay=\"2147483647\" begindelay=\"2147483640\" enddelay=\"2147483646\""
         " perframedelay=\"2147483647,2147483647,-99999999999\"/>"
         "<Image path=\"z.png\" rows=\"0\" cols=\"1000000000\" anim=\"once\"/>"
         "</Resources></ResourceManifest>",
         true},
        {"megabyte attribute",
         "<ResourceManifest><Resources id=\"G\"><Image path=\"a.png\"/><Image path=\"" + big +
             "\" variant=\"" + big + "\"/></Resources></ResourceManifest>",
         true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a read that never sets the flag fails
        // either way.
        bool ok = !c.ok;
        auto m = Read(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << m->ErrorText();
        if (!c.ok) {
            EXPECT_FALSE(m->ErrorText().empty()) << c.name;
        }
        // These two texts hold no record a: one names only b.png and the other has no image. The
        // remaining cases must keep a even when the read fails, the wrong root included.
        if (std::string(c.name) != "no group id" && std::string(c.name) != "text at top") {
            EXPECT_NE(m->FindImageRes("a"), nullptr) << c.name;
        }
        if (std::string(c.name) == "huge numbers") {
            auto* h = m->FindImageRes("h");
            ASSERT_NE(h, nullptr);
            // 99999999999 does not fit 32 bits and is held at the largest int instead of wrapping.
            EXPECT_EQ(h->rows, INT32_MAX);
            // The number of frames is capped at 8192 however many rows are claimed; z reaches the
            // same cap through its columns, although its rows are 0.
            EXPECT_EQ(h->animInfo.frameCount, 8192);
            // The delays alone add up to far more than 32 bits hold, so the total must stop at the
            // largest int and not turn negative.
            EXPECT_EQ(h->animInfo.totalTime, INT32_MAX);
            EXPECT_EQ(m->FindImageRes("z")->animInfo.frameCount, 8192);
        }
    }
}

} // namespace

namespace {

// The memory a group takes, estimated without loading it: 4 bytes a pixel
// from each picture's header, a font descriptor's picture beside it, a sound
// file's bytes; references and missing files count nothing.
TEST_F(ManifestTestThreads, AGroupsMemoryNeedComesFromItsFilesHeaders) {
    // 30 * 20 pixels at 4 bytes make 2400 bytes.
    WritePng("data/a.png", 30, 20, 0xFF102030u);
    WritePng("data/b.png", 7, 3, 0x80FFFFFFu);
    WritePng("data/fonts/body.png", 100, 16, 0xFFFFFFFFu);
    // The descriptor's own bytes are not counted; it only leads to body.png beside it, which gives
    // 100 * 16 * 4 = 6400.
    Write("data/fonts/body.txt", "Define x 1\n");
    Write("data/click.wav", std::string(1234, 'w'));
    // It starts like a PNG but has no header to take a size from, so it must add nothing.
    Write("data/broken.png", "\x89PNG\r\n\x1a\n not a header");
    bool ok = false;
    // The paths b and click have no extension, so the estimate has to find b.png and click.wav by
    // itself.
    auto m = Read("<ResourceManifest>\n<Resources id=\"Common\">\n"
                  "<SetDefaults path=\"data\" idprefix=\"\"/>\n"
                  "<Image id=\"a\" path=\"a.png\"/>\n"
                  "<Image id=\"b\" path=\"b\"/>\n"
                  "<Font id=\"body\" path=\"fonts/body.txt\"/>\n"
                  "<Font id=\"again\" path=\"!ref:body\"/>\n"
                  "<Sound id=\"click\" path=\"click\"/>\n"
                  "<Image id=\"gone\" path=\"missing.png\"/>\n"
                  "<Image id=\"broken\" path=\"broken.png\"/>\n"
                  "</Resources>\n<Resources id=\"Map\">\n"
                  "<Image id=\"map\" path=\"a.png\"/>\n"
                  "</Resources>\n</ResourceManifest>\n",
                  &ok);
    ASSERT_TRUE(ok) << m->ErrorText();
    // 2400 + 84 + 6400 + 1234 = 10118; the reference, the missing picture and the broken one add
    // 0.
    EXPECT_EQ(m->GroupMemoryNeed("Common"), 30u * 20 * 4 + 7 * 3 * 4 + 100 * 16 * 4 + 1234);
    // The group is found under another case, and a.png counts in full here although Common counted
    // it too.
    EXPECT_EQ(m->GroupMemoryNeed("map"), 30u * 20 * 4);
    // An unknown group needs 0 bytes and is not an error.
    EXPECT_EQ(m->GroupMemoryNeed("Town"), 0u);
    EXPECT_EQ(m->GroupNames(), (std::vector<std::string>{"Common", "Map"}));
}

} // namespace
