// The game's mouse cursors. The game names what the pointer means (a cursor
// kind); the manager hands the kind's framework cursor number to the
// application and, with image cursors on, draws the kind's own picture at
// the mouse position, moved by the "offset" of "root/cursors/" + name.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "game/common/CursorKind.h"
#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class Image;
class VelkAppBase;
} // namespace Velk
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class CursorManager {
public:
    struct CursorData {
        std::shared_ptr<Velk::Image> image;
        math::Vector2<int> offset{0, 0};
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };
    // The owner of the pictures in the game's image cache.
    static constexpr const char* kOwner = "cursor";

    // With the application whose cursor it sets (the running one when null).
    explicit CursorManager(Velk::VelkAppBase* app = nullptr);
    ~CursorManager();
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

    // On: every picture is loaded again (normal to talk) and normal is shown.
    // Off: the pictures are dropped and released from the cache.
    void enable(bool on);
    bool is_enabled() const { return enabled_; }
    // Shows a kind: nothing when it is already shown.
    void set_cursor(CursorKind kind);
    CursorKind current_kind() const { return current_kind_; }
    void set_position(int x, int y) {
        x_ = x;
        y_ = y;
        placed_ = true;
    }
    // Whether a position was ever given: before that the picture has no place
    // to stand, and the system pointer stays shown.
    bool placed() const { return placed_; }
    int x() const { return x_; }
    int y() const { return y_; }
    // The cursor shown for the attack kind instead of "attack".
    void set_weapon_cursor(const std::string& name) { weapon_cursor_ = name; }
    const std::string& weapon_cursor() const { return weapon_cursor_; }
    // Draws the picture at the position plus its offset (image cursors on,
    // once placed).
    void draw(Velk::Graphics& g);
    // Loads one cursor's picture and binds its offset.
    std::shared_ptr<CursorData> load(const std::string& name);

    // The name and framework cursor number of a kind; a value outside the
    // list has none's: no name, and the system cursor hidden.
    static const char* kind_name(CursorKind kind);
    static int framework_cursor(CursorKind kind);
    const CursorData* current_data() const { return current_.get(); }

private:
    Velk::VelkAppBase* app() const;

    Velk::VelkAppBase* app_;
    bool enabled_ = false;
    int x_ = 0;
    int y_ = 0;
    bool placed_ = false;
    int applied_ = 0;
    CursorKind current_kind_ = CursorKind::none;
    std::string weapon_cursor_;
    std::shared_ptr<CursorData> current_;
    std::map<std::string, std::shared_ptr<CursorData>> by_name_;
};

} // namespace tavik::quorvanel
