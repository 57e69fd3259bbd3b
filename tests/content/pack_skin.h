// The pack's skin made as the program makes it: the manifests, the language
// skin and the group loaders on the application, then the "Common" group.
#pragma once
#include <memory>

#include "src/resources/GroupResourceManager.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/sound/DSoundManager.h"
#include "wendle/App.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/ResourceManager.h"

namespace pack_test {

inline void make_pack_skin(tavik::wendle::App& app) {
    tavik::wendle::set_resource_manifest("xml/resource.xml");
    tavik::wendle::set_language_resource_manifest("xml/resource_en.xml");
    tavik::wendle::set_language_skin_file("xml/en/skin_en.xml");
    auto* images = new tavik::resources::GroupResourceManager;
    app.resourceManager.reset(images);
    Velk::RegisterResourceLoaders(*images);
    app.soundManager = std::make_unique<Velk::DSoundManager>(); // sounds load without a device
    tavik::wendle::create_skin(app.resource_manager());
    tavik::wendle::skin()->load_resources("Common");
}

} // namespace pack_test
