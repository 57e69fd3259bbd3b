// What start-up reads once from the game's data files and hands on to the
// rest of the game: the language and the publisher folder. The application
// holds the values it read; the profile paths keep the publisher folder it
// handed them. Nothing here remembers a file it read.
#pragma once
#include <string>

namespace tavik::quorvanel {

struct StartupValues {
    // "language/@lang" of "xml/language_id.xml" ("en").
    std::string language_id;
    // "path/@folder" of "xml/publisher.xml".
    std::string publisher_folder;
};

// Reads both files through the pak layer, every call: a missing file or
// attribute leaves its text empty.
StartupValues read_startup_values();

// The publisher folder that start-up stores (from "xml/publisher.xml"); the
// profile paths append it to the user data folder. Empty until stored.
std::string publisher_folder();
void set_publisher_folder(const std::string& folder);

} // namespace tavik::quorvanel
