// The statistics client's state file, read as its start reads it (lines read
// before damage stay queued), and the computer-id file of its own.
#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/net/WebStatistics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    // The same input drives both readers: here it is the state stream, and below it is written out
    // as the computer-id file.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tavik::wendle::WebStatistics client;
    const bool read = tavik::wendle::read_stream_bytes(
        bytes, [&client](tavik::io::IStream& in) { client.read_state(in); });
    qv_fuzz::tell(read ? "loaded" : "refused");
    // This runs after a refused state as well, so adding to and reading the queue is tried on
    // whatever a broken read left in the client.
    client.add_event("x");
    client.queue();
    client.load_computer_guid(qv_fuzz::write_file("guid.bin", bytes));
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    // Builds a seed as write_header followed by the body the caller writes, so both seeds share
    // one framing.
    auto file = [](const std::function<void(tavik::io::OStream&)>& write) {
        std::stringbuf buffer(std::ios::out | std::ios::binary);
        tavik::io::OStream out;
        out.attach(&buffer);
        out.write_header();
        write(out);
        out.detach();
        return buffer.str();
    };
    tavik::wendle::WebStatistics client;
    client.add_event("#start");
    client.add_event_once("#hardware&lx=800");
    seeds.add("state.bin", file([&client](tavik::io::OStream& out) { client.write_state(out); }));
    seeds.add("guid.bin", file([](tavik::io::OStream& out) {
                  // The body is an int32 of 0 followed by a 16-character string, in that order.
                  tavik::io::write_int32(out, 0);
                  tavik::io::write_string(out, std::string("0123456789abcdef"));
              }));
}
