/*
 * Stamps usage events as text lines, queues them, saves the queue with the ids and counters, and
 * posts it from a background thread. start loads the saved state before it adds its own events;
 * tick then advances the clocks and wakes the sender about every five minutes; finish queues the
 * last event and waits for the sender. The threads share the queue and counters under one lock,
 * and start_sender does nothing while the sending_ flag is set.
 */
#include "wendle/net/WebStatistics.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/window/window.h"
#include "t/crypt/Hash.h"
#include "t/File.h"
#include "t/Guid.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "t/Stream.h"
#include "velk/crash/CrashHandler.h"
#include "wendle/config/Settings.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/net/HttpRequest.h"

namespace tavik::wendle {
namespace {

// The process-wide critical section of the queue and the state file.
std::recursive_mutex& statistics_lock() {
    // Recursive because the calls nest: add_event_once holds it while calling add_event, which
    // holds it while calling save_state. A plain mutex would deadlock there.
    static std::recursive_mutex lock;
    return lock;
}

constexpr int kBatchLines = 250;
// The state files hold an id and a few counters: a larger file is damage,
// refused unread.
constexpr std::uint64_t kStateFileSizeLimit = 64 << 10;
constexpr std::size_t kBatchBytes = 10000;
constexpr int32_t kBlockVersion = 0;

void check_version(io::IStream& stream, const char* block) {
    int32_t version = 0;
    io::read_int32(stream, version);
    // Version 0 passes and 1 raises before any later field is read, so a newer layout is not
    // misread as this one.
    if (version > kBlockVersion)
        throw io::IOVersionException(version, block, kBlockVersion);
}

// Reads an int32 count bounded by the bytes left, then each string, handing
// every one to `take` as soon as it is read.
template <class Take> void read_strings(io::IStream& stream, Take take) {
    int32_t count = 0;
    io::read_int32(stream, count);
    if (!stream.check_count(count, 4))
        return;
    for (int32_t i = 0; i < count; ++i) {
        std::string line;
        io::read_string(stream, line);
        take(std::move(line));
    }
}

// Reads the first word of each line and skips the rest until the key matches. A value of 16384000
// kB gives 16000; a missing file or key gives 0.
int64_t meminfo_total_mib() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    while (in >> key) {
        if (key == "MemTotal:") {
            in >> kib;
            return kib >> 10;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

std::string system_version() {
    utsname name{};
    if (::uname(&name) != 0)
        return "0.0";
    int major = 0, minor = 0;
    // A release such as "5.15.0-generic" gives "5.15". A part that does not parse keeps its 0.
    std::sscanf(name.release, "%d.%d", &major, &minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace

WebStatistics& WebStatistics::instance() {
    static WebStatistics client;
    return client;
}

WebStatistics::WebStatistics() = default;

// finish returns early when the client was not started or has already finished. The extra join
// covers that path, because destroying a joinable std::thread terminates the program.
WebStatistics::~WebStatistics() {
    finish();
    join_sender();
}

void WebStatistics::add_event(const std::string& text) {
    if (!enabled_)
        return;
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    // The stamps are taken when the event is queued, so a line delivered in a later run still
    // names the session it happened in.
    queue_.push_back("session=" + std::to_string(session_) + "&game=" + std::to_string(game_) +
                     "&stime=" + std::to_string(session_time_) + "&gtime=" +
                     std::to_string(game_time_) + "&value=" + text);
    save_state();
}

void WebStatistics::add_event_once(const std::string& text) {
    if (!enabled_)
        return;
    // Test and insert under the lock: the installer thread reports too.
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    // The insert comes first so that the save inside add_event stores the marker together with the
    // line. The key is the whole text: a changed screen size makes a different "#hardware" line,
    // which is reported again.
    if (!reported_once_.insert(text).second)
        return;
    add_event(text);
}

void WebStatistics::heatmap(const std::string& group, const std::string& location, int x, int y) {
    add_event("#heatmap&group=" + group + "&location=" + location + "&x=" + std::to_string(x) +
              "&y=" + std::to_string(y));
}

void WebStatistics::new_game() {
    {
        std::lock_guard<std::recursive_mutex> lock(statistics_lock());
        // The number moves before the event is queued, so the "#new_game" line already carries the
        // new game and gtime=0.
        ++game_;
        game_time_ = 0;
    }
    add_event("#new_game");
}

void WebStatistics::start(const std::string& state_path) {
    {
        std::lock_guard<std::recursive_mutex> lock(statistics_lock());
        finished_ = false;
        // load_state works on this member, so it must be set first.
        state_path_ = state_path;
        load_state();
        // Counted after the load, which would otherwise overwrite it: a saved 7 becomes 8, and a
        // first run with no file becomes session 1. The save for "#start" then writes the new
        // number.
        ++session_;
    }
    add_event("#start");

    PathBuffer exe;
    get_module_path(exe);
    const PathParts parts = split_path(exe.view());
    add_event("#exe&size=" + std::to_string(file_size_at(exe.str())) + "&version=" + version_ +
              "&publisher=" + publisher_ + "&title=" + title_ + "&language=" + language_ +
              "&fname=" + std::string(parts.name) + std::string(parts.extension));

    add_event_once("#hardware&lx=" + std::to_string(platform::GetSystemMetrics(SM_CXSCREEN)) +
                   "&ly=" + std::to_string(platform::GetSystemMetrics(SM_CYSCREEN)) +
                   "&mem=" + std::to_string(meminfo_total_mib()) +
                   "&cores=" + std::to_string(std::thread::hardware_concurrency()) +
                   "&os=" + system_version());

    // Must precede the event below, which carries the id. An id already in memory is kept. If the
    // id file is lost, the new id makes a new text and is reported once more.
    if (second_computer_id_.empty() && !state_path.empty())
        load_computer_guid(state_path + ".guid");
    add_event_once("#computer_guid&guid=" + second_computer_id_);

    started_ = true;
    start_sender();
    // Read before the entry opens: the log's lock is never taken before ours.
    const std::string id = computer_id();
    log_text_entry(settings::web_statistics_log(), "User id: ") << id << std::endl;
}

void WebStatistics::tick(bool count_time) {
    if (!enabled_ || !started_ || finished_)
        return;
    // The total spans all sessions in the state file, so the 4200 seconds (70 minutes) may be
    // reached over several runs.
    if (total_time() > 4200)
        add_event_once("#hour");
    if (send_timer_.elapsed_ms() > 300000) {
        send_timer_.restart(0);
        start_sender();
    }
    if (!count_time) {
        // Restarting on each uncounted tick discards the pause; otherwise the first counted tick
        // would add all of it.
        time_watch_.restart(0);
        return;
    }
    const int64_t ticks = time_watch_.elapsed_ticks();
    const int64_t frequency = performance_frequency();
    const int64_t seconds = ticks / frequency;
    // Returning without a restart lets short ticks add up to a whole second. At a frequency of
    // 1000, 2300 elapsed ticks count as 2 seconds and 300 ticks are carried over.
    if (seconds == 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(statistics_lock());
        session_time_ += seconds;
        total_time_ += seconds;
        // With game number 0 no game has been started or loaded, so only the session and total
        // times advance.
        if (game_ != 0)
            game_time_ += seconds;
    }
    // The fraction of a second carries over to the next tick.
    time_watch_.restart(ticks - seconds * frequency);
}

void WebStatistics::finish() {
    // The destructor calls finish again after an explicit call; this check prevents a second
    // "#exit".
    if (!started_ || finished_)
        return;
    ProfileScope scope("WebStatistics::finish()");
    finished_ = true;
    add_event("#exit");
    save_state();
    // A sender that is already running is left to go on, and the join below waits for it. Lines it
    // does not deliver stay in the queue for a later run.
    start_sender();
    join_sender();
}

void WebStatistics::set_title(const std::string& text) { title_ = text; }
void WebStatistics::set_publisher(const std::string& text) { publisher_ = text; }
void WebStatistics::set_language(const std::string& text) { language_ = text; }
void WebStatistics::set_version(const std::string& text) { version_ = text; }
void WebStatistics::set_enabled(bool enabled) { enabled_ = enabled; }
void WebStatistics::set_service_url(const std::string& url) { service_url_ = url; }

int64_t WebStatistics::total_time() const {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    return total_time_;
}

int64_t WebStatistics::session_time() const {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    return session_time_;
}

std::string WebStatistics::computer_id() const {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    return computer_id_;
}

// Returns a copy, so a caller can walk the lines while the sender removes them from the real
// queue.
std::list<std::string> WebStatistics::queue() const {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    return queue_;
}

// Each call draws a new GUID, so an id lasts only because the callers store the result.
std::string WebStatistics::make_computer_id() {
    std::ostringstream text;
    write_guid(text, new_guid());
    const std::string guid = text.str();
    crypt::Md5 md5;
    md5.init();
    md5.update(guid.data(), guid.size());
    md5.finish();
    return md5.hex();
}

std::string WebStatistics::url_encode(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative for bytes above 127 and would index before the digit table.
        // As unsigned, byte 0xC3 gives "%c3".
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                          (u >= 'a' && u <= 'z') || u == '~' || u == '!' || u == '*' || u == '(' ||
                          u == ')' || u == '\'';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

void WebStatistics::start_sender() {
    if (sending_ || queue().empty())
        return;
    // The previous sender may have ended without being joined, and assigning to a joinable
    // std::thread terminates the program. The flag is raised before the new thread exists, so its
    // final reset cannot be overwritten.
    join_sender();
    sending_ = true;
    sender_ = std::thread([this] { send(); });
}

void WebStatistics::join_sender() {
    if (sender_.joinable())
        sender_.join();
}

void WebStatistics::send() {
    Velk::PrepareThreadForCrashes();
    // An exception that left the thread function would end the whole program, so failures are only
    // logged.
    try {
        const std::string prefix = "user=" + computer_id() + "&publisher=" + publisher_ +
                                   "&title=" + title_ + "&language=" + language_ +
                                   "&version=" + version_;
        for (;;) {
            std::string body = prefix;
            int n = 0;
            for (int j = 0; j < kBatchLines; ++j) {
                std::string line;
                {
                    // Locked for one line at a time, so other threads can add events while the
                    // batch is built. The index stays valid because this thread alone removes
                    // lines and the others append at the end.
                    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
                    if (static_cast<std::size_t>(j) >= queue_.size())
                        break;
                    line = *std::next(queue_.begin(), j);
                }
                // Encoding keeps the line's own separators from splitting the form:
                // "session=3&game=0" as the first line is sent as "&post0=session%3d3%26game%3d0".
                // Numbering starts again at 0 in each batch.
                body += "&post" + std::to_string(j) + "=" + url_encode(line);
                ++n;
                // Tested after the line is added, so a batch may pass the limit by one line, and a
                // single oversized line still goes out.
                if (body.size() > kBatchBytes)
                    break;
            }
            if (n == 0)
                break;
            http::Request request;
            request.url = service_url_ + "/ws/ws.php";
            request.user_agent = "WebStatistics 1";
            request.post_body = std::move(body);
            const http::Response response = http::perform(request);
            // Lines go only once the service took them: any other answer
            // keeps them for a later batch.
            if (!response.ok_2xx()) {
                log_text_entry(settings::web_statistics_log(), "Statistics not delivered: ")
                    << (response.completed ? "status " + std::to_string(response.status)
                                           : response.error)
                    << std::endl;
                break;
            }
            std::lock_guard<std::recursive_mutex> lock(statistics_lock());
            // Events queued during the post went to the back, so the first n lines are still the
            // ones just delivered.
            for (int i = 0; i < n && !queue_.empty(); ++i)
                queue_.pop_front();
        }
        // Reached after a refused batch too, so lines delivered by earlier batches leave the file
        // as well.
        save_state();
    } catch (const std::exception& e) {
        log_text_entry(settings::web_statistics_log(), "Statistics sender stopped: ")
            << e.what() << std::endl;
    } catch (...) {
        log_text_entry(settings::web_statistics_log(), "Statistics sender stopped.") << std::endl;
    }
    // Placed after the handlers so that a failure clears it too; left set, it would block every
    // later sender.
    sending_ = false;
}

// The order of fields must match read_state. No lock is taken here; save_state holds it around the
// call. The game number and the session and game times are not part of this block.
void WebStatistics::write_state(io::OStream& stream) const {
    io::write_int32(stream, kBlockVersion);
    io::write_int32(stream, static_cast<int32_t>(queue_.size()));
    for (const std::string& line : queue_)
        io::write_string(stream, line);
    io::write_int32(stream, static_cast<int32_t>(reported_once_.size()));
    for (const std::string& text : reported_once_)
        io::write_string(stream, text);
    io::write_string(stream, computer_id_);
    io::detail::write_raw(stream, total_time_);
    io::write_int32(stream, session_);
}

void WebStatistics::read_state(io::IStream& stream) {
    check_version(stream, "ws_version");
    // Appends instead of replacing, so events queued before start stay ahead of the loaded ones.
    read_strings(stream, [this](std::string line) { queue_.push_back(std::move(line)); });
    read_strings(stream, [this](std::string text) { reported_once_.insert(std::move(text)); });
    io::read_string(stream, computer_id_);
    io::detail::read_raw(stream, total_time_);
    io::read_int32(stream, session_);
}

void WebStatistics::save_state() {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    if (state_path_.empty())
        return;
    if (!write_stream_file(state_path_, [this](io::OStream& out) { write_state(out); }))
        log_text_entry(settings::web_statistics_log(), "Statistics state not saved: ")
            << state_path_ << std::endl;
}

void WebStatistics::load_state() {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    if (file_exists(state_path_)) {
        std::string error;
        if (read_stream_file(
                state_path_, kStateFileSizeLimit, [this](io::IStream& in) { read_state(in); },
                &error))
            return;
        log_text_entry(settings::web_statistics_log(), "Statistics state damaged, a new id: ")
            << error << std::endl;
    }
    // Reached when the file is missing or damaged. Lines and markers read before the damage stay
    // in memory and are saved again under the new id.
    computer_id_ = make_computer_id();
    save_state();
}

void WebStatistics::load_computer_guid(const std::string& path) {
    // Read into a local first, so a failed read leaves the member untouched.
    std::string read;
    const bool ok = file_exists(path) &&
                    read_stream_file(path, kStateFileSizeLimit, [&read](io::IStream& in) {
                        check_version(in, "ws_computer_guid_version");
                        io::read_string(in, read);
                    });
    if (ok) {
        second_computer_id_ = read;
        return;
    }
    second_computer_id_ = make_computer_id();
    if (!write_stream_file(path, [this](io::OStream& out) {
            io::write_int32(out, kBlockVersion);
            io::write_string(out, second_computer_id_);
        }))
        log_text_entry(settings::web_statistics_log(), "Computer id not saved: ") << path << std::endl;
}

// The game number and its time travel in the caller's stream, apart from the state file, so they
// can be restored separately from the session counters.
void WebStatistics::write_ingame_data(io::OStream& stream) const {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    io::write_int32(stream, kBlockVersion);
    io::write_int32(stream, game_);
    io::detail::write_raw(stream, game_time_);
}

void WebStatistics::read_ingame_data(io::IStream& stream) {
    std::lock_guard<std::recursive_mutex> lock(statistics_lock());
    // A newer version raises here, before either member has changed.
    check_version(stream, "ws_ingame_data");
    io::read_int32(stream, game_);
    io::detail::read_raw(stream, game_time_);
}

} // namespace tavik::wendle
