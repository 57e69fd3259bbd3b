#include "wendle/App.h"

#include "wendle/screens/ScreenSystem.h"

namespace tavik::wendle {

App::App() : screen_system_(std::make_unique<screens::ScreenSystem>()) {}

App::~App() = default;

} // namespace tavik::wendle
