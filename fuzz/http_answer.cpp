// An HTTP answer as the transfer's worker meets it: the bytes arrive in
// pieces whose sizes the input's first byte chooses, then the peer closes.
// The answer must read the same in one piece as in those pieces, and the
// body can never hold more than the bytes that came.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "velk/net/HTTPTransfer.h"

namespace {

using Parser = Velk::HTTPTransfer::AnswerParser;

struct Outcome {
    Parser::Progress progress;
    int failure;
    int32_t length;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

// Feeds the answer in pieces of `piece` bytes (0: in one), then closes.
Outcome read(std::string_view answer, std::size_t piece) {
    Parser parser;
    Outcome out{};
    if (piece == 0)
        piece = answer.size() + 1;
    for (std::size_t at = 0; at < answer.size() && parser.GetProgress() == Parser::kMore; at += piece) {
        parser.Add(answer.substr(at, piece));
        out.body += parser.TakeBody();
    }
    parser.Close();
    out.body += parser.TakeBody();
    out.progress = parser.GetProgress();
    out.failure = parser.GetFailure();
    out.length = parser.GetContentLength();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, 1 to 32 bytes.
    const std::size_t piece = std::size_t(data[0] % 32) + 1;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = read(answer, 0);
    const Outcome pieces = read(answer, piece);
    if (!(whole == pieces) || whole.body.size() > answer.size() ||
        (whole.progress == Parser::kFailed) != (whole.failure != 0) ||
        whole.progress == Parser::kMore)
        std::abort();
    qv_fuzz::tell(whole.progress == Parser::kEnded ? "ended" : "failed");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    const std::string head = "HTTP/1.1 200 OK\r\n";
    // Piece sizes 1, 5 and 32 (first byte 0, 4, 31).
    for (const char piece : {'\0', '\4', '\37'}) {
        const std::string p(1, piece);
        const std::string n = std::to_string(int(piece) + 1);
        seeds.add("chunked_" + n,
                  p + head + "Transfer-Encoding: chunked\r\n\r\n" +
                      "5\r\nhello\r\n1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n");
        seeds.add("length_" + n, p + head + "Content-Length: 11\r\nServer: x\r\n\r\nhello world");
        seeds.add("close_" + n, p + head + "Content-Type: text/plain\r\n\r\nuntil the close");
    }
    seeds.add("not_found", std::string(1, '\2') + "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot");
    seeds.add("refused_length", std::string(1, '\2') + head + "Content-Length: abc\r\n\r\nabc");
    seeds.add("short_of_length", std::string(1, '\2') + head + "Content-Length: 100\r\n\r\nshort");
    seeds.add("identity", std::string(1, '\6') + head + "Transfer-Encoding: identity\r\nContent-Length: 2\r\n\r\nok");
}
