/*
 * Redirects resource paths from the plain data folders into a language or quality folder. The
 * makers look for the folder once, when the replacer is made, and give null when it is not there,
 * so a caller must test the result. After that, localize only edits text and checks no file.
 */
#include "wendle/config/DataPathReplacer.h"

#include "paklib/PakInterface.h"
#include "t/Profiler.h"

namespace tavik::wendle {
namespace {

std::shared_ptr<DataPathReplacer> replacer_if_present(const std::string& folder) {
    if (!paklib::pak_file_exists(folder.c_str()))
        return nullptr;
    return std::make_shared<DataPathReplacer>(folder);
}

} // namespace

std::string DataPathReplacer::localize(const std::string& path) {
    ProfileScope scope("PathLocalizer::localize");
    std::string result = path;
    const std::string replacement = folder_ + "/";
    // Each pattern works on the text the earlier ones left. With the folder "data_low",
    // "data/a.png" becomes "data_low/a.png", and the "data_low/" pass then replaces that folder
    // with itself.
    for (const char* pattern :
         {"data/", "data_low/", "data_high/", "data\\", "data_low\\", "data_high\\"}) {
        const std::string p = pattern;
        const std::size_t at = result.find(p);
        if (at != std::string::npos)
            result.replace(at, p.size(), replacement);
    }
    return result;
}

std::shared_ptr<DataPathReplacer> make_language_replacer(const std::string& language) {
    if (language.empty())
        return nullptr;
    for (const std::string& folder : {"data/" + language, "data_" + language, "data-" + language})
        if (auto replacer = replacer_if_present(folder))
            return replacer;
    return nullptr;
}

std::shared_ptr<DataPathReplacer> make_quality_replacer(int quality) {
    if (quality == 0)
        return replacer_if_present("data_high");
    if (quality == 1)
        return replacer_if_present("data_low");
    return nullptr;
}

} // namespace tavik::wendle
