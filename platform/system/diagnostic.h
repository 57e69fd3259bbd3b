// The platform layer's diagnostic lines: what a service went through that the
// user may want to know (a damaged file set aside, a folder that could not be
// flushed, a box answered with nobody to see it). The lines go to one sink,
// which the core runtime points at its log; without a sink they go nowhere.
// Reporting never shows anything and never fails.
#pragma once
#include <functional>
#include <string>

namespace platform {

// A warning is something the user's files, disk or display went through, or
// a box nobody saw: the log keeps every one. The rest is information.
enum class DiagnosticLevel { info, warning };
using DiagnosticSink = std::function<void(DiagnosticLevel level, const std::string& text)>;

// Replaces the sink; an empty function removes it. Any thread may call it.
void set_diagnostic_sink(DiagnosticSink sink);

// Hands a line to the sink, on the calling thread; nothing without one.
void report_diagnostic(const std::string& text, DiagnosticLevel level = DiagnosticLevel::info);

} // namespace platform
