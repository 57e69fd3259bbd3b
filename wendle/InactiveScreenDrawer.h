// The drawer that greys a screen while another covers it. No drawer kind
// exists yet: the factory answers none.
#pragma once
#include <memory>

namespace tavik::wendle {

class BasicScreen;
class Control;

std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen* screen);

} // namespace tavik::wendle
