/*
 * Hands out one client, built on first use, whose report ignores its arguments.
 */
#include "wendle/WebStatistics.h"

namespace tavik::wendle {

WebStatistics& WebStatistics::instance() {
    static WebStatistics client;
    return client;
}

void WebStatistics::heatmap(const std::string&, const std::string&, int, int) {}

} // namespace tavik::wendle
