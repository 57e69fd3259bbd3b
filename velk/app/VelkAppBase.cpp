#include "velk/app/VelkAppBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <set>

#include "g/d3d/Device.h"
#include "paklib/PakInterface.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/debugger.h"
#include "platform/findfile.h"
#include "platform/folders.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "platform/dialogs.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashHandler.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/D3DImage.h"
#include "src/resources/ResourceManager.h"
#include "velk/sound/DMusicInterface.h"
#include "velk/sound/DSoundManager.h"
#include "velk/widgets/Dialog.h"
#include "velk/sound/MusicInterface.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/app/FrameProfile.h"
#include "velk/app/FrameRateOverlay.h"
#include "velk/graphics/Graphics.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/app/SessionRecording.h"
#include "velk/sound/SoundInstance.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

#ifndef QV_PRODUCT_VERSION
#define QV_PRODUCT_VERSION ""
#endif

namespace Velk {

VelkAppBase* gVelkApp = nullptr;

namespace {

tavik::Logger app_log("VelkAppBase", tavik::kLogInfo, 0);

// Consecutive failures to make a Direct3D device (CreateMainWindow).
int g_d3d_failures = 0;

// The program's two monochrome cursors (32 x 32): a pointing hand and a
// closed hand, as AND and XOR masks.
struct CursorMasks {
    uint8_t and_mask[128];
    uint8_t xor_mask[128];
};

CursorMasks make_cursor(bool closed) {
    CursorMasks m;
    std::fill(std::begin(m.and_mask), std::end(m.and_mask), uint8_t(0xFF));
    std::fill(std::begin(m.xor_mask), std::end(m.xor_mask), uint8_t(0));
    auto set = [&](int x, int y, bool white) {
        int i = y * 4 + x / 8, bit = 7 - x % 8;
        m.and_mask[i] &= uint8_t(~(1 << bit));
        if (white)
            m.xor_mask[i] |= uint8_t(1 << bit);
        else
            m.xor_mask[i] &= uint8_t(~(1 << bit));
    };
    // A palm with fingers (a raised index finger when open), outlined black.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool palm = x >= 8 && x <= 22 && y >= 12 && y <= 26;
            bool finger = !closed && x >= 10 && x <= 13 && y >= 3 && y < 12;
            bool knuckles = closed && x >= 8 && x <= 22 && y >= 9 && y < 12;
            bool inside = palm || finger || knuckles;
            if (!inside)
                continue;
            bool edge = x == 8 || x == 22 || y == 26 || (finger && (x == 10 || x == 13 || y == 3)) ||
                        (knuckles && y == 9) || (palm && !closed && y == 12 && (x < 10 || x > 13));
            set(x, y, !edge);
        }
    return m;
}

bool is_mouse_message(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }

// The messages the window procedure queues for the loop's deferred pass.
bool is_queued_message(UINT m) {
    switch (m) {
    case WM_ACTIVATEAPP:
    case WM_MOVE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
        return true;
    default:
        return is_mouse_message(m);
    }
}

bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

std::string app_data_dir_for(const std::string& company, const std::string& product) {
    std::string base = platform::app_data_folder();
    if (base.empty())
        return {};
    std::string dir = base + "/";
    if (!company.empty()) {
        dir += company + "/";
        platform::folder_create(dir);
    }
    if (!product.empty()) {
        dir += product + "/";
        platform::folder_create(dir);
    }
    return dir;
}

int parse_int(const std::wstring& text) {
    std::string s = platform::wide_to_utf8(text);
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str())
        return 0;
    return int(std::clamp<long>(v, -0x7FFFFFFF, 0x7FFFFFFF));
}

std::wstring widen(const std::string& s) { return platform::utf8_to_wide(s); }
std::string narrow(const std::wstring& s) { return platform::wide_to_utf8(s); }

} // namespace

int FindNumberedDemoFiles(const std::string& folder, const std::string& base, int keep,
                          bool deleteOldest) {
    std::set<int> numbers;
    WIN32_FIND_DATAA data;
    HANDLE h = platform::FindFirstFileA((folder + base + "*.dmo").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            int n = 0;
            char tail[8] = {0};
            std::string pattern = base + "%d.dm%1[o]";
            // The number is parsed with the exact-case pattern base + "%d.dmo".
            if (std::sscanf(data.cFileName, pattern.c_str(), &n, tail) == 2 &&
                std::string(data.cFileName).compare(0, base.size(), base) == 0)
                numbers.insert(n);
        } while (platform::FindNextFileA(h, &data));
        platform::FindClose(h);
    }
    if (numbers.empty())
        return 0;
    int largest = *numbers.rbegin();
    if (deleteOldest && int(numbers.size()) >= keep)
        platform::file_delete(folder + base + std::to_string(*numbers.begin()) + ".dmo");
    return largest;
}

// ------------------------------------------------------------------ life

VelkAppBase::VelkAppBase() {
    for (int i = 0; i < 512; ++i)
        saturationTable[i] = uint8_t(i < 256 ? i : 255);
    gVelkApp = this;
    set_session_recording(&mRecording);
    mRecording.BindUpdateCount(&mUpdateCount);
    mMainThreadId = platform::GetCurrentThreadId();
    mProcessorCount = platform::processor_count();
    mProductVersion = ReadProductVersion(platform::executable_path());
    mProgramFolder = platform::executable_folder();
    mTimeLoaded = platform::tick_count();
    mLastDrawStart = mLastDrawEnd = mTimeLoaded;
    mDemoFile = mDemoBase + ".dmo";
    mD3DInterface = new D3DInterface(this);
    resourceManager = std::make_unique<tavik::resources::ResourceManager>();
    RegisterResourceLoaders(*resourceManager);
    resManager = std::make_unique<ResourceManager>(this);
    widgetManager = std::make_unique<WidgetManager>(this);
    if (platform::GetSystemMetrics(SM_TABLETPC) != 0)
        mTabletPC = true;
}

VelkAppBase::~VelkAppBase() {
    for (auto& image : mCursorImages)
        image.reset();
    Shutdown();
    // A shutdown flag set without Shutdown (a failed device) leaves the
    // cursor thread to end here.
    if (mCursorThread.joinable()) {
        platform::wake_cursor_watchers();
        mCursorThread.join();
    }
    for (Dialog* d : mDialogList) {
        widgetManager->RemoveWidget(d);
        delete d;
    }
    mDialogList.clear();
    mDialogs.clear();
    for (auto& [widget, depth] : mSafeDeleteList)
        delete widget;
    mSafeDeleteList.clear();
    if (mInvisWindow) {
        platform::SetWindowLongPtrW(mInvisWindow, GWLP_USERDATA, 0);
        platform::DestroyWindow(mInvisWindow);
        mInvisWindow = nullptr;
    }
    mFrameRateOverlay.reset();
    widgetManager.reset();
    // The records give their sound ids back before the sound manager goes.
    resManager.reset();
    resourceManager.reset();
    delete mD3DInterface;
    mD3DInterface = nullptr;
    musicInterface.reset();
    soundManager.reset();
    if (mMainWindow) {
        platform::SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, 0);
        platform::DestroyWindow(mMainWindow);
        mMainWindow = nullptr;
    }
    for (HCURSOR& c : mSystemCursors) {
        if (c)
            platform::DestroyCursor(c);
        c = nullptr;
    }
    if (gVelkApp == this)
        gVelkApp = nullptr;
    SaveRecordingFile();
    if (&session_recording() == &mRecording)
        set_session_recording(nullptr);
    if (mMutex)
        platform::CloseHandle(mMutex);
    mMutex = nullptr;
}

void VelkAppBase::InitResourceLoaders() {
    if (resourceManager)
        RegisterResourceLoaders(*resourceManager);
}

void VelkAppBase::Init() {
    mMainThreadId = platform::GetCurrentThreadId();
    if (mShutdown)
        return;
    LoadRegistrySettings();

    std::string appData = app_data_dir_for(mCompanyName, mProductName);
    SetAppDataDir(appData);
    // A crash dump that cannot go beside the program goes here.
    std::string dumpFolder = GetAppDataDir();
    while (dumpFolder.size() > 1 && dumpFolder.back() == '/')
        dumpFolder.pop_back();
    SetCrashDumpAppDataFolder(dumpFolder);
    if (!is_absolute(mDemoFile))
        mDemoFile = GetAppDataDir() + mDemoFile;

    SessionRecording& rec = session_recording();
    if (!mNoCommandLine) {
        rec.recording = true;
        rec.playing = false;
        ParseCommandLine();
    }
    if (mScreensaverMode)
        mNotifyOnDuplicate = false;

    std::string folder = mChangeFolder.empty() ? mProgramFolder : mChangeFolder;
    if (!folder.empty() && !KeepFolderQuery(folder))
        platform::set_current_folder(folder);

    paklib::get_pak_interface()->AddPakFile("main.pak");

    std::wstring notify = L"Notify" + widen(mProductName);
    mNotifyMessage = platform::RegisterWindowMessageW(notify.c_str());
    std::wstring mutexName = widen(mProductName) + L"Mutex";
    mMutex = platform::CreateMutexW(nullptr, 1, mutexName.c_str());
    if (platform::GetLastError() == ERROR_ALREADY_EXISTS)
        SignalEarlierInstance();
    // After the duplicate test: a second instance ends before any loader
    // thread starts.
    CreateResourceManager();
    InitResourceLoaders();

    uint32_t seed = ((!rec.recording && !rec.playing) || mSuspended) ? platform::tick_count() : 1;
    SeedRand(seed);
    platform::srand(seed);
    rec.randomSeed = seed;

    // A recording to play that cannot be read, or a named file that a
    // recording may not replace (a folder, a file of the player's), ends the
    // start before anything was recorded.
    std::string error;
    if (rec.playing && !LoadRecordingFile(&error))
        rec.playing = false;
    else if (rec.recording && mDemoFileNamed)
        error = SessionRecording::SaveRefusal(mDemoFile);
    if (!error.empty()) {
        rec.recording = false;
        ShowMessageBoxNarrow(error, "Error", platform::MB_OK | platform::MB_ICONHAND);
        // The resource loader threads already run: static destructors
        // must not run under them (they read the profiler's tables).
        std::fflush(nullptr);
        std::quick_exit(1);
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &VelkAppBase::CALLBACK_WindowProc;
    wc.hInstance = mInstance;
    wc.lpszClassName = L"MainWindow";
    platform::RegisterClassExW(&wc);
    wc.style = 0;
    wc.lpszClassName = L"InvisWindow";
    platform::RegisterClassExW(&wc);
    mInvisWindow = platform::CreateWindowExW(0, L"InvisWindow", mTitle.c_str(), 0, 0, 0, 0, 0,
                                             nullptr, nullptr, mInstance, nullptr);
    platform::SetWindowLongPtrW(mInvisWindow, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));

    CursorMasks open = make_cursor(false), closed = make_cursor(true);
    mSystemCursors[0] = platform::CreateCursor(mInstance, 11, 4, 32, 32, open.and_mask, open.xor_mask);
    mSystemCursors[1] =
        platform::CreateCursor(mInstance, 15, 10, 32, 32, closed.and_mask, closed.xor_mask);

    // A recording begins with the screen state of its window.
    RecordedScreenState recorded;
    if (rec.playing && rec.ReadInitialScreenState(&recorded))
        ApplyScreenState(recorded);
    BeforeWindowHook();
    CreateMainWindow();
    if (mShutdown)
        return;
    if (!soundManager) {
        soundManager = std::make_unique<DSoundManager>(mMainWindow, false);
        musicInterface = std::make_unique<DMusicInterface>(soundManager.get());
    }
    SetSfxVolume(mSfxVolume);
    SetMusicVolume(mMusicVolume);
    if (mScreensaverMode) {
        mCursorNum = 11;
        ChooseCursor();
    }
    AfterInitHook();
    mInitialized = true;
}

void VelkAppBase::Shutdown() {
    if (mShutdown.exchange(true))
        return;
    mLeaveLoop = true;
    BeforeShutdownHook();
    SessionRecording& rec = session_recording();
    if (rec.playing && !mSuspended && mPlaybackSoundOff) {
        SetMusicVolume(mSavedMusicVolume);
        SetSfxVolume(mSavedSfxVolume);
    }
    if (mCursorThread.joinable()) {
        platform::wake_cursor_watchers();
        mCursorThread.join(); // it ends once it sees the shutdown flag
    }
    if (musicInterface)
        musicInterface->StopAllMusic();
    if (mMainWindow)
        platform::ShowWindow(mMainWindow, SW_HIDE);
    if (mRegistryRead)
        SaveRegistrySettings();
}

void VelkAppBase::SignalEarlierInstance() {
    if (!mNotifyOnDuplicate)
        return;
    platform::PostMessageW(HWND_BROADCAST, mNotifyMessage, 0, 0);
    platform::ExitProcess(0);
}

void VelkAppBase::RaiseMainWindow(WPARAM flag, LPARAM) {
    if (flag != 0 || !mMainWindow)
        return;
    if (platform::IsIconic(mMainWindow))
        platform::ShowWindow(mMainWindow, SW_RESTORE);
    platform::SetForegroundWindow(mMainWindow);
}

// ------------------------------------------------------------------ loop

namespace {
VelkAppBase::TestHook g_after_update_hook = nullptr;
VelkAppBase::TestHook g_after_draw_hook = nullptr;
} // namespace

void VelkAppBase::SetTestHooks(TestHook afterUpdate, TestHook afterDraw) {
    g_after_update_hook = afterUpdate;
    g_after_draw_hook = afterDraw;
}

uint32_t VelkAppBase::TimeNow() { return platform::tick_count(); }

void VelkAppBase::SleepFor(uint32_t ms) { platform::sleep_ms(ms); }

void VelkAppBase::Start() {
    if (mShutdown)
        return;
    if (!mCursorThreadStarted) {
        mCursorThreadStarted = true;
        platform::SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
        mCursorThreadRunning = true;
        mCursorThread = std::thread([this] { CursorThreadProc(); });
    }
    if (mMainWindow) {
        platform::ShowWindow(mMainWindow, SW_SHOW);
        platform::SetFocus(mMainWindow);
    }
    platform::timeBeginPeriod(1);
    uint32_t start = TimeNow();
    mLastSwitchTime = mLastInputTime = mLastTimerTick = start;
    mInLoop = true;
    RunMainLoop();
    ProcessSafeDeleteList();
    mInLoop = false;
    uint32_t elapsed = TimeNow() - start;
    char line[64];
    std::snprintf(line, sizeof line, "Seconds       = %g\r\n", elapsed / 1000.0);
    platform::output_debug_string(line);
    std::snprintf(line, sizeof line, "Sleep Count   = %d\r\n", mSleepCount);
    platform::output_debug_string(line);
    std::snprintf(line, sizeof line, "Update Count  = %d\r\n", mUpdateCount);
    platform::output_debug_string(line);
    std::snprintf(line, sizeof line, "Draw Count    = %d\r\n", mDrawCount.load());
    platform::output_debug_string(line);
    std::snprintf(line, sizeof line, "Draw Time     = %d\r\n", mDrawTime);
    platform::output_debug_string(line);
    std::snprintf(line, sizeof line, "Screen Blt    = %d\r\n", mBlitTime);
    platform::output_debug_string(line);
    if (mDrawTime + mBlitTime > 0) {
        std::snprintf(line, sizeof line, "Avg FPS       = %d\r\n",
                      mDrawCount.load() * 1000 / (mDrawTime + mBlitTime));
        platform::output_debug_string(line);
    }
    platform::timeEndPeriod(1);
    AfterLoopHook();
    SaveRegistrySettings();
}

void VelkAppBase::RunMainLoop() {
    while (!mShutdown) {
        mLeaveLoop = false;
        UpdateApp();
    }
}

bool VelkAppBase::UpdateApp() {
    for (;;) {
        bool updated = false;
        if (!UpdateAppStep(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool VelkAppBase::UpdateAppStep(bool* updated) {
    if (updated)
        *updated = false;
    if (mLeaveLoop)
        return false;
    if (mUpdateState == UPDATESTATE_PROCESS_DONE)
        mUpdateState = UPDATESTATE_MESSAGES;
    ++mUpdateDepth;
    if (mUpdateState == UPDATESTATE_MESSAGES) {
        MSG msg;
        while (!mShutdown && platform::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            platform::TranslateMessage(&msg);
            platform::DispatchMessageW(&msg);
        }
        if (session_recording().playing && !mSuspended)
            ReplayRecordedInput();
        if (!DispatchQueuedInput(false))
            mUpdateState = UPDATESTATE_PROCESS_1;
    } else if (mStepMode == 0) {
        int before = mUpdateCount;
        Process(mAllowSleep);
        if (updated)
            *updated = mUpdateCount != before;
    } else if (mStepMode == 2) {
        SleepFor(uint32_t(mFrameTime));
        mUpdateState = UPDATESTATE_PROCESS_DONE;
        DrawDirtyStuff();
    } else {
        mStepMode = 2;
        DoUpdateFrames();
        UpdateFrameFraction(1.0f);
        DrawDirtyStuff();
    }
    --mUpdateDepth;
    return true;
}

void VelkAppBase::AdvanceFrameTimer() {
    uint32_t now = TimeNow();
    if (mLastTimerTime != 0)
        mUpdateAccumulator =
            std::min(1000.0, mUpdateAccumulator + mSpeed * double(uint32_t(now - mLastTimerTime)));
    mLastTimerTime = now;
}

bool VelkAppBase::ProcessUnfixed(bool allowSleep) {
    AdvanceFrameTimer();
    mUpdateState = UPDATESTATE_PROCESS_DONE;
    int rate = mRefreshRate > 0 ? mRefreshRate : 100;
    // A suspended phase goes unrecorded, but the update that ends it runs on
    // into the recorded course (the screen after a loading screen takes its
    // first step there): suspended updates take the fixed step, so a run and
    // its replay leave the phase alike however long it took.
    // Sleeping waits at once for the first whole millisecond at which the
    // accumulator holds what the next update needs: the update comes when
    // it would after as many 1 ms sleeps, with one wake-up instead of a
    // dozen.
    const auto sleepUntilGathered = [this](double needed) {
        const double ms = mSpeed > 0 ? std::ceil((needed - mUpdateAccumulator) / mSpeed) : 1.0;
        SleepFor(uint32_t(std::clamp(ms, 1.0, 1000.0)));
    };
    if (mSuspended && mFrameTime > 0) {
        if (mUpdateAccumulator < mFrameTime) {
            if (allowSleep)
                sleepUntilGathered(mFrameTime);
            return true;
        }
        mStep = mFrameTime;
    } else {
        if (allowSleep && 1000.0 / rate > mUpdateAccumulator) {
            sleepUntilGathered(1000.0 / rate);
            return true;
        }
        mStep = int(mUpdateAccumulator);
        // A replay takes the recorded step off the accumulator, so that its
        // updates come at the pace they were recorded at, whatever the
        // refresh rate; a damaged step paces as the longest live one could.
        if (mRecording.Replaying() && mRecording.replayedStep >= 0)
            mStep = std::clamp(mRecording.replayedStep, 1, 1000);
    }
    // Without sleeping a replay may run ahead of the clock: by one capped
    // step at most, so that live input after its end is not held back long.
    mUpdateAccumulator = std::max(mUpdateAccumulator - mStep, -1000.0);
    if (!mPaused && mStep > 0) {
        SessionRecording& rec = session_recording();
        TheFrameProfile().begin_frame();
        bool shiftHeld = platform::GetAsyncKeyState(VK_SHIFT) != 0;
        if (DoUpdateFrames() && (!rec.playing || !shiftHeld || mSuspended) && !mShutdown)
            DrawDirtyStuff();
        TheFrameProfile().end_frame();
    }
    ProcessSafeDeleteList();
    return true;
}

bool VelkAppBase::ProcessJump() {
    if (!mJumpMuted && !mSingleStep) {
        Mute(true);
        mJumpMuted = true;
    }
    for (;;) {
        mUpdateAccumulator = 0;
        mLastTimerTime = TimeNow();
        if (!DoUpdateFrames()) {
            // A record is due: the next messages state replays it.
            mUpdateState = UPDATESTATE_PROCESS_DONE;
            return true;
        }
        ProcessSafeDeleteList();
        if (mRecording.Jumping() && !mShutdown && uint32_t(TimeNow() - mLastDrawStart) < 1000 &&
            !mSingleStep)
            continue;
        mSingleStep = false;
        // The frame a jump or a single step stops at is shown, changed or not.
        mForceDraw = true;
        DrawDirtyStuff();
        mUpdateState = UPDATESTATE_PROCESS_DONE;
        return true;
    }
}

bool VelkAppBase::Process(bool allowSleep) {
    if (mUnfixedLoop)
        return ProcessUnfixed(allowSleep);
    // Jumps and fast playback run gated updates without drawing.
    if (mRecording.Jumping() && !mPaused)
        return ProcessJump();
    if (mJumpMuted) {
        if (soundManager)
            soundManager->StopAllSounds();
        Unmute(true);
        mJumpMuted = false;
    }
    double interval = mFrameTime / mSpeed;
    mStep = mFrameTime;
    if (!mPaused && mSpeed > 0) {
        AdvanceFrameTimer();
        if (mUpdateState == UPDATESTATE_PROCESS_1) {
            ++mUpdatesSinceDraw;
            if (mUpdatesSinceDraw < int(std::ceil(mSpeed * 10)) && interval <= mUpdateAccumulator) {
                if (DoUpdateFrames())
                    mUpdateState = UPDATESTATE_PROCESS_2;
                mPendingDraw = true;
                ProcessSafeDeleteList();
                return true;
            }
        } else if (mUpdateState == UPDATESTATE_PROCESS_2) {
            mUpdateState = UPDATESTATE_PROCESS_DONE;
            ProcessSafeDeleteList();
            UpdateFrameFraction(1.0f);
            ProcessSafeDeleteList();
            mUpdateAccumulator -= interval;
            return true;
        }
        mUpdateState = UPDATESTATE_PROCESS_DONE;
        mUpdatesSinceDraw = 0;
        if (mPendingDraw) {
            DrawDirtyStuff();
        } else {
            int wait = int(interval - mUpdateAccumulator);
            if (wait > 0) {
                if (!allowSleep)
                    return false;
                ++mSleepCount;
                SleepFor(uint32_t(wait));
            }
        }
    }
    ProcessSafeDeleteList();
    return true;
}

bool VelkAppBase::DoUpdateFrames() {
    // A record due at this update is replayed first, in the messages state.
    if (mRecording.Replaying()) {
        if (IsNextRecordDue())
            return false;
        if (mUnfixedLoop && mRecording.replayedStep >= 0)
            mStep = mRecording.replayedStep;
    }
    if (mRecording.Writing() && !mShutdown)
        WriteUpdateGap();
    UpdateFrames();
    if (g_after_update_hook)
        g_after_update_hook(*this);
    return true;
}

void VelkAppBase::WriteUpdateGap() {
    if (mUnfixedLoop)
        mRecording.RecordStep(uint32_t(mStep));
    mRecording.RecordUpdateMark();
}

void VelkAppBase::UpdateFrames() {
    tavik::ProfileScope scope("UpdateFrames()");
    ++mUpdateCount;
    if (!mMinimized && widgetManager && widgetManager->UpdateWidgets())
        ++mChangedUpdates;
    if (musicInterface)
        musicInterface->Update();
    if (soundManager)
        soundManager->Update();
}

bool VelkAppBase::DrawDirtyStuff() {
    tavik::ProfileScope profile("VelkAppBase::DrawDirtyStuff");
    SeededRandomScope(false);
    if (mShowFPS) {
        GetFrameRateOverlay().Update(mShowFPSMode);
        if (session_recording().playing) {
            const uint32_t now = TimeNow();
            if (mSpeed > 0 && uint32_t(now - mLastPlaybackOverlay) >= 1000 / mSpeed) {
                mLastPlaybackOverlay = now;
                DrawPlaybackOverlay();
            }
        }
    }
    uint32_t start = TimeNow();
    mDrawing = true;
    bool drawn = false;
    if (widgetManager) {
        // Only a picture that may have changed is drawn and presented; the
        // overlays, a moved or changed cursor and the second since the
        // last frame draw in any case.
        const bool always = mShowFPS || mForceDraw || mTriangleWireframe || mDrawCount == 0 ||
                            uint32_t(start - mLastDrawStart) > 999 || CursorChanged();
        // Where the device keeps its frame, a frame draws only the parts
        // that changed, and the one under the cursor drawn over the last.
        widgetManager->partialDraws = mD3DInterface && mD3DInterface->CanKeepFrame();
        widgetManager->overlayArea = widgetManager->partialDraws ? mD3DInterface->DrawnCursorArea() : Rect();
        // The debug drawing switch draws the widgets once plain, then once
        // with wireframes over them.
        if (mTriangleWireframe) {
            mTriangleWireframe = false;
            drawn = widgetManager->DrawToScreen();
            mTriangleWireframe = true;
        }
        drawn = widgetManager->DrawToScreen(!always) || drawn;
    }
    mDrawing = false;
    if (mShowFPS && mD3DInterface && mD3DInterface->GetDevice()) {
        const auto& stats = mD3DInterface->GetDevice()->statistics();
        GetFrameRateOverlay().CollectPeaks(stats.triangles,
                                           stats.render_state_sends + stats.texture_stage_state_sends +
                                               stats.sampler_state_sends,
                                           stats.draw_calls);
    }
    uint32_t now = TimeNow();
    bool due = drawn || uint32_t(now - mLastDrawStart) > 999 || mForceDraw;
    bool result = false;
    if (due && int32_t(now - mLastDrawEnd) >= 0) {
        ++mDrawCount;
        mDrawTime += int(now - start);
        if (mShowFPS && widgetManager && widgetManager->destImage) {
            Graphics g(widgetManager->destImage);
            GetFrameRateOverlay().DrawOnScreen(g, GetWidth(), GetHeight(), mShowFPSMode,
                                               TheFrameProfile().history());
        }
        mLastDrawStart = now;
        Redraw(0);
        if (mD3DInterface) {
            mDrawnCursorX = mD3DInterface->GetCursorX();
            mDrawnCursorY = mD3DInterface->GetCursorY();
            mDrawnCursorDrawer = mD3DInterface->CursorDrawerInUse();
        }
        if (g_after_draw_hook)
            g_after_draw_hook(*this);
        AdvanceFrameTimer();
        uint32_t end = TimeNow();
        mBlitTime += int(end - now);
        mLastDrawEnd = end;
        mForceDraw = false;
        result = true;
    }
    mPendingDraw = false;
    SeededRandomScope(true);
    return result;
}

bool VelkAppBase::CursorChanged() {
    return mD3DInterface &&
           (mD3DInterface->GetCursorX() != mDrawnCursorX || mD3DInterface->GetCursorY() != mDrawnCursorY ||
            mD3DInterface->CursorDrawerInUse() != mDrawnCursorDrawer);
}

void VelkAppBase::Redraw(int) {
    if (mDrawing || mShutdown || !mD3DInterface)
        return;
    if (mD3DInterface->DrawCursorAndPresent())
        ++mPresentCount;
}

void VelkAppBase::QueueWidgetDeletion(Widget* widget) {
    mSafeDeleteList.emplace_back(widget, mUpdateDepth);
}

void VelkAppBase::ProcessSafeDeleteList() {
    SeededRandomScope(false);
    for (auto it = mSafeDeleteList.begin(); it != mSafeDeleteList.end();) {
        if (it->second >= mUpdateDepth) {
            Widget* w = it->first;
            it = mSafeDeleteList.erase(it);
            delete w;
        } else {
            ++it;
        }
    }
    SeededRandomScope(true);
}

void VelkAppBase::SetSuspended(bool suspended) {
    if (suspended == mSuspended)
        return;
    mLastTimerTime = TimeNow();
    mUpdateAccumulator = 0;
    mSuspended = suspended;
    mRecording.suspended = suspended;
    // The updates of a suspended phase leave no trace: neither in the
    // generators nor in the update count the records are measured by.
    if (suspended) {
        SaveRandState();
        mSuspendedAtUpdate = mUpdateCount;
    } else {
        RestoreRandState();
        if (mRecording.recording || mRecording.playing)
            mUpdateCount = mSuspendedAtUpdate;
    }
}

void VelkAppBase::SetLoading(bool loading) {
    if (loading == mLoading)
        return;
    mLoading = loading;
    mLastTimerTime = TimeNow();
    mUpdateAccumulator = 0;
    if (loading) {
        mLoadingRand = std::make_unique<RandSnapshot>(TakeRandSnapshot());
    } else if (mLoadingRand) {
        PutRandSnapshot(*mLoadingRand);
        mLoadingRand.reset();
    }
}

// ------------------------------------------------------------------ window

uint32_t VelkAppBase::GetWindowStyle() {
    return WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

void VelkAppBase::CreateMainWindow() {
    if (mMainWindow) {
        platform::SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, 0);
        platform::DestroyWindow(mMainWindow);
        mMainWindow = nullptr;
        widgetManager->destImage = nullptr;
    }
    mD3DInterface->ReleaseDevice();
    mDesktopWidth = platform::GetSystemMetrics(SM_CXSCREEN);
    mDesktopHeight = platform::GetSystemMetrics(SM_CYSCREEN);
    if (mPendingWidth > 0 && mPendingHeight > 0) {
        mWidth = mPendingWidth;
        mHeight = mPendingHeight;
        mPendingWidth = mPendingHeight = 0;
    }
    mOffsetX = mOffsetY = 0;
    SessionRecording& rec = session_recording();
    if (rec.playing || mWindowed) {
        uint32_t style = GetWindowStyle();
        RECT outer{0, 0, mWidth, mHeight};
        platform::AdjustWindowRect(&outer, style, 0);
        int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
        RECT work{};
        platform::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int x = 64, y = 64;
        if (mPreferredX != -1) {
            x = std::max(mPreferredX, int(work.left) + 4);
            y = std::max(mPreferredY, int(work.top) + 4);
            if (x + ow >= work.right - 4)
                x = work.right - 4 - ow;
            if (y + oh >= work.bottom - 4)
                y = work.bottom - 4 - oh;
        }
        mMainWindow = platform::CreateWindowExW(0, L"MainWindow", mTitle.c_str(), style, x, y, ow,
                                                oh, nullptr, nullptr, mInstance, nullptr);
        if (mMainWindow && mPreferredX == -1) {
            int cx = work.left + (work.right - work.left - ow) / 2;
            int cy = work.top + int(0.382 * (work.bottom - work.top - oh));
            platform::SetWindowPos(mMainWindow, nullptr, cx, cy, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
        }
        mIsWindowed = true;
    } else {
        mMainWindow = platform::CreateWindowExW(WS_EX_TOPMOST, L"MainWindow", mTitle.c_str(),
                                                WS_POPUP | WS_VISIBLE, 0, 0, mDesktopWidth,
                                                mDesktopHeight, nullptr, nullptr, mInstance, nullptr);
        mIsWindowed = false;
    }
    if (mMainWindow)
        platform::SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));

    bool made = InitD3D();
    if (made || mShutdown) {
        g_d3d_failures = 0;
    } else {
        int old = g_d3d_failures++;
        if (old == 1) {
            if (mWindowed) {
                mForceFullScreen = true;
                SwitchScreenModeTo(false);
            } else {
                mFallbackMark = true;
                SwitchScreenModeTo(true);
            }
        }
        if (g_d3d_failures == 0)
            return; // a nested window made its device and did the rest
        if (mShutdown)
            return;
        mFallbackMark = true;
        mForceFullScreen = false;
        SwitchScreenModeTo(true);
        // The windowed retry may have made its device: run on windowed. A
        // deeper level may have shown the message already: show it once.
        if (g_d3d_failures == 0 || mShutdown)
            return;
        platform::message_box(nullptr, "This application requires 3D Acceleration to run.",
                              "You need 3D Acceleration", platform::MB_ICONHAND);
        mShutdown = true;
        mLeaveLoop = true;
        return;
    }
    if (mShutdown)
        return;
    mRecording.RecordScreenState(CurrentScreenState());
    mActive = platform::GetActiveWindow() == mMainWindow;
    if (mMinimized) {
        if (mMuteOnLostFocus)
            Unmute(true);
        mMinimized = false;
        UpdateFocus();
    }
    ReapplyImagePalettes();
    widgetManager->destImage = GetScreenImage();
    widgetManager->MarkAllDirty();
    platform::SetTimer(mMainWindow, 100, UINT(std::max(1, mFrameTime)), nullptr);
    if (mUrlPending) {
        platform::ShowWindow(mMainWindow, SW_SHOWNOACTIVATE);
    } else {
        platform::ShowWindow(mMainWindow, SW_SHOWNORMAL);
        platform::SetForegroundWindow(mMainWindow);
    }
    UpdateClientOrigin();
}

bool VelkAppBase::InitD3D() {
    DeleteImageBuffers();
    if (!mMainWindow || !mD3DInterface->InitFromWindow(mMainWindow, mIsWindowed))
        return false;
    mRefreshRate = mD3DInterface->GetRefreshRate();
    widgetManager->SetMouseMapping(Rect(0, 0, mD3DInterface->GetWidth(), mD3DInterface->GetHeight()),
                                    mD3DInterface->GetScreenRect());
    return true;
}

void VelkAppBase::MakeWindow() {
    mD3DInterface->ResetDirect3D();
    if (mMainWindow)
        CreateMainWindow();
    else if (HWND window = mD3DInterface->GetWindow())
        mD3DInterface->InitFromWindow(window, mIsWindowed);
    ReattachImages();
}

void VelkAppBase::GetClientRect(HWND window, RECT* rect) { platform::GetClientRect(window, rect); }

void VelkAppBase::SwitchScreenMode(bool windowed, bool is3D, bool force) {
    if (mShutdown)
        return;
    app_log.open_entry() << "VelkAppBase::SwitchScreenMode(" << windowed << ", " << is3D << ", "
                         << force << "\n";
    bool requested = mForceFullScreen ? false : windowed;
    if (requested == mWindowed && !force)
        return;
    mWindowed = session_recording().playing ? true : requested;
    CreateMainWindow();
    if (soundManager)
        soundManager->SetCooperativeWindow(mMainWindow, mIsWindowed);
    mLastSwitchTime = TimeNow();
}

bool VelkAppBase::IsScreenModeToggleKey(wchar_t c) {
    return c == L'\r' || c == L'r' || c == L'R';
}

LRESULT VelkAppBase::CALLBACK_WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* app = reinterpret_cast<VelkAppBase*>(platform::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!app)
        return platform::DefWindowProcW(window, message, w, l);
    return app->WindowProc(window, message, w, l);
}

LRESULT VelkAppBase::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (mScreensaverMode) {
        LRESULT r = 0;
        if (ScreensaverFilter(window, message, w, l, &r))
            return r;
    }
    if (is_queued_message(message)) {
        bool defaultProcessing = false;
        LRESULT r = QueueInput(window, message, w, l, &defaultProcessing);
        if (!defaultProcessing)
            return r;
        return platform::DefWindowProcW(window, message, w, l);
    }
    switch (message) {
    case WM_DESTROY: {
        char line[64];
        std::snprintf(line, sizeof line, "DESTROYED HWND: %d\r\n",
                      int(reinterpret_cast<intptr_t>(window)));
        platform::output_debug_string(line);
        break;
    }
    case WM_SIZE: {
        if (!mShutdown && window == mMainWindow)
            mRecording.RecordMinimised(w == SIZE_MINIMIZED);
        RECT client{};
        platform::GetClientRect(window, &client);
        int bw = mD3DInterface->GetClientWidth(), bh = mD3DInterface->GetClientHeight();
        if (client.right > 0 && client.bottom > 0 && bw > 0 && bh > 0) {
            Rect p = mD3DInterface->GetScreenRect();
            Rect scaled(p.x * client.right / bw, p.y * client.bottom / bh, p.width * client.right / bw,
                        p.height * client.bottom / bh);
            widgetManager->SetMouseMapping(
                Rect(0, 0, mD3DInterface->GetWidth(), mD3DInterface->GetHeight()), scaled);
        }
        return 0;
    }
    case WM_ENABLE:
        mWindowDisabled = w == 0;
        break;
    case WM_QUERYOPEN:
        if (!MayRestoreWindow())
            return 0;
        break;
    case WM_PAINT: {
        if (mInitialized && !mCrashHidden) {
            PAINTSTRUCT ps;
            platform::BeginPaint(window, &ps);
            if (mInLoop) {
                widgetManager->MarkAllDirty();
                DrawDirtyStuff();
            }
            platform::EndPaint(window, &ps);
            return 0;
        }
        break;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        if (!mCrashHidden)
            ChooseCursor();
        return 1;
    case WM_ENDSESSION:
        Shutdown();
        break;
    case WM_SYSCHAR:
        if (IsScreenModeToggleKey(wchar_t(w)))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if ((w & 0xFFF0) == SC_MONITORPOWER) {
            mMonitorPowerTime = platform::tick_count();
            break;
        }
        if ((w & 0xFFF0) == SC_SCREENSAVE && !mIsWindowed)
            return 0;
        break;
    case WM_NCLBUTTONDOWN: {
        LRESULT r = platform::DefWindowProcW(window, message, w, l);
        mLastTimerTime = TimeNow();
        mUpdateAccumulator = 0;
        return r;
    }
    default:
        if (message == mNotifyMessage && mNotifyMessage != 0 && window == mMainWindow) {
            RaiseMainWindow(w, l);
            return 0;
        }
        break;
    }
    return platform::DefWindowProcW(window, message, w, l);
}

LRESULT VelkAppBase::QueueInput(HWND window, UINT message, WPARAM w, LPARAM l,
                                bool* defaultProcessing) {
    SessionRecording& rec = session_recording();
    if (message == WM_ACTIVATEAPP && !rec.playing && window == mMainWindow)
        mActive = w != 0;
    if (mPopupMode) {
        *defaultProcessing = true;
        return 0;
    }
    bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
               message == WM_SYSKEYUP;
    if (key) {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (w == WPARAM(VK_CONTROL))
            mCtrlDown = down;
        if (w == WPARAM(VK_MENU))
            mAltDown = down;
        if (down && HandleDebugKeyExtra(int(w), mCtrlDown, mAltDown))
            return 0;
    }
    if (rec.playing && !mSuspended && message == WM_KEYDOWN)
        HandleDebugKey(int(w));
    bool drop = false;
    if (!mDeferredMessages.empty()) {
        const QueuedMessage& last = mDeferredMessages.back();
        if (last.message == WM_CLOSE)
            drop = true;
        else if (message == WM_TIMER && last.message == WM_TIMER)
            drop = true;
    }
    if ((message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE) && !drop)
        for (const QueuedMessage& q : mDeferredMessages)
            if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE)
                drop = true;
    if (mTouchRegistered &&
        (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_LBUTTONDBLCLK) &&
        (platform::GetMessageExtraInfo() & 0xFFFFFF00) == 0xFF515700)
        drop = true;
    if (!drop)
        mDeferredMessages.push_back({window, message, w, l});
    if (message == WM_SYSKEYDOWN && w != WPARAM(VK_F4))
        return 0;
    if (message == WM_CLOSE) {
        OnCloseRequest();
        return 0;
    }
    *defaultProcessing = true;
    return 0;
}

bool VelkAppBase::IsShellKeyChord(UINT message, int key) {
    if (key == VK_RETURN && message == WM_SYSKEYDOWN && !mForceFullScreen && !mFallbackMark)
        return true;
    return (key == VK_RETURN || key == 'D') && widgetManager->IsKeyDown(VK_CONTROL) &&
           widgetManager->IsKeyDown(VK_MENU);
}

void VelkAppBase::DispatchMouseInput(const QueuedMessage& m) {
    if (mCrashHidden)
        return;
    int x = short(LOWORD(uintptr_t(m.lParam)));
    int y = short(HIWORD(uintptr_t(m.lParam)));
    widgetManager->MapMousePoint(x, y);
    mLastInputTime = mLastTimerTick;
    widgetManager->MouseMove(x, y, -1);
    if (!mMouseInWindow) {
        mMouseInWindow = true;
        ChooseCursor();
    }
    int code = 0;
    switch (m.message) {
    case WM_LBUTTONDOWN: code = 1; break;
    case WM_LBUTTONDBLCLK: code = 2; break;
    case WM_RBUTTONDOWN: code = -1; break;
    case WM_RBUTTONDBLCLK: code = -2; break;
    case WM_MBUTTONDOWN: code = 3; break;
    default: break;
    }
    if (code != 0) {
        platform::SetCapture(m.window);
        widgetManager->MouseDown(x, y, code, -1);
    } else if (m.message != WM_MOUSEMOVE) {
        int up = m.message == WM_LBUTTONUP ? 1 : m.message == WM_RBUTTONUP ? -1 : 3;
        int bit = up == 1 ? 1 : up == -1 ? 2 : 4;
        if ((widgetManager->heldButtons & ~bit) == 0)
            platform::ReleaseCapture();
        widgetManager->MouseUp(x, y, up, -1);
    }
}

bool VelkAppBase::DispatchQueuedInput(bool oneOnly) {
    SessionRecording& rec = session_recording();
    while (!mDeferredMessages.empty()) {
        QueuedMessage m = mDeferredMessages.front();
        mDeferredMessages.pop_front();
        // The debug keys come first, so that a key they use up is not
        // recorded: a replay must not hand the widgets a key they never got.
        const bool keyDown = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        const bool debugKey = keyDown && mDebugKeysEnabled && !(rec.playing && !mSuspended) &&
                              !IsShellKeyChord(m.message, int(m.wParam));
        const bool usedUp = debugKey && HandleDebugKey(int(m.wParam));
        if (rec.recording && !mSuspended && !mShutdown && !usedUp)
            RecordQueuedInput(m.window, m.message, m.wParam, m.lParam);
        // While playing back characters serve the playback keys, and only a
        // close goes through.
        if (rec.playing && !mSuspended && m.message == WM_CHAR)
            HandlePlaybackKey(wchar_t(m.wParam));
        if (rec.playing && !mSuspended && m.message != WM_CLOSE) {
            if (oneOnly)
                break;
            continue;
        }
        if (is_mouse_message(m.message))
            DispatchMouseInput(m);
        switch (m.message) {
        case WM_MOVE:
            if (m.window == mMainWindow)
                UpdateClientOrigin();
            if (m.window == mMainWindow && mIsWindowed) {
                WINDOWPLACEMENT wp{};
                wp.length = sizeof wp;
                platform::GetWindowPlacement(mMainWindow, &wp);
                mMinimized = wp.showCmd == SW_HIDE || wp.showCmd == SW_SHOWMINIMIZED ||
                             wp.showCmd == SW_MINIMIZE || wp.showCmd == SW_FORCEMINIMIZE;
                UpdateFocus();
                if (wp.showCmd == SW_SHOWNORMAL || wp.showCmd == SW_SHOW) {
                    mPreferredX = wp.rcNormalPosition.left;
                    mPreferredY = wp.rcNormalPosition.top;
                }
            }
            break;
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
            widgetManager->SysColorChangedAll();
            widgetManager->MarkAllDirty();
            break;
        case WM_ACTIVATEAPP:
            if (m.window == mMainWindow && !mCrashHidden && !mShutdown) {
                UpdateFocus();
                if (mActive && !mIsWindowed)
                    widgetManager->MarkAllDirty();
                if (mUrlPending && !mActive)
                    OnUrlOpened(mPendingUrl);
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            mLastInputTime = mLastTimerTick;
            int key = int(m.wParam);
            if (key == VK_RETURN && m.message == WM_SYSKEYDOWN && !mForceFullScreen && !mFallbackMark) {
                SwitchScreenModeTo(!mWindowed);
                ClearKeyStates();
                break;
            }
            if (widgetManager->IsKeyDown(VK_CONTROL) && widgetManager->IsKeyDown(VK_MENU)) {
                if (key == VK_RETURN) {
                    mScreenStateFlag = !mScreenStateFlag;
                    if (!mSuspended)
                        SwitchScreenMode(mWindowed, true, true);
                    break;
                }
                if (key == 'D') {
                    ToggleDebugKeys();
                    break;
                }
            }
            if (!usedUp)
                widgetManager->KeyDown(key);
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            mLastInputTime = mLastTimerTick;
            widgetManager->KeyUp(int(m.wParam));
            break;
        case WM_CHAR:
            mLastInputTime = mLastTimerTick;
            widgetManager->KeyChar(wchar_t(m.wParam));
            break;
        case WM_TIMER: {
            if (mCrashHidden || !mInLoop)
                break;
            uint32_t now = platform::tick_count();
            if (uint32_t(now - mLastTimerTick) > 500)
                mTimerRunStart = now;
            mLastTimerTick = now;
            if (mUrlPending && uint32_t(now - mTimerRunStart) > 5000) {
                if (uint32_t(now - mUrlTime) > 8000 && !mActive)
                    OnUrlOpened(mPendingUrl);
                else if (uint32_t(now - mUrlTime) > 12000 && mActive)
                    OnUrlOpenFailed(mPendingUrl);
            }
            POINT p{0, 0};
            platform::GetCursorPos(&p);
            bool inside = false;
            if (mMainWindow && platform::WindowFromPoint(p) == mMainWindow) {
                POINT c = p;
                platform::ScreenToClient(mMainWindow, &c);
                inside = c.x >= 0 && c.y >= 0 && c.x < mD3DInterface->GetWidth() &&
                         c.y < mD3DInterface->GetHeight();
            }
            if (inside != mMouseInWindow) {
                if (!mShutdown) {
                    if (inside)
                        mRecording.RecordMouseEntered();
                    else
                        mRecording.RecordMouseLeft();
                }
                if (!inside) {
                    POINT c = p;
                    platform::ScreenToClient(mMainWindow, &c);
                    int x = c.x, y = c.y;
                    widgetManager->MapMousePoint(x, y);
                    widgetManager->MouseExit(x, y);
                }
                mMouseInWindow = inside;
                ChooseCursor();
            }
            break;
        }
        case WM_MOUSEWHEEL:
            widgetManager->MouseWheel(short(HIWORD(m.wParam)) / 120);
            break;
        case WM_MOUSEHOVER: {
            int x = short(LOWORD(uintptr_t(m.lParam)));
            int y = short(HIWORD(uintptr_t(m.lParam)));
            widgetManager->MapMousePoint(x, y);
            widgetManager->MouseHover(x, y);
            break;
        }
        case WM_MOUSELEAVE:
            widgetManager->MouseLeaveWindow();
            break;
        case WM_CLOSE:
            if (m.window == mMainWindow || m.window == mInvisWindow) {
                mRecording.closeHandled = true;
                mUserClosed = true;
                Shutdown();
            }
            break;
        default:
            break;
        }
        if (oneOnly)
            break;
    }
    return !mDeferredMessages.empty();
}

void VelkAppBase::ChooseCursor() {
    if (!mD3DInterface)
        return;
    static constexpr intptr_t kSystem[] = {IDC_ARROW, 0, 0, IDC_IBEAM, IDC_NO, IDC_SIZEALL,
                                           IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE,
                                           IDC_WAIT};
    if (mCrashHidden || !mMouseInWindow) {
        platform::SetCursor(platform::LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    int n = mCursorNum;
    SessionRecording& rec = session_recording();
    if (n >= 0 && n < 13 && mCursorImages[n] && (rec.playing || mCustomCursors || n == 12)) {
        mD3DInterface->SetCursorImage(mCursorImages[n]);
        if (rec.playing)
            platform::SetCursor(platform::LoadCursorW(nullptr, IDC_NO));
        else
            platform::SetCursor(nullptr);
        mSystemCursorInUse = false;
        return;
    }
    if (mOverrideCursor) {
        platform::SetCursor(mOverrideCursor);
    } else if (n == 1 || n == 2) {
        platform::SetCursor(mSystemCursors[n - 1]);
    } else if (n == 11 || n == 12) {
        platform::SetCursor(nullptr);
    } else {
        intptr_t id = (n >= 0 && n <= 10 && kSystem[n]) ? kSystem[n] : IDC_ARROW;
        platform::SetCursor(platform::LoadCursorW(nullptr, id));
    }
    mD3DInterface->SetCursorImage(nullptr);
    mSystemCursorInUse = true;
}

void VelkAppBase::UpdateClientOrigin() {
    POINT origin{0, 0};
    if (mMainWindow && platform::ClientToScreen(mMainWindow, &origin) &&
        (mClientOriginX.exchange(origin.x) != origin.x ||
         mClientOriginY.exchange(origin.y) != origin.y))
        platform::wake_cursor_watchers();
}

void VelkAppBase::CursorThreadProc() {
    Velk::PrepareThreadForCrashes();
    platform::CoInitialize();
    platform::SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    // Every 10 ms while the cursor moves; between moves the thread waits for
    // the next one.
    while (!mShutdown) {
        const uint32_t seen = platform::cursor_changes();
        POINT p{0, 0};
        platform::GetCursorPos(&p);
        int x = p.x - mClientOriginX.load(), y = p.y - mClientOriginY.load();
        widgetManager->MapMousePoint(x, y);
        const bool moved = mD3DInterface->GetCursorX() != x || mD3DInterface->GetCursorY() != y;
        if (mDrawCount > 0 && moved)
            mD3DInterface->SetCursorPos(x, y);
        // Before the first frame the position cannot be handed over yet.
        if (mDrawCount == 0 || moved)
            platform::sleep_ms(10);
        else if (!mShutdown)
            platform::wait_cursor_change(seen);
    }
    mCursorThreadRunning = false;
}

bool VelkAppBase::ScreensaverFilter(HWND window, UINT message, WPARAM w, LPARAM, LRESULT* result) {
    *result = 0;
    if (!mScreensaverStarted && message == WM_CREATE) {
        mScreensaverStarted = true;
        platform::GetCursorPos(&mScreensaverPoint);
    }
    constexpr WPARAM SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060;
    bool close = false;
    switch (message) {
    case WM_SYSCOMMAND: {
        WPARAM c = w & 0xFFF0;
        if (c == SC_NEXTWINDOW || c == SC_PREVWINDOW || c == SC_CLOSE || c == SC_SCREENSAVE)
            return true;
        return false;
    }
    case WM_MOUSEMOVE: {
        POINT p{0, 0};
        platform::GetCursorPos(&p);
        if (p.x != mScreensaverPoint.x || p.y != mScreensaverPoint.y) {
            mScreensaverPoint = p;
            if (++mScreensaverMoves <= 3)
                return true;
            close = true;
        }
        break;
    }
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        close = w == 0 && uint32_t(platform::tick_count() - mMonitorPowerTime) > 1000;
        break;
    case WM_CLOSE:
        close = uint32_t(platform::tick_count() - mMonitorPowerTime) > 1000;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        close = true;
        break;
    default:
        break;
    }
    if (close && window == mMainWindow && !mScreensaverClosing) {
        mScreensaverClosing = true;
        platform::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return false;
}

// ------------------------------------------------------------------ images

void VelkAppBase::AddMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    memoryImages.insert(image);
}

void VelkAppBase::RemoveMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    memoryImages.erase(image);
    if (mD3DInterface)
        mD3DInterface->RemoveMemoryImage(image);
}

void VelkAppBase::ReleaseImageTextures(MemoryImage* image) {
    if (mD3DInterface)
        mD3DInterface->RemoveMemoryImage(image);
}

void VelkAppBase::ReattachImages() {
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->ReattachRenderer();
}

void VelkAppBase::DeleteImagesNativeData() {
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->DeleteNativeData();
}

void VelkAppBase::DeleteImagesDerived() {
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->DeleteAllDerived();
}

bool VelkAppBase::HasMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    return memoryImages.count(image) != 0;
}

std::shared_ptr<Image> VelkAppBase::LoadImageFile(const std::string& path, int) {
    return GetImageResource(path);
}

std::shared_ptr<Image> VelkAppBase::GetImage(const std::string& path, bool* fromCache) {
    if (fromCache)
        *fromCache = false;
    return LoadImageFile(path, 1);
}

Image* VelkAppBase::GetScreenImage() { return mD3DInterface ? mD3DInterface->GetScreenImage() : nullptr; }

// ------------------------------------------------------------------ services

void VelkAppBase::SetMusicVolume(double volume) {
    mMusicVolume = volume;
    if (musicInterface)
        musicInterface->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void VelkAppBase::SetSfxVolume(double volume) {
    mSfxVolume = volume;
    if (soundManager)
        soundManager->SetVolume(0, mMuteCount > 0 ? 0.0 : volume);
}

void VelkAppBase::SetSystemWaveVolume(double volume) {
    mSfxVolume = volume;
    if (soundManager)
        soundManager->SetMasterVolume(volume);
}

double VelkAppBase::GetSystemWaveVolume() {
    return soundManager ? soundManager->GetMasterVolume() : 0.0;
}

void VelkAppBase::Mute(bool automatic) {
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void VelkAppBase::Unmute(bool automatic) {
    if (mMuteCount <= 0)
        return;
    --mMuteCount;
    if (automatic)
        --mAutoMuteCount;
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void VelkAppBase::PlaySoundPanned(int id, int pan) {
    if (!soundManager)
        return;
    // None when all channels are busy: then nothing plays.
    if (std::shared_ptr<SoundInstance> sound = soundManager->GetSoundInstance(id)) {
        sound->SetPan(pan);
        sound->Play(false, true);
    }
}

void VelkAppBase::PlaySoundOnce(int id) { PlaySoundPanned(id, 0); }

Dialog* VelkAppBase::MakeDialog(int id, bool modal, const std::wstring& header,
                                const std::wstring& lines, const std::wstring& footer, int buttonMode) {
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* VelkAppBase::ReplaceDialog(int id, bool modal, const std::wstring& header,
                                   const std::wstring& lines, const std::wstring& footer,
                                   int buttonMode) {
    RemoveDialogById(id);
    Dialog* d = MakeDialog(id, modal, header, lines, footer, buttonMode);
    AddDialogWithId(id, d);
    return d;
}

Dialog* VelkAppBase::GetDialog(int id) {
    auto it = mDialogs.find(id);
    return it == mDialogs.end() ? nullptr : it->second;
}

void VelkAppBase::AddDialog(Dialog* dialog) { AddDialogWithId(dialog->GetId(), dialog); }

void VelkAppBase::AddDialogWithId(int id, Dialog* dialog) {
    RemoveDialogById(id);
    if (dialog->width == 0) {
        int w = mWidth / 2;
        dialog->Resize((mWidth - w) / 2, mHeight / 5, w, dialog->GetPreferredHeight(w));
    }
    mDialogs[id] = dialog;
    mDialogList.push_back(dialog);
    widgetManager->AddWidget(dialog);
    if (dialog->IsModal()) {
        widgetManager->PushModal(dialog);
        OnModalDialogAdded();
    }
}

bool VelkAppBase::RemoveDialog(Dialog* dialog) { return RemoveDialogById(dialog->GetId()); }

bool VelkAppBase::RemoveDialogById(int id) { return RemoveDialogWithOptions(id, true, true); }

bool VelkAppBase::RemoveDialogWithOptions(int id, bool removeWidget, bool deleteDialog) {
    auto it = mDialogs.find(id);
    if (it == mDialogs.end())
        return false;
    Dialog* d = it->second;
    if (d->mResult == -1)
        d->mResult = 0;
    mDialogList.remove(d);
    mDialogs.erase(it);
    if (removeWidget || deleteDialog)
        widgetManager->RemoveWidget(d);
    if (d->IsModal()) {
        OnModalDialogRemoved();
        widgetManager->PopModal(d);
    }
    if (deleteDialog)
        QueueWidgetDeletion(d);
    return true;
}

void VelkAppBase::DialogButtonPress(int dialogId, int buttonId) {
    if (buttonId == 1000)
        ButtonPress(dialogId + 2000);
    else if (buttonId == 1001)
        ButtonPress(dialogId + 3000);
}

void VelkAppBase::DialogButtonDepress(int dialogId, int buttonId) {
    if (buttonId == 1000)
        ButtonDepress(dialogId + 2000);
    else if (buttonId == 1001)
        ButtonDepress(dialogId + 3000);
}

bool VelkAppBase::OpenURL(const std::string& url, bool shutdownAfter) {
    if (mUrlPending && mPendingUrl == url)
        return true;
    mShutdownAfterUrl = shutdownAfter;
    mUrlPending = true;
    mPendingUrl = url;
    mUrlTime = platform::tick_count();
    std::wstring wide = widen(url);
    if (platform::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32)
        return true;
    OnUrlOpenFailed(url);
    return false;
}

void VelkAppBase::OnUrlOpened(const std::string&) {
    mUrlPending = false;
    if (mShutdownAfterUrl)
        Shutdown();
}

void VelkAppBase::OnUrlOpenFailed(const std::string&) { mUrlPending = false; }

void VelkAppBase::SetCursor(int number) {
    mCursorNum = number;
    ChooseCursor();
}

void VelkAppBase::EnableCustomCursors(bool on) {
    mCustomCursors = on;
    ChooseCursor();
}

void VelkAppBase::SetOverrideCursor(HCURSOR cursor) {
    mOverrideCursor = cursor;
    ChooseCursor();
}

size_t VelkAppBase::GetProcessMemory() {
    PROCESS_MEMORY_COUNTERS c{};
    return platform::GetProcessMemoryInfo(&c) ? c.WorkingSetSize : 0;
}

void VelkAppBase::SetClipboardText(const std::string& text) {
    if (!mRecording.Replaying())
        platform::set_clipboard_text(mMainWindow, text);
}

std::string VelkAppBase::GetClipboardText() {
    std::string text;
    if (!mRecording.Replaying() && platform::OpenClipboard(mMainWindow)) {
        if (HGLOBAL h = platform::GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(platform::GlobalLock(h));
            platform::GlobalUnlock(h);
        }
        platform::CloseClipboard();
    }
    // Recorded, and replaced by the recorded text in a replay.
    SyncStringValue(text);
    return text;
}

// ------------------------------------------------------------------ focus and boxes

void VelkAppBase::UpdateFocus() {
    bool wanted = mActive && !mMinimized;
    if (wanted == mHasFocus)
        return;
    mHasFocus = wanted;
    if (wanted) {
        if (mMuteOnLostFocus)
            Unmute(true);
        widgetManager->GotFocus();
        OnFocusGained();
    } else {
        if (mMuteOnLostFocus)
            Mute(true);
        widgetManager->LostFocus();
        OnFocusLost();
        platform::ReleaseCapture();
        widgetManager->CancelPress();
    }
}

void VelkAppBase::ClearKeyStates() {
    widgetManager->ClearKeyStates();
    mCtrlDown = false;
    mAltDown = false;
}

void VelkAppBase::EnterPopupMode() {
    if (!mIsWindowed)
        mPopupMode = true;
    platform::ShowCursor(1);
}

void VelkAppBase::LeavePopupMode() {
    if (!mIsWindowed)
        mPopupMode = false;
    mLastTimerTime = TimeNow();
    mUpdateAccumulator = 0;
    ClearKeyStates();
    if (widgetManager->heldButtons != 0) {
        widgetManager->CancelPress();
        platform::ReleaseCapture();
    }
    platform::ShowCursor(0);
}

int VelkAppBase::ShowMessageBox(const std::wstring& text, const std::wstring& caption, uint32_t type) {
    return ShowMessageBoxNarrow(narrow(text), narrow(caption), type);
}

int VelkAppBase::ShowMessageBoxNarrow(const std::string& text, const std::string& caption,
                                      uint32_t type) {
    if (mScreensaverMode) {
        LogScreensaverMessage(text);
        return platform::IDOK;
    }
    EnterPopupMode();
    int answer = platform::message_box(mMainWindow, text, caption, type);
    LeavePopupMode();
    return answer;
}

void VelkAppBase::ShowFatalErrorBox(const std::wstring& text) { ShowFatalErrorBoxNarrow(narrow(text)); }

void VelkAppBase::ShowFatalErrorBoxNarrow(const std::string& text) {
    if (mScreensaverMode) {
        LogScreensaverMessage(text);
        return;
    }
    EnterPopupMode();
    if (!mShutdown)
        platform::message_box(mMainWindow, text, "FATAL ERROR", platform::MB_ICONHAND);
    LeavePopupMode();
}

void VelkAppBase::LogScreensaverMessage(const std::string& text) {
    static bool first = true;
    std::FILE* f = std::fopen("ScrError.txt", first ? "w" : "a+");
    if (!f)
        return;
    first = false;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::fprintf(f, "%s %s %u\n", text.c_str(), clock, unsigned(platform::tick_count()));
    std::fclose(f);
}

void VelkAppBase::Popup(const std::string& text) { ShowFatalErrorBoxNarrow(text); }

// ------------------------------------------------------------------ registry

namespace {
// "SOFTWARE\" + key (+ "\" + the part of the name before its last "\") and
// the value name after it.
void registry_path(const std::string& regKey, const std::string& name, std::wstring* subKey,
                   std::wstring* valueName) {
    std::string sub = "SOFTWARE\\" + regKey;
    std::string value = name;
    size_t cut = name.rfind('\\');
    if (cut != std::string::npos) {
        sub += "\\" + name.substr(0, cut);
        value = name.substr(cut + 1);
    }
    *subKey = widen(sub);
    *valueName = widen(value);
}
} // namespace

bool VelkAppBase::RegistryWriteUnrecorded(const std::string& name, uint32_t type,
                                          const uint8_t* data, uint32_t length) {
    if (mRegKey.empty())
        return false;
    std::wstring sub, value;
    registry_path(mRegKey, name, &sub, &value);
    HKEY key = nullptr;
    if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        DWORD disposition = 0;
        if (platform::RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, L"", REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
            return false;
    }
    bool stored = platform::RegSetValueExW(key, value.c_str(), 0, type, data, length) == ERROR_SUCCESS;
    bool written = platform::RegCloseKey(key) == ERROR_SUCCESS;
    return stored && written;
}

bool VelkAppBase::RegistryReadUnrecorded(const std::string& name, uint32_t* type, uint8_t* data,
                                         uint32_t* length, HKEY root) {
    if (mRegKey.empty())
        return false;
    std::wstring sub, value;
    registry_path(mRegKey, name, &sub, &value);
    HKEY key = nullptr;
    if (platform::RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD t = 0, len = length ? *length : 0;
    long r = platform::RegQueryValueExW(key, value.c_str(), nullptr, &t, data, &len);
    platform::RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return false;
    if (type)
        *type = t;
    if (length)
        *length = len;
    return true;
}

bool VelkAppBase::WriteRegistryValue(const std::string& name, uint32_t type, const uint8_t* data,
                                     uint32_t length) {
    if (mRegKey.empty())
        return false;
    if (std::optional<bool> replayed = mRecording.ReplayRegistryWrite())
        return *replayed;
    bool succeeded = RegistryWriteUnrecorded(name, type, data, length);
    mRecording.RecordRegistryWrite(succeeded);
    return succeeded;
}

bool VelkAppBase::ReadRegistryValue(const std::string& name, uint32_t* type, uint8_t* data,
                                    uint32_t* length, HKEY root) {
    if (mRegKey.empty())
        return false;
    const uint32_t capacity = length ? *length : 0;
    if (std::optional<SessionRecording::RegistryRead> replayed = mRecording.ReplayRegistryRead()) {
        const size_t size = replayed->bytes.size();
        if (!replayed->found || size > capacity)
            return false;
        if (type)
            *type = replayed->type;
        if (data && size != 0)
            std::memcpy(data, replayed->bytes.data(), std::min<size_t>(size, capacity));
        if (length)
            *length = uint32_t(size);
        return true;
    }
    uint32_t t = 0, len = capacity;
    bool found = RegistryReadUnrecorded(name, &t, data, &len, root);
    std::string bytes;
    if (found && data)
        bytes.assign(reinterpret_cast<const char*>(data), std::min(len, capacity));
    mRecording.RecordRegistryRead(found, t, bytes);
    if (!found)
        return false;
    if (type)
        *type = t;
    if (length)
        *length = len;
    return true;
}

bool VelkAppBase::WriteRegistryText(const std::string& name, const std::string& text) {
    return WriteRegistryValue(name, REG_SZ, reinterpret_cast<const uint8_t*>(text.data()),
                              uint32_t(text.size()));
}

void VelkAppBase::LoadRegistrySettings() {
    mRegistryRead = true;
    if (mRegKey.empty())
        return;
    auto read = [&](const char* name, uint32_t* out) {
        uint32_t type = 0, length = 4;
        uint8_t bytes[4];
        if (!ReadRegistryValue(name, &type, bytes, &length, HKEY_CURRENT_USER) || type != REG_DWORD ||
            length != 4)
            return false;
        *out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
        return true;
    };
    uint32_t v;
    if (read("MusicVolume", &v))
        mMusicVolume = std::min(1.0, v / 100.0);
    if (read("SfxVolume", &v))
        mSfxVolume = std::min(1.0, v / 100.0);
    if (read("Muted", &v))
        mMuteCount = int(std::min<uint32_t>(v, 1000));
    if (read("PreferredX", &v))
        mPreferredX = int32_t(v);
    if (read("PreferredY", &v))
        mPreferredY = int32_t(v);
    if (read("CustomCursors", &v)) {
        mCustomCursors = v != 0;
        ChooseCursor();
    }
    if (read("WaitForVSync", &v))
        mWaitForVSync = v != 0;
    read("InProgress", &v);
    if (!mScreensaverMode) {
        uint8_t one[4] = {1, 0, 0, 0};
        WriteRegistryValue("InProgress", REG_DWORD, one, 4);
    }
}

void VelkAppBase::SaveRegistrySettings() {
    auto write = [&](const char* name, uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        WriteRegistryValue(name, REG_DWORD, b, 4);
    };
    write("MusicVolume", uint32_t(int(mMusicVolume * 100)));
    write("SfxVolume", uint32_t(int(mSfxVolume * 100)));
    write("Muted", mMuteCount > mAutoMuteCount ? 1 : 0);
    write("PreferredX", uint32_t(mPreferredX));
    write("PreferredY", uint32_t(mPreferredY));
    write("CustomCursors", mCustomCursors ? 1 : 0);
    write("InProgress", 0);
    write("WaitForVSync", mWaitForVSync ? 1 : 0);
}

// ------------------------------------------------------------------ command line

std::optional<std::wstring> CommandLineArguments(const std::wstring& line) {
    size_t start;
    if (!line.empty() && line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        if (close == std::wstring::npos)
            return std::nullopt;
        start = close + 1;
    } else {
        start = 0;
    }
    size_t blank = line.find(L' ', start);
    if (blank == std::wstring::npos)
        return std::wstring();
    return line.substr(blank + 1);
}

std::vector<std::pair<std::wstring, std::wstring>> CutCommandLineArguments(const std::wstring& args) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    std::wstring name, value;
    bool inQuotes = false, inValue = false;
    for (size_t i = 0; i < args.size(); ++i) {
        wchar_t c = args[i];
        bool end = false;
        if (c == L'"') {
            inQuotes = !inQuotes;
            if (!inQuotes)
                end = true;
        } else if (c == L' ' && !inQuotes) {
            end = true;
        } else if (c == L'=' && !inValue) {
            // The first "=" ends the name; later ones belong to the value.
            inValue = true;
        } else {
            (inValue ? value : name) += c;
        }
        if ((end || i + 1 == args.size()) && !name.empty()) {
            out.emplace_back(name, value);
            name.clear();
            value.clear();
            inValue = false;
        }
    }
    return out;
}

void VelkAppBase::ParseCommandLine() {
    mCommandLineParsed = true;
    if (auto args = CommandLineArguments(platform::GetCommandLineW()))
        ParseCommandLineArgs(*args);
}

void VelkAppBase::ParseCommandLineArgs(const std::wstring& args) {
    for (auto& [name, value] : CutCommandLineArguments(args))
        HandleCommandLineParam(name, value);
}

namespace {
// The fault "-crash" provokes: a store to address 0, left to the crash
// handler (the sanitizers would stop the process first).
__attribute__((noinline, no_sanitize("undefined", "address"))) void CrashByNullWrite() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
}
} // namespace

void VelkAppBase::HandleCommandLineParam(const std::wstring& name, const std::wstring& value) {
    SessionRecording& rec = session_recording();
    std::string appData = GetAppDataDir();
    if (name == L"-play") {
        rec.playing = true;
        rec.recording = false;
    } else if (name == L"-record") {
        rec.recording = true;
        rec.playing = false;
    } else if (name == L"-recnum") {
        int keep = parse_int(value);
        if (keep <= 0)
            keep = 5;
        int largest = FindNumberedDemoFiles(appData, mDemoBase, keep, true);
        mDemoFile = appData + mDemoBase + std::to_string(largest + 1) + ".dmo";
        mDemoFileNamed = true;
        rec.recording = true;
        rec.playing = false;
    } else if (name == L"-playnum") {
        int back = std::max(1, parse_int(value)) - 1;
        int largest = FindNumberedDemoFiles(appData, mDemoBase, 0, false);
        mDemoFile = appData + mDemoBase + std::to_string(largest - back) + ".dmo";
        rec.playing = true;
        rec.recording = false;
    } else if (name == L"-demofile") {
        std::string file = narrow(value);
        mDemoFile = is_absolute(file) ? file : appData + file;
        mDemoFileNamed = true;
    } else if (name == L"-crash") {
        CrashByNullWrite();
    } else if (name == L"-screensaver") {
        mScreensaverMode = true;
    } else if (name == L"-changedir") {
        mChangeFolder = narrow(value);
    } else if (!HandleCommandLineParamDerived(name, value)) {
        ShowFatalErrorBox(L"Invalid command line parameter: " + name);
        std::exit(2);
    }
}

bool VelkAppBase::LoadRecordingFile(std::string* error) {
    return mRecording.Load(mDemoFile, mProductVersion, error);
}

bool VelkAppBase::SaveRecordingFile() { return mRecording.Save(mDemoFile, mProductVersion); }

bool VelkAppBase::LoadFileIntoBuffer(const std::string& path, Buffer& buffer) {
    buffer.Clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    buffer.SetData(bytes.data(), int(bytes.size()));
    return true;
}

namespace {

// The playback pass's records, handed to the application's widgets and
// window state as the live messages are.
class AppPlayer : public RecordingPlayer {
public:
    explicit AppPlayer(VelkAppBase& app) : app_(app), wm_(*app.GetWidgetManager()) {}
    bool ShuttingDown() override { return app_.mShutdown; }
    void ReplayMouseMove(int x, int y) override { wm_.MouseMove(x, y, -1); }
    void ReplayMouseDown(int x, int y, int button) override { wm_.MouseDown(x, y, button, -1); }
    void ReplayMouseUp(int x, int y, int button) override { wm_.MouseUp(x, y, button, -1); }
    void ReplayActivation(bool active) override {
        app_.mActive = active;
        app_.UpdateFocus();
        if (active && !app_.mIsWindowed)
            wm_.MarkAllDirty();
        if (app_.mUrlPending && !active)
            app_.OnUrlOpened(app_.mPendingUrl);
    }
    void ReplayMinimised(bool minimised) override {
        if (app_.mShutdown || minimised == app_.mMinimized)
            return;
        app_.mMinimized = minimised;
        if (minimised) {
            app_.Mute(true);
        } else {
            app_.Unmute(true);
            wm_.MarkAllDirty();
        }
        app_.UpdateFocus();
    }
    void ReplayKeyDown(int key) override {
        if (key == VK_RETURN && wm_.IsKeyDown(VK_CONTROL) && wm_.IsKeyDown(VK_MENU)) {
            app_.mScreenStateFlag = !app_.mScreenStateFlag;
            app_.ReapplyScreenMode();
        }
        wm_.KeyDown(key);
    }
    void ReplayKeyUp(int key) override { wm_.KeyUp(key); }
    void ReplayCharacter(wchar_t c) override { wm_.KeyChar(c); }
    void ReplayClose() override {
        app_.mUserClosed = true;
        app_.Shutdown();
    }
    void ReplayMouseEntered() override {
        app_.mMouseInWindow = true;
        app_.ChooseCursor();
    }
    void ReplayMouseLeft(int x, int y) override {
        wm_.MouseExit(x, y);
        app_.mMouseInWindow = false;
        app_.ChooseCursor();
    }
    void ReplayWheel(int clicks) override { wm_.MouseWheel(clicks); }
    void ReplayScreenState(const RecordedScreenState& state) override { app_.ApplyScreenState(state); }
    void ReplayHover(int x, int y) override { wm_.MouseHover(x, y); }
    void ReplayMouseLeave() override { wm_.MouseLeaveWindow(); }

private:
    VelkAppBase& app_;
    WidgetManager& wm_;
};

} // namespace

void VelkAppBase::ReplayRecordedInput() {
    AppPlayer player(*this);
    mRecording.ReplayRecordedInput(player);
}

void VelkAppBase::RecordQueuedInput(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (!mRecording.Writing())
        return;
    if (is_mouse_message(message)) {
        if (!mMouseInWindow)
            mRecording.RecordMouseEntered();
        int x = short(LOWORD(uintptr_t(l)));
        int y = short(HIWORD(uintptr_t(l)));
        widgetManager->MapMousePoint(x, y);
        int button = 0;
        bool down = false;
        switch (message) {
        case WM_LBUTTONDOWN: button = 1; down = true; break;
        case WM_LBUTTONUP: button = 1; break;
        case WM_LBUTTONDBLCLK: button = 2; down = true; break;
        case WM_RBUTTONDOWN: button = -1; down = true; break;
        case WM_RBUTTONUP: button = -1; break;
        case WM_RBUTTONDBLCLK: button = -2; down = true; break;
        case WM_MBUTTONDOWN: button = 3; down = true; break;
        case WM_MBUTTONUP: button = 3; break;
        default: break;
        }
        mRecording.RecordMouse(x, y, button, down);
        return;
    }
    switch (message) {
    case WM_ACTIVATEAPP:
        if (window == mMainWindow)
            mRecording.RecordActivation(w != 0);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        mRecording.RecordKeyDown(int(w & 0xFF));
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mRecording.RecordKeyUp(int(w & 0xFF));
        break;
    case WM_CHAR:
        mRecording.RecordCharacter(char32_t(w));
        break;
    case WM_CLOSE:
        if (window == mMainWindow || window == mInvisWindow)
            mRecording.RecordClose();
        break;
    case WM_MOUSEWHEEL:
        mRecording.RecordWheel(short(HIWORD(w)));
        break;
    case WM_MOUSEHOVER: {
        int x = short(LOWORD(uintptr_t(l)));
        int y = short(HIWORD(uintptr_t(l)));
        widgetManager->MapMousePoint(x, y);
        mRecording.RecordHover(x, y);
        break;
    }
    case WM_MOUSELEAVE:
        mRecording.RecordMouseLeave();
        break;
    default:
        break;
    }
}

RecordedScreenState VelkAppBase::CurrentScreenState() const {
    RecordedScreenState s;
    s.windowed = mWindowed;
    s.refreshRate = uint8_t(std::clamp(mRefreshRate, 0, 255));
    s.savedWidth = mPendingWidth;
    s.savedHeight = mPendingHeight;
    s.width = mWidth;
    s.height = mHeight;
    s.offsetX = mOffsetX;
    s.offsetY = mOffsetY;
    s.reducedSize = mScreenStateFlag;
    return s;
}

void VelkAppBase::ApplyScreenState(const RecordedScreenState& s) {
    mWindowed = s.windowed;
    mRefreshRate = s.refreshRate;
    mPendingWidth = s.savedWidth;
    mPendingHeight = s.savedHeight;
    mWidth = s.width;
    mHeight = s.height;
    mOffsetX = s.offsetX;
    mOffsetY = s.offsetY;
    mScreenStateFlag = s.reducedSize;
}

bool VelkAppBase::HandlePlaybackKey(wchar_t key) {
    SessionRecording::KeyEffects effects;
    if (!mRecording.HandlePlaybackKey(key, mFrameTime, &effects))
        return false;
    if (effects.resetSpeed)
        mSpeed = 1.0;
    mSpeed *= effects.speedFactor;
    if (effects.pauseToggle) {
        mPaused = !mPaused;
        mLastTimerTime = TimeNow();
        mUpdateAccumulator = 0;
    }
    if (effects.soundToggle) {
        if (GetMusicVolume() != 0) {
            mSavedMusicVolume = GetMusicVolume();
            SetMusicVolume(0);
        } else {
            SetMusicVolume(mSavedMusicVolume);
        }
        if (GetSfxVolume() != 0) {
            mSavedSfxVolume = GetSfxVolume();
            SetSfxVolume(0);
        } else {
            SetSfxVolume(mSavedSfxVolume);
        }
        mPlaybackSoundOff = true;
    }
    if (effects.singleStep)
        mSingleStep = true;
    if (effects.jumpDialog)
        ShowJumpToTimeDialog();
    if (effects.markerDialog)
        ShowMarkerListDialog();
    return true;
}

void VelkAppBase::ShowJumpToTimeDialog() {
    // Straight through the registry: the jump time is never recorded.
    uint8_t stored[1000] = {0};
    uint32_t type = 0, length = sizeof stored;
    std::string initial;
    if (RegistryReadUnrecorded("DemoJumpTime", &type, stored, &length, HKEY_CURRENT_USER) &&
        type == REG_SZ)
        initial.assign(reinterpret_cast<const char*>(stored),
                       ::strnlen(reinterpret_cast<const char*>(stored), length));
    std::optional<std::string> text = platform::prompt_text_dialog("Jump To Time", initial, 500);
    if (!text)
        return;
    const std::string& value = *text;
    RegistryWriteUnrecorded("DemoJumpTime", REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                            uint32_t(value.size() + 1));
    mRecording.jumpTarget = mRecording.JumpTargetForTime(value, mFrameTime);
}

void VelkAppBase::ShowMarkerListDialog() {
    std::vector<std::pair<std::string, int>> entries = mRecording.MarkerEntries(mFrameTime);
    std::vector<std::string> texts;
    for (const auto& e : entries)
        texts.push_back(e.first);
    std::optional<int> picked = platform::choose_from_list_dialog("Marker List", texts);
    if (picked && *picked >= 0 && *picked < int(entries.size()) &&
        entries[size_t(*picked)].second > mUpdateCount)
        mRecording.jumpTarget = entries[size_t(*picked)].second;
}

// ------------------------------------------------------------------ version and crash

std::string VelkAppBase::ReadProductVersion(const std::string& path) {
    if (!path.empty() && path == platform::executable_path())
        return QV_PRODUCT_VERSION;
    return {};
}

std::string VelkAppBase::AppendCrashInformation(std::string& text) {
    uint32_t seconds = uint32_t(TimeNow() - mTimeLoaded) / 1000;
    char buf[160];
    text += "Product: " + mProductName + "\r\n";
    text += "Version: " + mProductVersion + "\r\n";
    std::snprintf(buf, sizeof buf, "Time Loaded: %02d:%02d:%02d", int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    text += buf;
    text += std::string("\r\nFullscreen: ") + (mIsWindowed ? "No" : "Yes");
    std::snprintf(buf, sizeof buf, "\r\nPrimary ThreadId: %X\r\n", unsigned(mMainThreadId));
    text += buf;
    return text;
}

void VelkAppBase::HideWindowForCrashReport() {
    SetMusicVolume(0);
    if (mMainWindow)
        platform::ShowWindow(mMainWindow, SW_HIDE);
    mCrashHidden = true;
    ChooseCursor();
}

} // namespace Velk
