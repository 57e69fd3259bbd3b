#include "wendle/App.h"

#include "src/resources/ResourceManager.h"
#include "wendle/ResourceManager.h"
#include "wendle/ResourceSound.h"
#include "wendle/screens/ScreenSystem.h"

namespace tavik::wendle {

App::App() : screen_system_(std::make_unique<screens::ScreenSystem>()) {
    // The layer's manifest manager, with progress counts and language sounds,
    // in place of the framework's; sounds and animations as resources.
    resManager = std::make_unique<ResourceManager>(this);
    register_resource_loaders(*resourceManager);
}

App::~App() = default;

} // namespace tavik::wendle
