// Raise and log helpers of the object streams: the raise report, the
// "tavik.io" channel and the default error log.
#pragma once
#include <string>

#include "t/Exception.h"

namespace tavik {
class AbstractFactory;
}

namespace tavik::io::detail {

// Reports the failure at the given line of the stream source, then throws it.
[[noreturn]] void raise_failure(const Failure& failure, int line, const char* function);
// The same for a plain exception raised by a registry source.
[[noreturn]] void raise_exception(const Exception& e, const char* file, int line,
                                  const char* function);
[[noreturn]] void raise_failure_at(const Failure& e, const char* file, int line,
                                   const char* function);

void log_io_error(const std::string& text);
void log_io_warning(const std::string& text);
void log_default_error(const std::string& text);

// The factory registered under a stream's type name, or null.
AbstractFactory* find_factory_named(const std::string& name);

} // namespace tavik::io::detail
