// The test that chooses between the high and the low quality data: a short
// video clip is decoded on the calling thread three times over, and the
// machine passes when it shows every frame within the allowed time. The
// result goes to the log ("Quality result: time=..&max_time=..&n_frames=..")
// and, once per state file, to the usage statistics as "#detect_quality&high&"
// or "#detect_quality&low&" with the same parameters.
//
// The caller switches threaded video decoding off for the test's duration.
#pragma once
#include <cstdint>
#include <string>

namespace tavik::wendle {

// The clip's path relative to the program folder.
inline constexpr const char* kQualityTestClip = "data/quality_test.ivf";

// True for high quality. Stops early once 3 x max_time_ms have passed; a
// clip without frames passes when it took no longer than max_time_ms.
bool run_quality_test(const std::string& path, int64_t max_time_ms);

} // namespace tavik::wendle
