/*
 * Keeps two cursors in step: the number the framework's application holds and an image drawn over
 * the frame. set_cursor finds the image by name, loading it on first use, and passes the number
 * on. draw compares the application's number with applied_, the last one set here, to notice
 * changes made elsewhere. Nothing is drawn until enable has turned the images on.
 */
#include "game/shell/CursorManager.h"

#include <cstddef>
#include <iterator>

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {
namespace {

// The name serves both as the image's file under "data/cursors/" and as its node under
// "root/cursors/"; the number goes to the application's SetCursor.
struct KindInfo {
    const char* name;
    int cursor;
};
// In the order of CursorKind's values.
constexpr KindInfo kKinds[] = {
    {"", 11},           {"normal", 0}, {"gather_product", 1}, {"select", 1}, {"select_helper", 1},
    {"pour", 10},       {"attack", 5}, {"buy", 1},            {"sell", 1},   {"talk", 1},
};

// Catches a kind added without a row, but not rows in the wrong order; talk must stay the last
// kind.
static_assert(std::size(kKinds) == std::size_t(CursorKind::talk) + 1);

// A kind cast from a number may lie outside the table: it is shown as none.
const KindInfo& info(CursorKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kKinds) ? kKinds[index] : kKinds[0];
}

} // namespace

const char* CursorManager::kind_name(CursorKind kind) {
    return info(kind).name;
}

int CursorManager::framework_cursor(CursorKind kind) {
    return info(kind).cursor;
}

CursorManager::CursorManager(Velk::VelkAppBase* app) : app_(app) {
    // Starting from the application's present cursor keeps the first draw from taking it for a
    // change. The parameter hides the method, hence this->.
    if (Velk::VelkAppBase* a = this->app())
        applied_ = a->GetCursor();
}

CursorManager::~CursorManager() = default;

// Looked up at each call, so a manager made with null also finds a global application set later.
Velk::VelkAppBase* CursorManager::app() const { return app_ ? app_ : Velk::gVelkApp; }

void CursorManager::enable(bool on) {
    enabled_ = on;
    by_name_.clear();
    current_ = nullptr;
    if (!on) {
        ResourceManager::instance().release(kOwner);
        return;
    }
    // Preloads the table's images from normal on; a weapon's cursor is not in the table and loads
    // when first needed.
    for (std::size_t kind = std::size_t(CursorKind::normal); kind < std::size(kKinds); ++kind)
        load(kKinds[kind].name);
    current_kind_ = CursorKind::none;
    set_cursor(CursorKind::normal);
}

std::shared_ptr<CursorManager::CursorData> CursorManager::load(const std::string& name) {
    auto data = std::make_shared<CursorData>();
    by_name_[name] = data;
    data->image = ResourceManager::instance().get_image(kOwner, "data/cursors/" + name);
    data->offset = {0, 0};
    data->holder = std::make_shared<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                                  "root/cursors/" + name);
    // The updater keeps the address of this offset, which stays valid because the data lives on
    // the heap and the map holds only a pointer to it.
    data->offset = data->holder->get_offset(
        "offset", math::Vector2<int>(0, 0), properties::make_vector2_value_updater(&data->offset));
    return data;
}

void CursorManager::set_cursor(CursorKind kind) {
    if (kind == current_kind_ && current_)
        return;
    current_kind_ = kind;
    current_ = nullptr;
    std::string name = kind_name(kind);
    // With a weapon cursor "bow", attack shows "data/cursors/bow" while the framework's number
    // stays 5.
    if (kind == CursorKind::attack && !weapon_cursor_.empty())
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
    // With applied_ at 5 and a widget setting 0, the kind becomes normal and applied_ 0, so the
    // next draw sees no difference. Numbers other than 0 and 1 leave the image as it is.
    if (Velk::VelkAppBase* a = app(); a && a->GetCursor() != applied_) {
        // A widget changed the cursor: follow it.
        if (a->GetCursor() == 1)
            set_cursor(CursorKind::select);
        else if (a->GetCursor() == 0)
            set_cursor(CursorKind::normal);
    }
    if (current_ && current_->image && placed_)
        g.DrawImage(current_->image, x_ + current_->offset.x, y_ + current_->offset.y);
}

} // namespace tavik::quorvanel
