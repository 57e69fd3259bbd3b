// Installs, without asking, the patches that the downloader of the patch
// address (PatchAddress.h) found and that are not installed yet, on a thread
// of its own, and then tells the player with a message screen. One exists
// per process, made when the main menu is first built. The worker never
// touches screens: it hands the message to the main thread through the
// application. The program's shutdown stops it (cancelling a running
// download) before the game session goes.
#pragma once
#include <atomic>
#include <set>
#include <thread>

#include "game/shell/PatchAddress.h"

namespace tavik::quorvanel {

class GameSession;

class BackgroundPatchesDownloader {
public:
    explicit BackgroundPatchesDownloader(GameSession& session);
    // Stops and waits for the worker.
    virtual ~BackgroundPatchesDownloader();
    BackgroundPatchesDownloader(const BackgroundPatchesDownloader&) = delete;
    BackgroundPatchesDownloader& operator=(const BackgroundPatchesDownloader&) = delete;

    // The downloads' progress callback: true once a stop was asked for.
    bool is_stopping(float fraction) const;
    // Asks the worker to stop and waits for it.
    void stop();
    bool is_finished() const { return finished_; }

private:
    void run();
    void install();

    GameSession& session_;
    // Bound before the worker starts, gone after it ends.
    PatchAddress address_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::set<unsigned> chosen_;
};

// With "game/@use_auto_patches_updates" on and no installer yet, makes the
// process's installer. Main thread.
void start_background_patches_downloader(GameSession& session);
// Stops and deletes the process's installer; nothing without one.
void stop_background_patches_downloader();
// The process's installer, or null.
BackgroundPatchesDownloader* background_patches_downloader();

} // namespace tavik::quorvanel
