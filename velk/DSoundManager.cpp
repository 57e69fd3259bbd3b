#include "velk/DSoundManager.h"

namespace Velk {

DSoundManager::DSoundManager() {
    for (int i = 0; i < kMaxSounds; ++i) {
        baseVolume[i] = 1.0;
        basePan[i] = 0;
    }
}

int DSoundManager::LoadSound(const std::string& fileName) {
    int id = -1;
    LoadSoundInFreeId(fileName, id);
    return id;
}

bool DSoundManager::LoadSound(int id, const std::string&) {
    if (id < 0 || id >= kMaxSounds)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    handedOut.set(size_t(id));
    return true;
}

void DSoundManager::ReleaseSound(int id) {
    if (id < 0 || id >= kMaxSounds)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    handedOut.reset(size_t(id));
}

void DSoundManager::ReleaseSounds() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    handedOut.reset();
}

void DSoundManager::SetVolume(int soundType, double volume) {
    if (soundType >= 0 && soundType < 3)
        typeVolume[soundType] = volume;
}

double DSoundManager::GetVolume(int soundType) {
    return soundType >= 0 && soundType < 3 ? typeVolume[soundType] : 0.0;
}

bool DSoundManager::SetBaseVolume(int id, double volume) {
    if (id < 0 || id >= kMaxSounds)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    baseVolume[id] = volume;
    return true;
}

bool DSoundManager::SetBasePan(int id, int pan) {
    if (id < 0 || id >= kMaxSounds)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    basePan[id] = pan;
    return true;
}

double DSoundManager::GetBaseVolume(int id) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return id >= 0 && id < kMaxSounds ? baseVolume[id] : 0.0;
}

int DSoundManager::GetBasePan(int id) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return id >= 0 && id < kMaxSounds ? basePan[id] : 0;
}

int DSoundManager::GetFreeSoundId() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int i = 0; i < kMaxSounds; ++i)
        if (!handedOut.test(size_t(i)))
            return i;
    return -1;
}

int DSoundManager::GetNumSounds() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return int(handedOut.count());
}

void DSoundManager::GetChannelStats(int& total, int& free, int& playing) {
    total = 0;
    free = 0;
    playing = 0;
}

bool DSoundManager::LoadSoundInFreeId(const std::string& fileName, int& id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    id = GetFreeSoundId();
    if (id < 0)
        return false;
    return LoadSound(id, fileName);
}

} // namespace Velk
