/*
 * Holds the output format of a decoder: all zero at first, set to 16-bit PCM by SetPcm16Format.
 */
#include "velk/sound/AudioDecoder.h"

namespace Velk {

AudioDecoder::AudioDecoder() : format_{0, 0, 0, 0, 0, 0, 0} {}

uint32_t AudioDecoder::GetBytesPerSecond() const {
    // The product is formed in 64 bits: 16 * 2 * 44100 / 8 gives 176400.
    return static_cast<uint32_t>(uint64_t(format_.wBitsPerSample) * format_.nChannels *
                                 format_.nSamplesPerSec / 8);
}

void AudioDecoder::SetPcm16Format(uint16_t channels, uint32_t rate) {
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = channels;
    format_.nSamplesPerSec = rate;
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = static_cast<uint16_t>(channels * 2);
    format_.nAvgBytesPerSec = format_.nBlockAlign * rate;
    format_.cbSize = 0;
}

} // namespace Velk
