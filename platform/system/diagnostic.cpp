#include "platform/system/diagnostic.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_sink_lock;
DiagnosticSink g_sink;

} // namespace

void set_diagnostic_sink(DiagnosticSink sink) {
    std::lock_guard<std::mutex> lock(g_sink_lock);
    g_sink = std::move(sink);
}

void report_diagnostic(const std::string& text, DiagnosticLevel level) {
    DiagnosticSink sink;
    {
        // Called outside the lock, so a sink may report or replace itself.
        std::lock_guard<std::mutex> lock(g_sink_lock);
        sink = g_sink;
    }
    if (sink)
        sink(level, text);
}

} // namespace platform
