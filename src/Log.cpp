/*
 * Turns log requests into prefixed text in a log file. A request first makes sure the
 * configuration is read, then usually has to pass the thread's suppression, the master filter and
 * the channel's filter; make_entry then locks the stream's buffer through a Sentry that the
 * returned entry keeps. Text gathers in LogFileBuf and goes out through write_out when the buffer
 * is flushed or full, or when another channel or kind begins. A refused request yields an empty
 * entry. The shared state outlives all static objects, but its default stream closes at exit.
 */
#include "t/Log.h"

#include "t/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/crash/debugger.h"
#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/system/diagnostic.h"

namespace tavik {
namespace {

// Process-wide log state. Made on first use and never destroyed, so that
// objects torn down at exit may still ask for entries safely.
struct LogState {
    std::recursive_mutex lock; // the log lock
    LogFilter master;
    LogFilter default_filter;
    std::mutex channels_lock; // guards the map itself, not the filters
    std::map<std::string, std::unique_ptr<LogFilter>> channels;
    std::atomic<bool> configuration_pending{true};
    // Set once the configuration was read. Other threads' first requests
    // wait for the reading, so that they never meet its suppression.
    std::atomic<bool> configuration_read{false};
    std::recursive_mutex configuration_lock;

    // The default stream.
    std::unique_ptr<LogFileBuf> default_buffer;
    std::unique_ptr<LogStream> default_stream;
    bool closed = false;
    bool has_name_override = false;
    std::string name_override;
};

LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

// Writes out what the default stream still holds and closes it with its
// file. Called under the log lock.
void close_default_stream(LogState& s) {
    if (s.default_stream)
        s.default_stream->flush();
    s.default_stream.reset();
    s.default_buffer.reset();
}

// Closes the default stream at exit; later entries find no stream.
struct DefaultStreamCloser {
    ~DefaultStreamCloser() {
        LogState& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.lock);
        close_default_stream(s);
        // From here on default_log_stream returns null, so requests made by later destructors get
        // empty entries instead of opening the file again.
        s.closed = true;
    }
} g_default_stream_closer;

constexpr int32_t kLevelMin = -2147483647 - 1;

// Where the open with fallbacks looks first: a bare name beside the
// executable, a name with a folder in that folder.
std::string resolve_log_path(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return name;
    const std::string folder = platform::executable_folder();
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

// Called at the start of each log request, so the sink is in place before the first entry;
// call_once keeps two threads from setting it twice.
void route_platform_diagnostics_to_log() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::set_diagnostic_sink(
            [](platform::DiagnosticLevel level, const std::string& text) {
                // A warning tells what the player's files, disk or display
                // went through: promised to the player, it passes whatever
                // the filters say.
                if (level == platform::DiagnosticLevel::warning)
                    warning_log.open_unfiltered_entry() << text << std::endl;
                else
                    log_text_entry(info_log, text) << std::endl;
            });
    });
}

// --- Filters -----------------------------------------------------------------

LogFilter& LogFilter::operator=(const LogFilter& other) {
    suppression_.store(other.suppression(), std::memory_order_relaxed);
    for (int k = 0; k < 3; ++k)
        set_threshold(k, other.threshold(k));
    return *this;
}

void LogFilter::raise(int kinds, int32_t n) {
    for (int k = 0; k < 3; ++k)
        if (kinds & (1 << k))
            set_threshold(k, std::max(threshold(k), n));
}

// Brings the chosen thresholds down to at most n - 1 and leaves lower ones alone: n = 3 turns 5
// into 2 and keeps 1. kinds is a bit mask over the three indexes, so 5 selects 0 and 2. The lowest
// level is used as it is, since subtracting from it would overflow.
void LogFilter::lower(int kinds, int32_t n) {
    const int32_t below = n == kLevelMin ? kLevelMin : n - 1;
    for (int k = 0; k < 3; ++k)
        if (kinds & (1 << k))
            set_threshold(k, std::min(threshold(k), below));
}

// Channel filters sit behind unique_ptr and are never erased, so the returned pointer stays valid
// after the lock is released and while the map grows. Null means that the channel has no filter
// yet.
LogFilter* find_log_filter(const std::string& name) {
    LogState& s = state();
    if (name == "!")
        return &s.master;
    if (name == "*")
        return &s.default_filter;
    std::lock_guard<std::mutex> lock(s.channels_lock);
    const auto it = s.channels.find(name);
    return it == s.channels.end() ? nullptr : it->second.get();
}

LogFilter* find_or_create_log_filter(const std::string& name) {
    if (LogFilter* f = find_log_filter(name))
        return f;
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.channels_lock);
    // The lock was free between the search and here, so another thread may have made the filter
    // already; a new one starts as a copy of the default filter.
    auto& slot = s.channels[name];
    if (!slot)
        slot = std::make_unique<LogFilter>(s.default_filter);
    return slot.get();
}

// Lowers the master and the default filter. Channels that already have a filter keep it until
// copy_default_log_filter runs, while channels made later copy the lowered default.
void set_log_threshold(int kinds, int32_t value) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.master.lower(kinds, value);
    s.default_filter.lower(kinds, value);
}

void copy_default_log_filter() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.channels_lock);
    for (auto& [name, filter] : s.channels)
        *filter = s.default_filter;
}

namespace {
// A count and not a flag, so that suppressions can nest: the outer one still holds when the inner
// one ends.
thread_local int32_t t_suppression = 0;
}

bool log_suppressed_on_this_thread() { return t_suppression > 0; }

LogSuppression::LogSuppression() { ++t_suppression; }
LogSuppression::~LogSuppression() { --t_suppression; }

// --- Log file name -------------------------------------------------------------

std::string log_file_name(const char* suffix) {
    std::string base;
    const std::string exe = platform::executable_path();
    if (!exe.empty()) {
        const std::size_t slash = exe.rfind('/');
        base = slash == std::string::npos ? exe : exe.substr(slash + 1);
        const std::size_t dot = base.rfind('.');
        // Cuts the extension, so demo.bin gives demo; a leading dot is part of the name and stays.
        if (dot != std::string::npos && dot > 0)
            base.erase(dot);
    }
    if (base.empty())
        base = "_tavik";
    return base + (suffix ? suffix : "");
}

// --- Stream buffer -------------------------------------------------------------

LogFileBuf::LogFileBuf() : debugger_attached_(platform::is_debugger_present()) {}

LogFileBuf::~LogFileBuf() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (text_)
        write_out(static_cast<std::size_t>(pptr() - pbase()));
    file_.reset();
}

void LogFileBuf::set_file(const std::string& name, uint32_t mode) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    file_name_ = name;
    // Without a name the mode becomes 0, and overflow then refuses each character.
    mode_ = name.empty() ? 0 : mode;
}

std::string LogFileBuf::file_path() const {
    return file_ && file_->is_open() ? opened_path_ : resolve_log_path(file_name_);
}

void LogFileBuf::begin_entry(const std::string& channel, int kind_index, int32_t level) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const std::size_t pending = text_ ? static_cast<std::size_t>(pptr() - pbase()) : 0;
    // write_out uses the prefix of the moment, so text of another channel or kind must go out
    // before the prefix changes.
    if (pending && has_entry_ && (kind_index != kind_index_ || channel != channel_))
        write_out(pending);
    has_entry_ = true;
    channel_ = channel;
    kind_index_ = kind_index;
    level_ = level;
    prefix_ = "[" + channel + "] ";
    if (kind_index == 0)
        prefix_ += "error: ";
    else if (kind_index == 1)
        prefix_ += "warning: ";
    at_entry_start_ = true;
    at_line_start_ = false;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type c) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!(mode_ & kModeWrite))
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    if (!text_) {
        text_.reset(new char[kBufferSize]);
        // Two places stay outside the put area: one for the character that reaches overflow when
        // the area is full, and one for the terminator that write_out sets behind it.
        setp(text_.get(), text_.get() + kBufferSize - 2);
    }
    std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    if (pptr() < epptr()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    // Full: the character takes the spare place and everything goes out.
    text_[used++] = traits_type::to_char_type(c);
    return write_out(used) ? c : traits_type::eof();
}

int LogFileBuf::sync() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!text_)
        return 0;
    return write_out(static_cast<std::size_t>(pptr() - pbase())) ? 0 : -1;
}

bool LogFileBuf::open_file() {
    // Requests made on this thread during the opening are suppressed; they would otherwise come
    // back into this buffer in the middle of its own write.
    LogSuppression quiet;
    if (!file_)
        file_ = std::make_unique<File>();
    // An earlier log becomes name.prev.log; a log that another instance holds
    // open is left alone and a unique name is taken instead.
    if (!open_with_fallbacks(*file_, file_name_, mode_))
        return false;
    opened_path_ = file_->path();
    return true;
}

bool LogFileBuf::write_out(std::size_t used) {
    if (used == 0)
        return true;
    text_[used] = '\0';
    // The file is opened for the first text, not in set_file. If that fails, the name is dropped,
    // but text still reaches an attached debugger.
    if (!(file_ && file_->is_open()) && !file_name_.empty() && !open_file())
        file_name_.clear(); // never tried again

    const std::size_t width = prefix_.size();
    std::string out;
    out.reserve(used + width * 2);
    // The first piece of an entry gets the prefix, and its later lines get spaces of the same
    // width: behind "[tavik.io] error: ", which has 18 characters, a second line starts with 18
    // spaces. A final line break leaves at_line_start_ set, so that a later piece of the same
    // entry is indented too.
    if (at_entry_start_) {
        out = prefix_;
        at_entry_start_ = false;
    } else if (at_line_start_) {
        out.append(width, ' ');
        at_line_start_ = false;
    }
    const char* p = text_.get();
    const char* end = p + used;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lf) {
            out.append(p, end);
            break;
        }
        out.append(p, lf + 1);
        p = lf + 1;
        if (p < end)
            out.append(width, ' ');
    }
    if (end[-1] == '\n')
        at_line_start_ = true;

    bool ok = false;
    if (debugger_attached_) {
        if (kind_index_ < 2)
            platform::output_debug_string(out);
        // With a debugger attached the result is success; without one, it depends on the file
        // taking every byte, and a failure makes sync return -1.
        ok = true;
    }
    if (file_ && file_->is_open()) {
        // Written past the file object, whose own failure line would come
        // back into this buffer.
        const std::size_t written = platform::file_write(file_->handle(), out.data(), out.size(),
                                                         (mode_ & kModeAppend) != 0);
        ok = ok || written == out.size();
    }
    setp(text_.get(), text_.get() + kBufferSize - 2);
    return ok;
}

// --- Stream and entries ----------------------------------------------------------

LogStream::LogStream(LogFileBuf* buffer, const std::string& file_name, uint32_t mode)
    : std::ostream(buffer), buffer_(buffer) {
    if (buffer_)
        buffer_->set_file(file_name, mode | LogFileBuf::kModeWrite);
}

// Takes the buffer's lock before anything else and holds it for the Sentry's lifetime, so that
// another thread cannot write between the parts of an entry. A stream without a buffer gets an
// empty lock.
LogStream::Sentry::Sentry(LogStream& stream)
    : stream_(stream), ok_(false),
      lock_(stream.buffer() ? std::unique_lock<std::recursive_mutex>(stream.buffer()->lock())
                            : std::unique_lock<std::recursive_mutex>()) {
    if (std::ostream* tied = stream_.tie())
        tied->flush();
    ok_ = stream_.good();
}

LogStream::Sentry::~Sentry() = default;

// Makes the stream on demand; the file itself is opened later, by the first text written out.
// Returns null after the close at exit.
LogStream* default_log_stream() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.closed)
        return nullptr;
    if (!s.default_stream) {
        s.default_buffer = std::make_unique<LogFileBuf>();
        const std::string name = s.has_name_override ? s.name_override : log_file_name(".log");
        s.default_stream = std::make_unique<LogStream>(
            s.default_buffer.get(), name, LogFileBuf::kModeWrite | LogFileBuf::kModeTruncate);
    }
    return s.default_stream.get();
}

LogStream* existing_default_log_stream() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return s.default_stream.get();
}

// --- Channels ----------------------------------------------------------------------

Logger::Logger(const std::string& channel, int kind_flag, int32_t default_level)
    : provider_(&default_log_stream), channel_(channel),
      filter_(find_or_create_log_filter(channel)), kind_index_(kind_index_of(kind_flag)),
      default_level_(default_level) {}

Logger::Logger(LogStream* stream, const std::string& channel, int kind_flag, int32_t default_level)
    : stream_(stream), channel_(channel), filter_(find_or_create_log_filter(channel)),
      kind_index_(kind_index_of(kind_flag)), default_level_(default_level) {}

// The thread, the master filter and the logger's own filter must all agree. A logger without a
// filter of its own goes by the default filter.
bool Logger::is_enabled(int kind_index, int32_t level) const {
    LogState& s = state();
    if (log_suppressed_on_this_thread() || !s.master.passes(kind_index, level))
        return false;
    const LogFilter& f = filter_ ? *filter_ : s.default_filter;
    return f.passes(kind_index, level);
}

namespace {
void start_of_log_request() {
    route_platform_diagnostics_to_log();
    LogState& s = state();
    if (s.configuration_read.load(std::memory_order_acquire))
        return;
    // The reading thread's own requests come back here and pass the lock.
    std::lock_guard<std::recursive_mutex> lock(s.configuration_lock);
    // The first thread through takes the flag and reads; threads that waited at the lock find it
    // taken and return. Done marks the end on every way out, even an exception, and does so before
    // the lock is released, since it is destroyed first.
    if (!s.configuration_pending.exchange(false))
        return;
    struct Done {
        LogState& s;
        ~Done() { s.configuration_read.store(true, std::memory_order_release); }
    } done{s};
    read_log_configuration();
}
} // namespace

LogEntry Logger::open_entry(int32_t level) {
    start_of_log_request();
    if (!is_enabled(kind_index_, level))
        return {};
    return make_entry(channel_, level);
}

LogEntry Logger::open_entry_as(const std::string& name, int32_t level) {
    // The configuration step comes before the log lock: waiting for it with the lock held could
    // block the reading thread when that makes entries of its own.
    start_of_log_request();
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (log_suppressed_on_this_thread() || !s.master.passes(kind_index_, level))
        return {};
    // The filter is the one registered under name, not this logger's own; an unknown name goes by
    // the default filter and gets none made.
    const LogFilter* f = find_log_filter(name);
    if (!(f ? *f : s.default_filter).passes(kind_index_, level))
        return {};
    return make_entry(name, level);
}

LogEntry Logger::open_unfiltered_entry() {
    start_of_log_request();
    if (log_suppressed_on_this_thread())
        return {};
    return make_entry(channel_, default_level_);
}

LogEntry Logger::make_entry(const std::string& name, int32_t level) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    LogStream* stream = provider_ ? provider_() : stream_;
    if (!stream)
        return {};
    // The Sentry is shared, so the buffer stays locked until the last holder is gone, and that
    // must happen on the thread that made it, as the mutex demands. begin_entry comes after it, so
    // that the new prefix meets no other thread's text.
    auto sentry = std::make_shared<LogStream::Sentry>(*stream);
    if (LogFileBuf* buffer = stream->buffer())
        buffer->begin_entry(name, kind_index_, level);
    return LogEntry(stream, std::move(sentry));
}

LogEntry log_channel_entry(Logger& channel) {
    return channel.open_entry(channel.default_level());
}

LogEntry log_text_entry(Logger& channel, const char* text) {
    LogEntry entry = log_channel_entry(channel);
    if (entry && text)
        *entry.stream() << text;
    return entry;
}

LogEntry log_text_entry(Logger& channel, const std::string& text) {
    return log_text_entry(channel, text.c_str());
}

// --- Test seam -----------------------------------------------------------------------

void reset_log_state_for_tests(const std::string& file_name) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    close_default_stream(s);
    s.closed = false;
    s.has_name_override = true;
    s.name_override = file_name;
    s.master = LogFilter();
    s.default_filter = LogFilter();
    // Existing channel filters are overwritten and not erased, because loggers hold pointers to
    // them.
    copy_default_log_filter();
    s.configuration_pending = true;
    s.configuration_read = false;
}

// --- The program's channels ------------------------------------------------------------

// Clang before 15 cannot evaluate the standard library's constexpr strings:
// there the default logs are made before every other object of the program
// with a dynamic initialiser instead of at compile time.
#if defined(__clang__) && __clang_major__ < 15
#define QV_DEFAULT_LOG_INIT [[gnu::init_priority(101)]]
#else
#define QV_DEFAULT_LOG_INIT constinit
#endif
QV_DEFAULT_LOG_INIT Logger error_log(Logger::DefaultLog{}, kLogError);
QV_DEFAULT_LOG_INIT Logger warning_log(Logger::DefaultLog{}, kLogWarning);
QV_DEFAULT_LOG_INIT Logger info_log(Logger::DefaultLog{}, kLogInfo);

Logger exception_log("exception", kLogError);
Logger assertion_log("assertion", kLogError);
// Shares its filter with assertion_log, since find_or_create_log_filter gives loggers with the
// same channel name the same filter.
Logger assertion_info_log("assertion", kLogInfo);

namespace io {
Logger io_info_log("tavik.io", kLogInfo);
Logger io_warning_log("tavik.io", kLogWarning);
Logger io_error_log("tavik.io", kLogError);
} // namespace io

} // namespace tavik
