/*
 * Streams a decoder through a DirectSound ring buffer of at most one second. Start stops the
 * channel, resets the cursors, fills the first part and starts the buffer; each Update then tops
 * up the space the play cursor has freed. Fill locks the region and Produce decodes into it,
 * restarting the decoder for loops and writing silence once the data ends. Where both locks are
 * held, lock_ is taken before stream_lock_, and new code has to keep that order to avoid a
 * deadlock.
 */
#include "velk/sound/DSoundChannelStream.h"

#include <algorithm>
#include <cstring>

namespace Velk {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr DWORD kStreamFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                               DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

// Sounds shorter than a second get a ring of exactly their own length.
uint32_t ring_size_of(AudioDecoder* decoder) {
    return decoder ? std::min(decoder->GetDataLength(), decoder->GetBytesPerSecond()) : 0;
}

IDirectSoundBuffer* create_ring(IDirectSound* direct_sound, AudioDecoder* decoder) {
    if (!direct_sound || !decoder)
        return nullptr;
    WAVEFORMATEX format = decoder->GetFormat();
    DSBUFFERDESC desc{20, kStreamFlags, ring_size_of(decoder), 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    if (direct_sound->CreateSoundBuffer(&desc, &buffer, nullptr) < 0)
        return nullptr;
    return buffer;
}

} // namespace

// The base class is built before decoder_, so create_ring still sees the decoder in the parameter
// before it is moved away.
DSoundChannelStream::DSoundChannelStream(SoundManager* manager, IDirectSound* direct_sound,
                                         std::unique_ptr<AudioDecoder> decoder)
    : DSoundChannel(manager, create_ring(direct_sound, decoder.get())),
      decoder_(std::move(decoder)) {
    if (decoder_) {
        bytes_per_second_ = decoder_->GetBytesPerSecond();
        data_length_ = decoder_->GetDataLength();
        ring_size_ = ring_size_of(decoder_.get());
        block_ = std::max<uint32_t>(decoder_->GetFormat().nBlockAlign, 1);
        silence_ = decoder_->GetSilenceByte();
    }
    if (buffer_)
        ApplyVolume();
}

DSoundChannelStream::~DSoundChannelStream() {
    Guard hold(stream_lock_);
    decoder_.reset();
}

void DSoundChannelStream::Release() {
    DSoundChannel::Release();
    Guard hold(stream_lock_);
    decoder_.reset();
}

DWORD DSoundChannelStream::PlayFlags() {
    // A ring smaller than the data must wrap around while it is refilled, even for a sound played
    // once. Only a sound that fits whole and does not loop may run off the buffer's end.
    return looping_ || ring_size_ < data_length_ ? DSBPLAY_LOOPING : 0;
}

bool DSoundChannelStream::Play(bool looping, bool auto_release) {
    return Start(looping, auto_release, true);
}

bool DSoundChannelStream::Start(bool looping, bool auto_release, bool restart_decoder) {
    Guard hold(lock_);
    Stop();
    end_reached_ = false;
    end_start_ = end_stop_ = 0;
    write_cursor_ = 0;
    looping_ = looping;
    // Set before Resume below, which would otherwise call Play and come back here.
    played_ = true;
    auto_release_ = auto_release;
    if (restart_decoder) {
        Guard decoding(stream_lock_);
        if (decoder_)
            decoder_->restart();
    }
    if (!buffer_)
        return false;
    uint32_t first = ring_size_ / 4;
    first -= first % block_;
    // A quarter of the ring in whole blocks, but at least one block: a ring of 8 bytes with 4-byte
    // blocks gives 2, rounded down to 0 and raised to 4. Taking the smaller of block and ring as
    // lower bound keeps the clamp valid for an empty ring.
    Fill(std::clamp(first, std::min(block_, ring_size_), ring_size_));
    return Resume();
}

void DSoundChannelStream::SetPosition(float seconds) {
    Guard hold(lock_);
    if (!IsPlaying())
        return;
    Stop();
    {
        Guard decoding(stream_lock_);
        const double wanted = std::clamp(double(seconds) * bytes_per_second_, 0.0, 4294967295.0);
        uint32_t bytes = static_cast<uint32_t>(wanted);
        // A looping sound wraps: 3.5 seconds at 88200 bytes per second is 308700, which in 176400
        // bytes of data becomes 132300, or 1.5 seconds.
        if (looping_ && data_length_)
            bytes %= data_length_;
        bytes -= bytes % block_;
        if (decoder_)
            decoder_->seek(bytes);
    }
    // The decoder must not be restarted here, or the seek above would be lost.
    Start(looping_, false, false);
}

void DSoundChannelStream::Update() {
    DSoundChannel::Update();
    Guard hold(lock_);
    if (!buffer_ || !IsPlaying() || ring_size_ == 0)
        return;
    DWORD play = 0;
    if (buffer_->GetCurrentPosition(&play, nullptr) < 0)
        return;
    if (end_reached_) {
        // The silent stretch may run past the ring's end, so the play cursor is also tested one
        // ring further on. In a ring of 1000 with silence from 950 to 1150, a cursor at 40 counts
        // as 1040 and stops the channel.
        const uint64_t p = play;
        if ((p > end_start_ && p < end_stop_) ||
            (p + ring_size_ > end_start_ && p + ring_size_ < end_stop_)) {
            Stop();
            return;
        }
    }
    // The space between write and play cursor is what has been played. With a ring of 1000, play
    // at 100 and write at 900 give -800, which wraps to 200. Equal cursors count as no space.
    int64_t available = int64_t(play) - int64_t(write_cursor_);
    if (available < 0)
        available += ring_size_;
    // At most a quarter ring per pass, which bounds the decoding done in one Update.
    available = std::min<int64_t>(available, ring_size_ / 4);
    available -= available % block_;
    if (available > 0)
        Fill(static_cast<uint32_t>(available));
}

void DSoundChannelStream::Fill(uint32_t bytes) {
    Guard hold(lock_);
    if (!buffer_ || bytes == 0)
        return;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (buffer_->Lock(write_cursor_, bytes, &p1, &n1, &p2, &n2, 0) < 0)
        return;
    Produce(static_cast<uint8_t*>(p1), n1);
    // The first locked part stops at the ring's end, so the cursor can reach the ring size; it has
    // to wrap before the second part, which starts at 0.
    if (write_cursor_ >= ring_size_)
        write_cursor_ -= ring_size_;
    if (p2 && n2) {
        Produce(static_cast<uint8_t*>(p2), n2);
        if (write_cursor_ >= ring_size_)
            write_cursor_ -= ring_size_;
    }
    buffer_->Unlock(p1, n1, p2, n2);
}

void DSoundChannelStream::Produce(uint8_t* destination, uint32_t bytes) {
    bool restarted = false;
    while (bytes > 0) {
        int got = 0;
        {
            Guard decoding(stream_lock_);
            if (decoder_)
                got = decoder_->decode(destination, bytes);
        }
        if (got > 0) {
            // Guards the locked region should a decoder report more than was asked for.
            const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(got), bytes);
            destination += n;
            bytes -= n;
            write_cursor_ += n;
            restarted = false;
            continue;
        }
        // A decoder that yields nothing right after a restart ends the data.
        if (!looping_ || restarted)
            break;
        Guard decoding(stream_lock_);
        if (decoder_)
            decoder_->restart();
        restarted = true;
    }
    if (bytes == 0)
        return;
    if (!end_reached_) {
        // Marked once, where the sound stops; later fills only push end_stop_ further. end_stop_
        // is not wrapped, unlike the write cursor, and Update relies on that.
        end_start_ = end_stop_ = write_cursor_;
        end_reached_ = true;
    }
    std::memset(destination, silence_, bytes);
    end_stop_ += bytes;
    write_cursor_ += bytes;
}

} // namespace Velk
