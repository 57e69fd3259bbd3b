// The process-wide usage statistics client. Events are short text lines
// ("session=1&game=0&stime=0&gtime=0&value=#start") kept in a queue that the
// state file carries over restarts; a sender thread posts them in batches of
// at most 250 lines to the statistics service's "/ws/ws.php" and removes
// them only once the service answered with a 2xx status. Without `start`
// nothing is sent or saved: lines only queue in memory.
//
// Every operation may be called from any thread; the queue and the state
// file change only under one process-wide re-entrant lock, which the sender
// never holds across a post.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <thread>

#include "t/Clock.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle {

class WebStatistics {
public:
    static WebStatistics& instance();

    WebStatistics();
    // Finishes (posting "#exit") when started.
    ~WebStatistics();
    WebStatistics(const WebStatistics&) = delete;
    WebStatistics& operator=(const WebStatistics&) = delete;

    // Queues "session=..&game=..&stime=..&gtime=..&value=" + text and saves
    // the state, when enabled.
    void add_event(const std::string& text);
    // add_event once over the life of the state file.
    void add_event_once(const std::string& text);
    // A click at screen coordinates for the heat map of a screen.
    void heatmap(const std::string& group, const std::string& location, int x, int y);
    void new_game();

    // Loads (or creates) the state file, counts a session, queues the start
    // events and starts sending.
    void start(const std::string& state_path);
    // Once per update step; time counts only while count_time is true.
    void tick(bool count_time);
    // Queues "#exit", saves, and waits for the last batch to be sent.
    void finish();

    void set_title(const std::string& text);
    void set_publisher(const std::string& text);
    void set_language(const std::string& text);
    void set_version(const std::string& text);
    void set_enabled(bool enabled);
    // The service's address without the path ("http://host:port"); the
    // default names the local computer.
    void set_service_url(const std::string& url);

    int64_t total_time() const;
    int64_t session_time() const;
    std::string computer_id() const;
    std::list<std::string> queue() const;
    bool is_sending() const { return sending_; }

    // The second computer id, kept in a file of its own.
    void load_computer_guid(const std::string& path);

    void write_ingame_data(io::OStream& stream) const;
    void read_ingame_data(io::IStream& stream);

    // The digest text of a new GUID's text form.
    static std::string make_computer_id();
    // Keeps 0-9, A-Z, a-z and ~ ! * ( ) '; every other byte becomes "%xx".
    static std::string url_encode(const std::string& text);

    // The state file's block, for the file and its fuzz target: reads into
    // the client (lines read before a failure stay) and raises on damage.
    void read_state(io::IStream& stream);
    void write_state(io::OStream& stream) const;

private:
    void start_sender();
    void send();
    void save_state();
    void load_state();
    void join_sender();

    std::list<std::string> queue_;
    std::set<std::string> reported_once_;
    std::string computer_id_;
    std::string second_computer_id_;
    int32_t session_ = 0;
    int32_t game_ = 0;
    int64_t game_time_ = 0;
    int64_t session_time_ = 0;
    int64_t total_time_ = 0;
    std::string title_;
    std::string publisher_;
    std::string language_;
    std::string version_;
    std::string state_path_;
    std::string service_url_ = "http://127.0.0.1";
    Stopwatch send_timer_;
    Stopwatch time_watch_;
    std::atomic<bool> sending_{false};
    bool finished_ = true;
    std::thread sender_;
    std::atomic<bool> enabled_{true};
    bool started_ = false;
};

} // namespace tavik::wendle
