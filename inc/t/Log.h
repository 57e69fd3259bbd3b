// Log channels, their filters and the log file.
//
// A channel (`Logger`) hands out entries only when the master filter and its
// own filter let them pass. Writing an entry:
//
//     if (tavik::LogEntry e = tavik::info_log.open_entry(0))
//         *e.stream() << "text " << 42 << std::endl;
//
// or, shorter, through the entry's own insertions (they write nothing into an
// empty entry):
//
//     tavik::log_text_entry(tavik::io::io_info_log, "file opened: ") << name << std::endl;
//
// Every line ends with an end of line that flushes. An entry holds the
// stream's lock until its last copy goes, so a thread finishes its entry
// before opening the next one.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tavik {

class File;

// Kind flags of a channel and of filter operations.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInfo = 4;
inline constexpr int kLogAllKinds = 7;

inline constexpr int32_t kLogLevelMax = 2147483647;

class LogFilter {
public:
    // A new filter has suppression 0 and every threshold at the largest value.
    LogFilter() = default;
    LogFilter(const LogFilter& other) { *this = other; }
    LogFilter& operator=(const LogFilter& other);

    // Lets entries pass only while the suppression is 0 or below, and an
    // entry of kind k (index 0 error, 1 warning, 2 information) and level n
    // when n <= threshold(k).
    bool passes(int kind_index, int32_t level) const {
        return suppression() <= 0 && level <= threshold(kind_index);
    }
    // Each named threshold becomes max(itself, n).
    void raise(int kinds, int32_t n);
    // Each named threshold becomes min(itself, n - 1), so level n no longer
    // passes.
    void lower(int kinds, int32_t n);

    int32_t threshold(int kind_index) const {
        return thresholds_[kind_index].load(std::memory_order_relaxed);
    }
    void set_threshold(int kind_index, int32_t value) {
        thresholds_[kind_index].store(value, std::memory_order_relaxed);
    }
    int32_t suppression() const { return suppression_.load(std::memory_order_relaxed); }
    void add_suppression(int32_t delta) {
        suppression_.fetch_add(delta, std::memory_order_relaxed);
    }

private:
    // Read by the pass test without a lock: kept atomic so that concurrent
    // reads and changes are well defined.
    std::atomic<int32_t> suppression_{0};
    std::atomic<int32_t> thresholds_[3] = {kLogLevelMax, kLogLevelMax, kLogLevelMax};
};

// "!" is the master filter, "*" the default filter, any other name a channel
// filter (or null when it does not exist).
LogFilter* find_log_filter(const std::string& name);
// As find_log_filter; a missing channel filter is made as a copy of the
// default filter.
LogFilter* find_or_create_log_filter(const std::string& name);
// Under the log lock: lower(kinds, value) on the master and default filters.
void set_log_threshold(int kinds, int32_t value);
// Every channel filter becomes a copy of the default filter.
void copy_default_log_filter();

// Suppresses logging on the calling thread for its lifetime: nothing that the
// thread does meanwhile (opening the log file, reading the log configuration)
// is logged. Other threads keep logging; their entries wait for the log lock.
bool log_suppressed_on_this_thread();
class LogSuppression {
public:
    LogSuppression();
    ~LogSuppression();
    LogSuppression(const LogSuppression&) = delete;
    LogSuppression& operator=(const LogSuppression&) = delete;
};

// The stream buffer of a log file: prefixes every entry with its channel and
// kind, indents continuation lines by the prefix's width, mirrors errors and
// warnings to the debugger (when one was attached at construction) and
// writes into the file, which it opens at the first write-out. A log file of
// an earlier run is kept under the name with ".prev" before the extension.
class LogFileBuf : public std::streambuf {
public:
    static constexpr std::size_t kBufferSize = 4096;
    // Open-mode bits of the file layer.
    static constexpr uint32_t kModeRead = 1;
    static constexpr uint32_t kModeWrite = 2;
    static constexpr uint32_t kModeAtEnd = 4;
    static constexpr uint32_t kModeAppend = 8;
    static constexpr uint32_t kModeTruncate = 16;

    LogFileBuf();
    ~LogFileBuf() override;
    LogFileBuf(const LogFileBuf&) = delete;
    LogFileBuf& operator=(const LogFileBuf&) = delete;

    // The file is opened through the file layer's open with fallbacks: a
    // bare name goes beside the executable first. An empty name makes a
    // buffer that refuses all output.
    void set_file(const std::string& name, uint32_t mode);
    const std::string& file_name() const { return file_name_; }
    // Path of the file actually opened, or, before it is open, where it will
    // be; empty when the buffer has no file.
    std::string file_path() const;

    std::recursive_mutex& lock() { return lock_; }

    // Starts an entry: text of an earlier entry of another channel or kind
    // still in the buffer is written out first.
    void begin_entry(const std::string& channel, int kind_index, int32_t level);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool write_out(std::size_t used);
    bool open_file();

    std::recursive_mutex lock_;
    bool debugger_attached_;
    std::unique_ptr<File> file_; // made at the first write-out
    uint32_t mode_ = 0;
    std::string file_name_;
    std::string opened_path_;
    std::unique_ptr<char[]> text_;
    bool has_entry_ = false;
    std::string channel_;
    int kind_index_ = 2;
    int32_t level_ = 0;
    std::string prefix_;
    bool at_entry_start_ = true;
    bool at_line_start_ = false;
};

class LogStream : public std::ostream {
public:
    // Holds the buffer's lock for one entry.
    class Sentry {
    public:
        explicit Sentry(LogStream& stream);
        ~Sentry();
        Sentry(const Sentry&) = delete;
        Sentry& operator=(const Sentry&) = delete;
        bool ok() const { return ok_; }

    private:
        LogStream& stream_;
        bool ok_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

    // Hands the name and the mode (with the write bit added) to the buffer.
    LogStream(LogFileBuf* buffer, const std::string& file_name, uint32_t mode);
    LogFileBuf* buffer() const { return buffer_; }

private:
    LogFileBuf* buffer_;
};

// One entry of a channel: empty when the filters stopped it. Copies share
// the entry; it ends when the last copy goes.
class LogEntry {
public:
    LogEntry() = default;
    LogEntry(LogStream* stream, std::shared_ptr<LogStream::Sentry> sentry)
        : stream_(stream), sentry_(std::move(sentry)) {}

    LogStream* stream() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }

    template <class T> LogEntry& operator<<(const T& value) {
        if (stream_)
            *stream_ << value;
        return *this;
    }
    LogEntry& operator<<(std::ostream& (*manip)(std::ostream&)) {
        if (stream_)
            manip(*stream_);
        return *this;
    }

private:
    LogStream* stream_ = nullptr;
    std::shared_ptr<LogStream::Sentry> sentry_;
};

// The default log stream, made on first call; null once it was closed at
// exit.
LogStream* default_log_stream();

class Logger {
public:
    using StreamProvider = LogStream* (*)();

    // A channel on the default log stream.
    Logger(const std::string& channel, int kind_flag, int32_t default_level = 0);
    // A channel on a stream of its own.
    Logger(LogStream* stream, const std::string& channel, int kind_flag, int32_t default_level = 0);
    // The default logs: empty name, default filter, default stream. Built
    // at compile time, so they serve even before the program's other
    // objects are constructed.
    struct DefaultLog {};
    constexpr Logger(DefaultLog, int kind_flag)
        : provider_(&default_log_stream), kind_index_(kind_index_of(kind_flag)) {}

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool is_enabled(int kind_index, int32_t level) const;
    LogEntry open_entry(int32_t level);
    LogEntry open_entry() { return open_entry(default_level_); }
    LogEntry open_entry_as(const std::string& name, int32_t level);
    // An entry at the default level whatever the filters say, for the few
    // lines the program promises its player in its log (a file of theirs
    // set aside, or left where it is and not written): the game's start
    // closes every channel to all the rest. Empty only while the thread
    // reads the log configuration, or once the log closed at exit.
    LogEntry open_unfiltered_entry();

    // Kind flag (1 error, 2 warning, 4 information) to kind index.
    static constexpr int kind_index_of(int kind_flag) {
        return (kind_flag & kLogError) ? 0 : (kind_flag & kLogWarning) ? 1 : 2;
    }

    const std::string& channel() const { return channel_; }
    int kind_index() const { return kind_index_; }
    int32_t default_level() const { return default_level_; }

private:
    LogEntry make_entry(const std::string& name, int32_t level);

    LogStream* stream_ = nullptr;
    StreamProvider provider_ = nullptr;
    std::string channel_;
    LogFilter* filter_ = nullptr;
    int kind_index_ = 2;
    int32_t default_level_ = 0;
};

LogEntry log_channel_entry(Logger& channel);
LogEntry log_text_entry(Logger& channel, const char* text);
LogEntry log_text_entry(Logger& channel, const std::string& text);

// The default stream if it exists yet; null otherwise.
LogStream* existing_default_log_stream();

// The executable's base name without its extension ("_tavik" when the path is
// unknown) followed by the suffix: ".log" names the log file, ".log.ini" the
// log configuration.
std::string log_file_name(const char* suffix = ".log");

// The platform's diagnostic lines (headless message boxes, files set aside)
// are written to the log from now on: warnings to the warning log whatever
// its filters say (they are the lines the program promises its player), the
// rest to the information log through its filters. Done at the first entry
// request, before a safe write and by the fatal-error box.
void route_platform_diagnostics_to_log();

// Reads the log configuration file; called once, at the first entry request.
void read_log_configuration();

// The three default logs (empty channel name, default filter).
extern Logger error_log;
extern Logger warning_log;
extern Logger info_log;

// Channels of the core library.
extern Logger exception_log;      // "exception", error: raise reports
extern Logger assertion_log;      // "assertion", error: the assertion dialog
extern Logger assertion_info_log; // "assertion", information

namespace io {
// "tavik.io": the file layer and the object streams.
extern Logger io_info_log;
extern Logger io_warning_log;
extern Logger io_error_log;
} // namespace io

// Test seam: puts the process's log state back to its start (fresh master and
// default filters, every channel filter a copy of the default, configuration
// pending) and makes the next default stream write to the given file (an
// absolute path, or a name placed beside the executable). The current default
// stream is closed. Only for tests, with no entry open.
void reset_log_state_for_tests(const std::string& file_name);

} // namespace tavik
