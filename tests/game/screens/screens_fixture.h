// Front-end screens in the game's application: a fixture folder that is also
// the working folder (the screens read pictures by paths under "data/"),
// property managers of the test's own, the application's image resources,
// a game session, and a stepper that updates and draws as the loop does.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "game/common/ResourceManager.h"
#include "game/session/game_fixture.h"
#include "game/session/GameSession.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AppSessionScreens.h"
#include "src/resources/GroupResourceManager.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/Input.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace qv_test {

// Steps a layer application as its loop does: one update (the screens'
// calculate) and one draw. Only the 16 x 16 pixels around the centre are
// drawn (ASan makes thousands of full frames slow).
class Stepper {
public:
    explicit Stepper(tavik::wendle::App& app) : app_(app), wm_(*app.GetWidgetManager()) {
        app_.mStep = 10;
        app_.mWidth = 800;
        app_.mHeight = 600;
        wm_.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
        frame_.Create(16, 16);
        frame_.SetAlphaFlags(false, false);
    }
    void update() { wm_.UpdateWidgets(); }
    void draw() {
        std::fill(frame_.GetBits(), frame_.GetBits() + 16 * 16, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        g.Translate(-392, -292);
        wm_.DrawWidgetsTo(g);
    }
    void step() {
        update();
        draw();
    }
    uint32_t centre() { return frame_.GetBits()[8 * 16 + 8]; }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    std::shared_ptr<tavik::screens::Screen> top() { return screens().top(); }
    void click(int x, int y) {
        input_.set_position({x, y});
        tavik::wendle::SelectPressEvent press(&input_, false, -1);
        screens().dispatch(press);
    }

private:
    tavik::wendle::App& app_;
    Velk::WidgetManager& wm_;
    Velk::MemoryImage frame_;
    tavik::wendle::Input input_;
};

class ScreenAppTest : public game_test::GameTest {
protected:
    // Common and "bugs" property texts (empty: an empty tree).
    void make_app(const std::string& common, const std::string& bugs = "") {
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            file("common.xml", common));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", ""));
        selecter->register_property_manager("bugs", file("bugs.xml", bugs));
        selecter->close_files();
        previous_folder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        app_ = std::make_unique<InFolder<tavik::quorvanel::App>>();
        auto* images = new tavik::resources::GroupResourceManager;
        app_->resourceManager.reset(images);
        Velk::RegisterResourceLoaders(*images);
        stepper_ = std::make_unique<Stepper>(*app_);
        session_ = std::make_unique<tavik::quorvanel::GameSession>(
            *app_, tavik::quorvanel::game_makers(), std::make_unique<tavik::quorvanel::AppSessionScreens>());
    }
    void TearDown() override {
        if (app_ && app_->screen_system())
            app_->screen_system()->clear();
        session_.reset();
        stepper_.reset();
        tavik::quorvanel::ResourceManager::instance().clear();
        tavik::wendle::destroy_skin();
        app_.reset();
        if (!previous_folder_.empty())
            std::filesystem::current_path(previous_folder_);
        GameTest::TearDown();
    }

    void write_png(const std::string& name, Velk::MemoryImage& image) {
        tavik::test::SkinFiles::write_png(dir_ + "/" + name, image);
    }

    // The language skin from these files on the application's manager.
    void make_skin(const std::string& manifest, const std::string& skin, const std::string& texts) {
        file("resources.xml", manifest);
        file("skin.xml", skin);
        file("texts.xml", texts);
        tavik::wendle::set_resource_manifest(dir_ + "/resources.xml");
        tavik::wendle::set_language_resource_manifest(dir_ + "/no_language_resources.xml");
        tavik::wendle::set_language_skin_file(dir_ + "/skin.xml");
        tavik::wendle::set_language_texts_file(dir_ + "/texts.xml");
        tavik::wendle::create_skin(app_->resource_manager());
    }

    std::unique_ptr<InFolder<tavik::quorvanel::App>> app_;
    std::unique_ptr<Stepper> stepper_;
    std::unique_ptr<tavik::quorvanel::GameSession> session_;
    std::filesystem::path previous_folder_;
};

} // namespace qv_test
