// The plain loading screen: a screen that names resource groups switches to
// it when it opens; it asks the group resource manager for the groups, shows
// a progress bar over black (white: the smoothed progress it shows, red: the
// manager's real progress) and, once the bar is full and the manager idle,
// closes itself and runs its callback, which makes the waiting screen usable.
// When nothing needs loading it closes as it opens, before any frame.
//
// While it is stacked the framework is in its loading section, and every
// update it is shown sleeps 10 ms, leaving the processors to the loaders.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "wendle/gui/BasicScreen.h"

namespace tavik::wendle {

class GrmLoadingScreen : public BasicScreen {
public:
    GrmLoadingScreen();
    ~GrmLoadingScreen() override;

    void set_groups(const std::set<std::string>& groups) { groups_ = groups; }
    const std::set<std::string>& groups() const { return groups_; }
    void set_on_loaded(std::function<void()> callback) { on_loaded_ = std::move(callback); }

    void draw(Velk::Graphics& g) override;

    // The loading started: its estimate in seconds and the loads counted.
    virtual void on_loading_started(float expected_seconds, int32_t count);
    // Every update, the smoothed progress (0..1) the bar shows.
    virtual void on_progress(float shown_progress);

    float shown_progress() const { return shown_; }
    float expected_duration() const { return expected_; }

protected:
    void on_open() override;
    void on_push() override;
    void on_pop() override;
    void on_show() override;
    void on_calculate() override;

private:
    // Closes the screen and runs the callback, once.
    void finish();

    std::function<void()> on_loaded_;
    std::set<std::string> groups_;
    float expected_ = 3.0f;
    float shown_ = 0.0f;
    bool finished_ = false;
};

} // namespace tavik::wendle
