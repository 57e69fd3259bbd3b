// A value chooser that lets the developer pick a point on the game window: a
// control covering the game area follows the mouse, shows the point relative
// to an origin, moves the edited object live through its node's "position"
// property, and ends with a left click (picked) or Escape (cancelled).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/gui/Control.h"
#include "wendle/properties/PropertyValueSelecter.h"

namespace tavik::wendle {

class WendlePropertyHolder;

class PositionOnWindowPropertyValueSelecter : public properties::CustomPropertyValueSelecter {
public:
    using OriginGetter = std::function<math::Point2<int>()>;

    // The control that covers the game area while a point is picked.
    class ObjectSelecterControl : public Control {
    public:
        // The current value text gives the initial point (relative to the
        // origin) when it holds at least two integers, else (0, 0). A holder
        // path binds the node whose "position" follows the mouse, in the
        // common (`common` set) or the language manager.
        ObjectSelecterControl(const std::string& current_value, OriginGetter origin_getter,
                              const std::string& holder_path, bool common);
        ~ObjectSelecterControl() override;

        AcceptResult accept_event(const events::Event& event) override;
        ProcessResult process_event(const events::Event& event) override;
        void on_draw(Velk::Graphics& g) override;

        math::Point2<int> current_point() const { return current_; }
        math::Point2<int> initial_point() const { return initial_; }
        const std::string& result() const { return result_; }
        bool cancelled() const { return cancelled_; }
        bool picked() const { return picked_; }

    private:
        math::Point2<int> relative_point() const;

        math::Point2<int> current_;
        math::Point2<int> initial_;
        OriginGetter origin_getter_;
        std::string result_;
        bool cancelled_ = false;
        bool picked_ = false;
        std::shared_ptr<WendlePropertyHolder> holder_;
    };

    PositionOnWindowPropertyValueSelecter(const math::Point2<int>& origin,
                                          const std::string& holder_path, bool common);
    PositionOnWindowPropertyValueSelecter(OriginGetter origin_getter,
                                          const std::string& holder_path, bool common);
    // Stops a running selection first.
    ~PositionOnWindowPropertyValueSelecter() override;

    // Puts a new control over the game area with the focus (replacing a
    // running one), sets cursor number 0 and switches image cursors off.
    void start_selection(const char* current_value) override;
    // Takes the control out and puts the image-cursor flag back; the cursor
    // number stays.
    void stop_selection() override;
    bool has_selection() override;
    // The picked point as "x; y"; "" while idle or before a pick.
    const char* selection() override;
    // Gives the main window the keyboard focus, then answers whether no
    // control runs or the running one was cancelled.
    bool is_finished() override;

    ObjectSelecterControl* control() const { return control_.get(); }

private:
    std::shared_ptr<ObjectSelecterControl> control_;
    math::Point2<int> origin_;
    OriginGetter origin_getter_;
    std::string holder_path_;
    bool saved_custom_cursors_ = true;
    bool common_;
};

std::shared_ptr<PositionOnWindowPropertyValueSelecter>
make_position_selecter(const math::Point2<int>& origin, const std::string& holder_path,
                       bool common);
std::shared_ptr<PositionOnWindowPropertyValueSelecter>
make_position_selecter(PositionOnWindowPropertyValueSelecter::OriginGetter origin_getter,
                       const std::string& holder_path, bool common);

} // namespace tavik::wendle
