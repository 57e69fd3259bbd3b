// Telling the player what befell their files (wendle/files/FileNotices.h): one
// message in the game's words naming each file, what happened to it and where
// a damaged one's bytes were kept, shown as the game's message box over the
// current screen, or as the program's own message box once the screens are gone.
#pragma once
#include <string>
#include <vector>

#include "wendle/files/FileNotices.h"

namespace tavik::quorvanel {

class GameSession;

// The message of the notices, one paragraph each, from the language texts
// under "root/player_files".
std::wstring player_file_notices_text(const std::vector<wendle::FileNotice>& notices);

// Takes the pending notices and shows them; false when there were none.
// When the session's screens can show a message (a screen stands), the
// game's message box (OK) is pushed over it, else the program's message box
// tells them; a headless run has the program's box too (its log line and
// stderr). Without a session only the program's box tells them.
bool show_player_file_notices(GameSession* session);

// Hands what the registry file meets to the pending notices.
void install_player_file_notices();

} // namespace tavik::quorvanel
