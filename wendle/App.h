// The layer's application object between the framework's application base
// and the game's: it loads the application and user configuration files and
// "publisher/app.xml", reads the frame timing from them, owns the screen
// system (made by Init through create_screen_system) and drives it once per
// framework update through a hidden widget, installs the layer's resource
// manager and the group resource manager with its loaders, and registers the
// property managers. The game answers create_screen_system and
// screens_finished; when the latter answers true, the update shuts the
// application down.
//
// Constructing it makes the executable's folder the working folder. The
// main thread is never pinned to one processor: the loader and sound threads
// made after it would inherit the pinning.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velk/app/VelkAppBase.h"

namespace tavik::resources {
class GroupResourceManager;
}

namespace tavik::wendle {

class App_Impl_;
class PropertyManagerSelecter;
class ResourceManager;
class ScreenSystem;

// The layer's version texts.
const char* version_text();
const char* build_text();
const char* revision_text();

// The main window's procedure while the layer's application runs: a close
// request (wParam 0) is refused while can_close() answers false; every other
// message goes to the window's earlier procedure, then the developer keys
// act on key-downs (Ctrl+G the group report, Ctrl+H the holders overlay,
// Ctrl+M the resource memory, Ctrl+P the profile, Ctrl+R reload, Ctrl and
// keypad +/- the speed, F9 the external property window), and the screen
// system sees the message.
LRESULT app_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

// A step length in seconds as whole milliseconds, rounded half up: a value
// that is negative or not finite (infinity too) gives 0, and the result
// never passes the int32 range. The application steps at least 1 ms.
int64_t rounded_step_ms(float seconds);
// The application's update step for a configured step in seconds: that
// step rounded, bounded as a replayed recording's step is (1 to 1000 ms).
int64_t update_step_ms(float seconds);

class App : public Velk::VelkAppBase {
public:
    App();
    ~App() override;

    // ---- the layer's operations (the game answers the two pure ones)
    virtual std::shared_ptr<PropertyManagerSelecter> create_property_manager_selecter();
    // Chooses the data quality (0 high, 1 low) by the quality test over
    // "data/quality_test.ivf"; without the clip the quality stays as it is.
    virtual void detect_quality();
    // Called last by load_configuration.
    virtual void on_configuration_loaded() {}
    // Whether nothing is left to show: the next update shuts down.
    virtual bool screens_finished() = 0;
    virtual std::unique_ptr<ScreenSystem> create_screen_system() = 0;
    // Asked when the main window is asked to close.
    virtual bool can_close() { return true; }

    // ---- framework operations
    void Init() override;
    bool UpdateApp() override;
    // Saves the player's options too, as the end of a run does.
    void EndWithoutDisplay() override;
    void MakeWindow() override;
    void CreateMainWindow() override;
    void SwitchScreenMode(bool windowed, bool is3D, bool force) override;
    void CreateResourceManager() override;
    void InitResourceLoaders() override;

    // What follows every making of the main window: the window gets
    // app_window_procedure (its earlier procedure is kept), hover and leave
    // reports, and, when windowed, its remembered place (while the property
    // window is open) or the centre of the desktop.
    void subclass_main_window();
    // Registers the application's overlay of property holders (Ctrl+H) when
    // "app/@use_visual_property_holders" is set, and none otherwise; Init
    // does it after loading the configuration.
    void register_visual_holders();

    // The screen system; null before Init.
    ScreenSystem* screen_system() const;
    // Puts a screen system in place (Init puts create_screen_system's); a
    // different previous one is cleared and deleted.
    void set_screen_system(std::unique_ptr<ScreenSystem> system);
    void destroy_screen_system();

    ResourceManager* resource_manager() const;
    // The group resource manager, once the framework's Init made it.
    resources::GroupResourceManager* group_resource_manager() const;
    // Keeps the group resource manager's memory limit at least as large as
    // the common group and the largest other group of the manifests read so
    // far need together (a machine with little memory free at start would
    // otherwise leave no room for them).
    void fit_memory_limit_to_groups(const std::string& common_group);

    // Loads "publisher/app.xml" and the configuration files once (later
    // calls only set the publisher folder and the path postfix again).
    void load_configuration();
    // Writes the user's options file; a failure is told to the player
    // (wendle/files/FileNotices.h), a file kept because it could not be read is
    // never written over.
    void save_user_configuration();
    bool configuration_loaded() const;

    // config/<name>.cfg.xml and config/<name>_user.cfg.xml beside the
    // executable, and the user's copy under the product folder.
    std::string application_config_path() const;
    std::string default_user_config_path() const;
    std::string user_config_path() const;

    // The current update step in milliseconds; set_update_step stores v + 1.
    int64_t update_step() const;
    void set_update_step(int64_t v);
    // The step handed to the screen system's last calculate, in seconds.
    float update_step_seconds() const;
    float frames_per_second() const;
    float lowest_frames_per_second() const;

    int32_t quality() const;
    void set_quality(int32_t quality);
    void set_grm_option(int32_t option);
    const std::string& publisher_folder() const;
    void set_publisher_folder(const std::string& folder);
    void set_config_name(const std::string& name);
    void set_common_properties_file(const std::string& file);
    void set_language_properties_file(const std::string& file);

    // Loading of resource groups, through the group resource manager: the
    // waited groups start loading, and the estimate says how much is left.
    struct GroupLoading {
        bool has_work = false;
        uint64_t expected_ms = 0;
        int32_t count = 0;
    };
    GroupLoading begin_group_loading();
    void wait_group(const std::string& name);
    float group_loading_progress() const;
    // Whether the group resource manager is idle. When it is and a loading
    // phase was measured, a phase longer than 50 ms goes to the statistics
    // as "loading_time&time=<ms>&groups=<waited groups>", and the
    // measurement ends.
    bool report_loading_time();

    // Work that another thread hands to the main thread (a screen to push):
    // kept under a lock and run by the next update, before the screen
    // system's calculate. Callable from any thread.
    void post_to_main_thread(std::function<void()> task);
    // Runs and drops the handed-over work, in order (main thread).
    void run_posted_tasks();

private:
    friend class App_Impl_;
    friend LRESULT app_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    std::unique_ptr<App_Impl_> m;
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
};

} // namespace tavik::wendle
