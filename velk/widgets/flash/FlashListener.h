// What a Flash widget reports: the end of its movie and the movie's
// commands (command and arguments in UTF-8).
#pragma once
#include <string>

namespace Velk {

class FlashListener {
public:
    virtual ~FlashListener() = default;
    virtual void MovieEnded(int id) = 0;
    virtual void MovieCommand(int id, const std::string& command, const std::string& arguments) = 0;
};

} // namespace Velk
