// The log configuration (".log.ini" beside the executable): sections name
// channels ("!" the master filter, "*" the default filter), values raise or
// lower their thresholds, optionally for one kind (error, warning, info).
//
//     [!] *
//     [*] = 0
//     [tavik.io] info = 5
//     [ScreenSystem] -*
#pragma once
#include <streambuf>

namespace tavik {

// Applies the configuration read from the buffer to the log filters. Throws
// a tavik::Exception "NOT IMPLEMENTED" (without report) at "+=" or "-=".
void parse_log_configuration(std::streambuf& input);

} // namespace tavik
