// Helpers shared by the object stream sources.
#pragma once
#include <string>

namespace tavik {
class AbstractFactory;
}

namespace tavik::io::detail {

// One line on the "tavik.io" channel.
void log_io_error(const std::string& text);
void log_io_warning(const std::string& text);

// The factory registered under a stream's type name, or null.
AbstractFactory* find_factory_named(const std::string& name);

} // namespace tavik::io::detail
