// The application base's main loop: its timing and steps, the updates, the
// drawing of frames, deferred deletion and the suspended and loading phases.
#include "velk/app/VelkAppBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "g/d3d/Device.h"
#include "platform/crash/debugger.h"
#include "platform/system/clock.h"
#include "platform/system/system.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "t/Profiler.h"
#include "velk/app/FrameProfile.h"
#include "velk/app/FrameRateOverlay.h"
#include "velk/app/SessionRecording.h"
#include "velk/common/Common.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/sound/DSoundManager.h"
#include "velk/sound/MusicInterface.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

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
    } else if (mStepMode == StepMode::kRun) {
        int before = mUpdateCount;
        Process(mAllowSleep);
        if (updated)
            *updated = mUpdateCount != before;
    } else if (mStepMode == StepMode::kHeld) {
        SleepFor(uint32_t(mFrameTime));
        mUpdateState = UPDATESTATE_PROCESS_DONE;
        DrawDirtyStuff();
    } else {
        mStepMode = StepMode::kHeld;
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

} // namespace Velk
