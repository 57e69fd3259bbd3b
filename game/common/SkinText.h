// Language texts through the language skin. Without a skin the path itself
// stands for its text, as the skin answers a text it lacks.
#pragma once
#include <string>

#include "t/TextParameters.h"

namespace tavik::quorvanel {

std::wstring skin_text(const std::string& path);
// The text with its %name% parameters replaced.
std::wstring skin_text(const std::string& path, const TextParameters& parameters);

} // namespace tavik::quorvanel
