#include "game/shell/CursorManager.h"

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {
namespace {

struct KindInfo {
    const char* name;
    int cursor;
};
constexpr KindInfo kKinds[] = {
    {"", 11},           {"normal", 0}, {"gather_product", 1}, {"select", 1}, {"select_helper", 1},
    {"pour", 10},       {"attack", 5}, {"buy", 1},            {"sell", 1},   {"talk", 1},
};

} // namespace

const char* CursorManager::kind_name(int kind) {
    return kind >= 0 && kind < int(std::size(kKinds)) ? kKinds[kind].name : "";
}

int CursorManager::framework_cursor(int kind) {
    return kind >= 0 && kind < int(std::size(kKinds)) ? kKinds[kind].cursor : 11;
}

CursorManager::CursorManager(Velk::VelkAppBase* app) : app_(app) {
    if (Velk::VelkAppBase* a = this->app())
        applied_ = a->GetCursor();
}

CursorManager::~CursorManager() = default;

Velk::VelkAppBase* CursorManager::app() const { return app_ ? app_ : Velk::gVelkApp; }

void CursorManager::enable(bool on) {
    enabled_ = on;
    by_name_.clear();
    current_ = nullptr;
    if (!on) {
        ResourceManager::instance().release(kOwner);
        return;
    }
    for (int kind = kNormal; kind <= kTalk; ++kind)
        load(kind_name(kind));
    current_kind_ = kNone;
    set_cursor(kNormal);
}

std::shared_ptr<CursorManager::CursorData> CursorManager::load(const std::string& name) {
    auto data = std::make_shared<CursorData>();
    by_name_[name] = data;
    data->image = ResourceManager::instance().get_image(kOwner, "data/cursors/" + name);
    data->offset = {0, 0};
    data->holder = std::make_shared<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                                  "root/cursors/" + name);
    data->offset = data->holder->get_offset(
        "offset", math::Vector2<int>(0, 0), properties::make_vector2_value_updater(&data->offset));
    return data;
}

void CursorManager::set_cursor(int kind) {
    if (kind == current_kind_ && current_)
        return;
    current_kind_ = kind;
    current_ = nullptr;
    std::string name = kind_name(kind);
    if (kind == kAttack && !weapon_cursor_.empty())
        name = weapon_cursor_;
    const auto found = by_name_.find(name);
    current_ = found != by_name_.end() ? found->second : load(name);
    applied_ = framework_cursor(kind);
    if (Velk::VelkAppBase* a = app())
        a->SetCursor(applied_);
}

void CursorManager::draw(Velk::Graphics& g) {
    if (!enabled_)
        return;
    if (Velk::VelkAppBase* a = app(); a && a->GetCursor() != applied_) {
        // A widget changed the cursor: follow it.
        if (a->GetCursor() == 1)
            set_cursor(kSelect);
        else if (a->GetCursor() == 0)
            set_cursor(kNormal);
    }
    if (current_ && current_->image && placed_)
        g.DrawImage(current_->image, x_ + current_->offset.x, y_ + current_->offset.y);
}

} // namespace tavik::quorvanel
