/*
 * Creates software sound buffers and mixes them into 16-bit stereo output. DirectSoundCreate
 * builds a Mixer, opens its SDL device unless the manual clock is on, and wraps it in a
 * DirectSound, whose secondary buffers each register a Voice with that Mixer. Callers change
 * samples, cursor and gains through a buffer, while the SDL callback or testing::mix pulls frames
 * through Mixer::mix; both sides meet under the mixer's lock. Device and buffers share ownership
 * of the Mixer, whose destructor closes the output.
 */
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/dsound/mixer.h"

namespace platform::dsound {
namespace {

// One value for the whole process: it scales the output of each mixer, not of one device.
std::atomic<uint32_t> g_master{65535};
std::atomic<bool> g_no_device{false};
std::atomic<bool> g_refuse_priority{false};
std::atomic<bool> g_manual_clock{false};
std::atomic<bool> g_capture{false};
std::atomic<bool> g_general_path{false};

// The most recently created mixer, for the manual clock and the capture.
std::mutex g_current_lock;
// Weak, so that remembering the mixer here does not keep its audio output open after the last
// object is released.
std::weak_ptr<Mixer> g_current;
// Frames left behind by mixers already destroyed, waiting for take_captured. Guarded by
// g_current_lock.
std::vector<int16_t> g_captured;

// The derived fields must agree with the rest, because later code divides by nBlockAlign and sizes
// frames with it. Stereo at 22050 Hz needs nBlockAlign 4 and nAvgBytesPerSec 88200.
bool valid_secondary_format(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           f.wBitsPerSample == 16 && f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 200000 &&
           f.nBlockAlign == f.nChannels * 2 && f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

// Looser than the secondary check: 8-bit is accepted and the derived fields are not compared,
// since mixing does not read the primary format.
bool valid_primary_format(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 &&
           f.nSamplesPerSec <= 200000;
}

// Runs on SDL's audio thread. A stereo 16-bit frame takes 4 bytes, so a len of 4096 asks for 1024
// frames. The mixer's lock is held throughout, so a buffer call that needs it waits until the
// block is mixed.
void sdl_callback(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(userdata);
    const uint32_t frames = static_cast<uint32_t>(len) / 4;
    auto* out = reinterpret_cast<int16_t*>(stream);
    std::lock_guard<std::mutex> hold(mixer->lock);
    mixer->mix(out, frames);
    if (mixer->capturing)
        mixer->captured.insert(mixer->captured.end(), out, out + frames * 2);
}

// ------------------------------------------------------------- buffers
class BufferBase : public IDirectSoundBuffer {
public:
    explicit BufferBase(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone once the object deletes itself.
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    std::shared_ptr<Mixer> mixer_;
    // Starts at 1: the creator owns the first reference and must not call AddRef for it.
    std::atomic<ULONG> refs_{1};
};

// The primary buffer only holds a format.
class PrimaryBuffer final : public BufferBase {
public:
    explicit PrimaryBuffer(std::shared_ptr<Mixer> mixer) : BufferBase(std::move(mixer)) {
        format_ = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    }
    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!format)
            return DSERR_INVALIDPARAM;
        // The level starts at 0, so a format is refused until SetCooperativeLevel has stored
        // DSSCL_PRIORITY in the shared mixer.
        if (mixer_->level.load() != DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        if (!valid_primary_format(*format))
            return DSERR_BADFORMAT;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        format_ = *format;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        if (!format || size < 18)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        *format = format_;
        if (written)
            *written = 18;
        return DS_OK;
    }
    // There is no sample memory behind this buffer, so locking, playing and seeking fail, while
    // Stop succeeds and the status and position read as 0.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override {
        return DSERR_INVALIDCALL;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT GetStatus(DWORD* status) override {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }

private:
    WAVEFORMATEX format_;
};

class SecondaryBuffer final : public BufferBase {
public:
    SecondaryBuffer(std::shared_ptr<Mixer> mixer, DWORD flags, const WAVEFORMATEX& format,
                    std::shared_ptr<std::vector<int16_t>> samples)
        : BufferBase(std::move(mixer)), flags_(flags), format_(format) {
        // The voice is filled in completely before it joins the mixer's list, because the audio
        // thread can visit it as soon as the lock is released.
        voice_.samples = std::move(samples);
        voice_.channels = format.nChannels;
        voice_.frames = static_cast<uint32_t>(voice_.samples->size() / format.nChannels);
        voice_.set_frequency(format.nSamplesPerSec);
        std::lock_guard<std::mutex> hold(mixer_->lock);
        // The mixer keeps a plain pointer into this object, so the buffer must stay at its address
        // until the destructor removes the entry.
        mixer_->voices.push_back(&voice_);
    }
    ~SecondaryBuffer() override {
        // The guard ends with this body, before the base class drops mixer_. If that was the last
        // reference, the device is closed without the lock held; otherwise closing could wait for
        // a callback that waits for the lock.
        std::lock_guard<std::mutex> hold(mixer_->lock);
        std::erase(mixer_->voices, &voice_);
    }

    // A duplicate: same samples, flags, format, volume, pan and frequency;
    // stopped at 0.
    SecondaryBuffer* duplicate() {
        // The constructor takes the mixer's lock itself, so the lock is taken here only
        // afterwards; std::mutex cannot be locked twice by one thread. The copy is already in the
        // list by then but not playing, so it stays silent.
        auto* copy = new SecondaryBuffer(mixer_, flags_, format_, voice_.samples);
        std::lock_guard<std::mutex> hold(mixer_->lock);
        // The fields are set directly rather than through SetVolume and SetPan, which would refuse
        // when the capability flags are absent.
        copy->voice_.volume = voice_.volume;
        copy->voice_.pan = voice_.pan;
        copy->voice_.set_frequency(voice_.frequency);
        copy->voice_.update_gains();
        return copy;
    }

    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        if (!format || size < 18)
            return DSERR_INVALIDPARAM;
        *format = format_;
        if (written)
            *written = 18;
        return DS_OK;
    }
    // Hands out a staging copy of the range instead of the samples, so mixing goes on with the old
    // data until Unlock copies the new data back. A range past the end wraps to the start and
    // comes back in two parts. One lock at a time is allowed per buffer.
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                 DWORD flags) override {
        const uint32_t size = byte_size();
        if (!p1 || !n1 || offset >= size || bytes == 0 || bytes > size || flags != 0)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        if (locked_)
            return DSERR_INVALIDCALL;
        const uint64_t end = uint64_t(offset) + bytes;
        lock_offset_ = offset;
        // With a size of 1000, offset 900 and 300 bytes, end is 1200: the first part has 100
        // bytes, the second 200 from the start of the buffer.
        lock_n1_ = static_cast<uint32_t>(std::min<uint64_t>(end, size) - offset);
        lock_n2_ = end > size ? static_cast<uint32_t>(end - size) : 0;
        // A wrapping range needs somewhere to return its second part. locked_ is still false here,
        // so the failed call leaves no lock open.
        if (lock_n2_ && !p2)
            return DSERR_INVALIDPARAM;
        // Both parts sit back to back in one block, the second beginning at lock_n1_. Unlock
        // checks its pointers against this layout.
        staging_.resize(size_t(lock_n1_) + lock_n2_);
        const auto* bytes_in = reinterpret_cast<const uint8_t*>(voice_.samples->data());
        std::memcpy(staging_.data(), bytes_in + offset, lock_n1_);
        if (lock_n2_)
            std::memcpy(staging_.data() + lock_n1_, bytes_in, lock_n2_);
        locked_ = true;
        *p1 = staging_.data();
        *n1 = lock_n1_;
        if (p2)
            *p2 = lock_n2_ ? staging_.data() + lock_n1_ : nullptr;
        if (n2)
            *n2 = lock_n2_;
        return DS_OK;
    }
    // Accepts only the pointers Lock gave out, with counts no larger than it granted. Smaller
    // counts copy back just that many bytes. A refused call leaves the lock open, so the caller
    // can try again.
    HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override {
        std::lock_guard<std::mutex> hold(mixer_->lock);
        if (!locked_ || p1 != staging_.data() || n1 > lock_n1_ || n2 > lock_n2_ ||
            (lock_n2_ && n2 && p2 != staging_.data() + lock_n1_))
            return DSERR_INVALIDPARAM;
        // The samples are shared with duplicates, so the new data is heard in them too.
        auto* bytes_out = reinterpret_cast<uint8_t*>(voice_.samples->data());
        std::memcpy(bytes_out + lock_offset_, staging_.data(), n1);
        if (n2)
            std::memcpy(bytes_out, staging_.data() + lock_n1_, n2);
        locked_ = false;
        return DS_OK;
    }
    // Continues from the current cursor instead of rewinding. On a buffer already playing, only
    // the looping flag can change.
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if (flags & ~DSBPLAY_LOOPING)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        voice_.playing = true;
        return DS_OK;
    }
    HRESULT Stop() override {
        std::lock_guard<std::mutex> hold(mixer_->lock);
        // The cursor stays where it is, so a later Play resumes there. To restart from the
        // beginning, call SetCurrentPosition(0) as well.
        voice_.playing = false;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        *status = voice_.playing ? DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard<std::mutex> hold(mixer_->lock);
        // The upper 32 bits of the position are the whole source frame; the fraction is dropped.
        // Frame 10 of a stereo buffer is reported as byte 40.
        const DWORD at = static_cast<DWORD>(voice_.position >> 32) * format_.nBlockAlign;
        if (play)
            *play = at;
        if (write)
            *write = at;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD bytes) override {
        if (bytes >= byte_size())
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        // Rounds down to a whole frame and clears the fraction: byte 10 of a stereo buffer becomes
        // frame 2, which reads back as byte 8.
        voice_.position = uint64_t(bytes / format_.nBlockAlign) << 32;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        voice_.volume = volume;
        // The gains are cached for the mixing loops, so each change of volume or pan must
        // recompute them under the same lock.
        voice_.update_gains();
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override {
        if (!(flags_ & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        voice_.pan = pan;
        voice_.update_gains();
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override {
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        voice_.set_frequency(frequency);
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> hold(mixer_->lock);
        *frequency = voice_.frequency;
        return DS_OK;
    }

private:
    uint32_t byte_size() const { return voice_.frames * format_.nBlockAlign; }

    const DWORD flags_;
    const WAVEFORMATEX format_;
    // Registered by address in the mixer's list; its changing fields are touched under the mixer's
    // lock.
    Voice voice_;
    // The open lock, under the mixer's lock.
    bool locked_ = false;
    uint32_t lock_offset_ = 0, lock_n1_ = 0, lock_n2_ = 0;
    std::vector<uint8_t> staging_;
};

// --------------------------------------------------------------- device
class DirectSound final : public IDirectSound {
public:
    explicit DirectSound(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
    ~DirectSound() override {
        // Gives up only the device's own reference; a caller still holding the primary buffer
        // keeps it, and the mixer, alive.
        if (primary_)
            primary_->Release();
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!window || (level != DSSCL_NORMAL && level != DSSCL_PRIORITY))
            return DSERR_INVALIDPARAM;
        if (level == DSSCL_PRIORITY && g_refuse_priority.load())
            return E_FAIL;
        // Stored in the mixer rather than here, because the primary buffer reads it there. It is
        // atomic, so no lock is taken.
        mixer_->level.store(level);
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                              IUnknown* outer) override {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        // Compared with the fixed value 20, not sizeof, which is larger where pointers take 8
        // bytes.
        if (!desc || outer || desc->dwSize != 20)
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwFlags != DSBCAPS_PRIMARYBUFFER || desc->dwBufferBytes != 0 ||
                desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            std::lock_guard<std::mutex> hold(primary_lock_);
            // Created on first request and then shared: each caller gets the same object with one
            // more reference, so a format set by one is seen by the others.
            if (!primary_)
                primary_ = new PrimaryBuffer(mixer_);
            primary_->AddRef();
            *out = primary_;
            return DS_OK;
        }
        constexpr DWORD allowed = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY |
                                  DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
        if (desc->dwFlags & ~allowed)
            return DSERR_INVALIDPARAM;
        // Must come before the size check below, which divides by nBlockAlign.
        if (!desc->lpwfxFormat || !valid_secondary_format(*desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        const DWORD bytes = desc->dwBufferBytes;
        // The lower limit leaves at least one stereo or two mono frames, so the mixing code can
        // subtract 1 from the frame count without wrapping below zero.
        if (bytes < 4 || bytes > 0x0FFFFFFF || bytes % f.nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        std::shared_ptr<std::vector<int16_t>> samples;
        try {
            // Zeroed samples make a new buffer silent until something is written through Lock and
            // Unlock.
            samples = std::make_shared<std::vector<int16_t>>(bytes / 2, int16_t{0});
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        *out = new SecondaryBuffer(mixer_, desc->dwFlags, f, std::move(samples));
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override {
        if (!original || !out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        // A primary buffer fails this cast and cannot be duplicated.
        auto* secondary = dynamic_cast<SecondaryBuffer*>(original);
        if (!secondary)
            return DSERR_INVALIDCALL;
        *out = secondary->duplicate();
        return DS_OK;
    }

private:
    std::shared_ptr<Mixer> mixer_;
    std::atomic<ULONG> refs_{1};
    std::mutex primary_lock_;
    PrimaryBuffer* primary_ = nullptr; // one reference held by the device
};

} // namespace

// ----------------------------------------------------------------- mixer
void Voice::set_frequency(uint32_t hz) {
    frequency = hz;
    // Source frames per output frame in 32.32 fixed point. At 22050 Hz the step is 0.5, stored as
    // 0x80000000; at 44100 Hz it is exactly 1, which the fast path looks for.
    step = (uint64_t(hz) << 32) / kOutputRate;
}

// Turns hundredths of a decibel into linear factors: -2000 gives 0.1. The minimum volume gives
// exactly 0. Pan weakens only the opposite side, so a pan of 2000 leaves the right at full gain
// and cuts the left to 0.1.
void Voice::update_gains() {
    const double volume_gain = volume <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, volume / 2000.0);
    const double left = pan > 0 ? std::pow(10.0, -pan / 2000.0) : 1.0;
    const double right = pan < 0 ? std::pow(10.0, pan / 2000.0) : 1.0;
    gain_left = volume_gain * left;
    gain_right = volume_gain * right;
}

namespace {

// The fast path of a voice at the output rate on a whole frame: samples are
// copied without interpolation, which the general path below gives exactly
// too (a fraction of 0 adds nothing).
template <int CH>
uint32_t mix_voice_unit_step(Voice& v, double* acc, uint32_t frames) {
    const int16_t* s = v.samples->data();
    const double gl = v.gain_left, gr = v.gain_right;
    // Up to the last frame, whose successor depends on looping.
    const uint32_t i = static_cast<uint32_t>(v.position >> 32);
    // A 1000-frame voice at frame 900, asked for 512 frames, yields 99 here and stops at frame
    // 999; mix_voice produces the other 413.
    const uint32_t run = std::min(frames, v.frames - i - 1);
    const int16_t* src = s + size_t(i) * CH;
    for (uint32_t n = 0; n < run; ++n) {
        if constexpr (CH == 2) {
            acc[2 * n] += src[2 * n] * gl;
            acc[2 * n + 1] += src[2 * n + 1] * gr;
        } else {
            acc[2 * n] += src[n] * gl;
            acc[2 * n + 1] += src[n] * gr;
        }
    }
    v.position += uint64_t(run) << 32;
    return run;
}

// Frames whose next frame lies inside the buffer: interpolation without any
// end to consider.
template <int CH>
void mix_inside(const int16_t* s, uint64_t& position, uint64_t step, double gl, double gr,
                double* acc, uint32_t frames) {
    constexpr double kFrac = 1.0 / 4294967296.0;
    uint64_t pos = position;
    for (uint32_t k = 0; k < frames; ++k, pos += step) {
        const size_t i = static_cast<size_t>(pos >> 32);
        // The low 32 bits divided by 2^32 give a fraction in [0, 1). Halfway between samples 100
        // and 200, t is 0.5 and the result 150.
        const double t = static_cast<double>(pos & 0xFFFFFFFFu) * kFrac;
        const double l0 = s[i * CH], l1 = s[(i + 1) * CH];
        const double l = l0 + (l1 - l0) * t;
        // A mono voice feeds the same sample to both sides; only the gains differ.
        double r = l;
        if constexpr (CH == 2) {
            const double r0 = s[i * 2 + 1], r1 = s[i * 2 + 3];
            r = r0 + (r1 - r0) * t;
        }
        acc[2 * k] += l * gl;
        acc[2 * k + 1] += r * gr;
    }
    position = pos;
}

// Adds `frames` output frames of one voice into the accumulator; CH is the
// voice's channel count.
template <int CH>
void mix_voice(Voice& v, double* acc, uint32_t frames) {
    // The flag is only a switch and guards no other data, so a relaxed load is enough. Whatever
    // the fast path leaves over falls through to the loop below.
    if (v.step == (uint64_t(1) << 32) && (v.position & 0xFFFFFFFFu) == 0 &&
        !g_general_path.load(std::memory_order_relaxed)) {
        const uint32_t done = mix_voice_unit_step<CH>(v, acc, frames);
        acc += 2 * done;
        frames -= done;
    }
    const int16_t* s = v.samples->data();
    const uint64_t end = uint64_t(v.frames) << 32;
    const uint64_t inside_end = uint64_t(v.frames - 1) << 32;
    const double gl = v.gain_left, gr = v.gain_right;
    constexpr double kFrac = 1.0 / 4294967296.0;
    uint32_t k = 0;
    while (k < frames) {
        if (v.position < inside_end) {
            // Division rounded up: the number of output frames that start before the last source
            // frame. In a 1000-frame voice at 998 with step 0.5 it is 2, for 998 and 998.5.
            const uint64_t steps = (inside_end - v.position + v.step - 1) / v.step;
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(steps, frames - k));
            mix_inside<CH>(s, v.position, v.step, gl, gr, acc + 2 * k, n);
            k += n;
            continue;
        }
        // The last frame: the next one is the first when looping, else itself.
        const uint32_t i = static_cast<uint32_t>(v.position >> 32);
        const uint32_t j = v.looping ? 0 : i;
        const double t = static_cast<double>(v.position & 0xFFFFFFFFu) * kFrac;
        const double l0 = s[size_t(i) * CH], l1 = s[size_t(j) * CH];
        const double l = l0 + (l1 - l0) * t;
        double r = l;
        if constexpr (CH == 2) {
            const double r0 = s[size_t(i) * 2 + 1], r1 = s[size_t(j) * 2 + 1];
            r = r0 + (r1 - r0) * t;
        }
        acc[2 * k] += l * gl;
        acc[2 * k + 1] += r * gr;
        ++k;
        v.position += v.step;
        if (v.position >= end) {
            if (v.looping) {
                // The remainder is kept instead of restarting at 0, so a loop does not lose its
                // fraction at the seam.
                v.position %= end;
            } else {
                v.playing = false;
                v.position = 0;
                // The rest of the chunk gets nothing from this voice, and the cursor is back at
                // the start for the next Play.
                return;
            }
        }
    }
}

} // namespace

void Mixer::mix(int16_t* out, uint32_t frames) {
    constexpr uint32_t kChunk = 512;
    double acc[kChunk * 2];
    // Read once per call, so a volume change made meanwhile takes effect from the next call.
    const double master = g_master.load() / 65535.0;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kChunk);
        // Voices add into doubles and are clipped only after summing: two voices at 30000 make
        // 60000, which ends as 32767, while a third at -30000 would bring the sum back in range.
        std::fill(acc, acc + n * 2, 0.0);
        for (Voice* v : voices) {
            if (!v->playing || v->frames == 0)
                continue;
            if (v->channels == 2)
                mix_voice<2>(*v, acc, n);
            else
                mix_voice<1>(*v, acc, n);
        }
        for (uint32_t k = 0; k < n * 2; ++k) {
            // std::lround, clamped: halves round away from zero. x - trunc(x)
            // is exact, so the test of the half is too. Within the clamp the
            // conversion to int32 truncates as trunc does, without its call.
            const double x = std::clamp(master * acc[k], -40000.0, 40000.0);
            // For 2.5, t is 2 and d is 0.5, giving 3; for -2.5 the result is -3.
            const double t = static_cast<double>(static_cast<int32_t>(x));
            const double d = x - t;
            const double r = t + static_cast<double>(d >= 0.5) - static_cast<double>(d <= -0.5);
            out[k] = static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
        }
        out += n * 2;
        frames -= n;
    }
}

Mixer::~Mixer() {
    if (device) {
        // Closing comes first: once it returns, the callback no longer runs, so voices and
        // captured can be used and destroyed without the lock.
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> hold(g_current_lock);
        // Hands over the frames not yet collected, so a capture can still be read after the last
        // sound object is released.
        if (capturing)
            g_captured.insert(g_captured.end(), captured.begin(), captured.end());
    }
}

bool Mixer::open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 1024 frames, 23 ms a callback: a sound starts within a frame or two of
    // its play, and the device's thread wakes 43 times a second, not 86.
    want.samples = 1024;
    want.callback = sdl_callback;
    want.userdata = this;
    // Set before the device opens, since the callback reads it. Switching capture on later does
    // not affect this mixer, and one on the manual clock never records.
    capturing = g_capture.load();
    // Allowing no changes makes SDL convert to the hardware's format itself, so the callback can
    // rely on 4-byte frames.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        // Balances the SDL_InitSubSystem above; with device at 0 the destructor will not do it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; callbacks begin with this call.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

uint32_t wave_out_volume() {
    return g_master.load();
}

bool set_wave_out_volume(uint32_t value) {
    if (value > 65535)
        return false;
    g_master.store(value);
    return true;
}

namespace testing {

void no_device(bool on) {
    g_no_device.store(on);
}
void refuse_priority_level(bool on) {
    g_refuse_priority.store(on);
}
void use_manual_clock(bool on) {
    g_manual_clock.store(on);
}
void capture(bool on) {
    g_capture.store(on);
}
void force_general_path(bool on) {
    g_general_path.store(on);
}

std::vector<int16_t> mix(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    std::shared_ptr<Mixer> mixer;
    {
        std::lock_guard<std::mutex> hold(g_current_lock);
        // The temporary shared pointer keeps the mixer alive while it is used after g_current_lock
        // is released.
        mixer = g_current.lock();
    }
    if (mixer) {
        std::lock_guard<std::mutex> hold(mixer->lock);
        mixer->mix(out.data(), frames);
    }
    return out;
}

// Returns frames of destroyed mixers first, then those of the newest live one. An older mixer that
// is still alive contributes only once it is destroyed.
std::vector<int16_t> take_captured() {
    std::shared_ptr<Mixer> mixer;
    std::vector<int16_t> out;
    {
        std::lock_guard<std::mutex> hold(g_current_lock);
        // The pointer is declared outside this block so that, if it ends up the last owner, the
        // mixer's destructor runs after g_current_lock is released; it takes that lock itself.
        mixer = g_current.lock();
        out.swap(g_captured);
    }
    if (mixer) {
        std::lock_guard<std::mutex> hold(mixer->lock);
        out.insert(out.end(), mixer->captured.begin(), mixer->captured.end());
        mixer->captured.clear();
    }
    return out;
}

} // namespace testing
} // namespace platform::dsound

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) {
    using namespace platform::dsound;
    if (!out || device || outer)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (g_no_device.load())
        return DSERR_NODRIVER;
    auto mixer = std::make_shared<Mixer>();
    // With the manual clock on, creation succeeds even on a machine without audio output.
    if (!g_manual_clock.load() && !mixer->open_device())
        return DSERR_NODRIVER;
    {
        std::lock_guard<std::mutex> hold(g_current_lock);
        g_current = mixer;
    }
    *out = new DirectSound(std::move(mixer));
    return DS_OK;
}
