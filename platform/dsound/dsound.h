// Software DirectSound: the interfaces, types and constants the sound manager
// and its channels call, mixed by our own mixer into one SDL audio device
// (44100 Hz, stereo, signed 16-bit). Secondary buffers hold 16-bit PCM at any
// rate, mono or stereo; each plays from its own cursor with its own volume
// (hundredths of a decibel), pan and frequency. The primary buffer only keeps
// a format. Buffers never commit anything ahead of the play cursor, so the
// write cursor always equals the play cursor.
//
// Every object keeps the mixer alive; the output closes when the last object
// is released. Without an output device DirectSoundCreate answers
// DSERR_NODRIVER and the caller runs silently.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/com/com.h"

// --------------------------------------------------------------- results
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;

// ------------------------------------------------------------- constants
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;

inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr DWORD DSBCAPS_STATIC = 0x2;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;

inline constexpr DWORD DSBPLAY_LOOPING = 0x1;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x1;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x4;

inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 100000;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// ----------------------------------------------------------------- types
// In files this is the 18-byte record, read and written field by field.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// dwSize must be 20.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct GUID;

// ------------------------------------------------------------ interfaces
class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) = 0;
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetCurrentPosition(DWORD bytes) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    // Read back by the channels' owners to show the pitch they set.
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
};

class IDirectSound : public IUnknown {
public:
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                      IUnknown* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                         IDirectSoundBuffer** out) = 0;
};

// Only the default device (null) without an outer object.
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer);

namespace platform::dsound {

// The master output volume of this process, 0..65535, starting at 65535.
// Output samples are scaled by value / 65535. A value above 65535 is refused
// (false) and changes nothing.
uint32_t wave_out_volume();
bool set_wave_out_volume(uint32_t value);

namespace testing {
// Every later DirectSoundCreate answers DSERR_NODRIVER.
void no_device(bool on);
// SetCooperativeLevel refuses DSSCL_PRIORITY with E_FAIL.
void refuse_priority_level(bool on);
// Called before DirectSoundCreate: no device is opened and the mixer only
// advances through `mix`.
void use_manual_clock(bool on);
// Mixes `frames` output frames of the most recently created mixer and
// returns them, interleaved left and right. Silence when no mixer lives.
std::vector<int16_t> mix(uint32_t frames);
// Mixes every voice through the general interpolating path, which the fast
// path for voices at the output rate must match sample for sample.
void force_general_path(bool on);
// Keeps every frame the device's callback produces (interleaved stereo).
void capture(bool on);
// The frames captured so far; they are handed out once.
std::vector<int16_t> take_captured();
} // namespace testing

} // namespace platform::dsound
