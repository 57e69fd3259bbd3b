// The application base's services to the game: sound volumes, dialogs, opening
// web pages, the clipboard, the process's memory and whole files read.
#include "velk/app/VelkAppBase.h"

#include <cstdio>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/system/system.h"
#include "platform/window/clipboard.h"
#include "platform/window/window.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBaseDetail.h"
#include "velk/sound/DSoundManager.h"
#include "velk/sound/MusicInterface.h"
#include "velk/sound/SoundInstance.h"
#include "velk/widgets/dialogs/Dialog.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

// ------------------------------------------------------------------ services

void VelkAppBase::SetMusicVolume(double volume) {
    // The requested volume is stored even while muted, and only the value sent on is zeroed, so
    // Unmute can bring it back from the field.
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

// Mutes nest through mMuteCount: after two calls, one Unmute leaves the count at 1 and both
// volumes still at 0.
void VelkAppBase::Mute(bool automatic) {
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
    // Setting each volume to its own stored value changes no setting, but makes the setters look
    // at the new count and send 0 or the real volume.
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void VelkAppBase::Unmute(bool automatic) {
    // A surplus Unmute is ignored, so the count can't drop below zero and swallow a later Mute.
    if (mMuteCount <= 0)
        return;
    --mMuteCount;
    // The flag must match the one given to Mute, as ProcessJump and Process do with true, or the
    // two counts drift apart.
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
        // The pan goes in before playback starts, so the sound is not first heard at another
        // position.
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
    // The old dialog leaves the widget manager and the modal stack before the new one is
    // constructed.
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
    // An id belongs to one dialog at a time: an earlier holder is removed and queued for deletion
    // here.
    RemoveDialogById(id);
    // A width of 0 counts as not laid out yet. In an 800 by 600 window the dialog gets width 400
    // at x 200, y 120; one already sized keeps its place.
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
    // A dialog taken away while its result is still -1 ends with 0, so code checking for -1 sees
    // that it is over.
    if (d->mResult == -1)
        d->mResult = 0;
    mDialogList.remove(d);
    mDialogs.erase(it);
    // Deleting implies removal, whatever removeWidget says: the manager must not keep a pointer to
    // a freed widget.
    if (removeWidget || deleteDialog)
        widgetManager->RemoveWidget(d);
    if (d->IsModal()) {
        OnModalDialogRemoved();
        widgetManager->PopModal(d);
    }
    // Deletion is deferred because the dialog's own code may be running. The entry keeps the
    // current update depth: one queued at depth 1 survives a nested update at depth 2 and is freed
    // by ProcessSafeDeleteList back at depth 1.
    if (deleteDialog)
        QueueWidgetDeletion(d);
    return true;
}

// The dialog id is folded into the button id: for dialog 5, button 1000 arrives as 2005 and 1001
// as 3005. Other buttons are dropped.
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
    // A repeat of the pending address counts as success without opening it twice, and its
    // shutdownAfter is ignored.
    if (mUrlPending && mPendingUrl == url)
        return true;
    mShutdownAfterUrl = shutdownAfter;
    mUrlPending = true;
    mPendingUrl = url;
    mUrlTime = platform::tick_count();
    std::wstring wide = widen(url);
    // ShellExecuteW reports success by a value above 32. The request then stays pending until
    // OnUrlOpened clears it.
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

size_t VelkAppBase::GetProcessMemory() {
    PROCESS_MEMORY_COUNTERS c{};
    return platform::GetProcessMemoryInfo(&c) ? c.WorkingSetSize : 0;
}

void VelkAppBase::SetClipboardText(const std::string& text) {
    // A replay leaves the user's clipboard as it is.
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
        // An open clipboard is locked to other programs, so it is closed even when it held no
        // text.
        platform::CloseClipboard();
    }
    // Recorded, and replaced by the recorded text in a replay.
    SyncStringValue(text);
    return text;
}

bool VelkAppBase::LoadFileIntoBuffer(const std::string& path, Buffer& buffer) {
    // Cleared first, so a file that can't be opened leaves an empty buffer, not old contents.
    buffer.Clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // A file of 70000 bytes comes as 65536, then 4464; the next read gives 0 and ends the loop.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    buffer.SetData(bytes.data(), int(bytes.size()));
    return true;
}

} // namespace Velk
