// The patch downloader: its worker asks the patch service for the manifest
// once, keeps the records that fit this program's version and language, and
// schedules the withdrawal of installed patches the service no longer
// offers. Afterwards `install_patch` downloads one record, checks its digest
// and installs it as a pak in the user patches folder (or schedules the
// replacement of the pak in use for the next start).
//
// Nothing is withdrawn unless the service answered 200 with a manifest that
// has "root/patches". Manifest ids become file names, so a record whose id
// is not made of [A-Za-z0-9_.-] (or is "." or "..") is dropped.
//
// The destructor waits for the worker; a manifest request still running is
// aborted. It does not wait for an install running on another thread: the
// installer's owner does.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "wendle/patches/PatchInfo.h"

namespace tavik::wendle::patches {

class PatchesDownloader {
public:
    // Called with the fraction done; true cancels the download.
    using Progress = std::function<bool(float fraction)>;

    // address_list: one or more manifest addresses separated by ";", one of
    // which is picked with the game's rand() on the worker thread.
    PatchesDownloader(const std::string& address_list, const std::string& publisher,
                      const std::string& client_tag, const std::string& language);
    virtual ~PatchesDownloader();
    PatchesDownloader(const PatchesDownloader&) = delete;
    PatchesDownloader& operator=(const PatchesDownloader&) = delete;

    // The manifest step is over, whatever its outcome.
    bool is_finished() const { return finished_; }
    // The applicable records; 0 until finished.
    std::size_t patch_count() const;
    // Raises "invalid vector<T> subscript" for an index past the count.
    const PatchInfo& patch(std::size_t index) const;
    // Downloads, checks and installs one record. True when installed or
    // scheduled as a replacement.
    bool install_patch(std::size_t index, const Progress& progress = {});

    static void register_installed_patch(const PatchInfo& record) {
        patches::register_installed_patch(record);
    }

    const std::string& computer_id() const { return computer_id_; }
    // "{id};{product};{publisher};{version};{build};{revision};{tag};{language}".
    std::string user_agent() const;

    // Reads a manifest document; false when it is not XML or has no
    // "root/patches" (no record is taken then). Public for its fuzz target.
    static bool read_manifest(const std::string& text, const std::string& language,
                              std::vector<PatchInfo>& records);

private:
    void run();
    void withdraw_stale_patches();

    std::vector<PatchInfo> patches_;
    std::string address_list_;
    std::string language_;
    std::string client_tag_;
    std::string publisher_;
    std::string product_;
    std::string computer_id_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> destroying_{false};
    std::thread worker_;
};

} // namespace tavik::wendle::patches
