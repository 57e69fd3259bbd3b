// libFuzzer builds: with QV_FUZZ_WRITE_SEEDS set, the target writes its seeds
// into that folder and ends before fuzzing (scripts/fuzz makes the corpus so).
#include <cstdlib>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* to = std::getenv("QV_FUZZ_WRITE_SEEDS")) {
        qv_fuzz::write_seeds(to);
        std::exit(0);
    }
    return 0;
}
