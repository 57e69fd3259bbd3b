// The application base's life: construction, start-up (settings, folders, the
// single instance, the windows' classes) and shutdown, with the registry
// settings, the command line and what a crash report says about the program.
#include "velk/app/VelkAppBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "paklib/PakInterface.h"
#include "platform/files/file.h"
#include "platform/files/findfile.h"
#include "platform/files/folders.h"
#include "platform/files/registry.h"
#include "platform/system/clock.h"
#include "platform/system/quit_signals.h"
#include "platform/system/random.h"
#include "platform/system/single_instance.h"
#include "platform/system/system.h"
#include "platform/window/cursor.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "src/resources/ResourceManager.h"
#include "t/ByteReader.h"
#include "t/Log.h"
#include "t/Log.h"
#include "velk/app/FrameRateOverlay.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBaseDetail.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashHandler.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/sound/DMusicInterface.h"
#include "velk/sound/DSoundManager.h"
#include "velk/sound/MusicInterface.h"
#include "velk/widgets/dialogs/Dialog.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

#ifndef QV_PRODUCT_VERSION
#define QV_PRODUCT_VERSION ""
#endif

namespace Velk {

namespace fs = std::filesystem;

VelkAppBase* gVelkApp = nullptr;

namespace {

tavik::Logger app_log("VelkAppBase", tavik::kLogInfo, 0);

// The playback whose registry changes stay in memory, until it is gone.
VelkAppBase* gRegistryKeptBy = nullptr;

// How long a second start waits for the first instance to answer.
constexpr int kEarlierInstanceWaitMs = 8000;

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
    if (gRegistryKeptBy == this) {
        platform::keep_registry_in_memory(false);
        gRegistryKeptBy = nullptr;
    }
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
    // A playback leaves the player's registry file as it found it: what the
    // replayed run sets stays in memory.
    if (rec.playing) {
        platform::keep_registry_in_memory(true);
        gRegistryKeptBy = this;
    }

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
    // The run is under way only once its start can no longer be refused (a
    // bad option, a recording that cannot be read): a refused start leaves
    // the registry file as it was. Never recorded, as the settings read
    // before the command line are not.
    if (!mScreensaverMode) {
        const uint8_t one[4] = {1, 0, 0, 0};
        RegistryWriteUnrecorded("InProgress", REG_DWORD, one, 4);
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

void VelkAppBase::EndWithoutDisplay() {
    if (mShutdown.exchange(true))
        return;
    mLeaveLoop = true;
    // The cursor thread sees the flag and stops; it is not waited for, since
    // the connection may have failed in a present that holds the renderer's
    // lock the thread takes. Detached, it is no thread the end of the
    // process leaves behind unjoined.
    platform::wake_cursor_watchers();
    if (mCursorThread.joinable())
        mCursorThread.detach();
    if (mRegistryRead)
        SaveRegistrySettings();
}

void VelkAppBase::SignalEarlierInstance() {
    if (!mNotifyOnDuplicate)
        return;
    platform::PostMessageW(HWND_BROADCAST, mNotifyMessage, 0, 0);
    // The first instance answers from its message loop; one that does not
    // (hung, or its desktop gone) still holds the lock, and a start that
    // ends without a word would look like a game that does not start.
    if (platform::earlier_instance_answered(kEarlierInstanceWaitMs))
        platform::ExitProcess(0);
    const std::string text = mProductName + " is already running but does not answer. Close it (or end it "
                             "from your system monitor), then start " + mProductName + " again.";
    app_log.open_entry() << text << "\n";
    platform::message_box(nullptr, text, mProductName, platform::MB_OK | platform::MB_ICONHAND);
    platform::ExitProcess(1);
}

void VelkAppBase::RaiseMainWindow(WPARAM flag, LPARAM) {
    if (flag != 0 || !mMainWindow)
        return;
    if (platform::IsIconic(mMainWindow))
        platform::ShowWindow(mMainWindow, SW_RESTORE);
    platform::SetForegroundWindow(mMainWindow);
}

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
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        sub += "\\" + name.substr(0, cut);
#pragma GCC diagnostic pop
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
        *out = tavik::load_le<uint32_t>(bytes);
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
    size_t start = 0;
    if (!line.empty() && line[0] == L'"') {
        // A doubled quote belongs to the program's path.
        size_t close = line.find(L'"', 1);
        while (close != std::wstring::npos && close + 1 < line.size() && line[close + 1] == L'"')
            close = line.find(L'"', close + 2);
        if (close == std::wstring::npos)
            return std::nullopt;
        start = close + 1;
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
        if (c == L'"' && inQuotes && i + 1 < args.size() && args[i + 1] == L'"') {
            // A doubled quote inside quotes is one quote of the argument.
            ++i;
            (inValue ? value : name) += c;
        } else if (c == L'"') {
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

bool CommandLinePlaysBack(const std::wstring& line) {
    bool plays = false;
    if (auto args = CommandLineArguments(line))
        for (const auto& [name, value] : CutCommandLineArguments(*args)) {
            if (name == L"-play" || name == L"-playnum")
                plays = true;
            else if (name == L"-record" || name == L"-recnum")
                plays = false;
        }
    return plays;
}

std::string PlaybackDataHome(const std::string& dataHome, const std::string& gameFolder) {
    return dataHome + "/" + gameFolder + "/playback";
}

namespace {

// Folders and regular files; a link to a folder is not followed (it may lead
// back inside), anything else is left out.
bool copy_player_files(const fs::path& from, const fs::path& to, bool top) {
    std::error_code error;
    fs::create_directories(to, error);
    bool ok = !error;
    for (const auto& entry : fs::directory_iterator(from, error)) {
        const fs::path name = entry.path().filename();
        if (top && (name == "playback" || name == "_screenshots"))
            continue;
        std::error_code e;
        const fs::file_type type = entry.status(e).type();
        if (entry.symlink_status(e).type() == fs::file_type::directory) {
            ok = copy_player_files(entry.path(), to / name, false) && ok;
        } else if (type == fs::file_type::fifo || type == fs::file_type::character ||
                   type == fs::file_type::block || type == fs::file_type::socket) {
            // Nothing is read from a named pipe, a device or a socket: the
            // copy links to it, so that the replayed run (and a recording
            // named there) meets what the player's run met.
            fs::create_symlink(entry.path(), to / name, e);
        } else if (entry.is_regular_file(e) &&
                   !fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing, e)) {
            tavik::log_text_entry(tavik::warning_log, "Playback: not copied: ")
                << entry.path().string() << std::endl;
            ok = false;
        }
    }
    return ok && !error;
}

} // namespace

void UsePlaybackCopy(const std::string& gameFolder) {
    const std::string dataHome = platform::app_data_path();
    const std::string home = PlaybackDataHome(dataHome, gameFolder);
    std::error_code error;
    fs::remove_all(home, error);
    const fs::path from = fs::path(dataHome) / gameFolder;
    bool ok = !error;
    try {
        if (fs::is_directory(from, error))
            ok = copy_player_files(from, fs::path(home) / gameFolder, true) && ok;
    } catch (const fs::filesystem_error& e) {
        tavik::log_text_entry(tavik::warning_log, "Playback: ") << e.what() << std::endl;
        ok = false;
    }
    platform::set_app_data_path(home);
    if (!ok)
        tavik::log_text_entry(tavik::warning_log, "Playback: the copy of the player's files in ")
            << home << " is not whole; the replayed run may go otherwise" << std::endl;
    tavik::log_text_entry(tavik::info_log, "Playback: the run reads and writes ")
        << home << ", not the player's files" << std::endl;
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
        // The number of the recording back from the last (1 or none: the
        // last one); below that names none.
        if (parse_int(value) < 0)
            RefuseCommandLineParam(name + L"=" + value);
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
        RefuseCommandLineParam(name);
    }
}

void VelkAppBase::RefuseCommandLineParam(const std::wstring& param) {
    // Refused whatever closes the box: a quit signal too.
    platform::quit_ends_start_with(2);
    ShowFatalErrorBox(L"Invalid command line parameter: " + param);
    std::exit(2);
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
