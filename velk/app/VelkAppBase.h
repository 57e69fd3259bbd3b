// The framework's application object: the main and invisible windows, the
// widget manager, the renderer, sound and music, dialogs, the deferred
// deletion list, the deferred input queue, the loop's timing, the registry
// settings, the command line, focus and message boxes. The layer's and the
// game's applications derive from it and change behaviour only through its
// virtual operations. Exactly one exists; gVelkApp points at it.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"
#include "velk/app/SessionRecording.h"
#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/dialogs/DialogListener.h"

namespace tavik::resources {
class ResourceManager;
}

namespace Velk {

class BaseCursorDrawer;
class D3DInterface;
class Dialog;
class FrameRateOverlay;
class Buffer;
class Image;
class MemoryImage;
class MusicInterface;
struct RandSnapshot;
class ResourceManager;
class SoundManager;
class VelkAppBase;
class Widget;
class WidgetManager;

// The application of the process; null while none exists.
extern VelkAppBase* gVelkApp;

// Loop states.
enum UpdateState { UPDATESTATE_MESSAGES = 0, UPDATESTATE_PROCESS_1 = 1, UPDATESTATE_PROCESS_2 = 2, UPDATESTATE_PROCESS_DONE = 3 };

// The loop's stepping (F10 and Shift+F10): running freely, one update owed
// before holding, or held until the next step.
enum class StepMode { kRun, kStepOne, kHeld };

// The numbered recording files base + number + ".dmo" in `folder`: the
// largest number (0 when none); with deleteOldest, the smallest is deleted
// when at least `keep` exist.
int FindNumberedDemoFiles(const std::string& folder, const std::string& base, int keep, bool deleteOldest);

// The number of a screenshot file name: "image", digits only, then ".png"
// in any case; 0 for any other name and for numbers beyond 2,147,483,646.
int64_t ParseScreenshotNumber(const std::string& name);

// The arguments of a Windows command line: the text after the program name
// (quoted or not) and the first blank after it; none when the quoted program
// name has no closing quote (a doubled quote inside it closes nothing).
std::optional<std::wstring> CommandLineArguments(const std::wstring& line);
// Cuts arguments into (name, value) pairs: "name=value", quotes group blanks
// and end an argument when they close, a doubled quote inside quotes is one
// quote of the argument, blanks end an argument outside quotes, a second "="
// belongs to the value, an argument with an empty name is dropped.
std::vector<std::pair<std::wstring, std::wstring>> CutCommandLineArguments(const std::wstring& args);

// A playback replays a run over a copy of the player's files, so that what
// the replayed run saves (its game, its options) never replaces the
// player's own.
// True when the options of a Windows command line end in playback: "-play"
// or "-playnum" with no "-record" or "-recnum" after it.
bool CommandLinePlaysBack(const std::wstring& line);
// The data folder a playback works in: "<dataHome>/<gameFolder>/playback".
std::string PlaybackDataHome(const std::string& dataHome, const std::string& gameFolder);
// Copies the game's folder under the data home (all of it but an earlier
// playback's copy and the screenshots) into the playback's data folder,
// emptied first, and makes that folder the process's data home. To be
// called before any path under the data home is asked for. A file that
// cannot be copied is logged; the data home is the playback's all the same.
void UsePlaybackCopy(const std::string& gameFolder);

class VelkAppBase : public ButtonListener, public DialogListener {
public:
    VelkAppBase();
    VelkAppBase(const VelkAppBase&) = delete;
    VelkAppBase& operator=(const VelkAppBase&) = delete;
    ~VelkAppBase() override;

    // ---- life
    virtual void Init();
    // Called by Init before the window is made: the resource manager for the
    // application (the base keeps the one its constructor made) and its
    // loaders (the base registers the framework's image, font and opacity
    // map loaders with it).
    virtual void CreateResourceManager() {}
    virtual void InitResourceLoaders();
    virtual void Start();
    virtual void Shutdown();
    // The display connection is gone: no call may reach the window system
    // any more. Stops the loop and the cursor thread (detached, never
    // waited for) and saves the settings a shutdown saves; the program then
    // ends without the usual teardown.
    virtual void EndWithoutDisplay();
    virtual void AfterInitHook() {}
    virtual void BeforeShutdownHook() {}
    virtual void AfterLoopHook() {}
    virtual void BeforeWindowHook() {}
    virtual bool KeepFolderQuery(const std::string&) { return false; }
    // Test hooks: called after each update and after each presented draw.
    // The product never sets them; a test harness enters the program
    // through them alone.
    using TestHook = void (*)(VelkAppBase& app);
    static void SetTestHooks(TestHook afterUpdate, TestHook afterDraw);
    virtual void SignalEarlierInstance();
    virtual void RaiseMainWindow(WPARAM flag, LPARAM);

    // ---- loop
    virtual void RunMainLoop();
    virtual bool UpdateApp();
    virtual bool UpdateAppStep(bool* updated);
    virtual bool Process(bool allowSleep);
    virtual bool ProcessUnfixed(bool allowSleep);
    // Fast playback towards the jump target (fixed step only).
    bool ProcessJump();
    virtual bool DoUpdateFrames();
    virtual void UpdateFrames();
    virtual void UpdateFrameFraction(float) {}
    virtual bool DrawDirtyStuff();
    virtual void Redraw(int flag);
    // Whether the cursor moved or changed since the last presented frame.
    bool CursorChanged();
    virtual void QueueWidgetDeletion(Widget* widget);
    void AdvanceFrameTimer();
    void ProcessSafeDeleteList();
    void SetSuspended(bool suspended);
    // The session recording's unrecorded interval (a logo sequence): the
    // suspended phase above.
    void SetUnrecordedInterval(bool on) { SetSuspended(on); }
    // The loading section (a loading screen is up): the loop's clock starts
    // again when it begins and ends, so the loading time is not owed as
    // updates, and whatever the section draws from the generators is given
    // back when it ends.
    void SetLoading(bool loading);
    bool IsLoading() const { return mLoading; }
    // The loop's clock (ms) and sleep; tests replace them.
    virtual uint32_t TimeNow();
    virtual void SleepFor(uint32_t ms);

    // ---- window and input
    virtual void CreateMainWindow();
    virtual void SwitchScreenMode(bool windowed, bool is3D, bool force);
    virtual void SwitchScreenModeTo(bool windowed) { SwitchScreenMode(windowed, true, false); }
    virtual void ReapplyScreenMode() { SwitchScreenMode(mWindowed, true, true); }
    virtual uint32_t GetWindowStyle();
    virtual void ChooseCursor();
    virtual bool IsScreenModeToggleKey(wchar_t c);
    // The developer keys (after Ctrl+Alt+D, or while a recording plays):
    // true when the key was used up and goes no further.
    virtual bool HandleDebugKey(int key);
    virtual bool HandleDebugKeyExtra(int, bool, bool) { return false; }
    virtual void OnCloseRequest() {}
    virtual bool MayRestoreWindow() { return !mWindowDisabled; }
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    bool DispatchQueuedInput(bool oneOnly);
    // Queues a message for the deferred pass by the queue rules; sets
    // defaultProcessing when the message goes on to DefWindowProcW.
    LRESULT QueueInput(HWND window, UINT message, WPARAM w, LPARAM l, bool* defaultProcessing);
    bool InitD3D();
    // Makes the main window and its Direct3D device again (after a failed
    // present): the renderer lets go of Direct3D, the device is made anew
    // and every memory image is reattached.
    virtual void MakeWindow();
    // The client rectangle of a window (the back buffer's size while the
    // device holds it in full screen).
    void GetClientRect(HWND window, RECT* rect);
    void CursorThreadProc();
    static LRESULT CALLBACK_WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);

    // ---- images
    virtual void ReapplyImagePalettes() {}
    virtual void DeleteImageBuffers() {}
    virtual void DeleteImageTextures() {}
    void AddMemoryImage(MemoryImage* image);
    void RemoveMemoryImage(MemoryImage* image);
    // Drops the texture data of an image; nothing without a renderer.
    void ReleaseImageTextures(MemoryImage* image);
    bool HasMemoryImage(MemoryImage* image);
    // Under the renderer lock, in set order: ReattachRenderer,
    // DeleteNativeData or DeleteAllDerived on every memory image.
    void ReattachImages();
    void DeleteImagesNativeData();
    void DeleteImagesDerived();
    std::recursive_mutex& GetRendererLock() { return rendererLock; }
    // The picture at path from the application's resource manager (an
    // "velk::image" resource); empty when there is none. The flag is not used.
    virtual std::shared_ptr<Image> LoadImageFile(const std::string& path, int flag);
    virtual std::shared_ptr<Image> GetImage(const std::string& path, bool* fromCache);
    std::string LocalizePath(const std::string& path) { return path; }
    Image* GetScreenImage();

    // ---- services: volumes, sounds, dialogs, URLs, cursors
    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void SetSystemWaveVolume(double volume);
    virtual double GetSystemWaveVolume();
    virtual void Mute(bool automatic);
    virtual void Unmute(bool automatic);
    virtual bool IsMuted() { return mMuteCount > 0; }
    virtual void PlaySoundPanned(int id, int pan);
    virtual void PlaySoundOnce(int id);
    virtual Dialog* MakeDialog(int id, bool modal, const std::wstring& header,
                               const std::wstring& lines, const std::wstring& footer, int buttonMode);
    virtual Dialog* ReplaceDialog(int id, bool modal, const std::wstring& header,
                                  const std::wstring& lines, const std::wstring& footer, int buttonMode);
    virtual Dialog* GetDialog(int id);
    virtual void AddDialog(Dialog* dialog);
    virtual void AddDialogWithId(int id, Dialog* dialog);
    virtual bool RemoveDialog(Dialog* dialog);
    virtual bool RemoveDialogById(int id);
    virtual bool RemoveDialogWithOptions(int id, bool removeWidget, bool deleteDialog);
    virtual int DialogCount() { return int(mDialogs.size()); }
    virtual void OnModalDialogAdded() {}
    virtual void OnModalDialogRemoved() {}
    void DialogButtonPress(int dialogId, int buttonId) override;
    void DialogButtonDepress(int dialogId, int buttonId) override;
    virtual bool OpenURL(const std::string& url, bool shutdownAfter);
    virtual void OnUrlOpened(const std::string& url);
    virtual void OnUrlOpenFailed(const std::string& url);
    void SetCursor(int number);
    int GetCursor() const { return mCursorNum; }
    void EnableCustomCursors(bool on);
    // The override cursor (a system cursor handle) shown in place of the
    // numbered system cursors while set.
    void SetOverrideCursor(HCURSOR cursor);
    HCURSOR GetOverrideCursor() const { return mOverrideCursor; }
    size_t GetProcessMemory();
    void SetClipboardText(const std::string& text);
    std::string GetClipboardText();

    // ---- focus, keys and message boxes
    void UpdateFocus();
    void ClearKeyStates();
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual void EnterPopupMode();
    virtual void LeavePopupMode();
    virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, uint32_t type);
    virtual int ShowMessageBoxNarrow(const std::string& text, const std::string& caption, uint32_t type);
    virtual void ShowFatalErrorBox(const std::wstring& text);
    virtual void ShowFatalErrorBoxNarrow(const std::string& text);
    virtual void LogScreensaverMessage(const std::string& text);
    // The fatal-error box of narrow text (ShowFatalErrorBoxNarrow).
    virtual void Popup(const std::string& text);

    // ---- registry
    bool WriteRegistryValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t length);
    bool ReadRegistryValue(const std::string& name, uint32_t* type, uint8_t* data, uint32_t* length, HKEY root);
    bool WriteRegistryText(const std::string& name, const std::string& text);
    // The same, neither recorded nor replayed.
    bool RegistryWriteUnrecorded(const std::string& name, uint32_t type, const uint8_t* data,
                                 uint32_t length);
    bool RegistryReadUnrecorded(const std::string& name, uint32_t* type, uint8_t* data,
                                uint32_t* length, HKEY root);
    virtual void LoadRegistrySettings();
    virtual void SaveRegistrySettings();

    // ---- command line and recording files
    virtual void ParseCommandLine();
    virtual void ParseCommandLineArgs(const std::wstring& args);
    virtual void HandleCommandLineParam(const std::wstring& name, const std::wstring& value);
    virtual bool HandleCommandLineParamDerived(const std::wstring&, const std::wstring&) { return false; }
    // Shows "Invalid command line parameter: " and the parameter in the
    // fatal-error box and ends the program with status 2.
    [[noreturn]] void RefuseCommandLineParam(const std::wstring& param);

    // ---- session recording (velk/app/SessionRecording.h holds the state and
    // the records; these forward to it and act on the window and widgets)
    SessionRecording& GetRecording() { return mRecording; }
    bool LoadRecordingFile(std::string* error);
    // Writes the recording file (when recording); false when none was written.
    bool SaveRecordingFile();
    void WriteRecordHeader() { mRecording.WriteRecordHeader(); }
    bool ReadRecordHeader() { return mRecording.ReadRecordHeader(); }
    // The records of an update step: its length (variable step) and the mark.
    void WriteUpdateGap();
    // The record of a queued message, before the message is handed on.
    void RecordQueuedInput(HWND window, UINT message, WPARAM w, LPARAM l);
    // The playback pass.
    void ReplayRecordedInput();
    // The update gate: a recorded record is due at this update.
    bool IsNextRecordDue() { return mRecording.IsNextRecordDue(); }
    void SyncBufferValue(Buffer& value) { mRecording.SyncBufferValue(value); }
    void SyncStringValue(std::string& value) { mRecording.SyncStringValue(value); }
    // Reads a whole file into the buffer (cleared first); false when it
    // cannot be opened.
    bool LoadFileIntoBuffer(const std::string& path, Buffer& buffer);
    // Playback keys (character messages while playing); true when handled.
    virtual bool HandlePlaybackKey(wchar_t key);
    // The two playback dialogs.
    void ShowJumpToTimeDialog();
    void ShowMarkerListDialog();
    // The window fields a screen-state record holds, and setting them.
    RecordedScreenState CurrentScreenState() const;
    void ApplyScreenState(const RecordedScreenState& state);

    // ---- diagnostics (the debug keys' tools and the frame profile)
    // The whole screen as drawn by the widgets, as the next free
    // "_screenshots/image<n>.png" of the application-data folder.
    virtual void TakeScreenshot();
    // The image set's texture memory by format, in a box.
    virtual void DumpVideoStats();
    // "_dump/imagelist.html" of the application-data folder: every memory
    // image, largest first, with the memory each kind of its data takes, and
    // each image with a thumbnail beside the page.
    virtual void DumpProgramInfo();
    // Runs during playback with the frame-rate display on, at most once per
    // 1000 / speed ms; draws nothing here.
    virtual void DrawPlaybackOverlay() {}
    // The frame profiler's capture switch, its report and its store.
    void SetFrameProfiling(bool on);
    bool GetFrameProfiling() const;
    void WriteFrameProfile();
    void ClearFrameProfile();
    FrameRateOverlay& GetFrameRateOverlay();

    // ---- version and crash information
    virtual std::string ReadProductVersion(const std::string& path);
    virtual std::string AppendCrashInformation(std::string& text);
    virtual void HideWindowForCrashReport();
    virtual std::string ExtraCrashText() { return {}; }

    int GetWidth() const { return mPendingWidth > 0 ? mPendingWidth : mWidth; }
    int GetHeight() const { return mPendingHeight > 0 ? mPendingHeight : mHeight; }
    // The length of the current update step (ms).
    int GetUpdateStepMs() const { return mStep; }
    // The one widget manager, made by the constructor and deleted first by
    // the destructor.
    WidgetManager* GetWidgetManager() const { return widgetManager.get(); }

    // ---- fields
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::wstring mTitle = L"VelkApp";
    std::string mRegKey;
    std::string mProgramFolder;
    std::string mProductVersion;
    std::string mChangeFolder;
    int mPreferredX = -1;
    int mPreferredY = -1;
    int mWidth = 640;
    int mHeight = 480;
    int mPendingWidth = 0;
    int mPendingHeight = 0;
    int mOffsetX = 0;
    int mOffsetY = 0;
    int mDesktopWidth = 0;
    int mDesktopHeight = 0;
    int mColorDepth = 32;
    bool mWindowed = true;
    bool mIsWindowed = true;
    std::atomic<bool> mShutdown{false};
    bool mLeaveLoop = false;
    bool mCrashHidden = false;
    bool mInitialized = false;
    bool mScreensaverMode = false;
    bool mNotifyOnDuplicate = true;
    bool mTabletPC = false;
    bool mInLoop = false;
    bool mPopupMode = false;
    bool mWindowDisabled = false;
    bool mUserClosed = false;
    UINT mNotifyMessage = 0;
    HANDLE mMutex = nullptr;
    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    double mSavedMusicVolume = 0;
    double mSavedSfxVolume = 0;
    int mMuteCount = 0;
    int mAutoMuteCount = 0;
    bool mMuteOnLostFocus = true;
    int mFrameTime = 10;
    int mRefreshRate = 100;
    double mSpeed = 1.0;
    bool mUnfixedLoop = true;
    bool mAllowSleep = true;
    bool mWaitForVSync = false;
    double mUpdateAccumulator = 0;
    uint32_t mLastTimerTime = 0;
    uint32_t mLastDrawStart = 0;
    uint32_t mLastDrawEnd = 0;
    int mUpdateState = UPDATESTATE_MESSAGES;
    StepMode mStepMode = StepMode::kRun;
    int mUpdateDepth = 0;
    int mStep = 0;
    int mUpdatesSinceDraw = 0;
    bool mPendingDraw = false;
    bool mForceDraw = false;
    // Where the cursor was drawn in the last presented frame, and by what.
    int mDrawnCursorX = 0, mDrawnCursorY = 0;
    const BaseCursorDrawer* mDrawnCursorDrawer = nullptr;
    bool mDrawing = false;
    int mUpdateCount = 0;
    // Read by the cursor thread to learn whether a frame was drawn yet.
    std::atomic<int> mDrawCount{0};
    int mSleepCount = 0;
    int mDrawTime = 0;
    int mBlitTime = 0;
    int mChangedUpdates = 0;
    int mPresentCount = 0;
    bool mPaused = false;
    bool mSuspended = false;
    bool mActive = true;
    bool mMinimized = false;
    // The screen image covers the whole client area instead of the largest
    // centred rectangle of the logical aspect.
    bool mFillWindow = false;
    // Debug: triangles and meshes draw as black wireframes (F5).
    bool mTriangleWireframe = false;
    // The frame-rate display (F3) and its mode: 0 figures, 1 figures with
    // graphs, 2 the mouse position.
    bool mShowFPS = false;
    int mShowFPSMode = 1;
    bool mHasFocus = true;
    bool mMouseInWindow = false;
    bool mCtrlDown = false;
    bool mAltDown = false;
    bool mForceFullScreen = false;
    bool mScreenStateFlag = false;
    bool mDebugKeysEnabled = false;
    bool mTouchRegistered = false;
    bool mRegistryRead = false;
    bool mCommandLineParsed = false;
    bool mNoCommandLine = false;
    int mCursorNum = 0;
    bool mCustomCursors = false;
    bool mSystemCursorInUse = true;
    std::shared_ptr<Image> mCursorImages[13];
    HCURSOR mSystemCursors[2] = {nullptr, nullptr};
    HCURSOR mOverrideCursor = nullptr;
    std::string mDemoBase = "velkapp";
    std::string mDemoFile;
    // The demo file was named on the command line ("-demofile", "-recnum"):
    // a name that cannot take the recording stops the start.
    bool mDemoFileNamed = false;
    bool mUrlPending = false;
    bool mShutdownAfterUrl = false;
    std::string mPendingUrl;
    uint32_t mUrlTime = 0;
    uint32_t mLastInputTime = 0;
    uint32_t mLastTimerTick = 0;
    uint32_t mTimerRunStart = 0;
    uint32_t mLastSwitchTime = 0;
    uint32_t mMonitorPowerTime = 0;
    uint32_t mTimeLoaded = 0;
    DWORD mMainThreadId = 0;
    unsigned mProcessorCount = 1;
    HWND mMainWindow = nullptr;
    HWND mInvisWindow = nullptr;
    HINSTANCE mInstance = nullptr;
    int mExitCode = 0;

    D3DInterface* mD3DInterface = nullptr;

    // ---- resources, sound and music
    // Every image a resource manager loads is purged; never changed.
    bool autoPurgeImages = true;
    // Made by Init on the main window when none was set before.
    std::unique_ptr<SoundManager> soundManager;
    std::unique_ptr<MusicInterface> musicInterface;
    // The application's resource manager (a plain one; the layer puts its
    // group resource manager here) with the loaders of "velk::image",
    // "velk::font" and "velk::opacity_map".
    std::unique_ptr<tavik::resources::ResourceManager> resourceManager;
    // The manifest records of the skins.
    std::unique_ptr<ResourceManager> resManager;

    std::map<int, Dialog*> mDialogs;
    std::list<Dialog*> mDialogList;
    std::list<std::pair<Widget*, int>> mSafeDeleteList;
    struct QueuedMessage {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::list<QueuedMessage> mDeferredMessages;
    void DispatchMouseInput(const QueuedMessage& m);

    // sat[i] = i for i < 256, 255 for 256 <= i < 512.
    uint8_t saturationTable[512];

protected:
    bool ScreensaverFilter(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result);

private:
    // The recording state (the destructor saves it).
    SessionRecording mRecording;
    // The update count when a suspended phase began.
    int mSuspendedAtUpdate = 0;
    bool mLoading = false;
    // The generators when the loading section began.
    std::unique_ptr<RandSnapshot> mLoadingRand;
    // The playback sound toggle set the volumes aside.
    bool mPlaybackSoundOff = false;
    // A jump muted the sounds; single-stepping draws after one update.
    bool mJumpMuted = false;
    bool mSingleStep = false;
    std::unique_ptr<WidgetManager> widgetManager;
    std::unique_ptr<FrameRateOverlay> mFrameRateOverlay;
    uint32_t mLastPlaybackOverlay = 0;
    // The deferred input pass's handlers, a table by message
    // (VelkAppBaseInput.cpp).
    struct QueuedInput;
    // Ctrl+Alt+D: debug keys toggled, and the recording saved with a filler
    // record so far.
    void ToggleDebugKeys();
    // A key-down the shell itself takes (Alt+Enter, Ctrl+Alt+Enter,
    // Ctrl+Alt+D), which never reaches the debug keys.
    bool IsShellKeyChord(UINT message, int key);
    std::recursive_mutex rendererLock;
    std::set<MemoryImage*> memoryImages;
    std::thread mCursorThread;
    std::atomic<bool> mCursorThreadRunning{false};
    // The main window's client origin on the screen, for the cursor thread.
    std::atomic<int> mClientOriginX{0};
    std::atomic<int> mClientOriginY{0};
    void UpdateClientOrigin();
    bool mCursorThreadStarted = false;
    bool mScreensaverStarted = false;
    bool mScreensaverClosing = false;
    int mScreensaverMoves = 0;
    POINT mScreensaverPoint{0, 0};
};

} // namespace Velk
