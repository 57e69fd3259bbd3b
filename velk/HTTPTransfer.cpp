/*
 * Fetches one HTTP answer over an IPv4 socket on a worker thread. SendRequest splits the URL and
 * starts ThreadProc, which connects, sends the request and lets Receive collect the body in
 * result_. Worker and owner share atomic flags: abort_ stops the worker's steps, cancel_ tells a
 * caller's stop from a failure, and pending_ drops last, once status and result are final. The
 * owner polls UpdateStatus or blocks in WaitForResult. While a session recording replays, no
 * thread starts and UpdateStatus supplies the recorded answer.
 */
#include "velk/HTTPTransfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "velk/CrashHandler.h"
#include "velk/SessionRecording.h"
#include "velk/VelkAppBase.h"

namespace Velk {
namespace {

std::atomic<int32_t> g_nextId{1};

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kReceiveChunk = 2049;

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A chunk size: hexadecimal up to ";" (an extension), at most 31 bits.
bool parse_chunk_size(const std::string& line, int64_t& size) {
    // "1A;x" loses its extension and gives 1 * 16 + 10 = 26. Eight digits fit easily in 64 bits,
    // and the last test then refuses 80000000 and above.
    const std::string text = trim(line.substr(0, line.find(';')));
    if (text.empty() || text.size() > 8)
        return false;
    size = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        size = size * 16 + d;
    }
    return size <= INT32_MAX;
}

// A Content-Length value: decimal digits, at most 2^31 - 1.
bool parse_length(const std::string& text, int64_t& length) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 10)
        return false;
    length = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + (c - '0');
    }
    return length <= INT32_MAX;
}

} // namespace

HTTPTransfer::HTTPTransfer() : id_(g_nextId.fetch_add(1)) {}

void HTTPTransfer::SetNextTransferId(int32_t id) { g_nextId.store(id); }

HTTPTransfer::~HTTPTransfer() {
    Abort();
    JoinWorker();
}

// Only raises flags and returns at once; the worker notices at its next check of abort_. cancel_
// goes first, so a worker stopped by this abort_ also finds cancel_ set and reports kCancelled.
void HTTPTransfer::Abort() {
    cancel_.store(true);
    abort_.store(true);
}

void HTTPTransfer::JoinWorker() {
    if (worker_.joinable())
        worker_.join();
}

std::string HTTPTransfer::GetResult() const {
    std::lock_guard guard(resultLock_);
    return result_;
}

SessionRecording* HTTPTransfer::Recording() const {
    if (useOwnRecording_)
        return recording_;
    return gVelkApp ? &gVelkApp->GetRecording() : nullptr;
}

// A running worker is stopped and joined before anything is cleared, because it still uses
// request_, host_ and result_. The flags are lowered only after the join; earlier, the old worker
// could carry on.
void HTTPTransfer::Reset() {
    if (workerRunning_.load()) {
        Abort();
        WaitForResult();
    }
    JoinWorker();
    id_ = g_nextId.fetch_add(1);
    status_.store(kIdle);
    recordedStatus_ = kIdle;
    {
        std::lock_guard guard(resultLock_);
        result_.clear();
    }
    abort_.store(false);
    cancel_.store(false);
    pending_.store(false);
    url_.clear();
    request_.clear();
    path_.clear();
}

void HTTPTransfer::ParseURL(const std::string& url) {
    Reset();
    // Reset has just taken an id, so each parsed URL uses up two. Recordings are looked up by the
    // second one, and dropping either step would shift the ids of later transfers against an
    // existing recording.
    id_ = g_nextId.fetch_add(1);
    url_ = url;
    abort_.store(false);
    cancel_.store(false);
    status_.store(kInProgress);
    contentLength_ = 0;
    port_ = 80;
    std::size_t start = 0;
    // With "//" at index 5, the protocol is the 4 characters before the colon and the host starts
    // at index 7.
    const std::size_t slashes = url.find("//");
    if (slashes != std::string::npos) {
        protocol_ = slashes > 0 ? url.substr(0, slashes - 1) : std::string();
        start = slashes + 2;
    }
    const std::size_t slash = url.find('/', start);
    if (slash != std::string::npos) {
        host_ = url.substr(start, slash - start);
        path_ = url.substr(slash);
    } else {
        host_ = url.substr(start);
        path_ = "/";
    }
    const std::size_t colon = host_.find(':');
    if (colon != std::string::npos) {
        port_ = std::atoi(host_.c_str() + colon + 1);
        host_.resize(colon);
    }
}

void HTTPTransfer::SendRequest(const std::string& url, const std::string& request) {
    ParseURL(url);
    // The worker sends this byte for byte, so it must already be a complete HTTP request; path_ is
    // not added to it.
    request_ = request;
    // Must be raised before the worker starts, or a quick worker could lower it first and
    // WaitForResult would then never end.
    pending_.store(true);
    SessionRecording* rec = Recording();
    if (rec && rec->Replaying())
        return; // the result comes from the recording
    workerRunning_.store(true);
    worker_ = std::thread([this] { ThreadProc(); });
}

void HTTPTransfer::UpdateStatus() {
    SessionRecording* rec = Recording();
    if (!rec)
        return;
    if (rec->Replaying()) {
        if (auto t = rec->ReplayTransfer(uint32_t(id_))) {
            {
                // The result goes in before the status, so a reader that sees the final status
                // also finds its content.
                std::lock_guard guard(resultLock_);
                result_ = t->content;
            }
            status_.store(t->result);
            recordedStatus_ = t->result;
            if (t->result != kInProgress)
                pending_.store(false);
        }
        return;
    }
    // The status is read before the result. The worker fills result_ before it stores kDone, so a
    // kDone seen here comes with the whole body. Only changes are recorded, and an in-progress
    // entry has no content.
    const int status = status_.load();
    if (rec->Writing() && status != recordedStatus_) {
        std::string content = status == kInProgress ? std::string() : GetResult();
        rec->RecordTransfer(uint32_t(id_), uint8_t(status), content);
        recordedStatus_ = status;
    }
}

void HTTPTransfer::WaitForResult() {
    // UpdateStatus is needed here, since in a replay there is no worker to lower pending_. The
    // acquire load pairs with the release store at the end of ThreadProc.
    while (pending_.load(std::memory_order_acquire)) {
        UpdateStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    JoinWorker();
}

// Raising abort_ makes the later steps of ThreadProc fall through to its cleanup.
void HTTPTransfer::Fail(int status) {
    status_.store(status);
    abort_.store(true);
}

// True means ready or aborted, so callers must test abort_ afterwards. Polling in slices of 100 ms
// lets the loop notice abort_ while the socket stays quiet.
bool HTTPTransfer::WaitForSocket(bool read, bool write) {
    while (!abort_.load()) {
        pollfd p{socket_, short((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno == EINTR)
            continue;
        // Reading: the receive itself tells data, a close and an error apart.
        if (read && r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
        bool failed = r < 0 || (p.revents & (POLLERR | POLLNVAL | POLLHUP));
        // A non-blocking connect that failed can also report the socket as writable; SO_ERROR
        // tells whether it succeeded.
        if (!failed && write && (p.revents & POLLOUT)) {
            int error = 0;
            socklen_t len = sizeof error;
            failed = ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0;
        }
        if (failed) {
            Fail(kSocketFailed);
            return false;
        }
        if (p.revents & (POLLIN | POLLOUT))
            return true;
    }
    return true;
}

void HTTPTransfer::ThreadProc() {
    Velk::PrepareThreadForCrashes();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0)
        Fail(kSocketFailed);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port_));
    if (!abort_.load()) {
        if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (::getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found)
                Fail(kResolveFailed);
            else
                address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
            if (found)
                ::freeaddrinfo(found);
        }
    }
    if (!abort_.load()) {
        // EINPROGRESS is the normal answer of a non-blocking connect; writability then signals its
        // end. kConnectFailed replaces the kSocketFailed that WaitForSocket stored.
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS)
            Fail(kConnectFailed);
        else if (!WaitForSocket(false, true))
            Fail(kConnectFailed);
    }
    while (!request_.empty() && !abort_.load()) {
        if (!WaitForSocket(false, true))
            break;
        if (abort_.load())
            break;
        // May take only part of the request, so the sent bytes are cut from the front and the loop
        // goes on. MSG_NOSIGNAL makes a closed connection an error instead of a SIGPIPE.
        const ssize_t sent = ::send(socket_, request_.data(), request_.size(), MSG_NOSIGNAL);
        if (sent > 0)
            request_.erase(0, std::size_t(sent));
        else if (!(sent < 0 && (errno == EAGAIN || errno == EINTR)))
            Fail(kSendFailed);
    }
    if (!abort_.load() && Receive())
        status_.store(kDone);
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    // A caller's cancel wins over a status stored earlier, even over kDone.
    if (cancel_.load()) {
        status_.store(kCancelled);
        abort_.store(true);
    }
    // pending_ comes last: its release store publishes status and result to the thread leaving
    // WaitForResult, and the worker touches no member after it.
    workerRunning_.store(false);
    pending_.store(false, std::memory_order_release);
}

// Reads the answer; true when it arrived whole.
bool HTTPTransfer::Receive() {
    std::string received;
    // parse is the index of the next unparsed byte in received, and mark is its value at the start
    // of the last pass. When a pass leaves parse unchanged, the two are equal and the next one
    // reads from the socket.
    std::size_t parse = 0, mark = 0;
    bool chunked = false, headersDone = false, bodyDone = false;
    int64_t chunkLeft = 0, contentLeft = 0;
    bool closed = false;
    auto append = [&](std::size_t n) {
        std::lock_guard guard(resultLock_);
        result_.append(received, parse, n);
        parse += n;
    };
    while (!abort_.load() && !bodyDone) {
        if (parse == mark) {
            if (closed)
                break;
            if (!WaitForSocket(true, false) || abort_.load())
                return false;
            char buf[kReceiveChunk];
            const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0) {
                Fail(kIncomplete);
                return false;
            }
            if (n == 0)
                closed = true;
            else
                received.append(buf, std::size_t(n));
        }
        mark = parse;
        if (!headersDone) {
            const std::size_t end = received.find("\r\n", parse);
            if (end == std::string::npos) {
                if (received.size() > kHeaderLimit) {
                    Fail(kFailedStatus);
                    return false;
                }
                if (closed)
                    break;
                continue;
            }
            // No header bytes are dropped from received, so end counts from the start of the
            // answer and the limit covers the headers as a whole.
            if (end > kHeaderLimit) {
                Fail(kFailedStatus);
                return false;
            }
            const std::string line = received.substr(parse, end - parse);
            parse = end + 2;
            if (line.rfind("HTTP/1.", 0) == 0) {
                // "HTTP/1.1 200 OK" has its three-digit code at index 9. Codes other than 200 end
                // the transfer, redirects included.
                const std::string code = line.size() >= 12 ? line.substr(9, 3) : std::string();
                if (code == "404") {
                    Fail(kNotFound);
                    return false;
                }
                if (code != "200") {
                    Fail(kFailedStatus);
                    return false;
                }
            } else if (line == "Transfer-Encoding: chunked") {
                chunked = true;
            } else if (line.rfind("Transfer-Encoding: ", 0) == 0) {
                chunked = line.substr(19) != "identity";
            } else if (line.rfind("Content-Length: ", 0) == 0) {
                int64_t length = 0;
                if (!parse_length(line.substr(16), length)) {
                    Fail(kFailedStatus);
                    return false;
                }
                contentLeft = length;
                contentLength_ = int32_t(length);
            } else if (line.empty()) {
                headersDone = true;
            }
            continue;
        }
        // Chunked framing wins over a Content-Length. chunkLeft counts the data still due from the
        // current chunk; with 10 due and 6 in the buffer, 6 are appended and 4 remain.
        if (chunked) {
            if (chunkLeft == 0) {
                const std::size_t end = received.find("\r\n", parse);
                if (end == std::string::npos) {
                    if (received.size() - parse > kHeaderLimit) {
                        Fail(kIncomplete);
                        return false;
                    }
                    if (closed)
                        break;
                    continue;
                }
                int64_t size = 0;
                if (!parse_chunk_size(received.substr(parse, end - parse), size)) {
                    Fail(kIncomplete);
                    return false;
                }
                parse = end + 2;
                if (size == 0) {
                    bodyDone = true;
                    break;
                }
                chunkLeft = size;
            }
            const std::size_t n = std::size_t(std::min<int64_t>(int64_t(received.size() - parse), chunkLeft));
            if (n > 0) {
                append(n);
                chunkLeft -= int64_t(n);
            }
            if (chunkLeft == 0) {
                if (received.size() - parse < 2) {
                    if (closed)
                        break;
                    continue; // the chunk's line end has not arrived yet
                }
                parse += 2;
            }
        } else if (contentLeft > 0) {
            const std::size_t n = std::size_t(std::min<int64_t>(int64_t(received.size() - parse), contentLeft));
            append(n);
            contentLeft -= int64_t(n);
            if (contentLeft == 0)
                bodyDone = true;
        } else {
            // Without chunks or a positive length left, the body runs until the peer closes the
            // connection, so only closed can finish it.
            append(received.size() - parse);
            if (closed)
                bodyDone = true;
        }
        // Keep the buffer small: drop the body parsed so far.
        if (headersDone && parse > 65536) {
            received.erase(0, parse);
            parse = 0;
            mark = 0;
        }
    }
    if (abort_.load())
        return false;
    if (!bodyDone) {
        Fail(kIncomplete);
        return false;
    }
    return true;
}

} // namespace Velk
