// The layer's application object between the framework's application base
// and the game's: the application and user configuration files, the frame
// timing read from them, the registry key, the property managers and the
// screen system. Its per-update step through a hidden widget, the window
// subclass, the group resource manager and the loading statistics come with
// the screens.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velk/VelkAppBase.h"

namespace tavik::wendle {

class ScreenSystem;

class PropertyManagerSelecter;

// The layer's version texts.
const char* version_text();
const char* build_text();
const char* revision_text();

// A step length in seconds as whole milliseconds, rounded half up: a value
// that is negative or not finite (infinity too) gives 0, and the result
// never passes the int32 range. The application steps at least 1 ms.
int64_t rounded_step_ms(float seconds);

class App : public Velk::VelkAppBase {
public:
    App();
    ~App() override;

    // The application's screen system.
    ScreenSystem& screen_system() { return *screen_system_; }
    // Makes the screen system (the game makes its own); the constructor
    // makes the layer's, and replace_screen_system puts another in its place.
    virtual std::unique_ptr<ScreenSystem> create_screen_system();
    void replace_screen_system(std::unique_ptr<ScreenSystem> system);

    // Loads the configuration files once (later calls only set the path
    // postfix again).
    void load_configuration();
    bool configuration_loaded() const { return configuration_loaded_; }

    // config/<name>.cfg.xml and config/<name>_user.cfg.xml beside the
    // executable, and the user's copy under the product folder.
    std::string application_config_path() const;
    std::string default_user_config_path() const;
    std::string user_config_path() const;

    void Init() override;
    bool UpdateApp() override;

    void set_config_name(const std::string& name) { config_name_ = name; }
    void set_common_properties_file(const std::string& file) { common_properties_file_ = file; }
    void set_language_properties_file(const std::string& file) { language_properties_file_ = file; }
    const std::string& publisher_folder() const { return publisher_folder_; }
    void set_publisher_folder(const std::string& folder) { publisher_folder_ = folder; }
    int64_t update_step() const { return update_step_ms_; }
    // Stores v + 1.
    void set_update_step(int64_t v) { update_step_ms_ = v + 1; }

    virtual std::shared_ptr<PropertyManagerSelecter> create_property_manager_selecter();
    virtual void on_configuration_loaded() {}
    // Whether nothing is left to show; the update step that asks it comes
    // with the screen system.
    virtual bool screens_finished() { return false; }
    virtual bool can_close() { return true; }

    // Work that another thread hands to the main thread (a screen to push):
    // kept under a lock and run by the next update, before the screen
    // system's calculate. Callable from any thread.
    void post_to_main_thread(std::function<void()> task);
    // Runs and drops the handed-over work, in order (main thread).
    void run_posted_tasks();

private:
    std::unique_ptr<ScreenSystem> screen_system_;
    bool configuration_loaded_ = false;
    int64_t update_step_ms_ = 10;
    int64_t fixed_step_ms_ = 10;
    bool fixed_step_ = true;
    std::string config_name_ = "config";
    std::string common_properties_file_ = "xml/properties.xml";
    std::string language_properties_file_;
    std::string publisher_folder_;
    std::chrono::steady_clock::time_point unfocused_since_ = std::chrono::steady_clock::now();
    bool was_focused_ = true;
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
};

} // namespace tavik::wendle
