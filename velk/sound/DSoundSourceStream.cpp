/*
 * Keeps one decoder as a template and gives each new channel a clone, so plays running at once do
 * not move each other's read position. Length queries go to the template.
 */
#include "velk/sound/DSoundSourceStream.h"

#include "velk/sound/AudioDecoder.h"
#include "velk/sound/DSoundChannelStream.h"

namespace Velk {

DSoundSourceStream::DSoundSourceStream(SoundManager* manager, IDirectSound* direct_sound,
                                       std::string file_name,
                                       std::shared_ptr<AudioDecoder> decoder)
    : DSoundSource(std::move(file_name)), manager_(manager), direct_sound_(direct_sound),
      decoder_(std::move(decoder)) {}

std::shared_ptr<DSoundChannel> DSoundSourceStream::CreateChannel() {
    return std::make_shared<DSoundChannelStream>(
        manager_, direct_sound_, std::unique_ptr<AudioDecoder>(decoder_->Clone()));
}

unsigned DSoundSourceStream::GetDataLength() {
    return decoder_->GetDataLength();
}

float DSoundSourceStream::GetLengthSeconds() {
    // A rate of zero gives a length of 0 instead of a division by zero.
    const uint32_t rate = decoder_->GetBytesPerSecond();
    return rate ? static_cast<float>(decoder_->GetDataLength()) / static_cast<float>(rate) : 0.0f;
}

} // namespace Velk
