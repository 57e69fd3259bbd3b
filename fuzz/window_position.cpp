// The window position kept in the registry, as the application reads it back.
#include <string>

#include "fuzz_support.h"
#include "wendle/config/WindowPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    int x = 0, y = 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv_fuzz::tell(tavik::wendle::parse_window_position(text, &x, &y) ? "position" : "refused");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("kept.txt", "100; 50");
    seeds.add("edge.txt", "4999; 2499");
    seeds.add("negative.txt", "-799;-599");
    seeds.add("too_big.txt", "99999999999; 5");
    seeds.add("half.txt", "1;");
}
