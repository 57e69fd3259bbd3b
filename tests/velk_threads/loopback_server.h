// A one-connection HTTP server on 127.0.0.1 for the transfer tests: it keeps
// the request it received and answers with a fixed text, then closes (or,
// silent, holds the connection until it is stopped).
#pragma once
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv_test {

// Serves a fixed number of connections one after another on a background thread, storing each
// request and then sending the prepared answer. The constructor binds and listens before the
// thread starts, so the port is known and clients can connect at once. Requests, cuts and the
// pause are shared under lock_, the stop, hold and delay values as atomics. Serve reads cuts and
// delay only after a request arrived, so a test sets them before sending. The destructor raises
// stop_, which ends the waits for a peer or a release, and joins.
class LoopbackServer {
public:
    // `answer` is sent once the request's head (and its Content-Length
    // body) arrived; `silent` sends nothing and keeps the connection open.
    explicit LoopbackServer(std::string answer, bool silent = false, int connections = 1)
        : answer_(std::move(answer)), silent_(silent), connections_(connections) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves port 0, so the system picks a free port and tests running side
        // by side do not collide; getsockname then tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // The listener is closed only after the join, as the thread may still be polling it.
        stop_.store(true);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dumps/dump.php"; }
    // Returns a copy made under the lock; an index not yet reached gives an empty string.
    std::string request(int n = 0) const {
        std::lock_guard g(lock_);
        return n < int(requests_.size()) ? requests_[std::size_t(n)] : std::string();
    }
    // Holds each answer back this long after its request arrived.
    void DelayAnswer(int ms) { delayMs_.store(ms); }
    // Sends the answer in pieces ending at the given offsets (ascending),
    // pausing between them, so that the reader meets each piece alone.
    void SendInPieces(std::vector<std::size_t> cuts, int pause_ms) {
        std::lock_guard g(lock_);
        cuts_ = std::move(cuts);
        pauseMs_ = pause_ms;
    }
    // Holds every answer back, after its request arrived, until released.
    void HoldAnswer() { held_.store(true); }
    void ReleaseAnswer() { held_.store(false); }
    int requestCount() const {
        std::lock_guard g(lock_);
        return int(requests_.size());
    }

    // A port nobody listens on.
    static int refused_port() {
        // Binding yields a free port number; the socket never listens and is closed, so a
        // connection to it is refused.
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    // Polls in steps of 50 ms so that a stop is noticed soon; false means stopped.
    bool wait(int fd) {
        while (!stop_.load()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    static bool complete(const std::string& r) {
        const std::size_t head = r.find("\r\n\r\n");
        if (head == std::string::npos)
            return false;
        const std::size_t cl = r.find("Content-Length: ");
        // A match behind the blank line is body text and not a header, so it sets no length.
        if (cl == std::string::npos || cl > head)
            return true;
        return r.size() - (head + 4) >= std::stoul(r.substr(cl + 16));
    }
    void Serve() {
        for (int c = 0; c < connections_; ++c) {
            if (!wait(listener_))
                return;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string r;
            while (!complete(r) && wait(fd)) {
                char buf[65536];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                r.append(buf, std::size_t(n));
            }
            {
                // Stored before any answer, and also when the peer closed early, with what had
                // arrived.
                std::lock_guard g(lock_);
                requests_.push_back(r);
            }
            if (silent_) {
                while (!stop_.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                while (held_.load() && !stop_.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
                std::vector<std::size_t> ends;
                int pause = 0;
                {
                    // Copied so that the slow sending below runs without the lock.
                    std::lock_guard g(lock_);
                    ends = cuts_;
                    pause = pauseMs_;
                }
                // The answer's end is the last cut: with 16 and 17 set, a 50-byte answer goes out
                // as bytes 0-16, 16-17 and 17-50; with none set, in one piece.
                ends.push_back(answer_.size());
                std::size_t at = 0;
                for (std::size_t end : ends) {
                    end = std::min(end, answer_.size());
                    while (at < end) {
                        // MSG_NOSIGNAL turns a connection the client has closed into an error; a
                        // SIGPIPE would end the test program.
                        ssize_t n = ::send(fd, answer_.data() + at, end - at, MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        at += std::size_t(n);
                    }
                    if (at < answer_.size())
                        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                }
            }
            ::close(fd);
        }
    }

    std::string answer_;
    bool silent_;
    int connections_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<int> delayMs_{0};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<std::size_t> cuts_;
    int pauseMs_ = 0;
    std::thread thread_;
};

} // namespace qv_test
