// Warnings of the framework's file and buffer code.
#pragma once
#include <string>

namespace Velk {

void LogWarning(const std::string& text);

} // namespace Velk
