// The Flash widget with no movie player (as the program runs) and with a
// test double of the movie control registered as its class: what it sends
// to the control, what it reports, and how its site and sink answer.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/com/flash_control.h"
#include "platform/text/text.h"
#include "velk/common/Common.h"
#include "velk/graphics/image_helpers.h"
#include "velk/widgets/flash/ControlSite.h"
#include "velk/widgets/flash/FlashListener.h"
#include "velk/widgets/flash/FlashSink.h"
#include "velk/widgets/flash/FlashWidget.h"
#include "velk/widgets/widget_fixture.h"

using namespace Velk;
using namespace widget_test;

namespace {

std::string Narrow(BSTR s) { return s ? WStringToString(platform::utf16_to_wide(s)) : "<null>"; }

class LogFlash : public FlashListener {
public:
    explicit LogFlash(Log* callLog) : log(callLog) {}
    void MovieEnded(int id) override { log->push_back(Call("F", "MovieEnded", {id})); }
    void MovieCommand(int id, const std::string& command, const std::string& args) override {
        log->push_back("F.MovieCommand(" + std::to_string(id) + "," + command + "," + args + ")");
    }
    Log* log;
};

// The movie control's double: logs every call the widget makes.
class TestControl : public IOleObject,
                    public IShockwaveFlash,
                    public IOleInPlaceObjectWindowless,
                    public IConnectionPointContainer,
                    public IConnectionPoint {
public:
    explicit TestControl(Log* callLog) : log(callLog) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IOleObject || iid == IID_IUnknown)
            *out = static_cast<IOleObject*>(this);
        else if (iid == IID_IShockwaveFlash)
            *out = static_cast<IShockwaveFlash*>(this);
        else if (iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
            *out = static_cast<IOleInPlaceObjectWindowless*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }

    HRESULT SetClientSite(IOleClientSite* s) override {
        Add(std::string("SetClientSite(") + (s ? "site" : "null") + ")");
        return S_OK;
    }
    HRESULT DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override {
        Add("DoVerb(" + std::to_string(verb) + ")");
        return S_OK;
    }
    HRESULT Close(DWORD option) override {
        Add("Close(" + std::to_string(option) + ")");
        return S_OK;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const char16_t**, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT put_WMode(BSTR mode) override {
        Add("put_WMode(" + Narrow(mode) + ")");
        return S_OK;
    }
    HRESULT put_Movie(BSTR path) override {
        Add("put_Movie(" + Narrow(path) + ")");
        return S_OK;
    }
    HRESULT Play() override {
        Add("Play");
        return playResult;
    }
    HRESULT StopPlay() override {
        Add("StopPlay");
        return S_OK;
    }
    HRESULT IsPlaying(VARIANT_BOOL* p) override {
        *p = playing ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT GetWindow(HWND*) override { return E_FAIL; }
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT SetObjectRects(const RECT* p, const RECT*) override {
        Add("SetObjectRects(" + std::to_string(p->left) + "," + std::to_string(p->top) + "," +
            std::to_string(p->right) + "," + std::to_string(p->bottom) + ")");
        return S_OK;
    }
    HRESULT OnWindowMessage(UINT m, WPARAM w, LPARAM l, LRESULT*) override {
        char text[64];
        std::snprintf(text, sizeof text, "OnWindowMessage(%u,%u,0x%08X)", m, unsigned(w),
                      unsigned(l));
        Add(text);
        return S_OK;
    }

    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        *point = nullptr;
        if (!(iid == DIID__IShockwaveFlashEvents))
            return E_NOINTERFACE;
        *point = this;
        AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* s, DWORD* cookie) override {
        s->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events));
        *cookie = nextCookie++;
        sinks[*cookie] = events;
        Add("Advise");
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        Add("Unadvise(" + std::to_string(cookie) + ")");
        auto it = sinks.find(cookie);
        if (it == sinks.end())
            return E_INVALIDARG;
        if (events == it->second)
            events = nullptr;
        it->second->Release();
        sinks.erase(it);
        return S_OK;
    }

    int refs = 1;
    bool playing = true;
    HRESULT playResult = S_OK;
    IDispatch* events = nullptr;  // the last sink advised
    std::map<DWORD, IDispatch*> sinks;
    DWORD nextCookie = 42;

private:
    void Add(const std::string& s) { log->push_back("C." + s); }
    Log* log;
};

class TestFactory : public IClassFactory {
public:
    explicit TestFactory(TestControl* made) : control(made) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
        return control->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    TestControl* control;
    int refs = 1;
};

VARIANT Text(const std::u16string& s) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = s.c_str();
    return v;
}

HRESULT Event(FlashSink* sink, DISPID id, std::vector<VARIANT> args, bool withArray = true) {
    DISPPARAMS params;
    params.rgvarg = withArray ? args.data() : nullptr;
    params.cArgs = UINT(args.size());
    return sink->Invoke(id, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr);
}

class FlashTest : public WidgetTest {
protected:
    FlashTest() { wm.SetInputProcessor(nullptr); }
    void Input() {
        wm.MouseMove(13, 24);
        wm.MouseDown(13, 24, 1);
        wm.MouseMove(15, 25);
        wm.MouseUp(15, 25, 1);
        wm.MouseDown(15, 25, -1);
        wm.MouseMove(16, 26);
        wm.MouseUp(16, 26, -1);
        wm.MouseMove(300, 300);
    }
    LogFlash listener{&log};
};

// The same with a control double registered for the movie control's class.
class FlashControlTest : public FlashTest {
protected:
    FlashControlTest() {
        EXPECT_EQ(CoRegisterClassObject(CLSID_ShockwaveFlash, &factory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
    }
    ~FlashControlTest() override { CoRevokeClassObject(cookie); }
    FlashWidget* Make() {
        auto* w = new FlashWidget(3, &listener);
        w->Resize(10, 20, 100, 50);
        wm.AddWidget(w);
        return w;
    }

    TestControl control{&log};
    TestFactory factory{&control};
    DWORD cookie = 0;
};

} // namespace

TEST_F(FlashTest, WithoutAPlayerEverythingIsQuietAndSafe) {
    void* made = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShockwaveFlash, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               &made),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);

    auto flash = std::make_unique<FlashWidget>(3, &listener);
    flash->Resize(10, 20, 100, 50);
    wm.AddWidget(flash.get());
    EXPECT_EQ(flash->flash, nullptr);
    EXPECT_FALSE(flash->StartAnimation("logo.swf"));
    EXPECT_EQ(flash->state, 0);
    Input();
    flash->PauseAnimation();
    flash->UnpauseAnimation();
    flash->UnpauseAnimation();
    EXPECT_EQ(flash->pauseCount, 0);
    for (int i = 0; i < 3; ++i)
        wm.UpdateWidgets();
    EXPECT_EQ(flash->state, 0);
    EXPECT_EQ(Take(), Log{}) << "no end of a movie that never started";

    auto image = velk_test::MakeFilled(200, 100, 0xFF123456);
    Graphics g(image.get());
    wm.DrawWidgetsTo(g);
    EXPECT_EQ(velk_test::Words(*image), velk_test::Words(*velk_test::MakeFilled(200, 100, 0xFF123456)));

    // The sink exists, connected to nothing, and passes commands on.
    const std::u16string a = u"a", b = u"b";
    EXPECT_EQ(Event(flash->sink, 150, {Text(b), Text(a)}), S_OK);
    EXPECT_EQ(Take(), (Log{"F.MovieCommand(3,a,b)"}));
    wm.RemoveWidget(flash.get());
}

TEST_F(FlashTest, SinkAndSiteAnswers) {
    FlashWidget flash(3, &listener);
    const std::u16string a = u"a";
    VARIANT number;
    number.vt = VT_I4;
    const struct {
        const char* what;
        DISPID id;
        std::vector<VARIANT> args;
        bool withArray;
        HRESULT expected;
    } cases[] = {
        {"one argument", 150, {Text(a)}, true, S_OK},
        {"three arguments", 150, {Text(a), Text(a), Text(a)}, true, S_OK},
        {"a number", 150, {number, Text(a)}, true, S_OK},
        {"no array", 150, {Text(a), Text(a)}, false, S_OK},
        {"progress", 1958, {}, true, S_OK},
        {"ready state", -609, {}, true, S_OK},
        {"unknown", 7, {}, true, DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Event(flash.sink, c.id, c.args, c.withArray), c.expected) << c.what;
    EXPECT_EQ(flash.sink->Invoke(150, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(), Log{}) << "nothing passed on";

    ControlSite* site = flash.site;
    void* out = &flash;
    EXPECT_EQ(site->QueryInterface(IID_IOleInPlaceFrame, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(site->AdjustRect(nullptr), E_INVALIDARG);
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(site->AdjustRect(&r), S_OK);
    EXPECT_EQ(site->RequestUIActivate(), S_FALSE);
    EXPECT_EQ(site->GetContainer(nullptr), E_NOINTERFACE);
    IOleClientSite* client = nullptr;
    EXPECT_EQ(site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&client)), S_OK);
    EXPECT_EQ(client->ShowObject(), E_NOTIMPL);
    EXPECT_EQ(site->refCount, 2);
    client->Release();

    flash.Resize(10, 20, 100, 50);
    flash.dirtyPending = false;
    RECT part{20, 30, 40, 50};
    site->InvalidateRect(&part, 0);
    EXPECT_EQ(flash.dirtyRect, Rect(20, 30, 20, 20));
    RECT more{0, 40, 30, 60};
    site->InvalidateRect(&more, 0);
    EXPECT_EQ(flash.dirtyRect, Rect(0, 30, 40, 30)) << "widened to hold both";
    site->InvalidateRgn(nullptr, 0);
    EXPECT_EQ(flash.dirtyRect, Rect(10, 20, 100, 50));
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    IOleInPlaceFrame* frame = reinterpret_cast<IOleInPlaceFrame*>(&flash);
    EXPECT_EQ(site->GetWindowContext(&frame, nullptr, &pos, &clip, &info), S_OK);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(pos.right, 110);
    EXPECT_EQ(clip.bottom, 70);
}

TEST_F(FlashControlTest, HostsThePlayerAndForwardsInput) {
    std::unique_ptr<FlashWidget> flash(Make());
    EXPECT_EQ(Take(), (Log{"C.SetClientSite(site)", "C.put_WMode(Transparent)", "C.DoVerb(-5)",
                           "C.Advise", "C.SetObjectRects(10,20,110,70)"}));
    EXPECT_TRUE(flash->StartAnimation("logo.swf"));
    EXPECT_EQ(flash->state, 1);
    const std::string full = (std::filesystem::current_path() / "logo.swf").string();
    EXPECT_EQ(Take(), (Log{"C.put_Movie(" + full + ")", "C.Play"}));

    Input();
    EXPECT_EQ(Take(), (Log{"C.OnWindowMessage(512,0,0x0018000D)", "C.OnWindowMessage(513,1,0x0018000D)",
                           "C.OnWindowMessage(512,1,0x0019000F)", "C.OnWindowMessage(514,0,0x0019000F)",
                           "C.OnWindowMessage(512,0,0x00130009)"}))
        << "the right button sends nothing and leaving moves to (-1, -1)";
    flash->Move(0, 0);
    Take();
    flash->MouseLeave();
    EXPECT_EQ(Take(), (Log{"C.OnWindowMessage(512,0,0xFFFFFFFF)"})) << "negative points as 16-bit units";

    wm.UpdateWidgets();
    control.playing = false;
    wm.UpdateWidgets();
    wm.UpdateWidgets();
    EXPECT_EQ(Take(), (Log{"F.MovieEnded(3)"}));
    EXPECT_EQ(flash->state, 2);

    const std::u16string a = u"a", b = u"b";
    ASSERT_NE(control.events, nullptr);
    DISPPARAMS params;
    VARIANT args[2] = {Text(b), Text(a)};
    params.rgvarg = args;
    params.cArgs = 2;
    EXPECT_EQ(control.events->Invoke(150, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(), (Log{"F.MovieCommand(3,a,b)"}));

    wm.RemoveWidget(flash.get());
    flash.reset();
    EXPECT_EQ(Take(), (Log{"C.Unadvise(42)", "C.Close(1)"}));
    EXPECT_EQ(control.refs, 1) << "every reference given back";
    EXPECT_EQ(factory.refs, 2) << "held by the registration only";
}

TEST_F(FlashControlTest, PausesStopThePlayerAndHideItsEnd) {
    std::unique_ptr<FlashWidget> flash(Make());
    ASSERT_TRUE(flash->StartAnimation("m.swf"));
    Take();
    flash->PauseAnimation();
    flash->PauseAnimation();
    control.playing = false;
    wm.UpdateWidgets();
    flash->UnpauseAnimation();
    EXPECT_EQ(Take(), (Log{"C.StopPlay"}));
    flash->UnpauseAnimation();
    EXPECT_EQ(Take(), Log{"C.Play"});
    EXPECT_EQ(flash->state, 1);

    // A movie started while paused that ends by itself ends silently.
    std::unique_ptr<FlashWidget> second(Make());
    second->PauseAnimation();
    Take();
    EXPECT_TRUE(second->StartAnimation("m.swf"));
    EXPECT_EQ(Take().size(), 1u) << "put_Movie only, no Play while paused";
    wm.UpdateWidgets();
    EXPECT_EQ(second->state, 2);
    Log heard = Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "F.MovieEnded(3)"), 1) << "only the first widget's";
    wm.RemoveWidget(flash.get());
    wm.RemoveWidget(second.get());
}

TEST_F(FlashControlTest, FailedPlayAndInactiveApplication) {
    control.playResult = E_FAIL;
    std::unique_ptr<FlashWidget> flash(Make());
    EXPECT_FALSE(flash->StartAnimation("m.swf"));
    EXPECT_EQ(flash->state, 0);
    control.playResult = S_OK;

    // Made while inactive: the first activation resumes nothing, so the
    // movie still starts and later pauses still stop it.
    app.mActive = false;
    std::unique_ptr<FlashWidget> late(Make());
    wm.UpdateWidgets();
    app.mActive = true;
    wm.UpdateWidgets();
    EXPECT_EQ(late->pauseCount, 0);
    Take();
    EXPECT_TRUE(late->StartAnimation("m.swf"));
    app.mActive = false;
    control.playing = false;
    wm.UpdateWidgets();
    EXPECT_EQ(late->pauseCount, 1);
    Log heard = Take();
    EXPECT_EQ(heard.back(), "C.StopPlay");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "F.MovieEnded(3)"), 0)
        << "no end is noticed while inactive";
    wm.RemoveWidget(flash.get());
    wm.RemoveWidget(late.get());
}
