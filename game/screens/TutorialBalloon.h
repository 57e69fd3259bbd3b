// The tutorial balloon of the game's screens: a tooltip on the skin path
// "root/tutorial/baloon" holding a static text whose box ("text_dim",
// default 300 x 200), font name ("text_font") and colour ("text_color",
// default white) come from the language property node "root/tutorial",
// fitted to the text. The caller mirrors, places and attaches it.
#pragma once
#include <memory>
#include <string>

namespace tavik::wendle {
class Tooltip;
}

namespace tavik::quorvanel {

// A box of no size gives an empty balloon.
std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text);

} // namespace tavik::quorvanel
