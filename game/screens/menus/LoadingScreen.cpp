/*
 * Runs a LoadingWork piece by piece behind a progress bar and closes the screen when both are
 * finished. The constructor fills the shared record and starts a thread that repeats load_piece;
 * without a thread, on_calculate calls load_piece itself. Each step then moves the displayed
 * progress, places the bug and the text by it, raises a stored failure and checks whether to
 * close. load_piece, publish and run are static and receive only the shared record, which keeps
 * the loading side away from the screen's members. draw reports back through drawn_, so the fade
 * and the crawl advance only after a frame was drawn.
 */
#include "game/screens/menus/LoadingScreen.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "game/common/Constants.h"
#include "game/common/ResourceManager.h"
#include "game/session/GameSession.h"
#include "platform/system/random.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/TextParameters.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/App.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

namespace {

Logger loading_log("LoadingScreen", kLogError, 0);

// Read only by the screen's constructor, so a change affects screens made afterwards.
std::atomic<bool> g_refuse_threads{false};
// Guards the hook below, which can be replaced on one thread while another publishes.
std::mutex g_hook_lock;
std::function<void(float)> g_publish_hook;

// Float steps of 1 / n add up to a hair under 1; a bar within this of full
// is full.
constexpr float kFullTolerance = 1e-5f;
// The bar must pass this before the screen may close.
constexpr float kClosingProgress = 0.9999f;

void call_publish_hook(float progress) {
    // The hook is copied under the lock and called outside it, so it may block for long or replace
    // itself without a deadlock on this mutex.
    std::function<void(float)> hook;
    {
        std::lock_guard<std::mutex> guard(g_hook_lock);
        hook = g_publish_hook;
    }
    if (hook)
        hook(progress);
}

// Best effort: a higher priority needs privileges, and a refusal is fine.
void raise_thread_priority() {
    // Given a thread id, Linux applies the nice value to that thread alone; -20 is the most
    // favourable one.
    errno = 0;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
}

} // namespace

LoadingWork::~LoadingWork() = default;

std::string LoadingWork::failure_text(const std::exception& e) { return e.what(); }

// The base class reads settings.skin_path before settings_ takes the settings over by move,
// because bases are initialised before members.
LoadingScreen::LoadingScreen(GameSession& session, Settings settings,
                             std::unique_ptr<LoadingWork> work)
    : QvBasicScreen(session.app().screen_system(), settings.skin_path),
      session_(session), settings_(std::move(settings)),
      // A step of 0 ms (sleeping disallowed) would never move the bar.
      step_(float(std::max<int64_t>(session.app().update_step(), 1)) / 1000.0f),
      shared_(std::make_shared<Shared>()) {
    wendle::App& app = session_.app();
    control()->set_dimensions({app.mWidth, app.mHeight});
    wendle::Skin* skin = wendle::skin();
    if (skin) {
        skin->load_resources("Loading");
        progress_.set_animation(
            std::dynamic_pointer_cast<Velk::MemoryImage>(skin->image_at("root/loading/progress")));
        // With a play time of 1 the progress, 0 to 1, can serve directly as the animation's time,
        // which is how draw_spots uses it.
        progress_.set_play_time(1.0f);
        progress_.restart();
        progress_.set_position(skin->position("root/loading/progress"));
    }

    // The work and the failure settings are plain fields, so they must be in place before the
    // thread starts; from then on the loading side uses them without a lock.
    shared_->work = std::move(work);
    shared_->failure_raises = settings_.failure_raises;
    shared_->failure_log_prefix = settings_.failure_log_prefix;
    publish(*shared_, settings_.first_progress);

    if (skin) {
        const std::string font_id = skin->string_value("root/loading/font", "id", "");
        if (!font_id.empty())
            text_.set_font(skin->resource_font(font_id));
    }
    text_.set_color(Velk::Color(255, 255, 255, 255));
    set_up_bug();
    lay_out_text();

    if (!g_refuse_threads.load()) {
        // Set before the thread exists. If it were set afterwards, a quick thread could clear it
        // first, the flag would then stay true, and the screen would not close.
        shared_->running.store(true);
        try {
            // The thread keeps the shared record alive for itself.
            thread_ = std::thread([shared = shared_] {
                raise_thread_priority();
                run(*shared);
            });
        } catch (const std::system_error&) {
            // thread_ stays unjoinable here, which is what makes on_calculate load the pieces
            // itself; a running flag left true would block the closing check.
            shared_->running.store(false);
        }
    }
    if (thread_.joinable() && settings_.pause_after_start_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.pause_after_start_ms));
}

LoadingScreen::~LoadingScreen() {
    // The flag is looked at only between pieces, so the join can last as long as the piece being
    // loaded. The join also comes before the skin's images are cached, when the thread can no
    // longer be loading.
    shared_->done.store(true);
    if (thread_.joinable())
        thread_.join();
    if (settings_.cache_loaded_images)
        if (wendle::Skin* skin = wendle::skin())
            skin->cache_loaded_images();
}

void LoadingScreen::publish(Shared& shared, float progress) {
    // Stored before the hook runs, so a hook that reads the published progress sees the new value.
    shared.progress.store(progress);
    call_publish_hook(progress);
}

bool LoadingScreen::load_piece(Shared& shared) {
    // Without a thread, the steps keep calling this while the bar is still catching up with
    // finished work; the flag turns those calls away.
    if (shared.done.load())
        return false;
    try {
        // begun needs no atomic, since the main thread calls load_piece only when there is no
        // thread or after joining it. begin runs inside the try, so its failures are reported like
        // those of a piece.
        if (!shared.begun) {
            shared.begun = true;
            shared.work->begin();
        }
        const float progress = shared.work->load_next();
        if (progress >= 1.0f) {
            publish(shared, 1.0f);
            shared.done.store(true);
            return false;
        }
        publish(shared, progress);
        return true;
    } catch (const std::exception& e) {
        const std::string text = shared.work->failure_text(e);
        shared.exit_code.store(-1);
        if (shared.failure_raises) {
            shared.error_text = text;
            shared.error.store(true, std::memory_order_release);
        } else {
            if (LogEntry entry = log_text_entry(loading_log, shared.failure_log_prefix))
                entry << text << std::endl;
            // A full bar lets the screen close as it does after a success, so a logged failure
            // does not hold up the program.
            publish(shared, 1.0f);
        }
        shared.done.store(true);
        return false;
    }
}

void LoadingScreen::run(Shared& shared) {
    while (load_piece(shared)) {
    }
    // Cleared last, with release order: whoever reads false with acquire order also sees
    // everything the work has written.
    shared.running.store(false, std::memory_order_release);
}

void LoadingScreen::set_up_bug() {
    wendle::WendlePropertyHolder loading(kCommonPropertyManagerId, "root/loading");
    std::vector<std::string> names;
    split_semicolon_list(names, loading.get_string("bugs", "snail"));
    if (names.empty())
        return;
    // The remainder keeps the index inside the list: with three names, a random value of 7 picks
    // index 1. An empty list has returned above, so there is no division by zero.
    const std::string name = names[size_t(platform::rand()) % names.size()];
    wendle::WendlePropertyHolder move("bugs", "root/bugs/" + name + "/anims/move");
    const float play_time = move.get_float("play_time", 1.0f);
    // A grid below 1 would make a frame size divide by 0.
    const int columns = std::max(move.get_int("anim_cols", 1), 1);
    const int rows = std::max(move.get_int("anim_rows", 1), 1);
    const int pos_y = loading.get_int("pos_y", 300);
    // A missing picture, or one that is not a MemoryImage, leaves bug_ null; the other methods
    // check for that and the bar works without it.
    auto image = std::dynamic_pointer_cast<Velk::MemoryImage>(
        ResourceManager::instance().get_image("loading", "data/bugs/" + name + "/move/right"));
    if (!image)
        return;
    image->columns = columns;
    image->rows = rows;
    bug_ = std::make_shared<wendle::AnimationSpot>();
    bug_->set_animation(image);
    bug_->set_play_time(play_time);
    bug_->set_looped(true);
    // Its pictures face right, the way the bar fills.
    bug_->set_mirrored(false);
    // Centres the bug on pos_y: at 300 with a frame 40 high its top is 280. Later moves change
    // only x.
    bug_->set_position(math::Point2<int>{0, pos_y - bug_->frame_size().y / 2});
    place_bug();
    bug_->restart();
}

LoadingScreen::Bar LoadingScreen::bar() const {
    const math::Point2<int> at = progress_.position();
    const math::Point2<int> frame = progress_.frame_size();
    // Without the bar's picture the window's width is the way to go.
    const Bar b = frame.x > 0 ? Bar{at.x, at.y, frame.x, frame.y, 0}
                              : Bar{0, at.y, session_.app().mWidth, 0, 0};
    // Adding 0.5 rounds to the nearest pixel: a width of 400 at 0.333 gives 133. The bug and the
    // text both take the filled end from here, so they stay in step.
    return {b.x, b.y, b.width, b.height, int(displayed_ * float(b.width) + 0.5f)};
}

void LoadingScreen::place_bug() {
    if (!bug_)
        return;
    // On the bar, its head at the filled part's end, never past either end.
    const Bar b = bar();
    const int width = bug_->frame_size().x;
    // For a bar at 100, 400 wide, and a bug 60 wide: 30 filled pixels give 70, raised to 100; 200
    // give 240; 400 give 440, where the bug's head meets the bar's end.
    const int x = std::max(b.x, std::min(b.x + b.filled - width, b.x + b.width - width));
    bug_->set_position(math::Point2<int>{x, bug_->position().y});
}

void LoadingScreen::lay_out_text() {
    TextParameters parameters;
    set_text_parameter_int(parameters, L"%percent%", int32_t(displayed_ * 100.0f + 0.5f));
    if (wendle::Skin* skin = wendle::skin())
        text_.set_text(skin->text_with_parameters("root/loading/@text", parameters));
    // Measured after the text is set, because the width changes with the number of digits.
    const math::Dimensions2<int> size = text_.text_size();
    text_.set_dimensions(size);
    // Inside the bar, clear of its round ends: it ends where the filled part
    // ends, and stays at the bar's start until the filled part holds it.
    const Bar b = bar();
    const int margin = b.height / 2;
    const int first = b.x + margin, last = b.x + b.width - margin - size.width;
    // For a bar at 100, 400 wide and 20 high, with a text 50 wide, first is 110 and last is 440:
    // 20 filled pixels give 110, 100 give 150, and 400 give 440. A text too wide for that range is
    // centred on the bar instead.
    const int x = last < first ? b.x + (b.width - size.width) / 2
                               : std::max(first, std::min(b.x + b.filled - size.width, last));
    text_.set_position({x, b.y + (b.height - size.height) / 2});
}

void LoadingScreen::wait_for_thread() {
    // A thread that has already ended needs no wait and is left for the destructor to join. One
    // still running is joined here, which blocks the main thread. With no thread at all, the loop
    // at the end loads the remaining pieces in one go.
    if (thread_.joinable()) {
        if (!shared_->running.load(std::memory_order_acquire))
            return;
        thread_.join();
        // The wait is no game time: the next step is a normal one.
        wendle::App& app = session_.app();
        app.mLastTimerTime = app.TimeNow();
        app.mUpdateAccumulator = 0;
        return;
    }
    while (load_piece(*shared_)) {
    }
}

void LoadingScreen::on_calculate() {
    if (!thread_.joinable() && !finished_)
        load_piece(*shared_);

    const float published = shared_->progress.load();
    // A step of 10 ms and an ease time of 8 s give 0.00125 per step, so an empty bar needs about
    // 800 steps to fill.
    const float ease_step = step_ / settings_.ease_time;
    if (settings_.follows_thread) {
        if (published > displayed_)
            displayed_ += ease_step;
        // Easing may step past the published value; this pulls the bar back so that it does not
        // run ahead of the loading.
        if (displayed_ > published)
            displayed_ = published;
    } else if (!finished_) {
        // The bar's length is a function of the steps alone.
        displayed_ = std::min(displayed_ + ease_step, 1.0f);
        if (displayed_ >= 1.0f - kFullTolerance) {
            displayed_ = 1.0f;
            wait_for_thread();
        }
    }

    // Loading can hold up drawing for a while; tying the fade and the bug to drawn frames keeps
    // them from jumping ahead unseen. The fade takes 0.2 s of such steps: at 10 ms each adds 0.05.
    if (drawn_) {
        if (fade_alpha_ < 1.0f)
            fade_alpha_ = std::min(fade_alpha_ + step_ * 5.0f, 1.0f);
        if (bug_)
            bug_->update(step_);
        place_bug();
        lay_out_text();
    }
    drawn_ = false;
    control()->mark_dirty();
    BasicScreen::on_calculate();

    // Has to come before the closing check. With a bar that fills by steps alone, a failed load
    // also ends with the thread stopped and the bar full, and would otherwise close as if it had
    // succeeded.
    if (shared_->error.load(std::memory_order_acquire))
        throw_runtime_error(
            SourceLocation{"LoadingScreen", 247,
                           "tavik::quorvanel::`anonymous-namespace'::LS::on_calculate"},
            shared_->error_text);

    if (!finished_ && !shared_->running.load(std::memory_order_acquire) &&
        displayed_ > kClosingProgress) {
        // Set before the pop and the callback, so that further steps of this screen repeat
        // neither.
        finished_ = true;
        if (wendle::ScreenSystem* screens = session_.app().screen_system())
            screens->pop();
        if (settings_.on_finished)
            settings_.on_finished();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void LoadingScreen::on_background_click() {
    // Only the displayed value changes here; the next step does the rest. A bar set to 1 makes
    // that step wait for the thread, while a following bar closes only if the loading is complete.
    displayed_ = settings_.follows_thread ? shared_->progress.load() : 1.0f;
}

void LoadingScreen::on_escape() {
    if (!settings_.on_escape)
        return;
    on_background_click();
    settings_.on_escape();
}

void LoadingScreen::on_push() {
    QvBasicScreen::on_push();
    // Undone in on_pop, so pushes and pops have to stay paired.
    if (settings_.unrecorded)
        session_.app().SetSuspended(true);
}

void LoadingScreen::on_pop() {
    QvBasicScreen::on_pop();
    if (settings_.unrecorded)
        session_.app().SetSuspended(false);
}

void LoadingScreen::on_deactivated() {
    QvBasicScreen::on_deactivated();
    // Kept last because the owner may let go of the screen in this callback; nothing after it
    // should touch the members.
    if (settings_.on_deactivated)
        settings_.on_deactivated();
}

void LoadingScreen::draw_spots(Velk::Graphics& g) {
    // The bug goes first, so the bar and the percentage are drawn over it.
    if (bug_)
        bug_->draw(g);
    progress_.set_time(displayed_);
    progress_.draw(g);
    text_.draw(g);
}

void LoadingScreen::draw(Velk::Graphics& g) {
    drawn_ = true;
    const int width = session_.app().mWidth, height = session_.app().mHeight;
    g.PushState();
    g.SetColor(Velk::Color(0, 0, 0, 255));
    g.FillRect(0, 0, width, height);
    g.PopState();
    if (fade_alpha_ >= 1.0f) {
        draw_spots(g);
        return;
    }
    // While fading in, the spots are drawn to a transparent layer that is then blended as one
    // picture. Fading each one separately would let the bug show through the bar where they
    // overlap.
    Velk::MemoryImage layer;
    layer.Create(width, height);
    std::fill(layer.GetBits(), layer.GetBits() + size_t(width) * size_t(height), 0u);
    // The pixels were written directly, so the image has to be told that its contents changed.
    layer.BitsChanged();
    {
        Velk::Graphics inner(&layer);
        draw_spots(inner);
    }
    g.PushState();
    // Tinting with white leaves the colours alone and applies only the alpha: a fade of 0.5 gives
    // 128 of 255. The first frame, at 0, is plain black.
    g.SetColor(Velk::Color(255, 255, 255, int(fade_alpha_ * 255.0f + 0.5f)));
    g.SetTintImages(true);
    g.DrawImage(&layer, 0, 0, Velk::Rect(0, 0, width, height));
    g.PopState();
}

namespace loading_testing {

void refuse_threads(bool refuse) { g_refuse_threads.store(refuse); }

void set_publish_hook(std::function<void(float)> hook) {
    // The lock covers only the exchange, so a publish that has already copied the old hook may
    // still call it after this returns. An empty function switches the hook off.
    std::lock_guard<std::mutex> guard(g_hook_lock);
    g_publish_hook = std::move(hook);
}

} // namespace loading_testing

} // namespace tavik::quorvanel
