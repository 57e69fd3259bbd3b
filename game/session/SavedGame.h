// The saved game: one object stream holding one Game record (version 3):
// the game holder, the mode name, the farms and towns in location order, the
// location, the inventory, the weapon, money, days, experience, the open
// towns and farms, the quest-item counters, the skills, the marks, the
// tutorials, the helper and the item catalogue.
#pragma once

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Game;

io::OStream& write_game(io::OStream& stream, const Game& game);
// Fills an empty game and rebuilds what follows from it: the holder's game,
// the catalogue (from the data, the quest items, then the saved one), the
// ridges' location, the day's marks; the mark "debug" is dropped and the
// items marked removed are swept. Versions below 1 lack the money earned
// (it becomes the money), below 2 the totals, below 3 the catalogue; higher
// versions read as 3. Counts beyond the bytes left fail the stream.
io::IStream& read_game(io::IStream& stream, Game& game);
// Version 0, the location, on-farm and in-town flags.
void write_location_record(io::OStream& stream, const Game& game);

} // namespace tavik::quorvanel
