// Files dropped on the main window: SDL's drop events pushed under the dummy
// driver reach the receivers of the drop manager through the window
// stand-in's drop target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "velk/app/app_folders.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/files/FileDropManager.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::wendle::FileDropManager;
using Names = std::vector<std::string>;

class WindowApp : public Velk::VelkAppBase {
public:
    WindowApp() {
        // The process id keeps runs going on at the same time from sharing one product name.
        mProductName = "FileDrops" + std::to_string(::getpid());
        mNoCommandLine = true;
        mWidth = 800;
        mHeight = 600;
    }
    bool KeepFolderQuery(const std::string&) override { return true; }
};

// Writes its calls into a log owned by the test. Receivers that share a log leave one string, so
// the order of calls between them can be checked too; the log must outlive them.
class Receiver : public tavik::wendle::FileDropReceiver {
public:
    Receiver(std::string tag, Point2<int> p, Dimensions2<int> d, std::string& log,
             bool accepts = true)
        : tag_(std::move(tag)), p_(p), d_(d), log_(log), accepts_(accepts) {}
    Point2<int> position() override { return p_; }
    Dimensions2<int> size() override { return d_; }
    void on_drag_enter(const Point2<int>& p, const Names& names) override {
        note("enter", p, names.size());
    }
    void on_drag_over(const Point2<int>& p) override { note("over", p, 0); }
    void on_drag_leave() override { log_ += tag_ + ".leave;"; }
    void on_drop(const Point2<int>& p, const Names& names) override {
        note("drop", p, names.size());
        dropped = names;
    }
    bool accepts_drop() override { return accepts_; }
    Names dropped;

private:
    // The count is written only when it isn't zero, so "A.enter(20,20:1);" is an entry with one
    // name and "A.enter(30,30);" an entry with none.
    void note(const char* what, const Point2<int>& p, std::size_t n) {
        log_ += tag_ + "." + what + "(" + std::to_string(p.x) + "," + std::to_string(p.y) +
                (n ? ":" + std::to_string(n) : "") + ");";
    }
    std::string tag_;
    Point2<int> p_;
    Dimensions2<int> d_;
    std::string& log_;
    bool accepts_;
};

class FileDropTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which matters because drop() needs
    // the window.
    void SetUp() override {
        app_.Init();
        ASSERT_NE(app_.mMainWindow, nullptr);
    }
    // The manager goes while app_ and its window still exist, since fixture members are destroyed
    // after TearDown. The drop point is state outside the fixture and would otherwise carry over
    // into the next test.
    void TearDown() override {
        tavik::wendle::destroy_file_drop_manager();
        platform::set_drop_point(nullptr);
    }
    // Pushes one drop at the game point and lets the pump deliver it.
    void drop(const Names& names, Point2<int> at) {
        // Receivers are placed in client coordinates but the drop point is set in screen
        // coordinates, so the point is converted first.
        POINT screen{at.x, at.y};
        platform::ClientToScreen(app_.mMainWindow, &screen);
        platform::set_drop_point(&screen);
        const uint32_t id = SDL_GetWindowID(platform::sdl_window_of(app_.mMainWindow));
        auto push = [&](uint32_t type, const char* file) {
            SDL_Event e{};
            e.drop.type = type;
            e.drop.windowID = id;
            // SDL's drop events carry a string from SDL's allocator that whoever takes the event
            // frees. If the push is filtered out or fails, nobody takes it, so it is freed here.
            e.drop.file = file ? SDL_strdup(file) : nullptr;
            if (SDL_PushEvent(&e) != 1 && e.drop.file)
                SDL_free(e.drop.file);
        };
        push(SDL_DROPBEGIN, nullptr);
        for (const std::string& n : names)
            push(SDL_DROPFILE, n.c_str());
        // A text drop inside the same sequence must not count as a file: four names still arrive
        // as ":4".
        push(SDL_DROPTEXT, "some text");
        push(SDL_DROPCOMPLETE, nullptr);
        // Delivery happens inside this call, so the log is complete when drop() returns.
        platform::pump_window_events();
    }
    // SDL_QUERY reads the event's state without changing it.
    bool accepting() const { return SDL_EventState(SDL_DROPFILE, SDL_QUERY) == SDL_ENABLE; }

    // Declared before app_, so the folders exist before the app is built and are destroyed after
    // it.
    AppFolders folders_{"qv_filedrop_"};
    WindowApp app_;
    std::string log_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using FileDropTestThreads = FileDropTest;

TEST_F(FileDropTestThreads, TheLaterOfOverlappingReceiversGetsTheWholeNames) {
    FileDropManager& m = tavik::wendle::make_file_drop_manager();
    // The two areas share the square from 100 to 200 on both axes. The point (150,120) lies in it,
    // and B wins because it was added later.
    Receiver a("A", {0, 0}, {200, 200}, log_), b("B", {100, 100}, {200, 200}, log_);
    m.add_receiver(&a);
    m.add_receiver(&b);
    // 5 + 100 + 2 + 193 bytes make 300, past the 260 characters of MAX_PATH, with a two-byte UTF-8
    // character in the middle. A fixed path buffer would cut this name, and the 4096-byte one
    // after it.
    const std::string long_name = "/tmp/" + std::string(100, 'x') + "\xC3\xA9" +
                                  std::string(193, 'y');
    ASSERT_EQ(long_name.size(), 300u);
    const std::string huge(4096, 'z');
    const std::string not_utf8 = "/tmp/\xFF\xFE\x80name";
    drop({"/tmp/one.txt", long_name, huge, not_utf8}, {150, 120});
    // One drop runs through entry, drag and drop on the same receiver, and a drop ends the drag
    // without a leave call.
    EXPECT_EQ(log_, "B.enter(150,120:4);B.over(150,120);B.drop(150,120:4);");
    EXPECT_EQ(b.dropped, (Names{"/tmp/one.txt", long_name, huge, not_utf8}));
    EXPECT_EQ(m.current_receiver(), nullptr);
    EXPECT_FALSE(m.is_dragging());

    // Ten thousand names in one drop.
    Names many;
    for (int i = 0; i < 10000; ++i)
        many.push_back("/f/" + std::to_string(i));
    // The point (50,50) is outside B, so A gets this one.
    drop(many, {50, 50});
    EXPECT_EQ(a.dropped, many);
    // The manager was given plain addresses of locals, so they are taken out before they go out of
    // scope.
    m.remove_receiver(&b);
    m.remove_receiver(&a);
}

TEST_F(FileDropTestThreads, ARefusingReceiverGetsOnlyADropMadeInsideIt) {
    FileDropManager& m = tavik::wendle::make_file_drop_manager();
    // R lies inside A and was added later, so at (20,20) it would come first if it accepted drops.
    // A is entered but gets neither the drop nor a leave.
    Receiver a("A", {0, 0}, {300, 300}, log_), r("R", {10, 10}, {50, 50}, log_, false);
    m.add_receiver(&a);
    m.add_receiver(&r);
    drop({"/x"}, {20, 20});
    // Entry and the drag pass it over; the drop reaches it.
    EXPECT_EQ(log_, "A.enter(20,20:1);A.over(20,20);R.drop(20,20:1);");
    m.remove_receiver(&a);
    m.remove_receiver(&r);
}

TEST_F(FileDropTestThreads, TheWindowAcceptsDropsOnlyWithReceivers) {
    std::string log;
    Receiver a("A", {0, 0}, {300, 300}, log);
    drop({"/x"}, {20, 20}); // no manager: nothing arrives
    EXPECT_FALSE(accepting());

    FileDropManager& m = tavik::wendle::make_file_drop_manager();
    EXPECT_FALSE(accepting());
    // Making the manager doesn't register the window; the first receiver does.
    m.add_receiver(&a);
    EXPECT_TRUE(accepting());
    EXPECT_EQ(m.registration_result(), S_OK);
    EXPECT_EQ(platform::RegisterDragDrop(app_.mMainWindow, &m.target()),
              DRAGDROP_E_ALREADYREGISTERED);
    // Taking out the last receiver revokes the registration, so revoking by hand finds nothing.
    // Adding one again must register anew with S_OK.
    m.remove_receiver(&a);
    EXPECT_FALSE(accepting());
    EXPECT_EQ(platform::RevokeDragDrop(app_.mMainWindow), DRAGDROP_E_NOTREGISTERED);
    m.add_receiver(&a);
    EXPECT_TRUE(accepting());
    EXPECT_EQ(m.registration_result(), S_OK);
    EXPECT_EQ(platform::RegisterDragDrop(nullptr, &m.target()), DRAGDROP_E_INVALIDHWND);
    // The receiver is still in the list here; destroying the manager must revoke the registration
    // all the same.
    tavik::wendle::destroy_file_drop_manager();
    EXPECT_FALSE(accepting());
    EXPECT_EQ(platform::RevokeDragDrop(app_.mMainWindow), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(log, "");
}

// Data objects: one whose medium holds no names, one without a file list.
class NoNames : public IDataObject {
public:
    // Fixed counts: the object lives on the stack, so releasing it must not delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    // Succeeds for a file list but hands back a null memory handle, so the caller has to cope with
    // success that yields no names.
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        *medium = STGMEDIUM{TYMED_HGLOBAL, nullptr, nullptr};
        return S_OK;
    }
};

class NoFileList : public IDataObject {
public:
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
};

TEST_F(FileDropTestThreads, DragsWithoutNamesKeepTheReceiver) {
    FileDropManager& m = tavik::wendle::make_file_drop_manager();
    Receiver a("A", {0, 0}, {300, 300}, log_);
    m.add_receiver(&a);
    // Client (0,0) in screen coordinates; adding 30 to each axis makes the receiver see (30,30).
    POINT origin{0, 0};
    platform::ClientToScreen(app_.mMainWindow, &origin);
    const POINTL at{origin.x + 30, origin.y + 30};
    DWORD effect = DROPEFFECT_COPY;
    // A drag over a receiver that isn't current yet enters it, without names and without an "over"
    // call of its own.
    m.target().DragOver(0, at, &effect);
    ASSERT_EQ(m.current_receiver(), &a);
    NoNames empty;
    // The drag counts as started, but A stays current and isn't entered a second time, as the log
    // below shows.
    m.target().DragEnter(&empty, 0, at, &effect);
    EXPECT_EQ(m.current_receiver(), &a);
    EXPECT_TRUE(m.is_dragging());
    NoFileList refusing;
    // Cleared by hand so that the next check can tell whether the refused object sets it again.
    m.set_dragging(false);
    m.target().DragEnter(&refusing, 0, at, &effect);
    EXPECT_FALSE(m.is_dragging());
    EXPECT_EQ(m.current_receiver(), &a);
    m.cancel_drag();
    EXPECT_EQ(m.current_receiver(), nullptr);
    EXPECT_EQ(log_, "A.enter(30,30);A.leave;");
    // Starts as a non-null pointer, so the check below proves that a failed QueryInterface clears
    // it, as COM requires.
    void* out = &effect;
    EXPECT_EQ(m.target().QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m.target().QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDropTarget*>(&m.target()));
    m.remove_receiver(&a);
}

} // namespace
