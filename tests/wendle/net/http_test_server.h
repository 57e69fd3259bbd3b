// A small HTTP/1.1 server for the tests of the layer's web clients. It listens
// on 127.0.0.1 at a port the system picks, records every request (method,
// target, User-Agent, body) and answers each target from a script: a status
// and a body, a body cut short of what the headers promise, or no answer (or
// half an answer) until the test releases it. Every connection is closed after
// one answer.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace qv_test {

class HttpTestServer {
public:
    enum class Kind {
        full,       // status and the whole body
        cut_short,  // the headers promise 100 bytes more than the body sent
        hold,       // nothing at all until released
        hold_body,  // headers promising more and the body, then nothing until released
    };
    struct Reply {
        int status = 200;
        std::string body;
        Kind kind = Kind::full;
    };
    struct Seen {
        std::string method;
        std::string target;
        std::string user_agent;
        std::string body;
    };

    HttpTestServer() {
        // libcurl honours the proxy variables: the tests' own server is never proxied.
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~HttpTestServer() {
        stopping_ = true;
        release();
        acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

    // The reply for a target; a target without one gets 404.
    void set(const std::string& target, Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[target] = std::move(reply);
    }
    // Lets every held answer end (the connection closes).
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::vector<Seen> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::size_t request_count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }
    // Waits for at least n requests (false only when a hang ran out the limit).
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = kHangLimit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return seen_.size() >= n; });
    }

private:
    void accept_loop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, client] {
                serve(client);
                ::close(client);
            });
        }
    }

    // Reads up to the end of the headers and the body they announce.
    bool read_request(int client, Seen& seen) {
        std::string data;
        std::size_t header_end = std::string::npos;
        std::size_t content_length = 0;
        char buffer[4096];
        for (;;) {
            if (header_end != std::string::npos && data.size() >= header_end + 4 + content_length)
                break;
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                if (stopping_)
                    return false;
                continue;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(got));
            if (header_end == std::string::npos) {
                header_end = data.find("\r\n\r\n");
                if (header_end != std::string::npos)
                    content_length = header_value(data.substr(0, header_end), "content-length").empty()
                                         ? 0
                                         : std::stoul(header_value(data.substr(0, header_end), "content-length"));
            }
        }
        const std::string head = data.substr(0, header_end);
        const std::size_t first_blank = head.find(' ');
        const std::size_t second_blank = head.find(' ', first_blank + 1);
        seen.method = head.substr(0, first_blank);
        seen.target = head.substr(first_blank + 1, second_blank - first_blank - 1);
        seen.user_agent = header_value(head, "user-agent");
        seen.body = data.substr(header_end + 4, content_length);
        return true;
    }

    static std::string header_value(const std::string& head, const std::string& lower_name) {
        std::size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            const std::size_t colon = head.find(':', at);
            const std::size_t end = std::min(head.find("\r\n", at), head.size());
            if (colon == std::string::npos || colon > end)
                continue;
            std::string name = head.substr(at, colon - at);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == lower_name) {
                std::size_t from = colon + 1;
                while (from < end && head[from] == ' ')
                    ++from;
                return head.substr(from, end - from);
            }
        }
        return {};
    }

    void send_all(int client, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void wait_for_release() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return released_ || stopping_.load(); });
    }

    void serve(int client) {
        Seen seen;
        if (!read_request(client, seen))
            return;
        Reply reply{404, "", Kind::full};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(seen);
            if (auto it = replies_.find(seen.target); it != replies_.end())
                reply = it->second;
            changed_.notify_all();
        }
        if (reply.kind == Kind::hold) {
            wait_for_release();
            return;
        }
        const std::size_t promised =
            reply.body.size() + (reply.kind == Kind::full ? 0 : 100);
        send_all(client, "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                             std::to_string(promised) + "\r\nConnection: close\r\n\r\n" + reply.body);
        if (reply.kind == Kind::hold_body)
            wait_for_release();
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    std::vector<Seen> seen_;
    bool released_ = false;
};

} // namespace qv_test
