// One patch, as the manifest offers it or as it is installed, and the two
// process-wide tables of installed patches. The start-up scan fills the
// tables on the main thread before any downloader exists; afterwards only the
// background installer appends, once the downloader's worker has finished.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavik::wendle::patches {

struct PatchInfo {
    std::string id;
    std::wstring name;        // from descriptors only
    std::wstring description; // from descriptors only
    uint32_t patch_size = 0;
    std::string url;
    std::string md5;       // the 16-character digest text; empty when unknown
    std::string file_name; // of the installed pak; empty whenever md5 is
};

// Installed patches in order of registration.
std::vector<PatchInfo>& installed_patches();
// Full path of a pak in the user patches folder -> its digest text.
std::map<std::string, std::string>& installed_digests();

// Reports "patch_" + id once to the statistics (when the id is not empty)
// and appends the record to the installed patches.
void register_installed_patch(const PatchInfo& record);

// An unsigned decimal as the manifest and the descriptors write sizes: a
// sign, anything but digits, or a value above 4294967295 reads as 0.
uint32_t parse_patch_size(const std::string& text);
// A version number read with the C locale's atof, as a 32-bit float.
float parse_version(const std::string& text);

} // namespace tavik::wendle::patches
