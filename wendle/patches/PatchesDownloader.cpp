/*
 * Fetches the patch manifest on a worker thread and installs chosen patches on the caller's
 * thread. The constructor starts run(), which passes the reply through read_manifest, stores the
 * records in patches_ and compares them with the installed patches. The atomic finished_ is the
 * hand-over: until it is set the accessors report no records, and afterwards the worker leaves
 * patches_ alone. install_patch then takes an index into that list, downloads to a .tmp file,
 * checks it, and either moves it into place or queues the exchange. The tables of installed
 * patches and digests are process-wide and shared with the start-up scan.
 */
#include "wendle/patches/PatchesDownloader.h"

#include <pugixml.hpp>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/files/file.h"
#include "platform/files/xml_shape.h"
#include "platform/system/random.h"
#include "t/crypt/Hash.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "velk/crash/CrashHandler.h"
#include "wendle/App.h"
#include "wendle/net/HttpRequest.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/SplitList.h"

namespace tavik::wendle::patches {
namespace {

// A manifest longer than this is no manifest: the request is aborted.
constexpr std::size_t kManifestLimit = 4u << 20;

// The id is joined to the patches folder to form a path, so separators and colons must not pass:
// "p7.b" is accepted, "a/b" is not. Explicit ranges keep the test independent of the locale.
bool is_safe_id(const std::string& id) {
    if (id.empty() || id == "." || id == "..")
        return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Built on first use, so it does not depend on the order of static initialisation. Access is not
// locked: the scan that fills the table has to be over before a downloader's worker walks it.
std::vector<PatchInfo>& installed_patches() {
    static std::vector<PatchInfo> table;
    return table;
}

// Full path of a user pak, spelled as the scan built it, to the hex text of its MD5.
std::map<std::string, std::string>& installed_digests() {
    static std::map<std::string, std::string> table;
    return table;
}

// The record is appended even when its id is empty; just the statistics event needs one. Duplicate
// ids are not filtered out.
void register_installed_patch(const PatchInfo& record) {
    if (!record.id.empty())
        WebStatistics::instance().add_event_once("patch_" + record.id);
    installed_patches().push_back(record);
}

uint32_t parse_patch_size(const std::string& text) {
    // Ten digits are enough for the largest 32-bit value and cannot overflow the 64-bit sum.
    // "4294967295" is returned as it is, "4294967296" becomes 0, and so does text with a non-digit
    // such as "12a".
    if (text.empty() || text.size() > 10)
        return 0;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(value);
}

// Reads the leading number and ignores the rest: "1.2.7" gives 1.2, and text that does not begin
// with a number gives 0.
float parse_version(const std::string& text) {
    // The program never changes the C locale (numbers are always read in it).
    return static_cast<float>(std::atof(text.c_str()));
}

PatchesDownloader::PatchesDownloader(const std::string& address_list, const std::string& publisher,
                                     const std::string& client_tag, const std::string& language)
    : address_list_(address_list),
      language_(language),
      client_tag_(client_tag),
      publisher_(publisher),
      product_(Velk::gVelkApp ? Velk::gVelkApp->mProductName : "Quorvanel"),
      computer_id_(load_or_create_computer_id()) {
    // Started last, when all the members that run() reads are set. The texts it uses are not
    // changed afterwards, so they need no lock.
    worker_ = std::thread([this] { run(); });
}

PatchesDownloader::~PatchesDownloader() {
    // Set before joining: the worker's progress callback returns this flag, and true aborts the
    // request. In the other order the join would wait for the whole transfer.
    destroying_ = true;
    if (worker_.joinable())
        worker_.join();
}

std::size_t PatchesDownloader::patch_count() const {
    // finished_ is tested first, so patches_ is not touched while the worker may still be filling
    // it.
    return finished_ ? patches_.size() : 0;
}

const PatchInfo& PatchesDownloader::patch(std::size_t index) const {
    // The bound comes from patch_count(), so before the manifest step is over even index 0 raises.
    if (index >= patch_count())
        TAVIK_RAISE("tavik::wendle::patches::PatchesDownloader::patch",
                    tavik::Exception("invalid vector<T> subscript"));
    return patches_[index];
}

std::string PatchesDownloader::user_agent() const {
    return computer_id_ + ";" + product_ + ";" + publisher_ + ";" + version_text() + ";" +
           build_text() + ";" + revision_text() + ";" + client_tag_ + ";" + language_;
}

bool PatchesDownloader::read_manifest(const std::string& text, const std::string& language,
                                      std::vector<PatchInfo>& records) {
    // Cleared first, so a refused document leaves no records from an earlier call.
    records.clear();
    if (text.empty())
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return false;
    if (const std::string refusal = platform::xml_shape_refusal(document); !refusal.empty()) {
        log_text_entry(patches_log(), "Manifest refused: ") << refusal << std::endl;
        return false;
    }
    const pugi::xml_node list = document.child("root").child("patches");
    if (!list)
        return false;
    const double program_version = std::atof(version_text());
    for (const pugi::xml_node& entry : list.children()) {
        // Comments and text are child nodes too. The element's own name is not checked.
        if (entry.type() != pugi::node_element)
            continue;
        std::vector<std::string> pieces;
        quorvanel::split_semicolon_list(pieces, entry.attribute("languages").value());
        const std::set<std::string> languages(pieces.begin(), pieces.end());
        const float game_version = parse_version(entry.attribute("game_version").value());
        // The language has to equal one listed piece exactly: "en" is found in "de;en", "EN" is
        // not. The negated comparison also drops a game_version that reads as NaN, which compares
        // false with everything.
        if (!languages.count(language) || !(program_version >= game_version))
            continue;
        PatchInfo record;
        record.id = entry.attribute("id").value();
        // Drops just this record; the rest of the manifest is still read.
        if (!is_safe_id(record.id)) {
            log_text_entry(patches_log(), "Manifest record with an unusable id dropped: '")
                << record.id << "'" << std::endl;
            continue;
        }
        record.patch_size = parse_patch_size(entry.attribute("patch_size").value());
        record.url = entry.attribute("url").value();
        record.md5 = entry.attribute("md5").value();
        records.push_back(std::move(record));
    }
    // Also true when no record fits. The empty list then makes withdraw_stale_patches queue all
    // installed patches that have a digest.
    return true;
}

void PatchesDownloader::run() {
    Velk::PrepareThreadForCrashes();
    // An exception leaving a thread's function would end the program, and finished_ would stay
    // unset for whoever polls it.
    try {
        std::vector<std::string> addresses;
        quorvanel::split_semicolon_list(addresses, address_list_);
        if (!addresses.empty()) {
            // The cast makes the remainder unsigned and so a valid index: with three addresses, a
            // draw of 7 picks index 1.
            const std::string& address =
                addresses[static_cast<std::size_t>(platform::rand()) % addresses.size()];
            std::string reply;
            bool too_long = false;
            http::Request request;
            request.url = address;
            request.user_agent = user_agent();
            request.on_data = [&](const char* data, std::size_t size) {
                // Tested before appending, so the reply does not grow past the limit. The flag
                // lets the log below name the real cause of the abort.
                if (reply.size() + size > kManifestLimit) {
                    too_long = true;
                    return false;
                }
                reply.append(data, size);
                return true;
            };
            request.on_progress = [this](uint64_t, uint64_t) { return destroying_.load(); };
            const http::Response response = http::perform(request);
            std::vector<PatchInfo> records;
            if (!response.ok()) {
                log_text_entry(patches_log(), "Patch manifest not received from ")
                    << address << ": "
                    << (too_long ? "too long"
                        : response.completed ? "status " + std::to_string(response.status)
                                             : response.error)
                    << std::endl;
            } else if (!read_manifest(reply, language_, records)) {
                log_text_entry(patches_log(), "Patch manifest not readable from ") << address << std::endl;
            } else {
                // Must come before withdraw_stale_patches, which compares against patches_. On the
                // failure branches above nothing is withdrawn.
                patches_ = std::move(records);
                create_parent_directories(patches_folder());
                withdraw_stale_patches();
            }
        }
    } catch (const std::exception& e) {
        log_text_entry(patches_log(), "Patch manifest step failed: ") << e.what() << std::endl;
    } catch (...) {
        log_text_entry(patches_log(), "Patch manifest step failed.") << std::endl;
    }
    // Outside the try block, so it is reached after success and after a caught failure alike. This
    // store comes after the last write to patches_ and makes the list visible to threads that see
    // the flag set.
    finished_ = true;
}

// patches_ holds just the records that passed the language and version filter, so an installed
// patch now offered for other languages counts as withdrawn. Records without a digest are left
// alone.
void PatchesDownloader::withdraw_stale_patches() {
    for (const PatchInfo& installed : installed_patches()) {
        if (installed.md5.empty())
            continue;
        bool offered = false;
        for (const PatchInfo& record : patches_)
            offered = offered || record.id == installed.id;
        if (!offered)
            append_delayed_actions({{installed.file_name, "", kDeleteAction}});
    }
}

bool PatchesDownloader::install_patch(std::size_t index, const Progress& progress) {
    // A copy of the record; patch() raises here if the manifest step is not over or the index is
    // too large.
    const PatchInfo record = patch(index);
    const std::string folder = patches_folder();
    const std::string temporary = folder + record.id + ".tmp";
    create_parent_directories(temporary);

    // Opened when the first data arrives, so a request that delivers nothing creates no file.
    std::FILE* file = nullptr;
    http::Request request;
    request.url = record.url;
    request.user_agent = user_agent();
    request.on_data = [&](const char* data, std::size_t size) {
        if (!file) {
            // Made afresh: a download cut short, or a link planted there to
            // have a file of its choosing written, goes first.
            delete_file_at(temporary);
            const platform::FileHandle made = platform::file_create_new(temporary);
            // If fdopen fails, the raw handle still has to be closed here; once it succeeds,
            // fclose closes both.
            if (made != platform::kInvalidFile && !(file = ::fdopen(made, "wb")))
                platform::file_close(made);
        }
        // A short write, as on a full disk, returns false and aborts the transfer.
        return file && std::fwrite(data, 1, size, file) == size;
    };
    if (progress)
        request.on_progress = [&progress](uint64_t received, uint64_t total) {
            // An unknown total reports 0 done.
            return progress(total == 0 ? 0.0f
                                       : static_cast<float>(static_cast<double>(received) /
                                                            static_cast<double>(total)));
        };
    const http::Response response = http::perform(request);
    bool written = file != nullptr;
    // Closing flushes the last buffered bytes, so a write error may show up here first. The file
    // must also be closed before its digest is read below.
    if (file && std::fclose(file) != 0)
        written = false;

    bool verified = false;
    if (response.ok() && written && file_exists(temporary)) {
        try {
            verified = crypt::file_md5_matches(temporary, record.md5);
        } catch (const std::exception& e) {
            log_text_entry(patches_log(), "Downloaded patch not checked: ") << e.what() << std::endl;
        }
    }
    // Reached by a failed request, a write error, a wrong digest and an exception during the
    // check, so none of them leaves the .tmp file behind.
    if (!verified) {
        log_text_entry(patches_log(), "Patch ")
            << record.id << " not installed: "
            << (response.completed ? "status " + std::to_string(response.status) : response.error)
            << (response.ok() ? ", wrong or missing data" : "") << std::endl;
        delete_file_at(temporary);
        return false;
    }

    for (const PatchInfo& installed : installed_patches()) {
        if (installed.id != record.id || installed.md5.empty())
            continue;
        // The old pak is open in the pak layer: the new one takes its name
        // at the next start.
        if (!append_delayed_actions({{installed.file_name, "", kDeleteAction},
                                     {record.id + ".tmp", installed.file_name, kMoveAction}})) {
            delete_file_at(temporary);
            return false;
        }
        WebStatistics::instance().add_event("patch_" + record.id + "&action=replaced");
        return true;
    }

    // No installed record with a digest has this id, so the file can take its final name at once.
    const std::string pak = folder + record.id + ".pak";
    if (!move_file_creating_dirs(temporary, pak)) {
        log_text_entry(patches_log(), "Patch not installed, cannot move ")
            << temporary << " to " << pak << std::endl;
        delete_file_at(temporary);
        return false;
    }
    // Keeps the manifest's md5, so a later install of the same id in this run finds the record and
    // takes the replacement path. The pak is not added to the pak layer here; the start-up scan
    // does that.
    PatchInfo installed = record;
    installed.file_name = record.id + ".pak";
    register_installed_patch(installed);
    WebStatistics::instance().add_event("patch_" + record.id + "&action=installed");
    return true;
}

} // namespace tavik::wendle::patches
