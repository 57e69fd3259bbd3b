// The game events: their sounds and their listeners.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "game/context/GameEvents.h"
#include "game/session/game_fixture.h"
#include "t/Log.h"

using namespace tavik::quorvanel;

namespace {

// Writes its name and the event into a list shared by several recorders, so one comparison checks
// who was called and in what order. The list belongs to the test and must outlive the recorder.
struct Recorder : GameEventsListener {
    std::vector<std::string>* calls;
    std::string name;
    Recorder(std::vector<std::string>* c, std::string n) : calls(c), name(std::move(n)) {}
    void on_day_end() override { calls->push_back(name + " day_end"); }
    void on_vegetation_killed(Vegetation*) override { calls->push_back(name + " killed"); }
    void on_vegetation_starved(Vegetation*) override { calls->push_back(name + " starved"); }
};

class EventsTest : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        log_ = dir_ + "/test.log";
        // Sends the log to a file of this test. Sounds are checked through their log lines.
        tavik::reset_log_state_for_tests(log_);
    }
    void TearDown() override {
        tavik::reset_log_state_for_tests(log_);
        GameTest::TearDown();
    }
    // Reads the file anew each time, so the text holds everything logged since SetUp().
    std::string log_text() const {
        std::ifstream in(log_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string log_;
};

} // namespace

TEST_F(EventsTest, SoundsPlayAndListenersAreCalledOnce) {
    GameEvents events;
    events.on_day_end();
    EXPECT_NE(log_text().find("play_sound: data/sounds/day_end (looping: 0, create: 1)"),
              std::string::npos)
        << log_text();

    std::vector<std::string> calls;
    Recorder a(&calls, "a");
    events.add_listener(&a);
    events.add_listener(&a);
    events.remove_listener(nullptr); // never added: nothing changes
    events.on_day_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"a day_end"}));

    calls.clear();
    // Null is passed on to the listeners as it is, so neither the dispatch nor the sound may look
    // into the vegetation.
    events.on_vegetation_starved(nullptr);
    events.on_vegetation_killed(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a starved", "a killed"}));
    const std::string log = log_text();
    // Both events play the same sound, so the second search starts one character after the first
    // hit and proves a second line.
    const auto first = log.find("data/sounds/vegetation_die");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("data/sounds/vegetation_die", first + 1), std::string::npos);
}

TEST_F(EventsTest, AListenerMayRemoveAnotherDuringADispatch) {
    GameEvents events;
    std::vector<std::string> calls;
    auto victim = std::make_unique<Recorder>(&calls, "victim");
    struct Remover : GameEventsListener {
        GameEvents* events;
        std::unique_ptr<Recorder>* victim;
        GameEventsListener* added;
        void on_day_end() override {
            events->remove_listener(victim->get());
            // The victim is destroyed while the dispatch is still running. A dispatch that walked
            // a plain copy of the list would now call a dead object.
            victim->reset(); // its owner is gone
            events->add_listener(added);
        }
    };
    Recorder late(&calls, "late");
    Remover remover;
    remover.events = &events;
    remover.victim = &victim;
    remover.added = &late;
    // The remover must be added before the victim, so that the victim's turn is still to come when
    // it is removed.
    events.add_listener(&remover);
    events.add_listener(victim.get());
    events.on_day_end();
    // The victim is skipped, and the listener added during the dispatch has to wait for the next
    // event.
    EXPECT_TRUE(calls.empty());
    events.remove_listener(&remover);
    events.on_day_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"late day_end"}));
}
