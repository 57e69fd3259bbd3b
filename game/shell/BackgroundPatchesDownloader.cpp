/*
 * Runs one worker thread that waits for the patch address's downloader, picks the offered patches
 * that are not installed, installs them and posts the announcement to the main thread. The stop
 * flag is read while waiting, through the progress callback and after each patch. A static pointer
 * holds the installer between the start and stop functions. Stopping must come before the session
 * goes, because the worker uses it.
 */
#include "game/shell/BackgroundPatchesDownloader.h"

#include <chrono>
#include <memory>

#include "game/screens/menus/MessageScreen.h"
#include "game/session/GameSession.h"
#include "t/Log.h"
#include "velk/crash/CrashHandler.h"
#include "wendle/App.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/patches/PatchesDownloader.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {
namespace {

// A finished installer stays here until the stop function resets it, so a second start before then
// does nothing.
std::unique_ptr<BackgroundPatchesDownloader>& the_installer() {
    static std::unique_ptr<BackgroundPatchesDownloader> installer;
    return installer;
}

// The screen telling the player, made and pushed on the main thread.
void announce(wendle::App& app) {
    wendle::Skin* skin = wendle::skin();
    const std::wstring text = skin ? skin->text("root/@patches_download_successful") : std::wstring();
    if (wendle::ScreenSystem* screens = app.screen_system())
        screens->push(std::make_shared<MessageScreen>(app, MessageScreen::ButtonSet::ok, text));
}

} // namespace

BackgroundPatchesDownloader::BackgroundPatchesDownloader(GameSession& session) : session_(session) {
    // The address property binds on the main thread, before the worker asks.
    address_.downloader();
    // Started in the body, not in the initialiser list: the flags and chosen_ are declared after
    // worker_ and would not be initialised yet.
    worker_ = std::thread([this] { run(); });
}

// Joins before the members go; destroying a std::thread that is still joinable ends the process.
BackgroundPatchesDownloader::~BackgroundPatchesDownloader() { stop(); }

bool BackgroundPatchesDownloader::is_stopping(float) const { return stop_; }

void BackgroundPatchesDownloader::stop() {
    stop_ = true;
    // After the first join the thread is no longer joinable, so a further call, such as the
    // destructor's, passes through.
    if (worker_.joinable())
        worker_.join();
}

// An exception leaving a thread's function would end the process, so both handlers log it instead.
// finished_ is set after success, failure and stop alike.
void BackgroundPatchesDownloader::run() {
    Velk::PrepareThreadForCrashes();
    try {
        install();
    } catch (const std::exception& e) {
        log_text_entry(wendle::patches::patches_log(), "Background patch installer stopped: ")
            << e.what() << std::endl;
    } catch (...) {
        log_text_entry(wendle::patches::patches_log(), "Background patch installer stopped.")
            << std::endl;
    }
    finished_ = true;
}

void BackgroundPatchesDownloader::install() {
    using wendle::patches::installed_patches;
    // A fresh copy at every look: a replacement made meanwhile cannot free
    // the one in use.
    std::shared_ptr<wendle::patches::PatchesDownloader> downloader = address_.downloader();
    while (downloader && !downloader->is_finished()) {
        if (stop_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        downloader = address_.downloader();
    }
    if (!downloader)
        return;

    for (unsigned i = 0; i < downloader->patch_count(); ++i) {
        const wendle::patches::PatchInfo& offered = downloader->patch(i);
        // An installed id "a" with digest "1" does not match an offered "a" with digest "2", so
        // that patch is chosen; with equal digests it is skipped.
        bool known = false;
        for (const wendle::patches::PatchInfo& installed : installed_patches()) {
            // A patch whose digest is unknown is never replaced.
            if (installed.id == offered.id && (installed.md5.empty() || installed.md5 == offered.md5)) {
                known = true;
                break;
            }
        }
        if (!known)
            chosen_.insert(i);
    }
    if (chosen_.empty())
        return;

    // The set gives the indices in ascending order. An exception here skips the remaining patches
    // and the announcement.
    for (const unsigned index : chosen_) {
        downloader->install_patch(index, [this](float fraction) { return is_stopping(fraction); });
        if (stop_)
            return;
    }
    wendle::App& app = session_.app();
    // Captures the application and not this, since the installer may be deleted before the main
    // thread runs the call.
    app.post_to_main_thread([&app] { announce(app); });
}

void start_background_patches_downloader(GameSession& session) {
    if (!wendle::settings::use_auto_patches_updates().value() || the_installer())
        return;
    the_installer() = std::make_unique<BackgroundPatchesDownloader>(session);
}

void stop_background_patches_downloader() {
    the_installer().reset();
}

BackgroundPatchesDownloader* background_patches_downloader() { return the_installer().get(); }

} // namespace tavik::quorvanel
