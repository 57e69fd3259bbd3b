// One HTTP request through libcurl's easy interface, as the patch downloader
// and the statistics sender make them: HTTP 1.1, http and https only, no
// redirects, no signals, a 10 s connect limit and an abort when fewer than
// one byte a second arrives for 30 s. Every received block goes to the
// caller's sink (or is discarded), never to standard output.
//
// The library's global set-up runs once per process before the first
// request, never from a static initialiser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavik::wendle::http {

struct Request {
    std::string url;
    std::string user_agent;
    // POSTed (copied) when set; a GET otherwise.
    std::optional<std::string> post_body;
    // Each received block; false aborts the transfer. Null discards the body.
    std::function<bool(const char* data, std::size_t size)> on_data;
    // Bytes received and the announced total (0 when unknown); true aborts.
    std::function<bool(uint64_t received, uint64_t total)> on_progress;
};

struct Response {
    bool completed = false; // the library finished the transfer without error
    long status = 0;        // the HTTP status; 0 without an answer
    std::string error;      // the library's text when not completed

    bool ok() const { return completed && status == 200; }
    bool ok_2xx() const { return completed && status >= 200 && status < 300; }
};

Response perform(const Request& request);

} // namespace tavik::wendle::http
