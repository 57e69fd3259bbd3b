/*
 * Counts drawn frames against a shared timer and paints the results, first into an off-screen box
 * and from there onto the screen. Update does the counting and repaints the box when a second has
 * passed; DrawOnScreen copies the finished box, so the figures are not laid out again for each
 * frame. The peaks arrive separately through CollectPeaks and are read when the lines are built.
 * Font and box are made on first use, and the box is thrown away and remade when its font or width
 * changes.
 */
#include "velk/app/FrameRateOverlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/system/system.h"
#include "platform/window/window.h"
#include "src/resources/GroupResourceManager.h"
#include "t/Profiler.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/sound/SoundManager.h"
#include "velk/text/Font.h"
#include "velk/text/SysFont.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {
namespace {

constexpr int kGraphX = 10;
constexpr int kGraphWidth = 600;
constexpr double kBytesScale = 1.0 / 2097152; // one pixel per 2 MiB
const Color kBlack(0, 0, 0, 255);

std::wstring Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return StringToWString(text);
}

tavik::resources::GroupResourceManager* GroupResources(VelkAppBase* app) {
    // Null when the application uses another kind of resource manager or has none; callers take
    // that as having nothing to sample.
    return dynamic_cast<tavik::resources::GroupResourceManager*>(app->resourceManager.get());
}

} // namespace

PerfTimer& FrameRateTimer() {
    static PerfTimer timer;
    return timer;
}

void FrameRateOverlay::LineGraph::Add(double value) {
    values.push_back(value);
    while (values.size() > kGraphLength)
        values.pop_front();
}

void FrameRateOverlay::LineGraph::Draw(Graphics& g, int x, int baseline) const {
    g.SetColor(kBlack);
    g.FillRect(x, baseline, kGraphWidth, 1);
    g.SetColor(Color(color));
    int prevY = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const int px = x + int(i);
        // Screen y grows downwards, so larger values give a smaller y. 209715200 bytes at one
        // pixel per 2 MiB end 100 pixels above the baseline.
        const int py = std::max(0, TruncToInt(baseline - values[i] * scale));
        if (i > 0)
            g.DrawLine(px - 1, prevY, px, py);
        g.FillRect(px, py, 1, 1);
        prevY = py;
    }
}

FrameRateOverlay::FrameRateOverlay(VelkAppBase* application) : app(application) {
    static const uint32_t colors[6] = {0xFF00FF00, 0xFF00FFFF, 0xFFFF0000,
                                       0xFFFFFFFF, 0xFF0000FF, 0xFFFF00FF};
    // Same order as the values in SampleGraphs: four byte figures, then two counts drawn at half a
    // pixel and one pixel per unit.
    static const double scales[6] = {kBytesScale, kBytesScale, kBytesScale, kBytesScale, 0.5, 1};
    for (int i = 0; i < 6; ++i) {
        graphs[i].color = colors[i];
        graphs[i].scale = scales[i];
    }
}

// Defined here because the header only declares MemoryImage, and unique_ptr needs the whole type
// to delete it.
FrameRateOverlay::~FrameRateOverlay() = default;

Font* FrameRateOverlay::GetFont() {
    if (!font)
        font = std::make_shared<SysFont>(app, "Tahoma", 8, 0, false, false, false);
    return font.get();
}

void FrameRateOverlay::SetFont(std::shared_ptr<Font> f) {
    font = std::move(f);
    image.reset(); // its height follows the font
}

MemoryImage* FrameRateOverlay::GetImage() {
    if (!image) {
        image = std::make_unique<MemoryImage>(app);
        // 36 is 4 pixels of spacing for each of the 9 lines, matching the step in DrawLines.
        image->Create(imageWidth, kLineCount * GetFont()->GetHeight() + 36);
        Graphics g(image.get());
        g.SetColor(kBlack);
        g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    }
    return image.get();
}

void FrameRateOverlay::ResetCounters() {
    frames = 0;
    FrameRateTimer().Start();
    counting = true;
}

void FrameRateOverlay::CollectPeaks(uint32_t triangles, uint32_t renderStates, uint32_t drawCalls) {
    // The 100th call replaces the peaks with its own figures instead of comparing, so an old
    // maximum does not stay for good.
    if (++peakFrames >= kPeakFrames) {
        peakFrames = 0;
        peakTriangles = triangles;
        peakRenderStates = renderStates;
        peakDrawCalls = drawCalls;
        return;
    }
    peakTriangles = std::max(peakTriangles, triangles);
    peakRenderStates = std::max(peakRenderStates, renderStates);
    peakDrawCalls = std::max(peakDrawCalls, drawCalls);
}

void FrameRateOverlay::DrawLines(const std::vector<std::wstring>& lines) {
    Font* f = GetFont();
    // No figure is cut at the box's right edge: the box takes the widest line.
    int widest = 0;
    for (const std::wstring& line : lines)
        widest = std::max(widest, f->StringWidth(line));
    // 2 pixels of margin on each side. Dropping the image makes GetImage build one of the new
    // width.
    if (widest + 4 > imageWidth) {
        imageWidth = widest + 4;
        image.reset();
    }
    MemoryImage* target = GetImage();
    Graphics g(target);
    g.SetColor(kBlack);
    g.FillRect(0, 0, target->GetWidth(), target->GetHeight());
    g.SetFont(font);
    g.SetColor(Color(255, 255, 255, 255));
    const int step = f->GetHeight() + 4;
    for (size_t i = 0; i < lines.size(); ++i)
        g.DrawString(lines[i], 2, 2 + f->GetAscent() + int(i) * step);
}

std::vector<std::wstring> FrameRateOverlay::StatisticsLines() const {
    // These stay 0 when there is no sound manager.
    int total = 0, free = 0, playing = 0, sounds = 0;
    if (app->soundManager) {
        app->soundManager->GetChannelStats(total, free, playing);
        sounds = app->soundManager->GetNumSounds();
    }
    PROCESS_MEMORY_COUNTERS counters{};
    platform::GetProcessMemoryInfo(&counters);
    MEMORYSTATUS status{};
    platform::GlobalMemoryStatus(&status);
    return {
        Line("FPS: %d", frameRate),
        Line("Triangles: %d", int(peakTriangles)),
        Line("RenderStates: %d", int(peakRenderStates)),
        Line("n_dp: %d", int(peakDrawCalls)),
        Line("c(a, p, f): %d, %d, %d", total, playing, free),
        Line("snds: %d/ %d", sounds, 512),
        Line("memory (MB): %d / peak: %d", int(counters.WorkingSetSize / 1048576),
             int(counters.PeakWorkingSetSize / 1048576)),
        Line("mem free (MB): %d", int(status.dwAvailPhys / 1048576)),
        Line("desktop size: %dx%d", platform::GetSystemMetrics(SM_CXSCREEN),
             platform::GetSystemMetrics(SM_CYSCREEN)),
    };
}

void FrameRateOverlay::Update(int mode) {
    tavik::ProfileScope scope("ShowFPS");
    // Mode 2 returns before the counting, so the frame rate is not updated while it is on.
    if (mode == 2) {
        WidgetManager* wm = app->GetWidgetManager();
        DrawLines({Line("%d,%d", int(wm->lastMouseX), int(wm->lastMouseY))});
        return;
    }
    GetImage();
    if (!counting)
        ResetCounters();
    ++frames;
    const double elapsed = FrameRateTimer().GetDuration();
    if (elapsed < 1000)
        return;
    // Divides by the time really passed, because the check comes once per frame and overshoots the
    // second. Adding 0.5 rounds to the nearest: 61 frames in 1016 ms give 60.04 + 0.5, cut to 60.
    frameRate = int(frames * 1000 / elapsed + 0.5);
    FrameRateTimer().Stop();
    FrameRateTimer().Start();
    frames = 0;
    DrawLines(StatisticsLines());
}

void FrameRateOverlay::DrawOnScreen(Graphics& g, int width, int height, int mode,
                                    const std::deque<uint32_t>& frameTimes) {
    MemoryImage* box = GetImage();
    g.DrawImage(box, width - box->GetWidth() - 10, height - box->GetHeight() - 10);
    if (mode != 1)
        return;
    // The memory graphs need the group resource manager; the frame bars below are drawn without it
    // too.
    if (GroupResources(app)) {
        SampleGraphs();
        DrawGraphs(g, height);
    }
    DrawFrameBars(g, height, frameTimes);
}

void FrameRateOverlay::SampleGraphs() {
    tavik::resources::GroupResourceManager* grm = GroupResources(app);
    if (!grm)
        return;
    PROCESS_MEMORY_COUNTERS counters{};
    platform::GetProcessMemoryInfo(&counters);
    tavik::resources::GroupResourceManager::MemoryUsage usage;
    grm->get_memory_usage(usage);
    // 0 without a graphics interface, so this graph still gets a point and stays in step with the
    // others.
    const double textures = app->mD3DInterface ? app->mD3DInterface->GetTextureMemorySize() : 0;
    const double values[6] = {double(counters.WorkingSetSize), textures, double(usage.total),
                              double(usage.in_use), double(usage.pending), double(usage.waited)};
    AddGraphSamples(values);
}

void FrameRateOverlay::AddGraphSamples(const double (&values)[6]) {
    for (int i = 0; i < 6; ++i)
        graphs[i].Add(values[i]);
}

void FrameRateOverlay::DrawGraphs(Graphics& g, int height) const {
    // The six graphs share one baseline, 200 pixels above the bottom.
    for (const LineGraph& graph : graphs)
        graph.Draw(g, kGraphX, height - 200);
}

void FrameRateOverlay::DrawFrameBars(Graphics& g, int height, const std::deque<uint32_t>& times) {
    const int base = height - 40;
    g.SetColor(kBlack);
    g.FillRect(kGraphX, base, kGraphWidth, 1);
    int i = 0;
    for (uint32_t t : times) {
        // Clamped so that a 0 ms frame still shows a pixel and a long one stops at 100. At 2
        // pixels a bar, the 300 times the profiler keeps fill the 600-pixel axis.
        const int v = int(std::clamp<uint32_t>(t, 1, 100));
        g.SetColor(t > 30 ? Color(0x80FF0000u) : Color(0xFF00FF00u));
        g.FillRect(kGraphX + 2 * i, base - v, 2, v);
        ++i;
    }
}

} // namespace Velk
