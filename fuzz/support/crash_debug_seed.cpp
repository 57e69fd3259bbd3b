// The seed module of the crash_debug_info target: a tiny program without a
// run-time library, built with debug information, whose first function takes
// parameters of the kinds the parameter dumper describes.
namespace seed {

struct Point {
    int x, y, z;
};

enum Colour { kRed, kGreen };

} // namespace seed

extern "C" void seed_start();

int seed_first(int* p, const char* text, seed::Point point, const seed::Point& ref, bool flag, double d,
               unsigned long u, seed::Colour colour, void* nothing, char** texts) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = *p + point.x + ref.y + (flag ? 1 : 0) + int(d) + int(u) + int(colour) + (nothing ? 1 : 0) +
               (texts ? 1 : 0) + text[0];
    return 0;
}

extern "C" void seed_start() {
    int value = 42;
    const seed::Point point{1, 2, 3};
    seed_first(&value, "seed", point, point, true, 2.5, 7, seed::kGreen, nullptr, nullptr);
    for (;;) {
    }
}
