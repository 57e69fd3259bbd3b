/*
 * Drives the statistics client against a local HTTP server and checks what it queues, posts and
 * remembers between runs. Events become text lines in a queue; start reads the state file, adds
 * its own lines and sends batches in the background, and finish adds a last line and posts what is
 * left. The server records a request before it answers, so tests that look at the queue after a
 * post wait for the request first and then for the client to become idle. Runs are linked only
 * through the state file, which some tests write by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "core/clock_source.h"
#include "http_test_server.h"
#include "t/Stream.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/wendle_fixture.h"

using qv_test::HttpTestServer;
using tavik::wendle::WebStatistics;

namespace {

class WebStatisticsThreadTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        server_.set("/ws/ws.php", {200, "ok"});
    }

    // Call before start, since these values form the prefix of every batch and the address it goes
    // to.
    void configure(WebStatistics& client) {
        client.set_title("T");
        client.set_publisher("P");
        client.set_language("en");
        client.set_version("1.030");
        client.set_service_url(server_.url(""));
    }

    static void wait_idle(const WebStatistics& client) {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(qv_test::wait_until([&client] { return !client.is_sending(); }));
    }

    // The "postN=" values of a body, decoded only as far as the tests need.
    static std::vector<std::string> posts(const std::string& body) {
        std::vector<std::string> out;
        // For "&post0=ab&post1=c", at is 0, eq is 6 and end is 9, which gives number "0" and value
        // "ab". An '&' inside a value arrives as %26, so a plain one always ends the value.
        for (std::size_t at = body.find("&post"); at != std::string::npos;
             at = body.find("&post", at + 1)) {
            const std::size_t eq = body.find('=', at);
            const std::size_t end = body.find('&', eq);
            // Posts must be numbered from 0 without gaps; out.size() is the number expected next.
            EXPECT_EQ(body.substr(at + 5, eq - at - 5), std::to_string(out.size()));
            // The last value has no '&' after it, so npos is passed on and takes the rest of the
            // body.
            out.push_back(body.substr(eq + 1, end == std::string::npos ? end : end - eq - 1));
        }
        return out;
    }

    HttpTestServer server_;
};

} // namespace

TEST(WebStatistics, UrlEncodingKeepsOnlyLettersDigitsAndFiveMarks) {
    // The marks '-', '_' and '.' are encoded here, although many URL encoders leave them alone.
    EXPECT_EQ(WebStatistics::url_encode("x-y_z.w"), "x%2dy%5fz%2ew");
    EXPECT_EQ(WebStatistics::url_encode("a b~!*()'"), "a%20b~!*()'");
    // Encoding works byte by byte with lower-case hex digits, so a two-byte UTF-8 letter becomes
    // two escapes.
    EXPECT_EQ(WebStatistics::url_encode("#\xC3\xA9=&"), "%23%c3%a9%3d%26");
    EXPECT_TRUE(std::regex_match(WebStatistics::make_computer_id(), std::regex("[0-9a-f]{16}")));
}

TEST(WebStatistics, WithoutStartLinesOnlyQueue) {
    WebStatistics client;
    client.add_event("a");
    client.add_event_once("b");
    client.add_event_once("b");
    // Disabling drops new events but keeps the queued ones: "c" is missing below, "a" and "b"
    // remain.
    client.set_enabled(false);
    client.add_event("c");
    client.finish(); // not started: nothing
    // Queued lines hold plain '&' and '='; they are encoded only when posted. All counters are 0
    // because no session has started.
    const std::list<std::string> expected = {"session=0&game=0&stime=0&gtime=0&value=a",
                                             "session=0&game=0&stime=0&gtime=0&value=b"};
    EXPECT_EQ(client.queue(), expected);
}

TEST_F(WebStatisticsThreadTest, StartPostsTheStartEventsWithTheBatchPrefix) {
    WebStatistics client;
    configure(client);
    client.start(path("ws/state.bin"));
    ASSERT_TRUE(server_.wait_for_requests(1));
    wait_idle(client);
    const HttpTestServer::Seen first = server_.requests().front();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/ws/ws.php");
    EXPECT_EQ(first.user_agent, "WebStatistics 1");
    // The prefix carries the version with its plain dot, while the post values are encoded ('=' as
    // %3d, '&' as %26, '#' as %23).
    EXPECT_TRUE(std::regex_match(
        first.body,
        std::regex("user=[0-9a-f]{16}&publisher=P&title=T&language=en&version=1\\.030"
                   "&post0=session%3d1%26game%3d0%26stime%3d0%26gtime%3d0%26value%3d%23start"
                   "&post1=.*")))
        << first.body;
    // The id follows the 5 characters of "user=" and is 16 characters long.
    EXPECT_EQ(first.body.substr(5, 16), client.computer_id());
    const std::vector<std::string> lines = posts(first.body);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("value%3d%23exe%26size%3d"), std::string::npos);
    EXPECT_NE(lines[2].find("value%3d%23hardware%26lx%3d"), std::string::npos);
    EXPECT_NE(lines[3].find("value%3d%23computer%5fguid%26guid%3d"), std::string::npos);
    // Lines leave the queue once the server has accepted them; the refused post test covers the
    // opposite case.
    EXPECT_TRUE(client.queue().empty());
}

TEST_F(WebStatisticsThreadTest, BatchesHoldAtMost250LinesOrStopPast10000Bytes) {
    {
        // Short lines left over from an earlier run.
        ASSERT_TRUE(tavik::wendle::write_stream_file(path("a.bin"), [](tavik::io::OStream& out) {
            tavik::io::write_int32(out, 0);
            // 296 stored lines plus the 4 that start adds make 300, which splits into batches of
            // 250 and 50.
            tavik::io::write_int32(out, 296);
            for (int i = 0; i < 296; ++i)
                tavik::io::write_string(out, "l" + std::to_string(i));
            tavik::io::write_int32(out, 0);
            // This string becomes the computer id, checked below as the "user" value. The fields
            // must be written in the order the client reads them.
            tavik::io::write_string(out, std::string("0123456789abcdef"));
            tavik::io::detail::write_raw(out, int64_t{0});
            tavik::io::write_int32(out, 0);
        }));
        WebStatistics client;
        configure(client);
        client.start(path("a.bin"));
        ASSERT_TRUE(server_.wait_for_requests(2));
        wait_idle(client);
        const auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(posts(seen[0].body).size(), 250u);
        EXPECT_EQ(posts(seen[1].body).size(), 50u);
        EXPECT_EQ(posts(seen[0].body)[249], "l249");
        EXPECT_EQ(posts(seen[1].body)[45], "l295");
        EXPECT_EQ(seen[0].body.substr(0, 21), "user=0123456789abcdef");
    }
    WebStatistics client;
    configure(client);
    // Added before start, so it heads the queue. It passes the byte limit by itself, yet is sent
    // whole in a batch of its own, and the 4 start lines go in the next.
    client.add_event(std::string(20000, 'x'));
    client.start(path("b.bin"));
    // Five requests: two batches and the #exit batch of the first client, then two from this one.
    ASSERT_TRUE(server_.wait_for_requests(4 + 1)); // the first client's #exit batch
    wait_idle(client);
    const auto seen = server_.requests();
    // Counting from the end picks this client's two batches.
    const std::size_t first = seen.size() - 2;
    EXPECT_EQ(posts(seen[first].body).size(), 1u);
    EXPECT_EQ(posts(seen[first + 1].body).size(), 4u);
}

TEST_F(WebStatisticsThreadTest, RefusedPostKeepsTheLinesForTheNextBatch) {
    server_.set("/ws/ws.php", {500, "busy"});
    WebStatistics client;
    configure(client);
    client.start(path("state.bin"));
    ASSERT_TRUE(server_.wait_for_requests(1));
    wait_idle(client);
    // The 500 answer leaves all 4 start lines queued.
    EXPECT_EQ(client.queue().size(), 4u);
    server_.set("/ws/ws.php", {204, ""});
    // Requests are read right after this call without waiting, so finish must return only when its
    // post is done. The 4 kept lines go first and #exit is the fifth.
    client.finish();
    const auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 2u);
    const std::vector<std::string> lines = posts(seen[1].body);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], posts(seen[0].body)[0]);
    EXPECT_NE(lines[4].find("value%3d%23exit"), std::string::npos);
    EXPECT_TRUE(client.queue().empty());
}

TEST_F(WebStatisticsThreadTest, StateFileCountsSessionsAndOnceEvents) {
    std::string id;
    {
        WebStatistics client;
        configure(client);
        client.start(path("state.bin"));
        id = client.computer_id();
        client.finish();
    }
    // Taken after the first client has finished, so the second client's first request has exactly
    // this index.
    const std::size_t before = server_.request_count();
    WebStatistics client;
    configure(client);
    client.start(path("state.bin"));
    ASSERT_TRUE(server_.wait_for_requests(before + 1));
    wait_idle(client);
    const std::string body = server_.requests()[before].body;
    EXPECT_EQ(client.computer_id(), id);
    const std::vector<std::string> lines = posts(body);
    ASSERT_EQ(lines.size(), 2u); // #start and #exe: the once events are not repeated
    EXPECT_NE(lines[0].find("session%3d2"), std::string::npos);
    EXPECT_EQ(body.find("hardware"), std::string::npos);
}

TEST_F(WebStatisticsThreadTest, DamagedOrNewerStateGetsANewIdAndKeepsWhatWasRead) {
    const std::string state = path("state.bin");
    ASSERT_TRUE(tavik::wendle::write_stream_file(state, [](tavik::io::OStream& out) {
        tavik::io::write_int32(out, 0);
        // Reading fails at the third string, before any id is reached. The two lines already read
        // stay at the front of the queue, and a new id is made.
        tavik::io::write_int32(out, 3); // three lines promised, two there
        tavik::io::write_string(out, std::string("kept1"));
        tavik::io::write_string(out, std::string("kept2"));
    }));
    // Refusing every post keeps the lines in the queue, where the test can look at them.
    server_.set("/ws/ws.php", {500, ""});
    {
        WebStatistics client;
        configure(client);
        client.start(state);
        wait_idle(client);
        const std::list<std::string> queue = client.queue();
        ASSERT_GE(queue.size(), 2u);
        EXPECT_EQ(queue.front(), "kept1");
        EXPECT_EQ(*std::next(queue.begin()), "kept2");
        EXPECT_EQ(client.computer_id().size(), 16u);
    }
    // Written only after the first client's scope has ended, so that client can no longer touch
    // the file.
    ASSERT_TRUE(tavik::wendle::write_stream_file(state, [](tavik::io::OStream& out) {
        tavik::io::write_int32(out, 1); // a newer block
        tavik::io::write_int32(out, 1);
        tavik::io::write_string(out, std::string("never"));
    }));
    WebStatistics client;
    configure(client);
    client.start(state);
    wait_idle(client);
    // A newer block is not read at all: the queue begins with this run's own first line, and the
    // session count starts again at 1.
    EXPECT_EQ(client.queue().front().find("session=1&"), 0u);
    EXPECT_EQ(client.computer_id().size(), 16u);
}

TEST_F(WebStatisticsThreadTest, TimeCountsInWholeSecondsAndTheRestCarriesOver) {
    ScriptedClock clock;
    // With 1000 units per second, now counts milliseconds.
    clock.freq = 1000;
    WebStatistics client;
    configure(client);
    client.start(path("state.bin"));
    // Ten steps of 400 ms make 4000 ms. Whole seconds fill at ticks 3, 5, 8 and 10; dropping the
    // remainder at each tick would leave the count at 0.
    for (int i = 0; i < 10; ++i) {
        clock.now += 400;
        client.tick(true);
    }
    EXPECT_EQ(client.session_time(), 4);
    EXPECT_EQ(client.total_time(), 4);
    clock.now += 900;
    // The uncounted tick must still move the reference time. Otherwise the next one would see 1800
    // ms and raise the count to 5.
    client.tick(false); // not counted
    clock.now += 900;
    client.tick(true);
    EXPECT_EQ(client.session_time(), 4);
    wait_idle(client);
}
