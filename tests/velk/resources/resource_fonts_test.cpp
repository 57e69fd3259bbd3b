/*
 * Loads descriptor fonts in two ways, through manifest records and through a font handle. The
 * first test checks which records end up sharing one font object, the second that a changed
 * descriptor is read again into the object already held.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/text/font_fixture.h"

namespace {

using ResourceFontsTest = font_test::FontFixture;

TEST_F(ResourceFontsTest, FontRecordsShareFontsAndTakeTags) {
    Write("fonts/test.txt", TestFontText());
    std::ofstream("res.xml") << "<ResourceManifest><Resources id=\"G\">"
                                "<Font id=\"f\" path=\"fonts/test.txt\" tags=\"bold, shadow\"/>"
                                "<Font id=\"ref\" path=\"!ref:f\"/>"
                                "<Font id=\"same\" path=\"FONTS\\TEST.TXT\"/>"
                                "<Font id=\"pictured\" path=\"fonts/test.txt\" image=\"x.png\"/>"
                                "</Resources></ResourceManifest>";
    Velk::ResourceManager m(&app);
    ASSERT_TRUE(m.ReadManifestFile("res.xml")) << m.ErrorText();
    ASSERT_TRUE(m.LoadGroup("G")) << m.ErrorText();
    auto font = std::dynamic_pointer_cast<Velk::ImageFont>(m.PeekFont("f"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->HasTag("bold"));
    EXPECT_TRUE(font->HasTag("shadow"));
    // The tag text is split at the comma, which belongs to no tag.
    EXPECT_FALSE(font->HasTag("bold,"));
    EXPECT_EQ(m.PeekFont("ref"), m.PeekFont("f"));
    // The path differs only in case and in its backslash, so it must lead to the same font object.
    EXPECT_EQ(m.PeekFont("same"), m.PeekFont("f"));
    // LoadGroup succeeds although this record, which also names an image, ends up with no font.
    EXPECT_EQ(m.PeekFont("pictured"), nullptr);
}

TEST_F(ResourceFontsTest, ADescriptorReloadsWithoutTheReloadFlag) {
    Write("fonts/test.txt", TestFontText());
    Velk::ResourceFont handle("fonts/test.txt", "");
    ASSERT_FALSE(handle.is_empty());
    EXPECT_EQ(handle.font->GetAscent(), 6);
    auto held = handle.font;

    Write("fonts/test.txt", TestFontText() + L"LayerSetAscent Main 9;\n");
    struct stat st {};
    ASSERT_EQ(::stat("fonts/test.txt", &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    // Moves the modification time 10 s on, so the change shows even if both writes got the same
    // time stamp.
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, "fonts/test.txt", times, 0), 0);
    handle.check_reload();
    // The pointer stays the same while its ascent goes from 6 to 9, so holders of the font see the
    // new data.
    EXPECT_EQ(handle.font, held);
    EXPECT_EQ(held->GetAscent(), 9);
}

} // namespace
