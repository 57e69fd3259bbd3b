#include "wendle/App.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "a3d/Animation.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "properties/PropertyManagerSelecter.h"
#include "src/resources/ResourceManager.h"
#include "t/Log.h"
#include "wendle/ConfigAttribute.h"
#include "wendle/PathManager.h"
#include "wendle/ResourceManager.h"
#include "wendle/ResourceSound.h"
#include "wendle/Settings.h"
#include "wendle/ScreenSystem.h"

namespace tavik::wendle {
namespace {

Logger app_log("WendleWrapper.App", kLogWarning, 0);

void create_parent_folders(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
            platform::folder_create(path.substr(0, i));
}

std::string executable_base_name() {
    std::string exe = platform::executable_path();
    std::string name = exe.substr(exe.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

const char* version_text() { return "1.030"; }
const char* build_text() { return "1125"; }
const char* revision_text() { return "32309"; }

// The working folder becomes the executable's in Init, not here: the game's
// constructor still adds "xml.pak" from the folder the process started in.
App::App() : screen_system_(std::make_unique<ScreenSystem>(GetWidgetManager(), this)) {
    mCompanyName = "Tavishkorn";
    // The layer's manifest manager, with progress counts and language sounds,
    // in place of the framework's; sounds and animations as resources.
    resManager = std::make_unique<ResourceManager>(this);
    register_resource_loaders(*resourceManager);
}

std::unique_ptr<ScreenSystem> App::create_screen_system() {
    return std::make_unique<ScreenSystem>(GetWidgetManager(), this);
}

void App::replace_screen_system(std::unique_ptr<ScreenSystem> system) {
    if (system)
        screen_system_ = std::move(system);
}

App::~App() {
    // The screen system's widgets leave before the widget manager goes.
    screen_system_.reset();
    // What the scenes share goes while the renderer still exists.
    a3d::release_shared_resources();
    if (configuration_loaded_) {
        create_parent_folders(user_config_path());
        user_config_file().save(user_config_path());
    }
    // The selecter's managers go with the application, not at process exit
    // after the profiler they report to.
    set_property_manager_selecter(nullptr);
}

std::string App::application_config_path() const {
    std::string folder = platform::executable_folder();
    if (folder.empty())
        return "_tavik.cfg.xml";
    return folder + "/config/" + config_name_ + ".cfg.xml";
}

std::string App::default_user_config_path() const {
    std::string folder = platform::executable_folder();
    if (folder.empty())
        return "_tavik_user.cfg.xml";
    return folder + "/config/" + config_name_ + "_user.cfg.xml";
}

std::string App::user_config_path() const {
    std::string name = config_name_;
    if (name.empty())
        name = executable_base_name();
    if (name.empty())
        name = "config";
    return user_file_path("config/" + name + "_user.cfg.xml");
}

void App::load_configuration() {
    set_postfix(mCompanyName + "/" + mProductName + "/" + publisher_folder_);
    if (configuration_loaded_)
        return;
    configuration_loaded_ = true;
    ConfigFile& app_file = application_config_file();
    if (!app_file.load(application_config_path()))
        app_log.open_entry() << "Cannot load application configuration file\n";
    if (app_file.init_values()) {
        create_parent_folders(application_config_path());
        app_file.save(application_config_path());
    }
    ConfigFile& user_file = user_config_file();
    if (!user_file.load(user_config_path()) && !user_file.load(default_user_config_path()))
        app_log.open_entry() << "Cannot load user configuration file\n";
    user_file.init_values();
    create_parent_folders(user_config_path());
    user_file.save(user_config_path());
    on_configuration_loaded();
}

std::shared_ptr<PropertyManagerSelecter> App::create_property_manager_selecter() {
    return std::make_shared<PropertyManagerSelecter>();
}

int64_t rounded_step_ms(float seconds) {
    const double ms = double(seconds) * 1000.0 + 0.5;
    if (!std::isfinite(ms) || ms < 0.0)
        return 0;
    if (ms >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int64_t(ms);
}

void App::Init() {
    set_property_manager_selecter(create_property_manager_selecter());
    load_configuration();
    fixed_step_ms_ = rounded_step_ms(settings::dt().value());
    update_step_ms_ = std::max<int64_t>(fixed_step_ms_, 1);
    fixed_step_ = settings::dt_fixed().value();
    mAllowSleep = settings::allow_sleep().value();
    mFrameTime = int(update_step_ms_);
    mUnfixedLoop = !fixed_step_;
    mRegKey = mCompanyName + "\\" + mProductName;
    VelkAppBase::Init();
    if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
        selecter->register_property_manager("common_property_manager_id", common_properties_file_);
        selecter->register_property_manager("lang_property_manager_id", language_properties_file_);
    }
}

void App::post_to_main_thread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_.push_back(std::move(task));
}

void App::run_posted_tasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        tasks.swap(posted_);
    }
    for (const std::function<void()>& task : tasks)
        task();
}

bool App::UpdateApp() {
    run_posted_tasks();
    auto now = std::chrono::steady_clock::now();
    if (mHasFocus) {
        was_focused_ = true;
    } else {
        if (was_focused_)
            unfocused_since_ = now;
        was_focused_ = false;
        if (now - unfocused_since_ > std::chrono::milliseconds(5000))
            SleepFor(10);
    }
    return VelkAppBase::UpdateApp();
}

} // namespace tavik::wendle
