// The data-path localizers of the group resource manager: a replacer turns
// the first "data/", "data_low/", "data_high/" (and their "\" forms) of a
// resource path into its own folder, so that a language or a quality folder
// takes the place of the plain data folder. The makers give a replacer only
// for a folder that exists.
#pragma once
#include <memory>
#include <string>

#include "src/resources/Resource.h"

namespace tavik::wendle {

class DataPathReplacer : public resources::PathLocalizer {
public:
    // The folder without a trailing slash ("data/en", "data_low").
    explicit DataPathReplacer(std::string folder) : folder_(std::move(folder)) {}

    std::string localize(const std::string& path) override;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// "data/<language>", "data_<language>" or "data-<language>", the first that
// exists; none for an empty language or when none exists.
std::shared_ptr<DataPathReplacer> make_language_replacer(const std::string& language);
// Quality 0: "data_high", 1: "data_low", when the folder exists; else none.
std::shared_ptr<DataPathReplacer> make_quality_replacer(int quality);

} // namespace tavik::wendle
