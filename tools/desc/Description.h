// The description files of the content build: UTF-8 text, one statement a
// line, words split at blanks; a word starting with "#" begins a comment
// that runs to the end of the line. Each
// tool gives the words their meaning; errors name the file and the line as
// "FILE:LINE: message", the form the content checker and editors know.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace contentdesc {

struct Line {
    int number = 0;                 // 1-based
    std::vector<std::string> words; // never empty
};

// An error in a description, with its place already in the text.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Description {
public:
    // Reads and splits the file; throws DescriptionError when it cannot be
    // read or holds a byte that is not UTF-8 text.
    static Description load(const std::string& path);
    // The same over text in memory, `path` naming it in errors.
    static Description parse(const std::string& path, const std::string& text);

    const std::string& path() const { return path_; }
    const std::vector<Line>& lines() const { return lines_; }

    // "PATH:LINE: message" as an exception to throw.
    DescriptionError error(const Line& line, const std::string& message) const;
    DescriptionError error(const std::string& message) const; // "PATH: message"

    // Converters of words; a word that is not a whole number of the kind
    // raises "expected a number, found 'w'" at the line.
    double number(const Line& line, std::size_t index) const;
    long integer(const Line& line, std::size_t index) const;
    // Throws unless the line holds between min and max words.
    void expect_words(const Line& line, std::size_t min, std::size_t max) const;

private:
    std::string path_;
    std::vector<Line> lines_;
};

// Writes bytes under a temporary name beside `path` and renames it over
// `path`, so a failure leaves no half-written file; throws DescriptionError.
void write_file(const std::string& path, const std::string& bytes);
// The whole file; throws DescriptionError when it cannot be read.
std::string read_file(const std::string& path);

} // namespace contentdesc
