// Laying out one long line of text in a text spot: words of four letters,
// lines of 1,000 to 10,000 characters, in a spot wide enough for the whole
// line (one line, never wrapped) and in one 400 pixels wide (wrapped every
// ten words), against one pass over the same characters that only sums their
// widths (the reference: "ratio" is layout / pass). The layout measures each
// character a bounded number of times, so the ratio stays flat as the line
// grows and the fitted complexity is O(N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "velk/text/Font.h"
#include "wendle/gui/text/TextSpot.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every character 8 pixels wide, one pixel less after an "a" (a kerned pair),
// so widths are sums of the characters' kerned widths as for every font.
class KernedFont : public Velk::Font {
public:
    KernedFont() {
        height = 10;
        ascent = 8;
    }
    int CharWidthKern(wchar_t, wchar_t prev) override { return prev == L'a' ? 7 : 8; }
    int CharWidth(wchar_t ch) override { return CharWidthKern(ch, 0); }
    int StringWidth(const std::wstring& text) override {
        int total = 0;
        wchar_t prev = 0;
        for (wchar_t c : text) {
            total += CharWidthKern(c, prev);
            prev = c;
        }
        return total;
    }
};

std::wstring Line(int64_t length) {
    std::wstring text;
    while (int64_t(text.size()) < length)
        text += L"abcd ";
    text.resize(size_t(length));
    return text;
}

void BM_TextSpotLongLine(benchmark::State& state) {
    const std::wstring text = Line(state.range(0));
    auto font = std::make_shared<KernedFont>();
    tavik::wendle::TextSpot spot;
    spot.set_font(font);
    spot.set_dimensions({int(state.range(1)), 100});
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        spot.set_text(text);
        benchmark::DoNotOptimize(spot.line_count());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(font->StringWidth(text));
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
        reference += std::chrono::duration<double, std::nano>(t2 - t1).count();
        spot.set_text(L"");
    }
    const double n = double(state.iterations());
    state.counters["ours_ns"] = ours / n;
    state.counters["ref_ns"] = reference / n;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextSpotLongLine)
    ->ArgsProduct({{1000, 2500, 5000, 10000}, {1 << 30}})
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TextSpotLongLine)
    ->ArgsProduct({{1000, 2500, 5000, 10000}, {400}})
    ->Complexity(benchmark::oN);

} // namespace
