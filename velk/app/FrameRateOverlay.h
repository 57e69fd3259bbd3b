// The developer's frame-rate and statistics overlay. Switched on with the
// debug keys, DrawDirtyStuff asks it once per drawn frame to count the frame
// (and, once a second, to redraw its box of figures: frame rate, renderer,
// sound and memory), and, when a frame is presented, to draw the box in the
// bottom-right corner of the screen; mode 1 adds six memory graphs and the
// frame-time bars, mode 2 shows the last mouse position instead of the
// figures. The application owns one; it reads figures and never changes
// anything in the game.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Velk {

class Font;
class Graphics;
class MemoryImage;
class PerfTimer;
class VelkAppBase;

// The process's frame-rate stopwatch (stopped, duration 0 until the
// display is first switched on).
PerfTimer& FrameRateTimer();

class FrameRateOverlay {
public:
    static constexpr int kImageWidth = 150;
    static constexpr int kLineCount = 9;
    static constexpr size_t kGraphLength = 600;
    static constexpr int kPeakFrames = 100;

    // The last 600 values of one figure, drawn left to right one pixel apart
    // at y = baseline - value * scale (never above the top).
    struct LineGraph {
        uint32_t color = 0;
        double scale = 1;
        std::deque<double> values;
        void Add(double value);
        void Draw(Graphics& g, int x, int baseline) const;
    };

    explicit FrameRateOverlay(VelkAppBase* app);
    ~FrameRateOverlay();
    FrameRateOverlay(const FrameRateOverlay&) = delete;
    FrameRateOverlay& operator=(const FrameRateOverlay&) = delete;

    // The system face at size 8 on first use; tests put a font of fixed
    // metrics in its place.
    Font* GetFont();
    void SetFont(std::shared_ptr<Font> font);
    // 150 x (9 font heights + 36), opaque black at first; made on first use.
    // It widens (never narrows) to hold the widest line of figures.
    MemoryImage* GetImage();

    // The display was switched on: count from now.
    void ResetCounters();
    // The renderer's counters of one drawn frame; the peaks start again from
    // the current frame every 100 frames.
    void CollectPeaks(uint32_t triangles, uint32_t renderStates, uint32_t drawCalls);
    // Once per drawn frame with the display on (mode 0, 1 or 2).
    void Update(int mode);
    // When the frame is presented: the box at the bottom-right corner, and
    // in mode 1 the graphs and the frame-time bars.
    void DrawOnScreen(Graphics& g, int width, int height, int mode,
                      const std::deque<uint32_t>& frameTimes);

    // Mode 1's figures: working set, texture memory, the group resource
    // manager's two memory sums (bytes) and its two counts. Without a group
    // resource manager nothing is sampled.
    void SampleGraphs();
    void AddGraphSamples(const double (&values)[6]);
    void DrawGraphs(Graphics& g, int height) const;
    // The frame times as bars along the bottom.
    static void DrawFrameBars(Graphics& g, int height, const std::deque<uint32_t>& frameTimes);

    int GetFrameRate() const { return frameRate; }
    uint32_t GetPeakTriangles() const { return peakTriangles; }
    const LineGraph& GetGraph(int i) const { return graphs[i]; }

private:
    // The nine lines of figures as they are now.
    std::vector<std::wstring> StatisticsLines() const;
    // The box redrawn: black, then the lines in white.
    void DrawLines(const std::vector<std::wstring>& lines);

    VelkAppBase* app;
    std::shared_ptr<Font> font;
    std::unique_ptr<MemoryImage> image;
    int imageWidth = kImageWidth;
    bool counting = false;
    int frames = 0;
    int frameRate = 0;
    int peakFrames = 0;
    uint32_t peakTriangles = 0;
    uint32_t peakRenderStates = 0;
    uint32_t peakDrawCalls = 0;
    LineGraph graphs[6];
};

} // namespace Velk
