/*
 * Looks up language texts in the current skin and falls back to the path when there is none.
 */
#include "game/common/SkinText.h"

#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

std::wstring skin_text(const std::string& path) {
    if (wendle::Skin* s = wendle::skin())
        return s->text(path);
    return std::wstring(path.begin(), path.end());
}

std::wstring skin_text(const std::string& path, const TextParameters& parameters) {
    if (wendle::Skin* s = wendle::skin())
        return s->text_with_parameters(path, parameters);
    // Each char is widened by itself, which suits plain ASCII paths; parameters are still replaced
    // in this fallback.
    std::wstring text(path.begin(), path.end());
    apply_text_parameters(parameters, text);
    return text;
}

} // namespace tavik::quorvanel
