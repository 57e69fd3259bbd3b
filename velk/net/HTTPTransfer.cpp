/*
 * Runs one HTTP exchange per object on a worker thread while the owner polls. SendRequest splits
 * the URL, marks the transfer pending and starts ThreadProc, which resolves, connects, sends and
 * hands received bytes to an AnswerParser, moving the parsed body into result_ under resultLock_.
 * Failures and the owner's Abort both raise abort_, which the stages check, so control falls
 * through to one common cleanup that clears pending_ last. UpdateStatus ties the status to the
 * session recording and must be polled during playback, where no worker exists to finish the
 * transfer.
 */
#include "velk/net/HTTPTransfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "t/Log.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/crash/CrashHandler.h"

namespace Velk {
namespace {

// Shared by all transfers, and atomic so that two of them never draw the same number at once.
std::atomic<int32_t> g_nextId{1};

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kReceiveChunk = 2049;

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    // Blank text must return here: substr with npos as its start would throw.
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A chunk size: hexadecimal up to ";" (an extension), at most 31 bits.
bool parse_chunk_size(const std::string& line, int64_t& size) {
    // Without a ";" find gives npos and the whole line is taken. "1A;x=1" leaves "1A", which the
    // loop turns into 1 * 16 + 10 = 26.
    const std::string text = trim(line.substr(0, line.find(';')));
    // Eight hex digits stay below 2^32, so the sum cannot overflow its 64 bits; the last
    // comparison then refuses values such as "80000000".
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
    // Ten decimal digits fit easily into 64 bits, so the range needs checking only once, at the
    // end.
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

// The bytes of one direction that go to the log, per transfer.
constexpr std::size_t kLogLimit = 4096;

// Writes bytes of the exchange to the information log while the direction's
// budget lasts, then says once that the rest is left out. Line ends stay; other
// control bytes and bytes above 0x7E (a report's dump, say) are written as
// "\xHH".
void log_bytes(const char* what, std::string_view bytes, std::size_t& logged) {
    // The counter is also the state: up to kLogLimit it is the budget used, and kLogLimit + 1
    // means the direction is closed. With 4000 bytes logged, a piece of 200 writes 96, adds the
    // note and sets 4097.
    if (logged > kLogLimit)
        return;
    tavik::LogEntry e = tavik::log_text_entry(tavik::info_log, what);
    if (!e) {
        logged = kLogLimit + 1;
        return;
    }
    const std::size_t n = std::min(bytes.size(), kLogLimit - logged);
    e << " " << bytes.size() << " bytes:\n";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The "\r" of a line end is dropped. The test looks at the whole piece, not just the n
        // bytes to write, so a pair split by the budget is still recognised.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            text += char(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        }
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back(); // the entry ends its own line
    e << text;
    logged += n;
    if (n < bytes.size()) {
        e << "\n(the rest is not logged)";
        logged = kLogLimit + 1;
    }
    e << std::endl;
}

} // namespace

HTTPTransfer::HTTPTransfer() : id_(g_nextId.fetch_add(1)) {}

void HTTPTransfer::SetNextTransferId(int32_t id) { g_nextId.store(id); }

HTTPTransfer::~HTTPTransfer() {
    // The worker uses this object's members, so it must have ended before they go; destroying a
    // joinable std::thread would also terminate the process.
    Abort();
    JoinWorker();
}

void HTTPTransfer::Abort() {
    // cancel_ tells the owner's wish apart from a failure, which raises abort_ alone. It is set
    // first, so a worker stopped by this abort_ also finds cancel_ and ends as kCancelled.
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
    // Once SetRecording was called its value counts even when null, which switches recording off
    // for this transfer.
    if (useOwnRecording_)
        return recording_;
    return gVelkApp ? &gVelkApp->GetRecording() : nullptr;
}

void HTTPTransfer::Reset() {
    if (workerRunning_.load()) {
        Abort();
        WaitForResult();
    }
    // A worker that finished by itself still has to be joined, since assigning a new thread to a
    // joinable worker_ terminates the process. The flags are cleared only after this, or a running
    // worker could miss the abort.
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
    // Reset has already drawn an id, so each call uses two: with the counter at 1, construction
    // takes 1 and the first request ends up with 3. Playback finds transfers by these ids, so the
    // number of draws must stay the same.
    id_ = g_nextId.fetch_add(1);
    url_ = url;
    abort_.store(false);
    cancel_.store(false);
    status_.store(kInProgress);
    contentLength_ = 0;
    port_ = 80;
    std::size_t start = 0;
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
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        path_ = "/";
#pragma GCC diagnostic pop
    }
    const std::size_t colon = host_.find(':');
    if (colon != std::string::npos) {
        // The port is read before the resize cuts it off the host.
        port_ = std::atoi(host_.c_str() + colon + 1);
        host_.resize(colon);
    }
}

void HTTPTransfer::SendRequest(const std::string& url, const std::string& request) {
    ParseURL(url);
    request_ = request;
    // Set before the thread starts: the worker clears pending_ as its last act, and setting it
    // afterwards could undo that and leave WaitForResult looping forever.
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
        // The lookup goes by transfer id. Until it yields a status other than kInProgress the
        // transfer stays pending, and a later poll tries again.
        if (auto t = rec->ReplayTransfer(uint32_t(id_))) {
            {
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
    // The status is read before the result. The worker stores a final status after its last
    // append, so a finished status is recorded with all of the body received.
    const int status = status_.load();
    if (rec->Writing() && status != recordedStatus_) {
        std::string content = status == kInProgress ? std::string() : GetResult();
        rec->RecordTransfer(uint32_t(id_), uint8_t(status), content);
        recordedStatus_ = status;
    }
}

void HTTPTransfer::WaitForResult() {
    // The acquire pairs with the release at the end of ThreadProc, making the worker's writes
    // visible here. UpdateStatus belongs in the loop because in playback nothing else clears
    // pending_.
    while (pending_.load(std::memory_order_acquire)) {
        UpdateStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    JoinWorker();
}

// Leaves cancel_ alone, so the cleanup in ThreadProc keeps the status given here.
void HTTPTransfer::Fail(int status) {
    status_.store(status);
    abort_.store(true);
}

bool HTTPTransfer::WaitForSocket(bool read, bool write) {
    while (!abort_.load()) {
        pollfd p{socket_, short((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
        // The 100 ms timeout bounds how long an abort goes unnoticed; a timeout leaves revents at
        // 0 and simply loops.
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno == EINTR)
            continue;
        // Reading: the receive itself tells data, a close and an error apart.
        if (read && r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
        bool failed = r < 0 || (p.revents & (POLLERR | POLLNVAL | POLLHUP));
        if (!failed && write && (p.revents & POLLOUT)) {
            // A non-blocking connect that has finished makes the socket writable; SO_ERROR says
            // whether it succeeded.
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
    // True here does not mean ready: callers have to test abort_ again before they use the socket.
    return true;
}

void HTTPTransfer::ThreadProc() {
    Velk::PrepareThreadForCrashes();
    // Non-blocking, so that waiting for the connection, for room to send and for data happens in
    // WaitForSocket, where abort_ is watched.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0)
        Fail(kSocketFailed);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port_));
    if (!abort_.load()) {
        // A dotted IPv4 address is used directly; other names go through the resolver, whose first
        // IPv4 address is taken.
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
        // EINPROGRESS is the normal answer of a non-blocking connect. If the wait then fails,
        // kConnectFailed replaces the kSocketFailed that WaitForSocket stored.
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS)
            Fail(kConnectFailed);
        else if (!WaitForSocket(false, true))
            Fail(kConnectFailed);
    }
    // Logged before sending, because the send loop erases request_ as it goes.
    if (!request_.empty() && !abort_.load()) {
        std::size_t logged = 0;
        log_bytes(("HTTPTransfer: request to " + host_ + ":" + std::to_string(port_)).c_str(),
                  request_, logged);
    }
    while (!request_.empty() && !abort_.load()) {
        if (!WaitForSocket(false, true))
            break;
        if (abort_.load())
            break;
        // A send may take only part of the text, and the rest stays for the next round.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE.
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
    // Cancelling overrides whatever status the stages left, even kDone.
    if (cancel_.load()) {
        status_.store(kCancelled);
        abort_.store(true);
    }
    workerRunning_.store(false);
    pending_.store(false, std::memory_order_release);
}

// Reads the answer; true when it arrived whole.
bool HTTPTransfer::Receive() {
    AnswerParser answer;
    std::size_t logged = 0;
    for (;;) {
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
        const std::string_view bytes(buf, std::size_t(n));
        if (n > 0)
            log_bytes("HTTPTransfer: received", bytes, logged);
        // Zero bytes mean the peer closed, which completes a body without a length and breaks off
        // any other. The body is taken before the outcome is checked, so bytes parsed ahead of a
        // failure still reach result_.
        const AnswerParser::Progress progress = n == 0 ? answer.Close() : answer.Add(bytes);
        const std::string body = answer.TakeBody();
        if (!body.empty()) {
            std::lock_guard guard(resultLock_);
            result_ += body;
        }
        contentLength_ = answer.GetContentLength();
        if (progress == AnswerParser::kFailed) {
            Fail(answer.GetFailure());
            return false;
        }
        if (progress == AnswerParser::kEnded || abort_.load())
            return !abort_.load();
    }
}

// ------------------------------------------------------------------ answer

HTTPTransfer::AnswerParser::Progress HTTPTransfer::AnswerParser::Add(std::string_view bytes) {
    if (progress_ != kMore)
        return progress_;
    // Unparsed bytes are kept in front of the new ones, so a line split between two pieces is
    // completed here.
    received_.append(bytes);
    return Parse();
}

HTTPTransfer::AnswerParser::Progress HTTPTransfer::AnswerParser::Close() {
    if (progress_ != kMore)
        return progress_;
    closed_ = true;
    return Parse();
}

std::string HTTPTransfer::AnswerParser::TakeBody() {
    std::string out;
    out.swap(body_);
    return out;
}

void HTTPTransfer::AnswerParser::Fail(int status) {
    progress_ = kFailed;
    failure_ = status;
}

HTTPTransfer::AnswerParser::Progress HTTPTransfer::AnswerParser::Parse() {
    while (progress_ == kMore) {
        // A step that neither moves parse_ nor changes progress_ has run out of bytes; this is
        // what ends the loop.
        const std::size_t mark = parse_;
        Step();
        if (progress_ != kMore || parse_ != mark)
            continue;
        // Nothing more to parse: wait for bytes, unless none will come.
        if (closed_)
            Fail(kIncomplete);
        break;
    }
    // Keep the buffer small: drop the body parsed so far.
    if (headersDone_ && parse_ > 65536) {
        received_.erase(0, parse_);
        parse_ = 0;
    }
    return progress_;
}

void HTTPTransfer::AnswerParser::ParseHeaderLine(const std::string& line) {
    if (line.rfind("HTTP/1.", 0) == 0) {
        // In "HTTP/1.1 404 Not Found" the code is at offsets 9 to 11; the length test keeps substr
        // from throwing on a shorter line.
        const std::string code = line.size() >= 12 ? line.substr(9, 3) : std::string();
        if (code == "404")
            Fail(kNotFound);
        else if (code != "200")
            Fail(kFailedStatus);
    } else if (line == "Transfer-Encoding: chunked") {
        chunked_ = true;
    } else if (line.rfind("Transfer-Encoding: ", 0) == 0) {
        chunked_ = line.substr(19) != "identity";
    } else if (line.rfind("Content-Length: ", 0) == 0) {
        // A length that is no number is refused, not read as 0 (which
        // would take the body up to the close).
        int64_t length = 0;
        if (!parse_length(line.substr(16), length)) {
            Fail(kFailedStatus);
            return;
        }
        // contentLeft_ counts down as the body arrives, while contentLength_ keeps the announced
        // value.
        contentLeft_ = length;
        contentLength_ = int32_t(length);
    } else if (line.empty()) {
        headersDone_ = true;
    }
}

// Handles one unit per call: a header line, a chunk-size line, the line end after a chunk, or the
// body bytes at hand. If the unit is not there yet, parse_ stays put.
void HTTPTransfer::AnswerParser::Step() {
    auto append = [this](std::size_t n) {
        body_.append(received_, parse_, n);
        parse_ += n;
    };
    // A line longer than the limit fails as soon as that is certain, so
    // that an answer fails alike in one piece or in many.
    auto line_end = [this](std::size_t limit, int failure) {
        const std::size_t end = received_.find("\r\n", parse_);
        // The limit is an offset in the buffer. With 65536, a buffer of 65537 bytes may still have
        // its "\r" at 65536 and waits; at 65538 without a line end, any later one lies beyond the
        // limit.
        if (end == std::string::npos ? received_.size() > limit + 1 : end > limit) {
            Fail(failure);
            return std::string::npos;
        }
        return end;
    };
    if (!headersDone_) {
        // The whole header section is bounded.
        const std::size_t end = line_end(kHeaderLimit, kFailedStatus);
        if (end == std::string::npos)
            return;
        const std::string line = received_.substr(parse_, end - parse_);
        parse_ = end + 2;
        ParseHeaderLine(line);
        return;
    }
    if (chunked_) {
        if (chunkEnd_) {
            // The line end after a chunk's data.
            if (received_.size() - parse_ >= 2) {
                parse_ += 2;
                chunkEnd_ = false;
            }
            return;
        }
        if (chunkLeft_ == 0) {
            const std::size_t end = line_end(parse_ + kHeaderLimit, kIncomplete);
            if (end == std::string::npos)
                return;
            int64_t size = 0;
            if (!parse_chunk_size(received_.substr(parse_, end - parse_), size)) {
                Fail(kIncomplete);
                return;
            }
            parse_ = end + 2;
            if (size == 0) {
                progress_ = kEnded;
                return;
            }
            chunkLeft_ = size;
            return;
        }
        // With 10 bytes at hand of a 26-byte chunk, 10 are taken and 16 remain; chunkEnd_ is set
        // only when the count reaches 0.
        const std::size_t n = std::size_t(std::min<int64_t>(int64_t(received_.size() - parse_), chunkLeft_));
        append(n);
        chunkLeft_ -= int64_t(n);
        chunkEnd_ = chunkLeft_ == 0;
        return;
    }
    if (contentLeft_ > 0) {
        const std::size_t n = std::size_t(std::min<int64_t>(int64_t(received_.size() - parse_), contentLeft_));
        append(n);
        contentLeft_ -= int64_t(n);
        if (contentLeft_ == 0)
            progress_ = kEnded;
        return;
    }
    // Without a length the body ends with the connection.
    append(received_.size() - parse_);
    if (closed_)
        progress_ = kEnded;
}

} // namespace Velk
