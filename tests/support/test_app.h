// Applications for tests. Constructing the layer's application makes the
// executable's folder the working folder; these put back the folder the
// test had, right after construction and again after destruction, and give
// the application its screen system at once (the program's Init would).
#pragma once
#include <filesystem>
#include <memory>

#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace qv_test {

// A base constructed before the application: it remembers the folder.
struct KeptFolder {
    KeptFolder() : folder(std::filesystem::current_path()) {}
    ~KeptFolder() { std::filesystem::current_path(folder); }
    void restore() const { std::filesystem::current_path(folder); }
    std::filesystem::path folder;
};

// The layer's application with a plain screen system; finished when its
// stack and command queue are empty.
class LayerApp : public KeptFolder, public tavik::wendle::App {
public:
    LayerApp() {
        restore();
        set_screen_system(create_screen_system());
    }
    bool screens_finished() override {
        return screen_system() && screen_system()->empty() && screen_system()->commands_empty();
    }
    std::unique_ptr<tavik::wendle::ScreenSystem> create_screen_system() override {
        return std::make_unique<tavik::wendle::ScreenSystem>(GetWidgetManager(), this);
    }
};

// An application class A (the game's) in the test's folder, with A's screen
// system.
template <class A> class InFolder : public KeptFolder, public A {
public:
    InFolder() {
        restore();
        this->set_screen_system(this->create_screen_system());
    }
};

} // namespace qv_test
