// A play of a streamed sound: its own clone of the source's decoder and a
// ring buffer of at most one second that the sound thread refills, at most a
// quarter of the ring per pass, between the write cursor and the play
// cursor. Looping restarts the decoder; when the data runs out the ring gets
// silence and the channel stops as soon as the silence plays (also when a
// looping decoder yields nothing right after a restart, so the sound thread
// never spins).
//
// Lock order: the channel lock, then the stream lock (the decoder). The
// ring's cursors are kept under the channel lock.
#pragma once
#include <memory>

#include "velk/sound/AudioDecoder.h"
#include "velk/sound/DSoundChannel.h"

namespace Velk {

class DSoundChannelStream : public DSoundChannel {
public:
    // Takes over the decoder clone; without a buffer the channel stays silent.
    DSoundChannelStream(SoundManager* manager, IDirectSound* direct_sound,
                        std::unique_ptr<AudioDecoder> decoder);
    ~DSoundChannelStream() override;

    void Release() override;
    // From the decoder's start; fills the first quarter of the ring.
    bool Play(bool looping, bool auto_release) override;
    // Only while playing: continues at that point (modulo the length when
    // looping), with auto-release off.
    void SetPosition(float seconds) override;
    // The fade step, then the refill.
    void Update() override;
    // A playing stream needs its refills.
    bool NeedsUpdates() override { return DSoundChannel::NeedsUpdates() || IsPlaying(); }

    uint32_t GetRingSize() const { return ring_size_; }

protected:
    DWORD PlayFlags() override;
    void OnResumed() override { ApplyVolume(); }

private:
    bool Start(bool looping, bool auto_release, bool restart_decoder);
    void Fill(uint32_t bytes);
    void Produce(uint8_t* destination, uint32_t bytes);

    std::recursive_mutex stream_lock_;
    std::unique_ptr<AudioDecoder> decoder_;
    bool looping_ = false;
    bool end_reached_ = false;
    uint64_t end_start_ = 0;
    uint64_t end_stop_ = 0;
    uint32_t data_length_ = 0;
    uint32_t ring_size_ = 0;
    uint32_t block_ = 1;
    uint8_t silence_ = 0;
    uint32_t write_cursor_ = 0;
};

} // namespace Velk
