// The calling thread's last system error (errno) and its text.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

uint32_t last_error();
void set_last_error(uint32_t code);
// The system's text for the code, without a trailing line end; empty when the
// system has no text for it.
std::string system_error_text(uint32_t code);

} // namespace platform
