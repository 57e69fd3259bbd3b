// Previews of the property window: sizes and pixels of registered drawables,
// by name and by node path, property name and manager file.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "velk/graphics/Graphics.h"
#include "wendle/drawing_target.h"
#include "wendle/prop_wnd/PropertyWndInfo.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::wendle::PropertyWndInfoHolder;

class Box : public tavik::wendle::PreviewDrawable {
public:
    Box(Point2<int> p, Dimensions2<int> d, Velk::Color c = Velk::Color(255, 0, 0, 255))
        : p_(p), d_(d), c_(c) {}
    Point2<int> position() override { return p_; }
    Dimensions2<int> size() override { return d_; }
    // Draws at its own origin and ignores p_. Moving the picture to position() is left to the
    // holder, which the keyed test checks by pixel.
    void draw(Velk::Graphics& g) override {
        g.SetColor(c_);
        g.FillRect(0, 0, d_.width, d_.height);
    }

private:
    Point2<int> p_;
    Dimensions2<int> d_;
    Velk::Color c_;
};

// A field of -1 means that no size was reported, so the tests compare with Size{} where no preview
// is expected.
struct Size {
    int width = -1, height = -1, stride = -1, format = -1;
    bool operator==(const Size&) const = default;
};

Size size_of(PropertyWndInfoHolder& h, const std::string& name, int mask) {
    Size s;
    h.preview_size(name, &s.width, &s.height, &s.stride, &s.format, mask);
    return s;
}

class PreviewTest : public WendleTest {
protected:
    // The holder is destroyed before the base cleans up. `info` refers to it and must not be used
    // after this point.
    void TearDown() override {
        tavik::wendle::destroy_property_wnd_info();
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
    PropertyWndInfoHolder& info = tavik::wendle::make_property_wnd_info();
};

TEST_F(PreviewTest, SizesCoverTheEntriesOfTheMask) {
    // The picture reaches from the origin to the farthest edges: 20 + 5 = 25 wide and 10 high,
    // with 25 * 4 = 100 bytes a row. Mask 2 selects only the second box, which gives the same
    // extent, as 5 + 5 is also 10. Mask 4 selects neither.
    info.add_entry("two", std::make_shared<Box>(Point2<int>{0, 0}, Dimensions2<int>{10, 10}), 1);
    info.add_entry("two", std::make_shared<Box>(Point2<int>{20, 5}, Dimensions2<int>{5, 5}), 3);
    EXPECT_EQ(size_of(info, "two", 1), (Size{25, 10, 100, 5}));
    EXPECT_EQ(size_of(info, "two", 2), (Size{25, 10, 100, 5}));
    EXPECT_EQ(size_of(info, "two", 4), Size{});
    EXPECT_EQ(size_of(info, "absent", 1), Size{});
    EXPECT_EQ(&tavik::wendle::make_property_wnd_info(), &info);
}

TEST_F(PreviewTest, RenderingCopiesThePictureWhenItFits) {
    info.add_entry("red", std::make_shared<Box>(Point2<int>{0, 0}, Dimensions2<int>{10, 10}), 1);
    std::vector<uint32_t> buffer(100, 0xABABABABu);
    // 10 * 10 pixels of 4 bytes need 400. With 399 nothing is copied, not even a part, and the
    // result is 0; otherwise it is the number of bytes written.
    EXPECT_EQ(info.render_preview("red", buffer.data(), 399, 1), 0);
    EXPECT_EQ(buffer, std::vector<uint32_t>(100, 0xABABABABu));
    EXPECT_EQ(info.render_preview("red", buffer.data(), 400, 2), 0);
    EXPECT_EQ(info.render_preview("red", buffer.data(), 400, 1), 400);
    EXPECT_EQ(buffer, std::vector<uint32_t>(100, 0xFFFF0000u));
}

TEST_F(PreviewTest, EmptyOrOversizedPicturesGiveNothing) {
    const struct {
        Point2<int> p;
        Dimensions2<int> d;
    } bad[] = {
        {{0, 0}, {-5, 10}},
        {{-20, 0}, {10, 10}},
        {{0, 0}, {0, 10}},
        {{INT_MAX, 0}, {INT_MAX, 1}},   // the right edge past int
        {{0, 0}, {100000, 100000}},     // bytes past int
        {{0, 0}, {INT_MAX / 2, 1}},     // the stride past int
    };
    // Only 16 bytes, although INT_MAX is passed as the size below. A bad picture must therefore be
    // refused before anything is copied.
    std::vector<uint32_t> buffer(4, 7);
    for (const auto& b : bad) {
        info.add_entry("bad", std::make_shared<Box>(b.p, b.d), 1);
        EXPECT_EQ(size_of(info, "bad", 1), Size{}) << b.d.width;
        EXPECT_EQ(info.render_preview("bad", buffer.data(), INT_MAX, 1), 0);
        // Removed in each round, because entries under one name are measured together and would
        // affect the next case.
        info.remove_entries("bad");
    }
    EXPECT_EQ(buffer, std::vector<uint32_t>(4, 7));
}

TEST_F(PreviewTest, KeyedEntriesGoThroughTheManagersFile) {
    use_property_files("<root/>");
    // Registered under the manager's id but looked up by that manager's file: lang.xml finds the
    // entry and common.xml does not.
    info.add_entry("root/a", "icon", tavik::wendle::kLangPropertyManagerId,
                   std::make_shared<Box>(Point2<int>{2, 3}, Dimensions2<int>{4, 4}), 1);
    Size s;
    info.preview_size("root/a", "icon", path("lang.xml"), &s.width, &s.height, &s.stride,
                      &s.format, 1);
    // 2 + 4 wide and 3 + 4 high, with 24 bytes a row. That makes 7 * 24 = 168 bytes, or 42 pixels,
    // for the buffer below.
    EXPECT_EQ(s, (Size{6, 7, 24, 5}));
    Size none;
    info.preview_size("root/a", "icon", path("common.xml"), &none.width, &none.height,
                      &none.stride, &none.format, 1);
    EXPECT_EQ(none, Size{});
    std::vector<uint32_t> buffer(42, 0);
    EXPECT_EQ(info.render_preview("root/a", "icon", path("lang.xml"), buffer.data(), 168, 1), 168);
    // Row 3, column 2 is the top left corner of the box; the pixel at the origin lies outside it
    // and stays 0.
    EXPECT_EQ(buffer[3 * 6 + 2], 0xFFFF0000u);
    EXPECT_EQ(buffer[0], 0u);
    info.remove_entries("root/a", "icon", tavik::wendle::kLangPropertyManagerId);
    // Removing something that was never added, under an unknown manager, must do no harm.
    info.remove_entries("root/x", "icon", "nobody");
    EXPECT_EQ(info.render_preview("root/a", "icon", path("lang.xml"), buffer.data(), 168, 1), 0);
}

} // namespace
