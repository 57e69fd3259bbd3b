/*
 * Checks how the eight direction strips of a bug animation are built from five pictures, and how
 * pictures are mirrored for the missing directions. A selecter is made for one animation name and
 * asked for a bug's strips, which it keeps and hands out again as the same objects. Pictures must
 * be registered in the skin before the strips are first requested, because that request loads
 * them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/farm/field_fixture.h"
#include "game/farm/visuals/ChangeCapacityObject.h"

using tavik::quorvanel::BugAnimationSelecter;
using tavik::test::pixel;
using tavik::test::solid_image;

namespace {

// Registers the five pictures of an animation in a bug's folder.
void add_bug_pictures(tavik::test::SkinFiles& skin, const std::string& folder,
                      const std::string& anim) {
    // The colour grows by one per picture, from 0xFF000010 for "up" to 0xFF000014 for "down", so
    // one pixel tells which file a strip came from.
    uint32_t colour = 0xFF000010u;
    for (const char* d : {"up", "right_up", "right", "right_down", "down"})
        skin.add_image("data/bugs/" + folder + "/" + anim + "/" + d, solid_image(4, 2, colour++));
}

} // namespace

TEST_F(FieldTest, BugStripsAreCompleteFromFivePicturesAndShared) {
    make_properties({}, {}, R"(<?xml version="1.0" encoding="utf-8"?>
<root><bugs><beetle><anims><move anim_cols="4" anim_rows="2"/></anims></beetle></bugs></root>)");
    add_bug_pictures(skin(), "beetle", "move");
    BugAnimationSelecter move("move");
    EXPECT_FALSE(move.has("beetle"));
    EXPECT_EQ(move.frame_path("beetle", "beetle", 5), "data/bugs/beetle/move/right_up");
    // Index 0 gives a "left" path although no such picture is registered, so a path is no proof of
    // a file.
    EXPECT_EQ(move.frame_path("beetle", "other", 0), "data/bugs/beetle/move/left"); // first folder

    const auto strips = move.images("beetle", "beetle");
    ASSERT_EQ(strips.size(), 8u);
    for (const auto& s : strips)
        ASSERT_TRUE(s);
    // The "up" picture (the first colour) as its file holds it.
    EXPECT_EQ(pixel(*std::dynamic_pointer_cast<Velk::MemoryImage>(strips[2]), 0, 0), 0xFF000010u);
    // These compare pointers: neighbouring indices share one image object, not just equal pixels.
    EXPECT_EQ(strips[4], strips[5]);
    EXPECT_EQ(strips[0], strips[1]);
    EXPECT_EQ(strips[6], strips[7]);
    EXPECT_NE(strips[1], strips[5]);
    EXPECT_TRUE(move.has("beetle"));
    EXPECT_EQ(move.images("beetle", "beetle"), strips); // a second bug of the name
    EXPECT_EQ(strips[3]->columns, 4);
    EXPECT_EQ(strips[3]->rows, 2);

    // A change made with the property tools reaches every strip at once.
    set_property("bugs", "root/bugs/beetle/anims/move", "anim_cols", "6");
    EXPECT_EQ(strips[0]->columns, 6);
    EXPECT_EQ(strips[2]->columns, 6);
}

TEST_F(FieldTest, BugStripsWithoutPicturesOrDataStayEmpty) {
    BugAnimationSelecter stand("stand"); // no property managers either
    const auto strips = stand.images("ghost", "stand");
    ASSERT_EQ(strips.size(), 8u);
    for (const auto& s : strips)
        EXPECT_FALSE(s);
    // An entry counts as present once it was requested, even if all eight strips are null.
    EXPECT_TRUE(stand.has("ghost"));
}

TEST_F(FieldTest, BugStripsLoadedFromTwoThreadsAreTheSame) {
    make_properties();
    add_bug_pictures(skin(), "ant", "stand");
    BugAnimationSelecter stand("stand");
    BugAnimationSelecter::Strips a, b;
    // Each thread writes its own result, and a is read only after the join, so the selecter is the
    // only object both use.
    std::thread loader([&] { a = stand.images("ant", "ant"); });
    b = stand.images("ant", "ant");
    loader.join();
    EXPECT_EQ(a, b);
    ASSERT_TRUE(a[1]);
}

TEST_F(FieldTest, MirroredCopyReversesRowsAndKeepsTheFrameGrid) {
    auto source = solid_image(3, 2, 0);
    // Gives six distinct greens, 0xFF002000 up to 0xFF00C000, so a misplaced pixel cannot go
    // unnoticed.
    for (int i = 0; i < 6; ++i)
        source->GetBits()[i] = 0xFF000000u | (0x20u * (i + 1)) << 8;
    source->BitsChanged();
    source->rows = 2;
    source->columns = 3;
    Velk::MemoryImage plain;
    tavik::quorvanel::copy_into_memory_image(source.get(), plain);
    const auto mirrored = tavik::quorvanel::mirrored_image_copy(*source);
    ASSERT_EQ(mirrored->GetWidth(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel(*mirrored, x, y), pixel(plain, 2 - x, y));
    EXPECT_EQ(mirrored->rows, 2);
    EXPECT_EQ(mirrored->columns, 3);

    skin().add_image("pics/arrow", source);
    // Column 0 of the mirrored row must show source column 2, written as 0xFF006000.
    EXPECT_EQ(pixel(*tavik::quorvanel::mirrored_skin_image("pics/arrow"), 0, 0),
              pixel(plain, 2, 0));
    EXPECT_THROW(tavik::quorvanel::mirrored_skin_image("pics/none"), std::runtime_error);
}
