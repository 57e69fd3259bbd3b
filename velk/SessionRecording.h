// The part of the application's session-recording state that the recorded
// settings read and fill: whether a session is being recorded, whether a
// recording is being played back, and the recorded settings (setting key to
// value text). The application base owns this record; it restores the map
// from a recording before playback and writes it into the recording it makes.
#pragma once
#include <map>
#include <string>

namespace Velk {

struct SessionRecording {
    bool recording = false;
    bool playing = false;
    std::map<std::string, std::string> settings;
};

// The application's record (one per process).
SessionRecording& session_recording();

} // namespace Velk
