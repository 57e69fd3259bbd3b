// The HTTP transfer against a loopback server: every way an answer can end
// gives its status, and a recorded transfer plays back without the network.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "support/null_player.h"
#include "support/wait.h"
#include "t/Log.h"
#include "velk/app/SessionRecording.h"
#include "velk/net/HTTPTransfer.h"

namespace {

using Velk::HTTPTransfer;
using qv_test::LoopbackServer;

// Polls (as the progress window does) until the transfer ends.
int finish(HTTPTransfer& t) {
    EXPECT_TRUE(qv_test::wait_until([&t] {
        t.UpdateStatus();
        return !t.IsPending();
    })) << "the transfer never ended";
    // The transfer may end between the update and the check in the last poll; one more update lets
    // the status catch up.
    t.UpdateStatus();
    return t.GetStatus();
}

// 26 letters, which is 1a in hex, the chunk size written in the chunked answers below.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

// Status 0 is a complete answer, 3 a 404, 4 another answer that is refused, and 10 a body or
// answer that broke off.
TEST(HTTPTransferThread, EachAnswerEndsInItsStatus) {
    struct Case {
        const char* name;
        std::string answer;
        int status;
        // What GetResult must hold. With status 10 the bytes decoded before the break stay, as the
        // 40 of 100 do; with 3 and 4 it is empty.
        std::string body;
    } cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + kAlphabet + "\r\n0\r\n\r\n", 0,
         kAlphabet},
        {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;x=y\r\n" + kAlphabet + "\r\n0\r\n\r\n",
         0, kAlphabet},
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, "hello"},
        {"until close", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nto the end", 0, "to the end"},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", 3, ""},
        {"500", "HTTP/1.1 500 Oops\r\n\r\nbody", 4, ""},
        {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'), 10,
         std::string(40, 'x')},
        {"nothing", "", 10, ""},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 10, "abc"},
        // Peer numbers that must not be believed.
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nx", 4, ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nx", 4, ""},
        {"length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nabc", 4, ""},
        {"16-digit chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc", 10, ""},
        {"endless headers", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h'), 4, ""},
        {"many header lines", "HTTP/1.1 200 OK\r\n" + [] {
             std::string s;
             // 5000 lines of 22 bytes make 110000 bytes of headers. No single line is long, unlike
             // the 70000 bytes without a line end in the case before, so a limit per line would
             // not catch this one.
             for (int i = 0; i < 5000; ++i)
                 s += "X-Filler: 0123456789\r\n";
             return s;
         }(), 4, ""},
        {"short status line", "HTTP/1.1 20\r\n\r\n", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server takes one connection by default, so each case gets its own. It is declared
        // before the transfer and therefore outlives it.
        LoopbackServer server(c.answer);
        HTTPTransfer t;
        t.SendRequest(server.url(), "GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(finish(t), c.status);
        EXPECT_EQ(t.GetResult(), c.body);
        // The server stores the request before it answers, so it can be read here without waiting.
        EXPECT_EQ(server.request(), "GET / HTTP/1.1\r\n\r\n");
    }
}

TEST(HTTPTransferThread, AnAnswerInPiecesReadsAsInOne) {
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n";
    // Offset just past the data "abc", from which the cuts are counted: abc + 1 falls between CR
    // and LF, abc - 5 right after the size digit 3, and abc - 2 after the letter a. The cuts 16
    // and 17 make the line feed of the status line arrive alone.
    const std::size_t abc = chunked.find("abc") + 3;
    const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nabcdefg";
    const std::string close = "HTTP/1.1 200 OK\r\n\r\nabcdefg";
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::size_t> cuts;
    } cases[] = {
        {"chunk data, then its line end", chunked, {abc}},
        {"inside a chunk's line end", chunked, {abc + 1}},
        {"inside the size line and the data", chunked, {abc - 5, abc - 2}},
        {"inside the header line end", chunked, {16, 17}},
        {"inside a length body", length, {length.size() - 4}},
        {"before the close", close, {close.size() - 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.answer);
        // Set before the request goes out, because the server copies the cuts once the request has
        // arrived. The 60 ms pause gives the transfer time to read each piece by itself.
        server.SendInPieces(c.cuts, 60);
        HTTPTransfer t;
        t.SendRequest(server.url(), "GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(finish(t), 0);
        EXPECT_EQ(t.GetResult(), "abcdefg");
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HTTPTransferThread, RequestAndAnswerGoToTheInformationLogCut) {
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("qv_http_log_" + std::to_string(::getpid())))
                                   .string();
    std::filesystem::create_directories(folder);
    const std::string log = folder + "/transfer.log";
    // The log is pointed at this file and opened to all kinds and levels before the first
    // transfer, or the lines looked for below could be filtered out.
    tavik::reset_log_state_for_tests(log);
    tavik::set_log_threshold(tavik::kLogAllKinds, tavik::kLogLevelMax);
    // A short exchange is logged whole; a long request (a dump, say) only
    // its first few KiB, its bytes that are no text escaped.
    const std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n";
    // The two bytes form a literal of their own: d is a hex digit, so letters written straight
    // after \xFE would be read as part of the escape.
    const std::string dump = std::string("\x01\xFE") + std::string(100000, 'd');
    const std::string requests[] = {
        "GET /x HTTP/1.1\r\nHost: crash.example\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(dump.size()) + "\r\n\r\n" + dump};
    for (const std::string& request : requests) {
        LoopbackServer server(answer);
        HTTPTransfer t;
        t.SendRequest(server.url(), request);
        EXPECT_EQ(finish(t), 0);
        EXPECT_EQ(t.GetResult(), "ok");
        EXPECT_EQ(server.request(), request);
    }
    tavik::reset_log_state_for_tests(folder + "/after.log"); // closes the log
    const std::string text = read_text(log);
    // Line ends that are CR LF on the wire are expected as plain line feeds in the log.
    for (const char* part :
         {"HTTPTransfer: request to 127.0.0.1:", "GET /x HTTP/1.1\n", "Host: crash.example\n",
          "HTTPTransfer: received ", "HTTP/1.1 200 OK\n", "Transfer-Encoding: chunked\n", "ok\n",
          "POST / HTTP/1.1\n", "\\x01\\xFEddd", "(the rest is not logged)"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // 4100 is just above 4096, so a log that keeps a full 4 KiB of the body passes and a longer
    // one fails.
    EXPECT_EQ(text.find(std::string(4100, 'd')), std::string::npos) << "cut at 4 KiB";
    EXPECT_LT(text.size(), 12000u);
    // Comes before the removal, because the last reset pointed the log at after.log in this
    // folder.
    tavik::reset_log_state_for_tests("");
    std::filesystem::remove_all(folder);
}

// Each block ends in a status of its own: 8 for a refused connection, 7 for a host name that does
// not resolve, 5 for a cancelled transfer.
TEST(HTTPTransferThread, ConnectionFailuresAndCancel) {
    {
        HTTPTransfer t;
        t.SendRequest("127.0.0.1:" + std::to_string(LoopbackServer::refused_port()), "x");
        EXPECT_EQ(finish(t), 8);
    }
    {
        HTTPTransfer t;
        // The top-level name invalid is reserved and never resolves, so this does not depend on
        // the network.
        t.SendRequest("http://no-such-host.invalid/x", "x");
        EXPECT_EQ(finish(t), 7);
    }
    {
        // A silent server keeps the transfer in progress for as long as the test needs, so the
        // cancel cannot race with an answer.
        LoopbackServer server("", true);
        HTTPTransfer t;
        t.SendRequest(server.url(), "GET / HTTP/1.1\r\n\r\n");
        // The request arrived; the server never answers.
        ASSERT_TRUE(qv_test::wait_until([&server] { return server.requestCount() == 1; }));
        t.UpdateStatus();
        EXPECT_EQ(t.GetStatus(), 2);
        EXPECT_TRUE(t.IsPending());
        t.Abort();
        EXPECT_EQ(finish(t), 5);
    }
}

// Needs no server. A URL without scheme, port and path gets port 80 and the path "/". Parsing
// alone already gives a new transfer id and status 2, and Reset brings the status to 1.
TEST(HTTPTransferThread, UrlParts) {
    HTTPTransfer t;
    const int32_t before = t.GetTransferId();
    t.ParseURL("http://example.org:8080/a/b");
    EXPECT_EQ(t.GetHost(), "example.org");
    EXPECT_EQ(t.GetPort(), 8080);
    EXPECT_EQ(t.GetPath(), "/a/b");
    EXPECT_NE(t.GetTransferId(), before);
    EXPECT_EQ(t.GetStatus(), 2);
    t.ParseURL("crash.example");
    EXPECT_EQ(t.GetHost(), "crash.example");
    EXPECT_EQ(t.GetPort(), 80);
    EXPECT_EQ(t.GetPath(), "/");
    t.Reset();
    EXPECT_EQ(t.GetStatus(), 1);
}

// Runs one transfer, one update per poll, until `done(update)` holds;
// answers the updates at which the status seen after UpdateStatus changed,
// and the result.
struct TransferRun {
    std::vector<std::pair<int, int>> changes; // update, status
    int status = -1;
    std::string result;
    std::vector<int> writes; // updates at which a record was written
    // Counts the polls, the last one included; the replay uses it to run for the same number.
    int updates = 0;
};

// The playback pass of an application without widgets: it only steps over
// the records that carry no input (the fillers of a long gap among them).
using NoInput = qv_test::NullPlayer;

// Drives the recorded and the replayed transfer through the same loop, so that their update
// numbers can be compared.
template <class Done>
TransferRun run_updates(HTTPTransfer& t, Velk::SessionRecording& rec, const std::string& url, Done done) {
    TransferRun run;
    t.SetRecording(&rec);
    t.SendRequest(url, "GET / HTTP/1.1\r\n\r\n");
    int last = t.GetStatus();
    NoInput no_input;
    EXPECT_TRUE(qv_test::wait_until([&] {
        const int u = run.updates++;
        // Set before the playback pass and the poll, so that both work under the number of this
        // update.
        rec.UpdateCount() = u;
        // As the loop does: the playback pass, then the update that polls.
        rec.ReplayRecordedInput(no_input);
        // The buffer's end is compared around UpdateStatus alone, so that growth counts as a
        // record written by the transfer and not by the playback pass.
        const int32_t bits = rec.buffer.maxBitPos;
        t.UpdateStatus();
        if (rec.buffer.maxBitPos != bits)
            run.writes.push_back(u);
        if (t.GetStatus() != last) {
            last = t.GetStatus();
            run.changes.emplace_back(u, last);
        }
        return done(u);
    }));
    run.status = t.GetStatus();
    run.result = t.GetResult();
    return run;
}

TEST(HTTPTransferThread, RecordedResultsPlayBackAtTheirUpdates) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    // The answer waits until the first update has seen the transfer in
    // progress; it may then come any number of updates later.
    server.HoldAnswer();
    Velk::SessionRecording recorder;
    recorder.recording = true;
    // Both passes start the ids at 500, so the replayed transfer runs through the same ids as the
    // recorded one.
    Velk::HTTPTransfer::SetNextTransferId(500);
    TransferRun live;
    {
        HTTPTransfer t;
        int ended_at = -1;
        // Until one update after the transfer ended, which surely saw its end.
        live = run_updates(t, recorder, server.url(), [&](int u) {
            // This runs after the poll of update 0, which has thus seen the transfer in progress;
            // only now may the answer come.
            if (u == 0)
                server.ReleaseAnswer();
            if (ended_at < 0 && !t.IsPending())
                ended_at = u;
            return ended_at >= 0 && u > ended_at;
        });
    }
    ASSERT_EQ(live.status, 0);
    ASSERT_EQ(live.result, "hello");
    ASSERT_EQ(live.writes.size(), 2u); // in progress, then done
    EXPECT_EQ(live.writes[0], 0);

    Velk::SessionRecording player;
    const std::vector<uint8_t> file = recorder.FileBytes("1.0");
    std::string error;
    player.playing = true;
    ASSERT_TRUE(player.LoadBytes(file.data(), file.size(), "1.0", "x.dmo", &error)) << error;
    Velk::HTTPTransfer::SetNextTransferId(500);
    HTTPTransfer replayed;
    // No server: the answer can only come from the recording.
    const TransferRun replay =
        run_updates(replayed, player, "http://127.0.0.1:" + std::to_string(LoopbackServer::refused_port()),
                    [&live](int u) { return u + 1 >= live.updates; });
    // The replay stops at u = live.updates - 1: after 7 live updates it ends with update 6, the
    // seventh.
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(replay.result, "hello");
    ASSERT_FALSE(replay.changes.empty());
    // The final status must appear at the very update at which the live run wrote its last record,
    // neither earlier nor later.
    EXPECT_EQ(replay.changes.back().first, live.writes.back());
}

} // namespace
