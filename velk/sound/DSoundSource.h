// A loaded sound, held by the sound manager under its id; each play of it is
// a channel the source creates. Channels keep their own buffer or decoder,
// so they play on after the source is gone.
#pragma once
#include <memory>
#include <string>

namespace Velk {

class DSoundChannel;

class DSoundSource {
public:
    explicit DSoundSource(std::string file_name) : file_name_(std::move(file_name)) {}
    virtual ~DSoundSource() = default;
    DSoundSource(const DSoundSource&) = delete;
    DSoundSource& operator=(const DSoundSource&) = delete;

    virtual std::shared_ptr<DSoundChannel> CreateChannel() = 0;
    // Bytes held in memory for the sound.
    virtual unsigned GetMemorySize() = 0;
    // Decoded PCM bytes.
    virtual unsigned GetDataLength() = 0;
    virtual float GetLengthSeconds() = 0;

    // The name as passed to LoadSound, extension included.
    const std::string& GetFileName() const { return file_name_; }

private:
    std::string file_name_;
};

} // namespace Velk
