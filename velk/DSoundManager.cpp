/*
 * Keeps base volumes in a map by sound type: a type that was never set reads as 1.0, and looking
 * it up adds no entry.
 */
#include "velk/DSoundManager.h"

namespace Velk {

DSoundManager::DSoundManager(HWND window) : mWindow(window) {}

void DSoundManager::SetWindow(HWND window, bool) { mWindow = window; }

void DSoundManager::SetBaseVolume(int type, double volume) { mBaseVolumes[type] = volume; }

double DSoundManager::GetBaseVolume(int type) const {
    auto it = mBaseVolumes.find(type);
    return it == mBaseVolumes.end() ? 1.0 : it->second;
}

SoundInstance* DSoundManager::GetSoundInstance(int) { return nullptr; }

} // namespace Velk
