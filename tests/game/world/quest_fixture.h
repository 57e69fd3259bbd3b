// A new game on "location_1" of the farm fixture's data, with a town of its
// own whose quests come from files of the test's folder, and the message
// boxes caught.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/farm/farm_fixture.h"
#include "game/shell/Factories.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "platform/window/msgbox.h"

namespace quest_test {

using namespace tavik::quorvanel;
using tavik::wendle::quests::QuestCommand;
using tavik::wendle::quests::SubQuest;

// Every test starts from a new Game at "location_1" and a SimpleTown working on that game's roles.
// check and act build a command from a name and its attributes and pass it to the town's quest
// manager, while load_quests fills the town with steps. Message boxes are answered with OK and
// kept in boxes_, so a test can also show that none appeared.
class QuestTest : public farm_test::FarmTest {
protected:
    void SetUp() override {
        FarmTest::SetUp();
        // The catalogue's seeds: rose and tulip.
        std::string vegetation = farm_test::kVegetation;
        const std::string list = "<vegetations>";
        // Only the opening tag changes; the plants stay as they are. The table must contain
        // exactly this tag, since a failed find gives npos and replace would then throw.
        vegetation.replace(vegetation.find(list), list.size(),
                           "<vegetations vegetations=\"rose; tulip\">");
        // The base fixture's game goes first, so the new one is built after the managers have been
        // made again from the changed table.
        game_.reset();
        make_managers(vegetation);
        game_ = std::make_unique<Game>("adventure", game_makers());
        game_->set_session(&session_);
        game_->set_current_location("location_1");
        // The town keeps working on roles that belong to game_, so it is made after the game and
        // TearDown drops it before the base class cleans up.
        town_ = std::make_unique<SimpleTown>(&game_->roles());
        ::platform::set_message_box_hook(
            [this](HWND, const std::string& text, const std::string& caption, uint32_t) {
                boxes_.push_back(caption + ": " + text);
                return ::platform::IDOK;
            });
    }

    void TearDown() override {
        ::platform::set_message_box_hook({});
        town_.reset();
        FarmTest::TearDown();
    }

    QuestManager& manager() { return town_->quest_manager(); }

    // Loads the quests (the body of "quests") into the town.
    void load_quests(const std::string& body) {
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(town_->quests().load(
            file("q.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><quests>" + body + "</quests>")));
    }

    static QuestCommand command(const std::string& name,
                                std::map<std::string, std::string> attributes = {}) {
        QuestCommand c(name);
        c.attributes = std::move(attributes);
        return c;
    }

    bool check(const std::string& name, std::map<std::string, std::string> attributes = {}) {
        return manager().check_condition(command(name, std::move(attributes)));
    }
    void act(const std::string& name, std::map<std::string, std::string> attributes = {}) {
        manager().do_action(command(name, std::move(attributes)));
    }

    // Gives -1 when the id creates no item, which keeps an unknown id apart from a known one with
    // none held.
    int seeds(const std::string& id) {
        const std::shared_ptr<InventoryItem> like = game_->item_creator().create(id);
        return like ? game_->inventory_manager(*like).count_of(*like) : -1;
    }

    std::unique_ptr<SimpleTown> town_;
    std::vector<std::string> boxes_;
};

} // namespace quest_test
