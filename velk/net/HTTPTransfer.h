// A minimal HTTP/1.x client: the caller builds the whole request text, the
// transfer connects to the URL's host and port, sends it on a worker thread
// and reads the answer's body, which the caller polls through the status.
// Results are recorded while the session is recorded and taken from the
// recording while it is played back (no thread is started then). The request
// and the answer's bytes go to the information log, the first few KiB of
// each.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Velk {

class SessionRecording;

class HTTPTransfer {
public:
    enum Status {
        kDone = 0,          // the body is complete
        kIdle = 1,          // new or reset
        kInProgress = 2,
        kNotFound = 3,      // the status line carried 404
        kFailedStatus = 4,  // another code than 200 and 404, or an answer that is no HTTP
        kCancelled = 5,     // given up by the owner
        kSocketFailed = 6,  // no socket, or waiting on it failed
        kResolveFailed = 7, // the host name has no address
        kConnectFailed = 8,
        kSendFailed = 9,
        kIncomplete = 10,   // the answer broke off before its end
    };

    // The answer as it arrives, in pieces of any size: the status line, the
    // headers that matter (Transfer-Encoding, Content-Length) and the body,
    // chunked, of a given length or up to the close. The peer's numbers are
    // not believed: a Content-Length that is not a decimal number below
    // 2^31, a header section or a chunk-size line over 64 KiB fail the
    // answer. Touches no socket; the transfer's worker feeds it.
    class AnswerParser {
    public:
        enum Progress { kMore, kEnded, kFailed };
        // Parses the new bytes as far as they go.
        Progress Add(std::string_view bytes);
        // The peer closed: an answer that still expects bytes broke off.
        Progress Close();
        Progress GetProgress() const { return progress_; }
        // The transfer's status of a failed answer: kNotFound,
        // kFailedStatus or kIncomplete.
        int GetFailure() const { return failure_; }
        // The last Content-Length, 0 without one.
        int32_t GetContentLength() const { return contentLength_; }
        // The body bytes parsed since the last call.
        std::string TakeBody();

    private:
        Progress Parse();
        void Step();
        void ParseHeaderLine(const std::string& line);
        void Fail(int status);

        std::string received_;
        std::size_t parse_ = 0;
        bool closed_ = false;
        bool headersDone_ = false;
        bool chunked_ = false;
        bool chunkEnd_ = false; // a chunk's data ended; its line end is next
        int64_t chunkLeft_ = 0;
        int64_t contentLeft_ = 0;
        int32_t contentLength_ = 0;
        std::string body_;
        Progress progress_ = kMore;
        int failure_ = 0;
    };

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Starts a transfer of `request` to the URL's host and port; returns at once.
    void SendRequest(const std::string& url, const std::string& request);
    // Gives up a running transfer (waiting for its worker) and returns to idle.
    void Reset();
    // Host, port (80 by default) and path of a URL; a new transfer id.
    void ParseURL(const std::string& url);
    // One poll: records a status change, or takes the result from the
    // recording being played back.
    void UpdateStatus();
    // Polls until the transfer is no longer pending.
    void WaitForResult();
    // Gives the transfer up: the worker stops at its next check.
    void Abort();

    int GetStatus() const { return status_.load(std::memory_order_acquire); }
    std::string GetResult() const;
    bool IsPending() const { return pending_.load(std::memory_order_acquire); }
    int32_t GetTransferId() const { return id_; }
    const std::string& GetHost() const { return host_; }
    int GetPort() const { return port_; }
    const std::string& GetPath() const { return path_; }

    // The recording results go to and come from; by default the
    // application's (none without an application).
    void SetRecording(SessionRecording* recording) { recording_ = recording; useOwnRecording_ = true; }
    // The process-wide id counter (a session starts at 1): a played-back
    // session meets its recorded transfers under the same ids.
    static void SetNextTransferId(int32_t id);

private:
    void ThreadProc();
    // Waits until the socket can be read or written; false (status 6) when
    // it reports an error. True at once when the transfer is aborted.
    bool WaitForSocket(bool read, bool write);
    bool Receive();
    void Fail(int status);
    void JoinWorker();
    SessionRecording* Recording() const;

    int32_t id_;
    int socket_ = -1;
    std::string request_;
    std::string url_;
    std::string protocol_;
    std::string host_;
    int port_ = 80;
    std::string path_;
    int32_t contentLength_ = 0;
    mutable std::mutex resultLock_;
    std::string result_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<int> status_{kIdle};
    int recordedStatus_ = kIdle;
    std::thread worker_;
    SessionRecording* recording_ = nullptr;
    bool useOwnRecording_ = false;
};

} // namespace Velk
