// The start-up patch scan. Installed patches come as paks in the user
// patches folder (where the downloader puts them), as paks in the program's
// "patches/" folder, and as folders inside it. Every pak is added to the pak
// layer, so its files take the place of the program's; patches that fit
// this program version are registered as installed (user paks with their
// digest text); and every XML file a patch brings is merged, when loaded,
// into the program's file of the same name: user paks first, then program
// paks, then patch folders, each listing sorted by name.
//
// One bad patch never stops the program: a pak that cannot be read is
// skipped, and one whose descriptor is not XML is served but not registered.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace tavik::wendle::patches {

// XML file name -> the relative paths under which files of that name were
// found; the first is the base, the others its overrides.
using XmlFileTable = std::map<std::string, std::vector<std::string>>;

// The scan, with the program folder of the running executable.
void check_installed_patches(const std::string& language);
// The scan with the given program folder (its "xml/" holds the program's own
// XML files); "patches/" is relative to the current folder.
void check_installed_patches(const std::string& language, const std::string& program_folder);

// The stored name of the pak's first entry named "patch.dat" (any case, in
// any folder); empty when there is none or the pak cannot be read.
std::string find_patch_descriptor(const std::string& pak_path);
// "game_version" of "root/patch" (0 when missing); 1e9 without the element,
// without the file, or when the file is not well-formed XML.
float read_patch_game_version(const std::string& path);

} // namespace tavik::wendle::patches
