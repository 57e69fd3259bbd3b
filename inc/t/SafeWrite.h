// The core library's safe writer: the platform's (platform/files/safe_write.h),
// with its warnings in the log. Every file the program keeps is written
// through write_file_safely, and a file that fails to load is set aside with
// set_aside_bad_file; see the platform's header for what they promise.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/safe_write.h"
#include "t/Log.h"

namespace tavik {

using platform::ProduceBytes;
using platform::PutBytes;
using platform::SafeWriteHook;
using platform::SafeWriteStep;
using platform::set_safe_write_hook;

// The platform reports what goes wrong through its diagnostic lines, which
// reach the log once it is routed there.
inline bool write_file_safely(const std::string& path, std::string_view bytes,
                              const std::string& keep_previous_as = {}) {
    route_platform_diagnostics_to_log();
    return platform::write_file_safely(path, bytes, keep_previous_as);
}

inline bool write_file_safely(const std::string& path, const ProduceBytes& produce,
                              const std::string& keep_previous_as = {}) {
    route_platform_diagnostics_to_log();
    return platform::write_file_safely(path, produce, keep_previous_as);
}

inline void remove_stale_temporaries(const std::string& folder,
                                     const std::vector<std::string>& written) {
    route_platform_diagnostics_to_log();
    platform::remove_stale_temporaries(folder, written);
}

inline bool set_aside_bad_file(const std::string& path, std::string* kept = nullptr) {
    route_platform_diagnostics_to_log();
    return platform::set_aside_bad_file(path, kept);
}

} // namespace tavik
