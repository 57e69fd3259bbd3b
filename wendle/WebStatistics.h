// The process-wide usage statistics client. Nothing here queues or sends
// yet: every report is dropped.
#pragma once
#include <string>

namespace tavik::wendle {

class WebStatistics {
public:
    static WebStatistics& instance();

    // A click at screen coordinates for the heat map of a screen.
    void heatmap(const std::string& group, const std::string& location, int x, int y);

private:
    WebStatistics() = default;
};

} // namespace tavik::wendle
