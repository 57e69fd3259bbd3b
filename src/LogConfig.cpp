/*
 * Turns a log configuration text into settings of per-channel log filters. A tokenizer takes
 * characters from a stream buffer and hands out one token at a time; the parse loop keeps the last
 * section name as the channel and the previous token as context. A value token becomes a signed
 * level that raises or lowers the channel's thresholds for errors, warnings and information, or
 * for just one of them when its word stands right before the value. The function that reads the
 * settings file suppresses logging, opens the file and feeds it through the same loop.
 */
#include "t/LogConfig.h"

#include <cstdint>
#include <string>

#include "t/File.h"
#include "t/FileStream.h"
#include "t/Log.h"
#include "t/Raise.h"

namespace tavik {
namespace {

enum class Token {
    end,
    comment,
    directive,
    section,
    value,
    error_word,
    warning_word,
    info_word,
    other
};

// Plain comparisons on int, so kEof fails this test and the two below, and loops over peek() stop
// at the end of the input.
bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// The stream buffer returns bytes as non-negative ints, so a 0xFF byte in the text is not mistaken
// for this value.
constexpr int kEof = std::char_traits<char>::eof();

// Reads the tokens of the configuration. A token that meets the end of the
// input while it still expects a character marks the input failed and is
// not handled.
class Tokenizer {
public:
    explicit Tokenizer(std::streambuf& input) : in_(input) {}

    bool failed() const { return failed_; }
    const std::string& text() const { return text_; }

    // Each call clears the text of the token before it, so a caller must use text() before asking
    // for the next token.
    Token next() {
        text_.clear();
        skip_space();
        const int c = get();
        switch (c) {
        case kEof:
            return Token::end;
        case '#':
            while (is_letter(peek()))
                get();
            skip_space();
            rest_of_line();
            return Token::directive;
        case ';':
            rest_of_line();
            return Token::comment;
        case '/':
            if (get() == '/') {
                rest_of_line();
                return Token::comment;
            }
            return Token::other;
        case '[':
            section_name();
            return Token::section;
        case '=':
            value(0);
            return Token::value;
        case '+':
        case '-': {
            skip_space();
            const int n = peek();
            if (n == '=')
                throw_exception("NOT IMPLEMENTED");
            // Returns before value() is called, whose expect() would mark the whole input failed
            // because of a trailing sign.
            if (n == kEof)
                return Token::other;
            value(static_cast<char>(c));
            return Token::value;
        }
        // A star on its own is a value without '=' and means the same as "+*".
        case '*':
            text_ = "+*";
            return Token::value;
        case 'e':
        case 'w':
        case 'i':
            while (is_letter(peek()))
                get();
            return c == 'e' ? Token::error_word : c == 'w' ? Token::warning_word : Token::info_word;
        default:
            return Token::other;
        }
    }

private:
    int peek() { return in_.sgetc(); }
    int get() { return in_.sbumpc(); }
    // A character that must be there.
    int expect() {
        const int c = get();
        // The parse loop tests this flag before it handles a token, so a half-read one such as
        // "[net" is dropped and parsing stops there; settings applied earlier stay.
        if (c == kEof)
            failed_ = true;
        return c;
    }
    void skip_space() {
        while (is_space(peek()))
            get();
    }
    void rest_of_line() {
        for (int c = get(); c != kEof && c != '\n'; c = get())
            text_ += static_cast<char>(c);
    }

    static char escaped(int c) {
        switch (c) {
        case 'a':
            return 7;
        case 'b':
            return 8;
        case 'f':
            return 12;
        case 'n':
            return 10;
        case 'r':
            return 13;
        case 't':
            return 9;
        case 'v':
            return 11;
        default:
            return static_cast<char>(c);
        }
    }

    // Appends c to the name, taking a backslash's next character as escaped.
    bool name_char(int c) {
        // The escaped character is consumed here, before the loops in section_name() can test it,
        // so "\]" puts a bracket into the name instead of ending it.
        if (c == '\\') {
            c = expect();
            if (c == kEof)
                return false;
            text_ += escaped(c);
        } else {
            text_ += static_cast<char>(c);
        }
        return true;
    }

    void section_name() {
        skip_space();
        const int q = expect();
        if (q == kEof)
            return;
        // The name closes at the same kind of quote that opened it, so ["a'b"] names the channel
        // a'b.
        if (q == '"' || q == '\'') {
            for (int c = expect(); c != kEof && c != q && c != ']'; c = expect())
                if (!name_char(c))
                    return;
            if (failed_)
                return;
            skip_space();
            expect(); // the closing bracket
            return;
        }
        // Only leading space is skipped for an unquoted name: "[ net ]" gives "net " with the
        // trailing blank kept.
        if (!name_char(q))
            return;
        for (int c = expect(); c != kEof && c != ']'; c = expect())
            if (!name_char(c))
                return;
    }

    // A sign of 0 means that the caller saw '=' and the text may bring its own sign; otherwise the
    // sign was already consumed. "=-5" gives "-5", and "=*" gives "+*".
    void value(char sign) {
        skip_space();
        if (sign)
            text_ += sign;
        else if (peek() == '+' || peek() == '-')
            text_ += static_cast<char>(get());
        skip_space();
        const char taken = text_.empty() ? 0 : text_[0];
        const int c = expect();
        if (c == kEof)
            return;
        if (c == '*') {
            text_ = taken == '-' ? "-*" : "+*";
        } else if (is_digit(c)) {
            // Digits that run to the end of the input complete the value.
            text_ += static_cast<char>(c);
            while (is_digit(peek()))
                text_ += static_cast<char>(get());
        } else {
            // No number follows, so the sign alone decides: "-x" gives "-*", while "=x" gives a
            // bare "*", which value_of() reads as 0. The character goes back to the buffer and
            // starts the next token.
            text_ += '*';
            in_.sungetc();
        }
    }

    std::streambuf& in_;
    std::string text_;
    bool failed_ = false;
};

// "-*" and "+*" are all; other texts read as decimal numbers (0 without
// digits), saturated at 2147483647 in magnitude.
int32_t value_of(const std::string& text) {
    if (text.size() == 2 && text[1] == '*')
        return text[0] == '-' ? -kLogLevelMax : kLogLevelMax;
    bool negative = false;
    // A digit is added only while v is below the maximum, so v never exceeds 2147483646 * 10 + 9,
    // which 64 bits hold easily; the final clamp brings it back into range.
    int64_t v = 0;
    for (const char c : text) {
        if (c == '-')
            negative = true;
        else if (is_digit(c) && v < kLogLevelMax)
            v = v * 10 + (c - '0');
    }
    if (v > kLogLevelMax)
        v = kLogLevelMax;
    return static_cast<int32_t>(negative ? -v : v);
}

void apply_value(const std::string& channel, Token previous, int32_t v) {
    LogFilter* filter = find_or_create_log_filter(channel);
    int kinds[3] = {kLogError, kLogWarning, kLogInfo};
    int count = 3;
    if (previous == Token::error_word || previous == Token::warning_word ||
        previous == Token::info_word) {
        kinds[0] = previous == Token::error_word     ? kLogError
                   : previous == Token::warning_word ? kLogWarning
                                                     : kLogInfo;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        // The lowest level is handled apart: it lowers the chosen kinds to 0, where the general
        // path would pass the maximum to lower(). Otherwise "error=-3" calls lower(kLogError, 3),
        // "error=5" calls raise(kLogError, 5), and 0 calls both.
        if (v == -kLogLevelMax) {
            for (int j = i; j < count; ++j)
                filter->lower(kinds[j], 0);
            break;
        }
        if (v <= 0)
            filter->lower(kinds[i], -v);
        if (v >= 0)
            filter->raise(kinds[i], v);
    }
    // Runs after the loop, when the filter of "*" has its new values.
    if (channel == "*")
        copy_default_log_filter();
}

} // namespace

void parse_log_configuration(std::streambuf& input) {
    Tokenizer tokens(input);
    std::string channel;
    Token previous = Token::end;
    for (Token token = tokens.next(); !tokens.failed(); token = tokens.next()) {
        switch (token) {
        case Token::end:
            return;
        case Token::comment:
            // Skips the assignment to previous, so a comment between "error" and "=5" does not
            // separate the word from its value.
            continue;
        case Token::section:
            channel = tokens.text();
            // Other channels get their filter as soon as the section is named, even when no value
            // follows.
            if (channel != "*" && channel != "!")
                find_or_create_log_filter(channel);
            break;
        case Token::value:
            apply_value(channel, previous, value_of(tokens.text()));
            break;
        default:
            break;
        }
        previous = token;
    }
}

void read_log_configuration() {
    // Nothing done while reading is logged; the suppression is lifted and
    // the file closed on every path, the "NOT IMPLEMENTED" raise included.
    const LogSuppression quiet;
    // Declared before the buffer that points to it, so the buffer is destroyed first and never
    // outlives its file.
    File file;
    if (!open_with_fallbacks(file, log_file_name(".log.ini"), kOpenRead))
        return;
    io::BasicFileBuf buffer;
    buffer.set_file(&file);
    parse_log_configuration(buffer);
}

} // namespace tavik
