// The loading screens: a black window with a progress bar that fills from
// the left, and a bug that crawls along the bar to the right, its head at
// the filled part's end, with the percentage text inside the bar ending
// there too (both stay within the bar's ends),
// while a thread of the screen's own does the loading. The start-up screen
// loads the resource group "Common" and then opens the main menu; the bug
// loading screen builds the bugs of the kinds a farm day will send, so their
// pictures are cached before the day starts, and then closes itself. The two
// differ only in the settings below.
//
// Shared state between the screen and its thread is atomic: the published
// progress, the done (stop) flag, the running flag and the exit code (0, -1).
// A failure's text is stored before its flag is set and read only after the
// flag is seen. The thread never touches the screen or its controls; the
// destructor stops the thread and joins it. When the thread cannot be made,
// the screen loads one piece per step itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game/screens/QvBasicScreen.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/text/StringSpot.h"

namespace tavik::quorvanel {

class GameSession;

// The loading itself, one piece per call, on the screen's thread (or on the
// main thread when no thread could be made).
class LoadingWork {
public:
    virtual ~LoadingWork();
    // Before the first piece.
    virtual void begin() {}
    // Loads the next piece and returns the progress, 0..1; 1 or more ends the
    // loading. Raises on a failure.
    virtual float load_next() = 0;
    // The text that reports a failure the piece raised.
    virtual std::string failure_text(const std::exception& e);
};

class LoadingScreen : public QvBasicScreen {
public:
    struct Settings {
        // The screen's skin path ("loading" at start-up, empty for bugs).
        std::string skin_path;
        // The displayed progress rises at most by step / ease time per step.
        float ease_time = 8.0f;
        // Published before the thread has loaded anything.
        float first_progress = 0;
        // A pause after making the thread, to let it start.
        int pause_after_start_ms = 0;
        // True: the bar follows the published progress and a click jumps to
        // it. False: the bar fills by the steps alone (its length does not
        // depend on the thread), the main thread waits for the thread at a
        // full bar, and a click fills the bar.
        bool follows_thread = true;
        // True: a failure is raised at the next step. False: it is logged
        // with this prefix and the bar is published full.
        bool failure_raises = true;
        std::string failure_log_prefix;
        // Copies the loaded manifest images into the skin's cache at
        // destruction.
        bool cache_loaded_images = false;
        // Suspends session recording while the screen is stacked.
        bool unrecorded = false;
        // Runs once, when the thread has ended and the bar is full (after the
        // screen queued its own pop).
        std::function<void()> on_finished;
        // Runs after each deactivation (the owner drops its reference).
        std::function<void()> on_deactivated;
        // With it, Escape fills the bar as a click does and runs it (the
        // screen below acts on the key once it shows); without, Escape does
        // nothing.
        std::function<void()> on_escape;
    };

    LoadingScreen(GameSession& session, Settings settings, std::unique_ptr<LoadingWork> work);
    ~LoadingScreen() override;

    float displayed_progress() const { return displayed_; }
    float published_progress() const { return shared_->progress.load(); }
    float fade_alpha() const { return fade_alpha_; }
    bool has_thread() const { return thread_.joinable(); }
    const wendle::StringSpot& text_spot() const { return text_; }
    const wendle::AnimationSpot* bug_spot() const { return bug_.get(); }
    const wendle::AnimationSpot& progress_spot() const { return progress_; }

protected:
    void on_push() override;
    void on_pop() override;
    void on_deactivated() override;
    void on_calculate() override;
    void on_background_click() override;
    void on_escape() override;
    void draw(Velk::Graphics& g) override;

private:
    // What the thread and the screen share; the thread holds it too, so it
    // outlives neither.
    struct Shared {
        std::unique_ptr<LoadingWork> work;
        std::atomic<float> progress{0};
        std::atomic<bool> done{false};
        std::atomic<bool> running{false};
        std::atomic<int> exit_code{0};
        std::atomic<bool> error{false};
        std::string error_text;
        bool failure_raises = true;
        std::string failure_log_prefix;
        bool begun = false;
    };

    static void run(Shared& shared);
    // One piece; false when loading has ended (done or failed).
    static bool load_piece(Shared& shared);
    static void publish(Shared& shared, float progress);

    // The bar on the screen and how much of its width is filled.
    struct Bar {
        int x = 0, y = 0, width = 0, height = 0, filled = 0;
    };
    Bar bar() const;
    void set_up_bug();
    void place_bug();
    void lay_out_text();
    void draw_spots(Velk::Graphics& g);
    void wait_for_thread();

    GameSession& session_;
    Settings settings_;
    float step_;
    float fade_alpha_ = 0;
    float displayed_ = 0;
    wendle::AnimationSpot progress_;
    bool drawn_ = false;
    wendle::StringSpot text_;
    std::shared_ptr<wendle::AnimationSpot> bug_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool finished_ = false;
};

namespace loading_testing {
// Thread creation fails while set, so that the screens load on their steps.
void refuse_threads(bool refuse);
// Called after each publish of a progress, on the thread that published it
// (a test may hold the loading thread here).
void set_publish_hook(std::function<void(float)> hook);
} // namespace loading_testing

} // namespace tavik::quorvanel
