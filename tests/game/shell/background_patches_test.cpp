// The background patch installer over a local patch service: what it
// downloads, the message it hands to the main thread, and its stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "game/screens/menus/MessageScreen.h"
#include "game/session/game_model_fixture.h"
#include "game/session/profile_env.h"
#include "game/shell/App.h"
#include "game/shell/BackgroundPatchesDownloader.h"
#include "game/shell/PatchAddress.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/net/http_test_server.h"
#include "wendle/patches/patches_fixture.h"
#include "wendle/patches/PatchesDownloader.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/patches/PatchInfo.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using namespace tavik::quorvanel;
using qv_test::HttpTestServer;
namespace patches = tavik::wendle::patches;
using Clock = std::chrono::steady_clock;

// Runs the installer against a local HTTP service, with the game model of the base fixture and a
// user data folder made for each test. SetUp switches automatic updates on and puts the service's
// /m.xml into the common properties as the patch list address. A test then calls offer() before it
// starts the installer, because the list is fetched as soon as the installer runs.
class BackgroundPatchesThreadTest : public game_model_test::GameModelTest {
protected:
    void SetUp() override {
        GameModelTest::SetUp();
        user_data_.emplace(dir_ + "/share");
        set_auto_updates(true);
        // The patch address names the test's service.
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(
            tavik::wendle::kCommonPropertyManagerId,
            file("common.xml", "<root><common><url_for_patches url=\"" + server_.url("/m.xml") +
                                   "\"/></common></root>"));
        selecter->close_files();
        pak_ = "PAK of 7";
        // Patch 7 alone has a file on the service; a request for any other patch would show up in
        // targets().
        server_.set("/7.pak", {200, pak_});
    }
    void TearDown() override {
        // A test that fails an ASSERT returns early and can leave the installer running, so it is
        // stopped before the folder it writes to and the model go away.
        stop_background_patches_downloader();
        user_data_.reset();
        GameModelTest::TearDown();
    }

    // The setting is initialised again after the config changes, so that the new value also
    // reaches code that asks the setting and not the file.
    static void set_auto_updates(bool on) {
        tavik::wendle::application_config_file().set_bool("game/@use_auto_patches_updates", on);
        tavik::wendle::settings::use_auto_patches_updates().init_value();
    }

    void offer(const std::string& entries) {
        server_.set("/m.xml", {200, "<root><patches>" + entries + "</patches></root>"});
    }
    // The id also fixes the download address: id "7" gives /7.pak on the service. The md5 goes in
    // as passed, so a test can offer a sum that differs from the installed one.
    std::string entry(const std::string& id, const std::string& md5) const {
        return "<patch id=\"" + id + "\" languages=\"" + tavik::wendle::language_id() +
               "\" game_version=\"1.0\" url=\"" + server_.url("/" + id + ".pak") + "\" md5=\"" +
               md5 + "\"/>";
    }

    // No installer counts as done, so a true result does not prove that one ran; the tests check
    // the requests as well.
    static bool wait_done() {
        return qv_test::wait_until([] {
            BackgroundPatchesDownloader* installer = background_patches_downloader();
            return !installer || installer->is_finished();
        });
    }

    // The main thread's next update: handed-over work, then the stack.
    std::shared_ptr<tavik::screens::Screen> top_after_update() {
        // The posted task queues the message screen and calculate() carries out queued screen
        // commands. In the other order top() would still return the old screen.
        app_.run_posted_tasks();
        app_.screen_system()->calculate();
        return app_.screen_system()->top();
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }

    // Outlives TearDown, so the installer stopped there still has its service.
    HttpTestServer server_;
    std::string pak_;
    std::optional<ScratchUserData> user_data_;
};

} // namespace

TEST_F(BackgroundPatchesThreadTest, InstallsWhatIsNewAndTellsThePlayer) {
    // Patch 8 is installed with the offered md5. Patch 9 is installed with no md5 or file name,
    // and is still not fetched although the offer carries a sum. Only 7 is new.
    patches::installed_patches() = {{"8", L"", L"", 0, "", "8888888888888888", "8.pak"},
                                    {"9", L"", L"", 0, "", "", ""}};
    offer(entry("7", md5_text(pak_)) + entry("8", "8888888888888888") + entry("9", "9999999999999999"));
    start_background_patches_downloader(session_);
    BackgroundPatchesDownloader* installer = background_patches_downloader();
    ASSERT_NE(installer, nullptr);
    // A second start keeps the existing installer; the single GET of /m.xml below shows that the
    // list was not fetched twice.
    start_background_patches_downloader(session_);
    EXPECT_EQ(background_patches_downloader(), installer);
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /m.xml", "GET /7.pak"}));
    EXPECT_EQ(qv_test::read_file(patches::patches_folder() + "7.pak"), pak_);

    auto message = std::dynamic_pointer_cast<MessageScreen>(top_after_update());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->button_set(), MessageScreen::ButtonSet::ok);
    tavik::wendle::Skin* skin = tavik::wendle::skin();
    // The text comes from the skin, so without one the message is expected to be empty.
    EXPECT_EQ(message->text(), skin ? skin->text("root/@patches_download_successful") : L"");
}

TEST_F(BackgroundPatchesThreadTest, NothingNewNothingShown) {
    patches::installed_patches() = {{"7", L"", L"", 0, "", md5_text(pak_), "7.pak"}};
    offer(entry("7", md5_text(pak_)));
    const auto before = app_.screen_system()->top();
    start_background_patches_downloader(session_);
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /m.xml"});
    // The update is run all the same, since a message posted by mistake would only appear on the
    // stack after it.
    EXPECT_EQ(top_after_update(), before);
}

TEST_F(BackgroundPatchesThreadTest, SwitchedOffMakesNoInstaller) {
    set_auto_updates(false);
    offer(entry("7", md5_text(pak_)));
    start_background_patches_downloader(session_);
    EXPECT_EQ(background_patches_downloader(), nullptr);
    // Can be checked without waiting: no installer exists that could still send a request.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(BackgroundPatchesThreadTest, StopDuringADownloadLeavesNothing) {
    // The service sends "half" and then holds the reply open until release(), which keeps the
    // download unfinished while it is stopped.
    server_.set("/7.pak", {200, "half", HttpTestServer::Kind::hold_body});
    offer(entry("7", md5_text(pak_)));
    const auto before = app_.screen_system()->top();
    start_background_patches_downloader(session_);
    // Stopped once part of the body is in the temporary.
    ASSERT_TRUE(qv_test::wait_until(
        [] { return std::filesystem::exists(patches::patches_folder() + "7.tmp"); }));
    const auto begin = Clock::now();
    // The files are checked right after this returns, so the stop has to wait until the installer
    // has ended and its temporary is gone.
    stop_background_patches_downloader();
    // A silent transfer gives up on its own after 30 s; the stop ends it long
    // before that, however loaded the machine.
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(20));
    EXPECT_FALSE(std::filesystem::exists(patches::patches_folder() + "7.tmp"));
    EXPECT_FALSE(std::filesystem::exists(patches::patches_folder() + "7.pak"));
    EXPECT_EQ(top_after_update(), before);
    server_.release();
}

TEST_F(BackgroundPatchesThreadTest, PatchAddressHandsOutItsDownloaderAndReplacesItPerAddress) {
    offer(entry("7", md5_text(pak_)));
    PatchAddress address;
    // Asking for the downloader is enough to start it: the request for /m.xml, the address from
    // the common properties, follows without a further call.
    const auto first = address.downloader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(address.downloader(), first);
    ASSERT_TRUE(server_.wait_for_requests(1));
    EXPECT_EQ(server_.requests()[0].target, "/m.xml");

    // A changed address takes effect at the next downloader() call, which returns a new object
    // instead of the one kept so far.
    address.set(server_.url("/other.xml"));
    const auto second = address.downloader();
    EXPECT_NE(second, first);
    // The copy handed out earlier stays usable after the replacement.
    ASSERT_TRUE(qv_test::wait_until([&] { return first->is_finished() && second->is_finished(); }));
    EXPECT_EQ(first->patch_count(), 1u);
    // The service was given nothing for /other.xml, so this downloader finishes with no patches,
    // while the first still holds its one entry.
    EXPECT_EQ(second->patch_count(), 0u);
    EXPECT_EQ(server_.requests().back().target, "/other.xml");
}
