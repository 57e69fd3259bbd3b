/*
 * Tests the downloader against a local HTTP server. Its constructor starts a worker that fetches
 * the manifest, keeps the records that fit this language and game version, and queues the removal
 * of installed patches that are no longer offered. Once is_finished() is true, the records can be
 * read and installed by index. An install goes through a temporary file and ends in the patches
 * folder, in the installed table and in the statistics queue. That queue is shared by the whole
 * process, so tests look at its end or its growth, not at its full content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "patches_fixture.h"
#include "wendle/net/http_test_server.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/patches/PatchesDownloader.h"

using namespace tavik::wendle::patches;
using qv_test::HttpTestServer;
using Clock = std::chrono::steady_clock;

namespace {

// The strings are pasted into the XML without escaping, so they must not contain quotes or
// ampersands.
struct Entry {
    std::string id;
    std::string languages; // "-" for none
    std::string game_version;
    std::string url;
    std::string md5;
};

std::string manifest(const std::vector<Entry>& entries) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><patches>";
    for (const Entry& e : entries) {
        text += "<patch id=\"" + e.id + "\"";
        // "-" leaves the attribute out altogether, while an empty string would write languages="".
        if (e.languages != "-")
            text += " languages=\"" + e.languages + "\"";
        text += " game_version=\"" + e.game_version + "\" patch_size=\"10\" url=\"" + e.url +
                "\" md5=\"" + e.md5 + "\"/>";
    }
    return text + "</patches></root>";
}

bool wait_finished(const PatchesDownloader& d) {
    return qv_test::wait_until([&d] { return d.is_finished(); });
}

// A transfer that hears nothing for 30 s gives up on its own; a cancelled one
// must end long before that, however loaded the machine.
constexpr auto kCancelLimit = std::chrono::seconds(20);

// Walks back from the newest line and puts each one in front, so the result reads oldest first: of
// a, b, c the last two give "b\nc". A shorter queue is returned whole.
std::string queue_tail(std::size_t n) {
    const std::list<std::string> q = tavik::wendle::WebStatistics::instance().queue();
    std::string out;
    auto it = q.end();
    for (std::size_t i = 0; i < n && it != q.begin(); ++i)
        out = *--it + (out.empty() ? "" : "\n") + out;
    return out;
}

class PatchesDownloaderThreadTest : public PatchesTest {
protected:
    // Returns only after the worker is done, so the caller can read records and files without
    // racing it.
    std::unique_ptr<PatchesDownloader> downloader(const std::string& list, const std::string& language = "en") {
        auto d = std::make_unique<PatchesDownloader>(list, "Pub", "ne", language);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(wait_finished(*d));
        return d;
    }

    // A fixture member, so it outlives the downloaders a test keeps in its local variables.
    HttpTestServer server_;
};

} // namespace

TEST(PatchManifest, RecordsThatApplyAndTheirFields) {
    std::vector<PatchInfo> records;
    // "b" shows that the language list is split at semicolons with blanks trimmed, and that
    // version 1.030 itself still fits. "c" is one float step above 1.03 and is left out.
    EXPECT_TRUE(PatchesDownloader::read_manifest(
        manifest({{"a", "en", "abc", "u", "m"}, {"b", " de ; en ", "1.030", "", ""},
                  {"c", "en", "1.0300001", "", ""}}),
        "en", records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "a"); // "abc" reads as version 0
    EXPECT_EQ(records[0].url, "u");
    EXPECT_EQ(records[0].md5, "m");
    EXPECT_EQ(records[0].patch_size, 10u);
    EXPECT_EQ(records[1].id, "b");
    // The id becomes a file name such as 7.pak, so separators, dots alone, blanks and empty ids
    // are refused. The manifest as a whole still counts as read. The first round also shows that
    // records left from the previous call are cleared.
    for (const char* id : {"", "..", ".", "a/b", "x\\y", "a b"}) {
        EXPECT_TRUE(PatchesDownloader::read_manifest(manifest({{id, "en", "1", "", ""}}), "en", records));
        EXPECT_TRUE(records.empty()) << id;
    }
    // False means that no manifest was received; an empty but well-formed list is a valid answer
    // and gives true. The difference matters because a valid answer can withdraw installed
    // patches.
    EXPECT_FALSE(PatchesDownloader::read_manifest("", "en", records));
    EXPECT_FALSE(PatchesDownloader::read_manifest("<html/>", "en", records));
    EXPECT_FALSE(PatchesDownloader::read_manifest("<root><patches>", "en", records));
    EXPECT_TRUE(PatchesDownloader::read_manifest("<root><patches/></root>", "en", records));

    // The whole text must be digits and fit in 32 bits; anything else gives 0. 99999999999 shows
    // that the value is not simply cut to 32 bits, which would give 1215752191.
    const struct {
        const char* text;
        uint32_t value;
    } sizes[] = {{"120", 120},  {"4294967295", 4294967295u}, {"4294967296", 0}, {"99999999999", 0},
                 {"-1", 0},     {"+5", 0},                   {"", 0},           {"12x", 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(parse_patch_size(s.text), s.value) << s.text;
}

TEST_F(PatchesDownloaderThreadTest, RequestCarriesTheKeptComputerId) {
    server_.set("/m.xml", {200, manifest({})});
    // The first downloader has finished before the second starts, so the order of the two requests
    // is fixed.
    auto first = downloader(server_.url("/m.xml"));
    auto second = downloader(server_.url("/m.xml"));
    const std::string id = load_or_create_computer_id();
    const auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    // The id comes first; "Pub", "ne" and "en" are the constructor's arguments, in that order.
    EXPECT_EQ(seen[0].user_agent, id + ";Quorvanel;Pub;1.030;1125;32309;ne;en");
    EXPECT_EQ(seen[1].user_agent, seen[0].user_agent);
}

TEST_F(PatchesDownloaderThreadTest, KeepsRecordsForThisLanguageAndVersionInOrder) {
    // Of the five records, 8 is too new, 9 names no language and "../evil" has an unusable id.
    // Both records with id 7 stay, since duplicates are not merged.
    server_.set("/m.xml", {200, manifest({{"7", "en;de", "1.0", "first", ""},
                                          {"8", "en", "1.031", "", ""},
                                          {"9", "-", "1.0", "", ""},
                                          {"../evil", "en", "1.0", "", ""},
                                          {"7", "en", "1.0", "second", ""}})});
    auto d = downloader(server_.url("/m.xml"));
    ASSERT_EQ(d->patch_count(), 2u);
    EXPECT_EQ(d->patch(0).url, "first");
    EXPECT_EQ(d->patch(1).url, "second");
    // Two records are kept, so index 2 is the first one out of range.
    EXPECT_THROW(d->patch(2), tavik::Exception);
    EXPECT_NE(log_text().find("Manifest record with an unusable id dropped: '../evil'"), std::string::npos);
    EXPECT_EQ(downloader(server_.url("/m.xml"), "fr")->patch_count(), 0u);
}

TEST_F(PatchesDownloaderThreadTest, WithdrawsInstalledPatchesNoLongerOffered) {
    // Only patch 5 is withdrawn: 7 is still offered, and 6 has neither digest nor file name, so
    // there is no pak to delete.
    installed_patches() = {{"5", L"", L"", 0, "", "aaaaaaaaaaaaaaaa", "5.pak"},
                           {"6", L"", L"", 0, "", "", ""},
                           {"7", L"", L"", 0, "", "bbbbbbbbbbbbbbbb", "7.pak"}};
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", "", ""}})});
    downloader(server_.url("/m.xml"));
    // The explicit lengths keep the zero bytes. The literal is split before "5.pak" because "\0"
    // followed by 5 would be read as one octal escape. The 25 bytes are the count 1, a zero, the
    // length 5, the name, then an empty target and action 0, four bytes each.
    const std::string expected = std::string("tavik::io::Stream\x02\0\0\0", 21) +
                                 std::string("\x01\0\0\0\0\0\0\0\x05\0\0\0" "5.pak\0\0\0\0\0\0\0\0", 25);
    EXPECT_EQ(read_file(patches_ + "delayed_actions.bin"), expected);
}

TEST_F(PatchesDownloaderThreadTest, FailedRequestsWithdrawNothing) {
    installed_patches() = {{"5", L"", L"", 0, "", "aaaaaaaaaaaaaaaa", "5.pak"}};
    // A good manifest that does not offer patch 5. If a failed reply were taken as valid, a
    // delayed delete would appear in the patches folder.
    const std::string body = manifest({{"7", "en", "1.0", "", ""}});
    std::string closed_port;
    {
        // This server is destroyed at the end of the block, which leaves an address where nothing
        // listens.
        HttpTestServer gone;
        closed_port = gone.url("/m.xml");
    }
    const struct {
        const char* name;
        HttpTestServer::Reply reply;
        bool closed;
    } cases[] = {
        {"status 500", {500, body}, false},
        {"not a manifest", {200, "<html/>"}, false},
        {"empty", {200, ""}, false},
        {"cut short", {200, body, HttpTestServer::Kind::cut_short}, false},
        {"closed port", {}, true},
    };
    for (const auto& c : cases) {
        server_.set("/m.xml", c.reply);
        auto d = downloader(c.closed ? closed_port : server_.url("/m.xml"));
        EXPECT_EQ(d->patch_count(), 0u) << c.name;
        EXPECT_EQ(patches_listing(), "") << c.name;
    }
}

TEST_F(PatchesDownloaderThreadTest, OverlongManifestIsAborted) {
    // The manifest is well formed and the 4 MiB of blanks after it are legal XML, so only the size
    // can be the reason for the empty result.
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", "", ""}}) + std::string(4u << 20, ' ')});
    auto d = downloader(server_.url("/m.xml"));
    EXPECT_EQ(d->patch_count(), 0u);
}

TEST_F(PatchesDownloaderThreadTest, PicksOneAddressWithTheWorkersRand) {
    HttpTestServer a, b, c;
    for (HttpTestServer* s : {&a, &b, &c})
        s->set("/m.xml", {200, manifest({})});
    // 41 % 3 is 2, the third address. The uneven blanks around the semicolons must not end up in
    // the address.
    downloader(a.url("/m.xml") + "; " + b.url("/m.xml") + " ;" + c.url("/m.xml"));
    // A fresh thread's first draw is 41: index 41 % 3.
    EXPECT_EQ(a.request_count() + b.request_count(), 0u);
    EXPECT_EQ(c.request_count(), 1u);
    // A list without a usable address must still let the worker finish, and must send no request.
    auto none = downloader("");
    auto blank = downloader(" ; ");
    EXPECT_EQ(none->patch_count(), 0u);
    EXPECT_EQ(a.request_count() + b.request_count() + c.request_count(), 1u);
}

TEST_F(PatchesDownloaderThreadTest, InstallsAVerifiedPatch) {
    const std::string pak = "PAK bytes of patch 7";
    server_.set("/7.pak", {200, pak});
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", server_.url("/7.pak"), md5_text(pak)}})});
    auto d = downloader(server_.url("/m.xml"));
    ASSERT_EQ(d->patch_count(), 1u);
    float last_fraction = -1;
    // The callback gets the finished fraction; returning false lets the download go on. Starting
    // from -1 shows that it was called at least once.
    EXPECT_TRUE(d->install_patch(0, [&](float f) {
        last_fraction = f;
        return false;
    }));
    EXPECT_EQ(server_.requests().back().target, "/7.pak");
    EXPECT_EQ(server_.requests().back().method, "GET");
    EXPECT_EQ(patches_listing(), "7.pak");
    EXPECT_EQ(read_file(patches_ + "7.pak"), pak);
    EXPECT_GE(last_fraction, 0.0f);
    EXPECT_LE(last_fraction, 1.0f);
    // The patch is reported once in the process (an earlier test may have
    // reported it already), its install at the end.
    const std::list<std::string> queue = tavik::wendle::WebStatistics::instance().queue();
    EXPECT_EQ(std::count_if(queue.begin(), queue.end(),
                            [](const std::string& line) { return line.ends_with("value=patch_7"); }),
              1);
    const std::string tail = queue_tail(1);
    EXPECT_TRUE(tail.ends_with("value=patch_7&action=installed")) << tail;
    ASSERT_EQ(installed_patches().size(), 1u);
    // The new patch enters the table at once, without another scan of the folder.
    EXPECT_EQ(installed_patches()[0].file_name, "7.pak");
}

TEST_F(PatchesDownloaderThreadTest, ADownloadNeverWritesThroughALinkAtItsTemporaryName) {
    const std::string pak = "PAK bytes of patch 7";
    server_.set("/7.pak", {200, pak});
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", server_.url("/7.pak"), md5_text(pak)}})});
    const std::string victim = dir_ + "/victim";
    write_bytes(victim, "the player's file");
    // Needed before the link can be made, since creating a link does not create its folder.
    std::filesystem::create_directories(patches_);
    std::filesystem::create_symlink(victim, patches_ + "7.tmp");
    auto d = downloader(server_.url("/m.xml"));
    ASSERT_EQ(d->patch_count(), 1u);
    EXPECT_TRUE(d->install_patch(0));
    // Opening 7.tmp for writing would follow the link and overwrite this file. The final listing
    // also shows that the link itself is gone.
    EXPECT_EQ(read_file(victim), "the player's file");
    EXPECT_EQ(read_file(patches_ + "7.pak"), pak);
    EXPECT_EQ(patches_listing(), "7.pak");
}

TEST_F(PatchesDownloaderThreadTest, RejectedDownloadsLeaveNothing) {
    const std::string pak = "PAK bytes of patch 7";
    server_.set("/7.pak", {200, pak});
    server_.set("/cut.pak", {200, pak, HttpTestServer::Kind::cut_short});
    server_.set("/empty.pak", {200, ""});
    // All six records share the id 7 and are told apart by index. The fifth carries the right
    // digest for an empty body, so it must fail for being empty, and the last has no reply set on
    // the server.
    server_.set("/m.xml",
                {200, manifest({{"7", "en", "1.0", server_.url("/7.pak"), md5_text("other")},
                                {"7", "en", "1.0", server_.url("/7.pak"), md5_text(pak)},
                                {"7", "en", "1.0", server_.url("/7.pak"), ""},
                                {"7", "en", "1.0", server_.url("/cut.pak"), md5_text(pak)},
                                {"7", "en", "1.0", server_.url("/empty.pak"), md5_text("")},
                                {"7", "en", "1.0", server_.url("/missing.pak"), md5_text("")}})});
    auto d = downloader(server_.url("/m.xml"));
    ASSERT_EQ(d->patch_count(), 6u);
    // Taken after the manifest was fetched, so that only the installs could make the queue grow.
    const std::size_t queued = tavik::wendle::WebStatistics::instance().queue().size();
    EXPECT_FALSE(d->install_patch(0)) << "wrong digest";
    // This record has the right content and digest; only the callback's true stops it.
    EXPECT_FALSE(d->install_patch(1, [](float) { return true; })) << "cancelled";
    EXPECT_FALSE(d->install_patch(2)) << "no digest";
    EXPECT_FALSE(d->install_patch(3)) << "cut short";
    EXPECT_FALSE(d->install_patch(4)) << "empty body";
    EXPECT_FALSE(d->install_patch(5)) << "404";
    EXPECT_EQ(patches_listing(), "");
    EXPECT_EQ(tavik::wendle::WebStatistics::instance().queue().size(), queued);
    EXPECT_TRUE(installed_patches().empty());
}

TEST_F(PatchesDownloaderThreadTest, ReplacementWaitsForTheNextStart) {
    const std::string pak = "new content";
    write_bytes(patches_ + "7.pak", "old content");
    // The table says that 7.pak is in use with another digest, so the new content must not replace
    // it during this run.
    installed_patches() = {{"7", L"", L"", 0, "", md5_text("old content"), "7.pak"}};
    server_.set("/7.pak", {200, pak});
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", server_.url("/7.pak"), md5_text(pak)}})});
    auto d = downloader(server_.url("/m.xml"));
    ASSERT_TRUE(d->install_patch(0));
    // The old pak stays in place, the new bytes wait in 7.tmp, and the list holds the swap, which
    // apply_delayed_actions() then carries out below.
    EXPECT_EQ(patches_listing(), "7.pak 7.tmp delayed_actions.bin");
    EXPECT_TRUE(queue_tail(1).ends_with("value=patch_7&action=replaced"));
    // Replacing must not add a second entry for the same patch.
    EXPECT_EQ(installed_patches().size(), 1u);
    apply_delayed_actions();
    EXPECT_EQ(patches_listing(), "7.pak");
    EXPECT_EQ(read_file(patches_ + "7.pak"), pak);
}

TEST_F(PatchesDownloaderThreadTest, DestroyingDoesNotWaitForASilentServer) {
    server_.set("/m.xml", {200, "", HttpTestServer::Kind::hold});
    Clock::time_point destroying;
    {
        PatchesDownloader d(server_.url("/m.xml"), "Pub", "ne", "en");
        // Makes sure that the request has reached the server; otherwise the destructor might run
        // before there is a transfer to cancel.
        ASSERT_TRUE(server_.wait_for_requests(1));
        EXPECT_FALSE(d.is_finished());
        // Taken as the last step in the block, so that the time measured is the destructor's
        // alone.
        destroying = Clock::now();
    }
    EXPECT_LT(Clock::now() - destroying, kCancelLimit);
    server_.release();
}

TEST_F(PatchesDownloaderThreadTest, CancelledDownloadMidBodyLeavesNoTemporary) {
    const std::string pak = "partial";
    server_.set("/7.pak", {200, pak, HttpTestServer::Kind::hold_body});
    server_.set("/m.xml", {200, manifest({{"7", "en", "1.0", server_.url("/7.pak"), md5_text(pak)}})});
    auto d = downloader(server_.url("/m.xml"));
    // Cancelled once part of the body arrived (the temporary holds it).
    bool written = false;
    Clock::time_point cancelled{};
    // The callback lets the download run until progress is above 0 and 7.tmp exists, then returns
    // true for good. The time is no longer updated after that, so it marks the moment of
    // cancelling.
    EXPECT_FALSE(d->install_patch(0, [&](float done) {
        if (done > 0.0f && !written) {
            written = std::filesystem::exists(patches_ + "7.tmp");
            cancelled = Clock::now();
        }
        return written;
    }));
    // Without this check, a download that failed before writing anything would pass as well.
    EXPECT_TRUE(written);
    EXPECT_LT(Clock::now() - cancelled, kCancelLimit);
    EXPECT_EQ(patches_listing(), "");
    server_.release();
}
