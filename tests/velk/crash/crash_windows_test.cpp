// The crash helper's windows as laid out and drawn, without a display.
#include <gtest/gtest.h>

#include "platform/crash/crashui.h"
#include "velk/crash/CrashHelper.h"

namespace {

using namespace Velk;
using platform::crashui::Rect;

// Each call builds an equal report, so a test can call it again for the expected text instead of
// keeping a copy. The text uses CR LF line ends, which the layout must carry unchanged into the
// report field.
CrashReport sample_report() {
    CrashReport r;
    r.title = "Exception at 000F:000012D6";
    r.text = "Exception: Access Violation (code 0xc0000005) at address 0000000000419136 in thread 1A\r\n"
             "Module: crash_child\r\n";
    return r;
}

TEST(CrashWindows, FatalErrorLayoutWithAndWithoutAHost) {
    // With the first argument false there is no Send button, and Close Now takes the whole row.
    // With it true, the third argument decides only whether Send can be pressed.
    const auto alone = CrashWindowLayout(sample_report(), false, true);
    EXPECT_EQ(alone.title, "Fatal Error!");
    EXPECT_EQ(alone.client, (Rect{64, 64, 400, 300}));
    // The controls stack with a margin of 8. The header ends at 8 + 84 = 92, where the report
    // starts and runs to 260. The button starts 8 lower at 268 and ends at 292, which leaves 8 of
    // the 300 high client.
    EXPECT_EQ(platform::crashui::LayoutList(alone),
              "1 text 8 8 384 84 \n"
              "2 text 8 92 384 168 \n"
              "4 button 8 268 384 24 default Close Now\n");
    EXPECT_EQ(alone.Find(kHeaderId)->text, "An unexpected error has occured!");
    EXPECT_EQ(alone.Find(kReportId)->text, sample_report().text);

    const auto noApp = CrashWindowLayout(sample_report(), true, false);
    // Two buttons of 188 with a gap of 8 fill the same 384 wide row: 8 + 188 + 8 = 204, and 204 +
    // 188 = 392.
    EXPECT_EQ(noApp.Find(kSendId)->rect, (Rect{8, 268, 188, 24}));
    EXPECT_TRUE(noApp.Find(kSendId)->disabled);
    EXPECT_EQ(noApp.Find(kCloseId)->rect, (Rect{204, 268, 188, 24}));
    EXPECT_FALSE(CrashWindowLayout(sample_report(), true, true).Find(kSendId)->disabled);
}

TEST(CrashWindows, CloseNowIsDrawnOverExactlyItsRectangle) {
    const auto w = CrashWindowLayout(sample_report(), false, false);
    const std::vector<uint32_t> px = platform::crashui::Render(w);
    // This has to stop the test on failure, because the lambda below indexes the pixels without a
    // range check.
    ASSERT_EQ(px.size(), 400u * 300u);
    // Pixels lie row by row, 400 to a row, with the origin at the client's top left corner. The
    // window's own position of 64, 64 plays no part.
    auto at = [&](int x, int y) { return px[std::size_t(y) * 400 + std::size_t(x)]; };
    const Rect r = w.Find(kCloseId)->rect;
    // The frame runs along the rectangle's edge; the face lies inside it and
    // the window's background just outside.
    for (int x = r.x; x < r.x + r.w; ++x) {
        EXPECT_EQ(at(x, r.y), platform::crashui::kDefaultFrame) << x;
        EXPECT_EQ(at(x, r.y + r.h - 1), platform::crashui::kDefaultFrame) << x;
        // The window's background has the same colour as the button face, so the frame alone marks
        // where the button ends. A rectangle drawn one pixel off would fail here or in the frame
        // checks.
        EXPECT_EQ(at(x, r.y - 1), platform::crashui::kButtonFace) << x;
    }
    for (int y = r.y; y < r.y + r.h; ++y) {
        EXPECT_EQ(at(r.x, y), platform::crashui::kDefaultFrame);
        EXPECT_EQ(at(r.x - 1, y), platform::crashui::kButtonFace);
        EXPECT_EQ(at(r.x + r.w, y), platform::crashui::kButtonFace);
    }
    // Two pixels in from the corner is past the one pixel frame, and the caption must not reach
    // that far.
    EXPECT_EQ(at(r.x + 2, r.y + 2), platform::crashui::kButtonFace);
    // The caption is drawn: some pixel inside is darker than the face.
    bool ink = false;
    // The bounds leave out the frame's rows and columns, so a dark frame pixel cannot pass for the
    // caption.
    for (int y = r.y + 1; y < r.y + r.h - 1; ++y)
        for (int x = r.x + 1; x < r.x + r.w - 1; ++x)
            ink = ink || (at(x, y) & 0xFF) < 0x80;
    EXPECT_TRUE(ink);
}

TEST(CrashWindows, DetailsAndProgressWindows) {
    // The argument tells whether Continue can be pressed. It starts out disabled here, and the
    // same call with true enables it.
    const auto d = DetailsWindowLayout(false);
    EXPECT_EQ(d.title, "Error Details");
    EXPECT_EQ(d.client, (Rect{80, 80, 400, 300}));
    EXPECT_EQ(d.focus, kDescriptionId);
    EXPECT_EQ(d.Find(kDescriptionId)->rect, (Rect{8, 92, 384, 168}));
    EXPECT_EQ(d.Find(kDescriptionId)->maxLength, 8191u);
    EXPECT_TRUE(d.Find(kContinueId)->disabled);
    EXPECT_EQ(d.Find(kAbortId)->rect, (Rect{204, 268, 188, 24}));
    EXPECT_FALSE(DetailsWindowLayout(true).Find(kContinueId)->disabled);

    const auto p = ProgressWindowLayout();
    EXPECT_EQ(p.title, "Submitting Report");
    EXPECT_EQ(p.client, (Rect{64, 64, 240, 64}));
    EXPECT_EQ(p.Find(kStatusLineId)->text, "Please Wait");
    // The button is centred: 72 to its left, 96 wide, and 240 - 168 = 72 to its right.
    EXPECT_EQ(p.Find(kAbortId)->rect, (Rect{72, 36, 96, 22}));
}

} // namespace
