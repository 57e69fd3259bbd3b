/*
 * Finds patches in paks and folders, decides by version which ones apply, and registers their XML
 * files as overlays. check_installed_patches makes one pass with a single XmlFileTable: the
 * collectors append paths to it, and the closing loop turns them into overlays, so the order of
 * the collecting steps is the order of the merge. For a pak, take_pak adds it to the shared layer,
 * tests its descriptor's version, then records it and collects its XML. installed_digests()
 * carries a user pak's MD5 from the hashing step to read_installed_patch.
 */
#include "wendle/patches/PatchScan.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>

#include "paklib/PakInterface.h"
#include "platform/files/folders.h"
#include "platform/text/text.h"
#include "t/crypt/Hash.h"
#include "t/Log.h"
#include "wendle/App.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/patches/PatchInfo.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::wendle::patches {
namespace {

namespace fs = std::filesystem;

// Stands in for a version when no descriptor can be read. It is far above real version numbers, so
// both version tests in the scan turn the patch down without a separate error path.
constexpr float kNeverApplies = 1e9f;

std::string file_name_of(const std::string& stored) {
    const std::size_t cut = stored.find_last_of("\\/");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

// Compares from the last dot on, in any case: "P7.PAK" matches ".pak", while "p7.pak.tmp" does
// not. A name without a dot has no extension.
bool has_extension(const std::string& name, const char* extension) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && platform::ascii_icompare(name.substr(dot), extension) == 0;
}

bool is_version_control(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        c = platform::ascii_lower(c);
    return lower.find(".svn") != std::string::npos;
}

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// A disk folder's names sorted in byte order; nothing when it is missing.
// Entries that are not folders count as files, dangling links included.
Listing list_folder(const std::string& folder) {
    Listing listing;
    std::error_code error;
    // The overloads taking an error code keep a missing folder or a failing step from throwing;
    // the loop ends and the names gathered so far are kept.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate code, so that a failed type query on one entry does not end the loop through
        // its condition.
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        (it->is_directory(ignored) ? listing.folders : listing.files).push_back(name);
    }
    // Directory iteration has no defined order. Sorting makes the overlay order, and so the result
    // of the merge, the same on each run.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

// The stored names of a pak's entries, in key order, without the entry the
// pak layer makes under the pak's own file name.
std::vector<std::string> pak_entries(const std::string& pak_path) {
    paklib::PakInterface pak; // private: never the process-wide layer
    std::vector<std::string> names;
    pak.AddPakFile(pak_path);
    const std::string own = file_name_of(pak_path);
    for (const paklib::PakEntry& e : pak.Entries())
        if (platform::ascii_icompare(e.name, own) != 0)
            names.push_back(e.name);
    return names;
}

void collect_pak_xml_files(const std::string& pak_path, XmlFileTable& table) {
    for (const std::string& stored : pak_entries(pak_path)) {
        const std::string name = file_name_of(stored);
        if (!has_extension(name, ".xml"))
            continue;
        // Drops the first folder of the stored name, because the overlay step puts "patches/" in
        // front again: "patches\p7\gui.xml" is listed as "p7\gui.xml" and registered as
        // "patches/p7\gui.xml".
        const std::size_t first = stored.find('\\');
        table[name].push_back(first == std::string::npos ? stored : stored.substr(first + 1));
    }
}

// Every XML file below `folder` (on disk), listed as its path relative to
// `root` with "\" separators.
void collect_xml_files(const std::string& folder, const std::string& relative, XmlFileTable& table) {
    const Listing listing = list_folder(folder);
    for (const std::string& name : listing.files)
        if (has_extension(name, ".xml"))
            table[name].push_back(relative + "\\" + name);
    for (const std::string& name : listing.folders)
        if (!is_version_control(name))
            collect_xml_files(folder + "/" + name, relative + "\\" + name, table);
}

void read_installed_patch(const std::string& descriptor, const std::string& pak_path,
                          const std::string& language) {
    xml::PugiXmlNodeReader reader;
    if (!reader.load(descriptor))
        return;
    const pugi::xml_node patch = reader.find_node("root/patch");
    if (!patch)
        return;
    PatchInfo record;
    record.id = patch.attribute("id").value();
    record.patch_size = parse_patch_size(patch.attribute("patch_size").value());
    record.url = patch.attribute("url").value();
    // The language is part of the attribute name: "en" reads name_en and desc_en. An absent
    // attribute gives an empty text.
    record.name = platform::utf8_to_wide(patch.attribute(("name_" + language).c_str()).value());
    record.description =
        platform::utf8_to_wide(patch.attribute(("desc_" + language).c_str()).value());
    if (!pak_path.empty()) {
        // The key must be spelled just as the scan stored it, patches folder plus file name.
        // Without a digest, md5 and file_name stay empty, and the downloader neither withdraws nor
        // replaces such a record.
        const auto digest = installed_digests().find(pak_path);
        if (digest != installed_digests().end()) {
            record.md5 = digest->second;
            record.file_name = file_name_of(pak_path);
        }
    }
    register_installed_patch(record);
}

// Adds the pak and, when its patch fits the program version, registers it
// and collects its XML files.
void take_pak(const std::string& pak, const std::string& record_path, float program_version,
              const std::string& language, XmlFileTable& table) {
    paklib::PakInterface* layer = paklib::get_pak_interface();
    if (!layer || !layer->AddPakFile(pak))
        log_text_entry(patches_log(), "Patch pak not usable: ") << pak << std::endl;
    // The descriptor is a name inside the pak, and the loads below get nothing but that name, so
    // the pak has to be in the layer before this point.
    const std::string descriptor = find_patch_descriptor(pak);
    if (read_patch_game_version(descriptor) > program_version)
        return;
    read_installed_patch(descriptor, record_path, language);
    collect_pak_xml_files(pak, table);
}

} // namespace

// Opens the pak privately through pak_entries, so the answer does not depend on what the shared
// layer holds. The result keeps its folders, ready to be passed to read_patch_game_version.
std::string find_patch_descriptor(const std::string& pak_path) {
    for (const std::string& stored : pak_entries(pak_path))
        if (platform::ascii_icompare(file_name_of(stored), "patch.dat") == 0)
            return stored;
    return {};
}

float read_patch_game_version(const std::string& path) {
    if (path.empty())
        return kNeverApplies;
    try {
        xml::PugiXmlNodeReader reader;
        if (!reader.load(path))
            return kNeverApplies;
        const pugi::xml_node patch = reader.find_node("root/patch");
        if (!patch)
            return kNeverApplies;
        // An absent attribute reads as 0, so such a patch fits any program version from 0 up.
        return parse_version(patch.attribute("game_version").value());
    } catch (const std::exception& e) {
        // A descriptor that is not XML: the patch is served, never registered.
        log_text_entry(patches_log(), "Patch descriptor not readable: ")
            << path << ": " << e.what() << std::endl;
        return kNeverApplies;
    }
}

void check_installed_patches(const std::string& language) {
    check_installed_patches(language, platform::executable_folder());
}

void check_installed_patches(const std::string& language, const std::string& program_folder) {
    const float program_version = parse_version(version_text());
    XmlFileTable table;

    // The program's own XML files come first: they are the bases.
    collect_xml_files(program_folder + "/xml", "xml", table);

    const std::string user_folder = patches_folder();
    for (const std::string& name : list_folder(user_folder).files) {
        if (!has_extension(name, ".pak"))
            continue;
        // Plain joining: patches_folder() has to end with a separator.
        const std::string pak = user_folder + name;
        try {
            crypt::Md5 md5;
            crypt::calculate_hash(pak, md5, 0);
            // Stored before take_pak runs, which looks the digest up under this same path. If
            // hashing throws, the pak is left out altogether, the pak layer included.
            installed_digests()[pak] = md5.hex();
        } catch (const std::exception& e) {
            log_text_entry(patches_log(), "Patch pak skipped: ") << e.what() << std::endl;
            continue;
        }
        take_pak(pak, pak, program_version, language, table);
    }

    // The record path names the user folder although the pak lies in "patches/", so a program pak
    // gets a digest just when a user pak of the same file name was hashed above.
    for (const std::string& name : list_folder("patches").files) {
        if (has_extension(name, ".pak"))
            take_pak("patches/" + name, user_folder + name, program_version, language, table);
    }

    for (const std::string& name : list_folder("patches").folders) {
        if (is_version_control(name))
            continue;
        // A patch folder goes through the version test and has its XML collected, but gets no
        // entry among the installed patches.
        if (read_patch_game_version("patches/" + name + "/patch.dat") <= program_version)
            collect_xml_files("patches/" + name, name, table);
    }

    for (const auto& [name, paths] : table) {
        (void)name;
        // Index 0 is the base, so a name found once registers nothing. With xml\gui.xml,
        // p7\gui.xml and p9\gui.xml, the base gets two overlays, p7 before p9.
        for (std::size_t i = 1; i < paths.size(); ++i)
            xml::PugiXmlNodeReader::register_overlay(paths[0], "patches/" + paths[i]);
    }
}

} // namespace tavik::wendle::patches
