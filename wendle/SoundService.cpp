#include "wendle/SoundService.h"

#include "t/Log.h"

namespace tavik::wendle {

int play_sound(const std::string& path, bool looping, bool create) {
    if (LogEntry e = log_text_entry(info_log, "play_sound: "))
        e << path << " (looping: " << (looping ? 1 : 0) << ", create: " << (create ? 1 : 0)
          << "): no sound manager" << std::endl;
    return 0;
}

void stop_sound(int id) {
    if (LogEntry e = log_text_entry(info_log, "stop_sound: "))
        e << id << ": no sound manager" << std::endl;
}

} // namespace tavik::wendle
