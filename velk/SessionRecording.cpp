/*
 * Hands out one shared, mutable record, built on the first call.
 */
#include "velk/SessionRecording.h"

namespace Velk {

SessionRecording& session_recording() {
    static SessionRecording state;
    return state;
}

} // namespace Velk
