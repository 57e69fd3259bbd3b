// Every test program runs headless unless its caller says otherwise: SDL's
// dummy video and audio drivers, and message boxes answered by their
// default button. Set before main, so no test sees a real display.
#include <cstdlib>

namespace {

const bool headless = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QV_HEADLESS", "1", 0);
    return true;
}();

} // namespace
