/*
 * Writes warnings to standard error, one prefixed line per call.
 */
#include "velk/Warning.h"

#include <cstdio>

namespace Velk {

void LogWarning(const std::string& text) {
    std::fprintf(stderr, "warning: %s\n", text.c_str());
}

} // namespace Velk
