/*
 * Lets a derived font leave out DrawString and draw nothing.
 */
#include "velk/Font.h"

namespace Velk {

void Font::DrawString(Graphics&, int, int, const std::wstring&, const Color&, const Rect&) {}

} // namespace Velk
