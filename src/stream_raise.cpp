/*
 * The raise helpers throw a copy of the exception they are given and ignore the location
 * arguments; the log helpers do nothing, and the factory lookup always answers null.
 */
#include "stream_raise.h"

namespace tavik::io::detail {

void raise_failure(const Failure& failure, int, const char*) {
    throw failure;
}

void raise_exception(const Exception& e, const char*, int, const char*) {
    throw e;
}

void raise_failure_at(const Failure& e, const char*, int, const char*) {
    throw e;
}

void log_io_error(const std::string&) {}
void log_io_warning(const std::string&) {}
void log_default_error(const std::string&) {}

AbstractFactory* find_factory_named(const std::string&) {
    return nullptr;
}

} // namespace tavik::io::detail
