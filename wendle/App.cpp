/*
 * Runs the application layer on top of the framework: start-up, configuration, the main window,
 * the regular step and the shutdown. App keeps its state in App_Impl_, whose hidden widget sits in
 * the framework's widget manager, so a framework update reaches step() and from there the screen
 * system. Init loads the configuration before the base set-up, because the step length, loop mode
 * and resource manager depend on settings. Other threads can hand work to the main thread through
 * a locked queue, which UpdateApp empties first.
 */
#include "wendle/App.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "a3d/Animation.h"
#include "paklib/PakInterface.h"
#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "src/resources/GroupResourceManager.h"
#include "t/Clock.h"
#include "t/FrameTimer.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "velk/app/SessionRecording.h"
#include "velk/raster/SwTriangle.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/sound/DSoundManager.h"
#include "velk/video/VP8VideoImage.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/DataPathReplacer.h"
#include "wendle/config/PathManager.h"
#include "wendle/config/PublisherFile.h"
#include "wendle/config/QualityTest.h"
#include "wendle/config/Settings.h"
#include "wendle/config/WindowPlacement.h"
#include "wendle/files/FileDropManager.h"
#include "wendle/files/FileNotices.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/prop_wnd/PropertyWndInfo.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/ResourceSound.h"

namespace tavik::wendle {

namespace {

Logger app_log("WendleWrapper.App", kLogWarning, 0);
Logger app_info_log("WendleWrapper.App", kLogInfo, 0);

const char kPublisherFile[] = "publisher/app.xml";

// Works from the outermost folder inwards: "a/b/c.xml" creates "a", then "a/b". Starting at index
// 1 skips a leading slash, which would give an empty name.
void create_parent_folders(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
            platform::folder_create(path.substr(0, i));
}

// Cuts at the first dot, so "game.1.exe" gives "game". In a path without a slash, npos + 1 wraps
// to 0 and the whole text is kept.
std::string executable_base_name() {
    std::string exe = platform::executable_path();
    std::string name = exe.substr(exe.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

// The hidden widget whose update runs the layer's step once per framework
// update.
class DummyWidget : public Velk::Widget {
public:
    explicit DummyWidget(App_Impl_* impl) : impl_(impl) {}
    void Update() override;
    // It draws nothing.
    bool StillWhenShown() override { return true; }

private:
    // Not owned: App_Impl_ owns the widget and outlives it.
    App_Impl_* impl_;
};

} // namespace

// The private state behind App. It owns the screen system and the hidden widget, while
// resource_manager merely points at the object held by the framework's resManager.
class App_Impl_ {
public:
    explicit App_Impl_(App* owner) : app(owner) {
        // The main thread is left on every processor: threads made later
        // inherit its affinity.
        tick_clock.restart(0);
    }

    // The process-wide pointers are cleared because one of them may point at visual_holders, a
    // member that dies with this object. ~App has normally removed the widget and the screen
    // system already, so those steps then find nothing to do.
    ~App_Impl_() {
        if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
            selecter->unregister_property_manager("common_property_manager_id");
            selecter->unregister_property_manager("lang_property_manager_id");
        }
        set_property_manager_selecter(nullptr);
        set_visual_holders_manager(nullptr);
        if (update_widget && update_widget->GetManager())
            update_widget->GetManager()->RemoveWidget(update_widget.get());
        update_widget.reset();
        screen_system.reset();
    }

    // The caller must have checked screen_system and set update_step_ms; 10 ms becomes 0.01 s.
    void run_calculate() {
        update_step_seconds = float(update_step_ms) / 1000.0f;
        screen_system->calculate();
    }

    // One update of the layer. While a loading is being measured, report_loading_time is polled
    // here; it clears loading_measured itself once the wait is over. The end of the screens is
    // tested after their calculation, so a finish in this update shuts down at once.
    void step() {
        update_step_ms = int64_t(app->GetUpdateStepMs());
        if (loading_measured)
            app->report_loading_time();
        if (screen_system)
            run_calculate();
        if (app->screens_finished())
            app->Shutdown();
    }

    // The self-timed step; nothing calls it.
    void tick() {
        ProfileScope scope("App_Impl_::tick()");
        {
            ProfileScope fps("fps update");
            frame_timer.update();
            frame_timer.restart_frame();
        }
        if (app->mUnfixedLoop) {
            update_step_ms = int64_t(app->GetUpdateStepMs());
            if (screen_system)
                run_calculate();
        } else {
            const int64_t now = int64_t(tick_clock.elapsed_ms());
            accumulator_ms += std::max<int64_t>(now - last_clock_ms, 0);
            last_clock_ms = now;
            if (fixed_step) {
                update_step_ms = fixed_step_ms;
                accumulator_ms = std::min(accumulator_ms, 3 * fixed_step_ms);
                while (accumulator_ms >= fixed_step_ms) {
                    accumulator_ms -= fixed_step_ms;
                    if (screen_system)
                        run_calculate();
                }
            } else if (accumulator_ms >= fixed_step_ms) {
                update_step_ms = accumulator_ms;
                accumulator_ms = 0;
                if (screen_system)
                    run_calculate();
            }
        }
        if (app->screens_finished())
            app->Shutdown();
    }

    // The developer keys of the main window.
    void on_key_down(int key) {
        // The high bit of the key state is set while the key is held.
        const bool ctrl = (platform::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        resources::GroupResourceManager* grm = app->group_resource_manager();
        if (key == VK_F9) {
            toggle_property_window();
            return;
        }
        if (!ctrl)
            return;
        switch (key) {
        case 'G':
            if (grm)
                grm->write_report();
            break;
        case 'H':
            // Null when register_visual_holders found the setting off; the key then does nothing.
            if (visual_holders_manager()) {
                if (visual_holders.is_shown())
                    visual_holders.hide();
                else
                    visual_holders.show();
            }
            break;
        case 'M':
            if (grm) {
                resources::GroupResourceManager::MemoryUsage usage;
                grm->get_memory_usage(usage);
                log_text_entry(app_info_log, "Total resources memory: ") << usage.total << std::endl;
                log_text_entry(app_info_log, "Using resources memory: ") << usage.in_use << std::endl;
            }
            break;
        case 'P':
            // Whichever profile is written is then cleared, so the next press covers only the time
            // since this one.
            if (app->GetFrameProfiling()) {
                app->WriteFrameProfile();
                app->ClearFrameProfile();
                log_text_entry(app_info_log, "./profile_frames/profile.htm updated") << std::endl;
            } else {
                write_profile_log(1);
                ProfileScope::reset_all();
                log_text_entry(app_info_log, "profile.log updated") << std::endl;
            }
            break;
        case 'R':
            if (paklib::HasFolderFiles())
                paklib::ScanFolderFiles();
            if (grm)
                grm->check_and_reload();
            break;
        case VK_ADD:
            app->mSpeed *= 2;
            break;
        case VK_SUBTRACT:
            app->mSpeed /= 2;
            break;
        default:
            break;
        }
    }

    // The saved position belongs to the main window as it stands beside an open property window:
    // closing stores it and centres the window, opening restores it. Opening needs a windowed
    // game, so full screen is left first; the property window is not yet open at that point, so
    // SwitchScreenMode does not overwrite the stored position.
    void toggle_property_window() {
        PropertyWnd& window = property_wnd();
        const bool keep_position = settings::save_window_pos().value();
        if (window.is_open()) {
            window.close();
            if (keep_position && app->mIsWindowed) {
                save_window_position(app->mMainWindow);
                center_window(app->mMainWindow);
            }
            for (properties::PropertyManager* manager : {common_property_manager(), language_property_manager()})
                if (manager)
                    manager->save();
            return;
        }
        if (!app->mIsWindowed)
            app->SwitchScreenModeTo(true);
        if (keep_position)
            restore_window_position(app->mMainWindow);
        window.open();
    }

    // "publisher/app.xml" in the working folder; a file that does not
    // parse leaves both texts unset.
    void read_publisher_file() {
        // The file is consulted only while one of the two texts is missing. It is worked on
        // through copies, so a failed read changes neither.
        if (!language_id().empty() && !publisher_folder.empty())
            return;
        std::string language = language_id();
        std::string publisher = publisher_folder;
        if (!complete_publisher_file(kPublisherFile, language, publisher))
            return;
        set_language_id(language);
        publisher_folder = publisher;
    }

    App* app;
    std::unique_ptr<ScreenSystem> screen_system;
    ResourceManager* resource_manager = nullptr;
    WendleVisualHoldersManager visual_holders;
    // Runs while the application is inactive; UpdateApp reads it to decide when to sleep.
    Stopwatch unfocused_clock;
    Stopwatch tick_clock;
    int64_t update_step_ms = 10;
    int64_t fixed_step_ms = 10;
    int64_t accumulator_ms = 0;
    int64_t last_clock_ms = 0;
    float update_step_seconds = 0;
    bool fixed_step = true;
    // Stops a second load, and permits the save at the end.
    bool configuration_loaded = false;
    int32_t grm_option = 0;
    // Names of the groups waited for since the last report, joined by commas.
    std::string loaded_groups;
    Stopwatch loading_clock;
    bool loading_measured = false;
    FrameTimer frame_timer;
    int32_t quality = 0;
    // Null until the first window is subclassed; app_window_procedure uses the system's default
    // handling until then.
    WNDPROC previous_window_procedure = nullptr;
    std::string config_name = "config";
    std::string common_properties_file = "xml/properties.xml";
    std::string language_properties_file;
    std::string publisher_folder;
    std::unique_ptr<DummyWidget> update_widget;
};

namespace {

// Defined down here because step() needs the complete App_Impl_.
void DummyWidget::Update() {
    Velk::Widget::Update();
    impl_->step();
}

} // namespace

const char* version_text() {
    static const char text[32] = "1.030";
    return text;
}

const char* build_text() {
    static const char text[32] = "1125";
    return text;
}

const char* revision_text() {
    static const char text[32] = "32309";
    return text;
}

// Rounds to the nearest millisecond: 0.0166 s gives 17.1 after the added half, cut to 17. NaN,
// infinity and negative results give 0 and huge ones the int32 maximum; both tests must precede
// the cast, which is undefined for a double out of range.
int64_t rounded_step_ms(float seconds) {
    const double ms = double(seconds) * 1000.0 + 0.5;
    if (!std::isfinite(ms) || ms < 0.0)
        return 0;
    if (ms >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int64_t(ms);
}

// Lifts the 0 that rounded_step_ms gives for unusable seconds to the shortest step.
int64_t update_step_ms(float seconds) {
    return std::clamp<int64_t>(rounded_step_ms(seconds), Velk::SessionRecording::kShortestStep,
                               Velk::SessionRecording::kLongestStep);
}

App::App() : m(std::make_unique<App_Impl_>(this)) {
    const std::string folder = platform::executable_folder();
    // Relative paths such as "data/grm.dat" and "publisher/app.xml" are resolved against this
    // folder from here on.
    if (!folder.empty())
        platform::set_current_folder(folder);
    mCompanyName = "Tavishkorn";
    // The layer's manifest manager, with progress counts and language sounds,
    // in place of the framework's.
    auto manager = std::make_unique<ResourceManager>(this);
    // The plain pointer must be taken before the move empties the unique_ptr.
    m->resource_manager = manager.get();
    resManager = std::move(manager);
    // Sounds and animations come as resources also before Init puts the
    // group resource manager in place.
    register_resource_loaders(*resourceManager);
    m->update_widget = std::make_unique<DummyWidget>(m.get());
    // The widget still belongs to m, so it has to be removed from the manager before it is freed,
    // as ~App does.
    GetWidgetManager()->AddWidget(m->update_widget.get());
}

// Shuts down in order of dependence: caches and screens first, then the property tools, the window
// procedure and the remaining widgets, then the configuration and the shared scene resources, and
// last the group manager's save and its report of what was not released. m stays whole throughout,
// since most of these steps read it.
App::~App() {
    {
        ProfileScope scope("wendle::~App");
        log_text_entry(app_info_log, "wendle::~App()") << std::endl;
        for (Skin* s : {skin(), common_skin()}) {
            if (!s)
                continue;
            s->clear_image_cache();
            s->clear_font_cache();
            s->clear_a3d_animation_cache();
        }
        destroy_screen_system();
        if (m->update_widget) {
            GetWidgetManager()->RemoveWidget(m->update_widget.get());
            m->update_widget.reset();
        }
        // Has to come before destroy_property_wnd, because it asks whether that window is open.
        if (settings::save_window_pos().value() && property_wnd().is_open() && mIsWindowed)
            save_window_position(mMainWindow);
        // The property tools' process-wide objects; the bridge frees the
        // property window's library.
        destroy_property_wnd_info();
        properties::clear_property_value_selecters();
        destroy_property_wnd();
        destroy_file_drop_manager();
        clear_sys_font_cache();
        // Puts the framework's procedure back, so that later messages no longer enter
        // app_window_procedure, which reads m.
        if (mMainWindow && m->previous_window_procedure)
            platform::SetWindowLongPtrW(mMainWindow, GWLP_WNDPROC,
                                        reinterpret_cast<intptr_t>(m->previous_window_procedure));
        GetWidgetManager()->RemoveAllWidgets(false, false);
        // Only a loaded configuration is written back: saving the defaults
        // would replace the player's options.
        if (m->configuration_loaded)
            save_user_configuration();
        // What the scenes share goes while the renderer still exists.
        a3d::release_shared_resources();
        if (resources::GroupResourceManager* grm = group_resource_manager()) {
            grm->save();
            grm->report_unreleased();
        }
    }
    ProfileScope scope("m.reset");
    m.reset();
}

ScreenSystem* App::screen_system() const { return m->screen_system.get(); }

// Takes ownership and destroys the system held before. If the caller passes the one already held,
// release() drops the second claim; otherwise the system would be deleted and its dangling pointer
// stored.
void App::set_screen_system(std::unique_ptr<ScreenSystem> system) {
    if (system.get() == m->screen_system.get()) {
        system.release();
        return;
    }
    destroy_screen_system();
    m->screen_system = std::move(system);
}

// clear() runs while screen_system() still returns the system; reset() sets the pointer to null
// before it deletes, so code run by the destructor would find none.
void App::destroy_screen_system() {
    if (m->screen_system)
        m->screen_system->clear();
    m->screen_system.reset();
}

ResourceManager* App::resource_manager() const { return m->resource_manager; }

// Null while resourceManager holds another kind of manager, as before CreateResourceManager has
// run, so callers test the result.
resources::GroupResourceManager* App::group_resource_manager() const {
    return dynamic_cast<resources::GroupResourceManager*>(resourceManager.get());
}

// Sets the floor to the common group plus the largest other one: a common need of 40 with others
// of 100 and 70 gives 140.
void App::fit_memory_limit_to_groups(const std::string& common_group) {
    resources::GroupResourceManager* grm = group_resource_manager();
    if (!grm || !resManager)
        return;
    const uint64_t common = resManager->GroupMemoryNeed(common_group);
    uint64_t largest = 0;
    // Neither name sorting before the other means they are equal but for case; that skips the
    // common group, which would otherwise be counted twice.
    for (const std::string& name : resManager->GroupNames())
        if (Velk::NoCaseLess(name, common_group) || Velk::NoCaseLess(common_group, name))
            largest = std::max(largest, resManager->GroupMemoryNeed(name));
    grm->set_memory_floor(common + largest);
}

bool App::configuration_loaded() const { return m->configuration_loaded; }
int64_t App::update_step() const { return m->update_step_ms; }
void App::set_update_step(int64_t v) { m->update_step_ms = v + 1; }
float App::update_step_seconds() const { return m->update_step_seconds; }
float App::frames_per_second() const { return m->frame_timer.fps(); }

// The reciprocal of the longest frame: 0.05 s gives 20. With no frame measured it answers 0 and
// avoids the division.
float App::lowest_frames_per_second() const {
    const float longest = m->frame_timer.longest_frame();
    return longest > 0 ? 1.0f / longest : 0.0f;
}

int32_t App::quality() const { return m->quality; }
void App::set_quality(int32_t quality) { m->quality = quality; }
void App::set_grm_option(int32_t option) { m->grm_option = option; }
const std::string& App::publisher_folder() const { return m->publisher_folder; }
void App::set_publisher_folder(const std::string& folder) { m->publisher_folder = folder; }
void App::set_config_name(const std::string& name) { m->config_name = name; }
void App::set_common_properties_file(const std::string& file) { m->common_properties_file = file; }
void App::set_language_properties_file(const std::string& file) { m->language_properties_file = file; }

std::string App::application_config_path() const {
    std::string folder = platform::executable_folder();
    if (folder.empty())
        return "_tavik.cfg.xml";
    return folder + "/config/" + m->config_name + ".cfg.xml";
}

std::string App::default_user_config_path() const {
    std::string folder = platform::executable_folder();
    if (folder.empty())
        return "_tavik_user.cfg.xml";
    return folder + "/config/" + m->config_name + "_user.cfg.xml";
}

// The player's own file, as opposed to the shipped one of default_user_config_path. An empty
// config name falls back to the executable's: "game.exe" gives "config/game_user.cfg.xml".
std::string App::user_config_path() const {
    std::string name = m->config_name;
    if (name.empty())
        name = executable_base_name();
    if (name.empty())
        name = "config";
    return user_file_path("config/" + name + "_user.cfg.xml");
}

void App::EndWithoutDisplay() {
    Velk::VelkAppBase::EndWithoutDisplay();
    if (m->configuration_loaded)
        save_user_configuration();
}

void App::save_user_configuration() {
    const std::string path = user_config_path();
    create_parent_folders(path);
    // For a kept path load_configuration has already given a notice, so the failed save adds none.
    if (!user_config_file().save(path) && !user_config_file().is_kept(path))
        add_file_notice(FileNoticeKind::not_saved, path, {}, errno);
}

// The publisher file is read first because its folder is part of the postfix. A repeated call
// renews the postfix and leaves the loaded configuration alone.
void App::load_configuration() {
    m->read_publisher_file();
    set_postfix(mCompanyName + "/" + mProductName + "/" + m->publisher_folder);
    if (m->configuration_loaded)
        return;
    // Set before the files are read, so a nested call returns above.
    m->configuration_loaded = true;
    // The application file: a damaged one is set aside and written again,
    // what it held before the damage kept and the rest from the defaults,
    // which are the shipped values; the player is told, as for the
    // player's own files.
    ConfigFile& app_file = application_config_file();
    const std::string app_path = application_config_path();
    if (!app_file.load(app_path))
        app_log.open_entry() << "Cannot load application configuration file\n";
    const bool set_aside = !app_file.set_aside_as().empty();
    if (set_aside)
        add_file_notice(FileNoticeKind::set_aside, app_path, app_file.set_aside_as());
    if (app_file.is_kept(app_path))
        add_file_notice(FileNoticeKind::not_opened, app_path);
    if (app_file.init_values() || set_aside) {
        create_parent_folders(app_path);
        app_file.save(app_path);
    }
    ConfigFile& user_file = user_config_file();
    const std::string user_path = user_config_path();
    bool user_loaded = user_file.load(user_path);
    // Describes the player's own file, so it is taken before the shipped one may be loaded into
    // the same object.
    const bool damaged = !user_file.set_aside_as().empty() || user_file.is_kept(user_path);
    if (!user_file.set_aside_as().empty())
        add_file_notice(FileNoticeKind::set_aside, user_path, user_file.set_aside_as());
    if (user_file.is_kept(user_path))
        add_file_notice(FileNoticeKind::not_opened, user_path);
    // Three outcomes: a sound player's file is used as it is; without one the shipped file is
    // loaded in its place; a damaged or empty one keeps its values and gets the missing ones from
    // the shipped file.
    if (!user_loaded && !user_file.load(default_user_config_path())) {
        app_log.open_entry() << "Cannot load user configuration file\n";
    } else if (user_loaded && (damaged || user_file.elements().empty())) {
        // What the file held before its damage stays; the rest is what the
        // game ships, as for a player without the file: the defaults alone
        // would open the game on the whole screen.
        ConfigFile shipped;
        if (shipped.load(default_user_config_path()))
            user_file.add_missing_values(shipped);
    }
    user_file.init_values();
    save_user_configuration();
    SetFrameProfiling(settings::profile_frames().value());
    Velk::gResourceReloadEnabled = settings::resources_enable_reload().value();
    // Called last, when the values of both files are in place.
    on_configuration_loaded();
}

std::shared_ptr<PropertyManagerSelecter> App::create_property_manager_selecter() {
    return std::make_shared<PropertyManagerSelecter>();
}

// Sets quality 0 when the test clip passes within the limit and 1 when it does not; without the
// clip the earlier quality stays. Threaded decoding is a process-wide switch, so it is turned on
// again after the test.
void App::detect_quality() {
    if (!paklib::pak_file_exists(kQualityTestClip))
        return;
    Velk::VP8VideoImage::SetThreadedVideoDecoding(false);
    const int64_t max_time_ms = mProcessorCount <= 1 ? 30 : 60;
    m->quality = run_quality_test(kQualityTestClip, max_time_ms) ? 0 : 1;
    Velk::VP8VideoImage::SetThreadedVideoDecoding(true);
}

void App::register_visual_holders() {
    set_visual_holders_manager(settings::use_visual_property_holders().value() ? &m->visual_holders
                                                                              : nullptr);
}

// The selecter and the configuration come first, and the step, loop mode and registry key are set
// before VelkAppBase::Init, which works with them. The screen system is created after it and can
// use what the base has set up. With dt 0.01 both step fields and mFrameTime become 10.
void App::Init() {
    set_property_manager_selecter(create_property_manager_selecter());
    load_configuration();
    // At least 1 ms, also for a value that is not finite: a step of 0 would
    // never advance the fixed-step loop; at most a second, as a recording's.
    m->update_step_ms = update_step_ms(settings::dt().value());
    m->fixed_step_ms = m->update_step_ms;
    m->fixed_step = settings::dt_fixed().value();
    mAllowSleep = settings::allow_sleep().value();
    mFrameTime = int(m->update_step_ms);
    mUnfixedLoop = !m->fixed_step;
    mRegKey = mCompanyName + "\\" + mProductName;
    VelkAppBase::Init();
    set_screen_system(create_screen_system());
    register_visual_holders();
    // The two file names are read here, so their setters must be called before this point.
    if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
        selecter->register_property_manager("common_property_manager_id", m->common_properties_file);
        selecter->register_property_manager("lang_property_manager_id", m->language_properties_file);
    }
    // A missing sound manager or one of another kind gives null and is left alone.
    if (auto* sounds = dynamic_cast<Velk::DSoundManager*>(soundManager.get()))
        sounds->SetCacheFolder(user_file_path("cached"));
    Velk::InitSwTriangleTable();
    // Done last, so that the start-up time does not count as a frame.
    m->frame_timer.restart_frame();
}

void App::CreateResourceManager() {
    auto grm = std::make_unique<resources::GroupResourceManager>();
    // Two processors are left to the main and sound threads; an unknown
    // count (0) counts as one processor.
    const int32_t processors = int32_t(std::max(mProcessorCount, 1u));
    // Eight processors give 6 loader threads, three or fewer give 1.
    grm->set_loader_thread_count(processors < 3 ? 1 : processors - 2);
    // With the setting on, the manager is opened on the data folder's file itself; otherwise on
    // one in the user's folder, with the data file as the second path.
    if (settings::grm_create().value())
        grm->init("data/grm.dat", "", m->grm_option);
    else
        grm->init(user_file_path("grm.dat"), "data/grm.dat", m->grm_option);
    resourceManager = std::move(grm);
}

// The loaders are registered again because CreateResourceManager has replaced the manager the
// constructor gave them to. Quality is detected before its replacer is made from it. The replacers
// are added in the order language, quality, data, the last being the fallback for paths the others
// leave.
void App::InitResourceLoaders() {
    if (resourceManager) {
        // The animation and sound loaders.
        register_resource_loaders(*resourceManager);
        if (auto language = make_language_replacer(language_id()))
            resourceManager->add_path_localizer(language);
        detect_quality();
        if (auto quality = make_quality_replacer(m->quality))
            resourceManager->add_path_localizer(quality);
        // The quality folders' paths that no replacer took back to "data/".
        resourceManager->add_path_localizer(std::make_shared<DataPathReplacer>("data"));
    }
    VelkAppBase::InitResourceLoaders();
}

void App::MakeWindow() {
    VelkAppBase::MakeWindow();
    if (mShutdown)
        return;
    // Null for the window made during Init, since the screen system is created after it.
    if (m->screen_system)
        m->screen_system->relayout_screens();
}

// Every window the framework makes (at start, on a change of screen mode,
// after a lost device) gets the layer's procedure.
void App::CreateMainWindow() {
    VelkAppBase::CreateMainWindow();
    if (mShutdown)
        return;
    if (m->screen_system)
        m->screen_system->relayout_screens();
    subclass_main_window();
}

void App::subclass_main_window() {
    if (!mMainWindow)
        return;
    const auto previous = reinterpret_cast<WNDPROC>(platform::SetWindowLongPtrW(
        mMainWindow, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&app_window_procedure)));
    // On a window already subclassed the call returns our own procedure; storing that would make
    // app_window_procedure call itself without end.
    if (previous != &app_window_procedure)
        m->previous_window_procedure = previous;
    // Windows sends hover and leave messages only to a window that asks for them, so each new one
    // asks here.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, mMainWindow, HOVER_DEFAULT};
    platform::TrackMouseEvent(&track);
    if (!mIsWindowed)
        return;
    if (settings::save_window_pos().value() && property_wnd().is_open())
        restore_window_position(mMainWindow);
    else
        center_window(mMainWindow);
}

void App::SwitchScreenMode(bool windowed, bool is3D, bool force) {
    // Saved before the base call, which may replace or resize the window.
    if (settings::save_window_pos().value() && mIsWindowed && property_wnd().is_open())
        save_window_position(mMainWindow);
    VelkAppBase::SwitchScreenMode(windowed, is3D, force);
}

// Handles a message in three stages: the close question, the framework's procedure, then the
// developer keys and the screens. The stored pointer is read as the base class, and the
// dynamic_cast yields null for a window without an App.
LRESULT app_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* app = dynamic_cast<App*>(
        reinterpret_cast<Velk::VelkAppBase*>(platform::GetWindowLongPtrW(window, GWLP_USERDATA)));
    if (!app || !app->m->previous_window_procedure)
        return platform::DefWindowProcW(window, message, w, l);
    // Returning here swallows the message, so the framework never sees a refused close.
    if (message == WM_CLOSE && w == 0 && !app->can_close())
        return 0;
    const LRESULT result =
        platform::CallWindowProcW(app->m->previous_window_procedure, window, message, w, l);
    if (message == WM_KEYDOWN)
        app->m->on_key_down(int(w));
    if (ScreenSystem* screens = app->screen_system())
        screens->window_message(message, w, l);
    return result;
}

// May be called from any thread; the tasks run in the order they were posted.
void App::post_to_main_thread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_.push_back(std::move(task));
}

void App::run_posted_tasks() {
    // The queue is swapped out so that the lock is free while the tasks run. A task may therefore
    // post another without deadlock; that one waits for the next update.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        tasks.swap(posted_);
    }
    for (const std::function<void()>& task : tasks)
        task();
}

bool App::UpdateApp() {
    // Work handed over by other threads runs before this update's
    // calculation of the screens.
    run_posted_tasks();
    bool result;
    {
        ProfileScope scope("App::UpdateApp()");
        ProfileScope base("Base::UpdateApp()");
        result = VelkAppBase::UpdateApp();
    }
    if (mActive) {
        m->unfocused_clock.stop();
        return result;
    }
    // The clock starts at the first inactive update. Once it passes 5000 ms, each update sleeps 10
    // ms to spare the processor; becoming active stops the clock.
    if (m->unfocused_clock.stopped()) {
        m->unfocused_clock.restart(0);
        m->unfocused_clock.resume();
    }
    if (m->unfocused_clock.elapsed_ms() > 5000) {
        ProfileScope scope("sleep");
        SleepFor(10);
    }
    return result;
}

// The clock starts only if no measurement is under way, so several loadings begun before the
// report count as one. Without a group manager the answer keeps its default values.
App::GroupLoading App::begin_group_loading() {
    GroupLoading loading;
    if (!m->loading_measured)
        m->loading_clock.restart(0);
    m->loading_measured = true;
    if (resources::GroupResourceManager* grm = group_resource_manager()) {
        resources::GroupResourceManager::Estimate estimate;
        grm->begin_wait(&estimate);
        loading.has_work = estimate.has_work;
        loading.expected_ms = estimate.expected_ms;
        loading.count = estimate.count;
    }
    return loading;
}

void App::wait_group(const std::string& name) {
    if (resources::GroupResourceManager* grm = group_resource_manager())
        grm->wait_group(name);
    // Waiting for "menu" and then "game" gives "menu,game".
    if (!m->loaded_groups.empty())
        m->loaded_groups += ",";
    m->loaded_groups += name;
}

float App::group_loading_progress() const {
    const resources::GroupResourceManager* grm = group_resource_manager();
    // Without a group manager nothing can be pending, so the progress is full.
    return grm ? grm->get_progress() : 1.0f;
}

// Answers false while the group manager still waits, true otherwise, whether or not an event was
// sent. Loadings of 50 ms or less are dropped; 1200 ms for two groups sends
// "loading_time&time=1200&groups=menu,game". Clearing both fields lets the next
// begin_group_loading start afresh.
bool App::report_loading_time() {
    resources::GroupResourceManager* grm = group_resource_manager();
    if (grm && !grm->is_wait_done())
        return false;
    if (m->loading_measured) {
        const uint64_t ms = m->loading_clock.elapsed_ms();
        if (ms > 50)
            WebStatistics::instance().add_event("loading_time&time=" + std::to_string(ms) +
                                                "&groups=" + m->loaded_groups);
        m->loaded_groups.clear();
        m->loading_measured = false;
    }
    return true;
}

} // namespace tavik::wendle
