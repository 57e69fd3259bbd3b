// The ";"-separated lists of names, as the program reads them everywhere.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wendle/SplitList.h"

using tavik::quorvanel::split_semicolon_list;
using Pieces = std::vector<std::string>;

// A blank tail after a semicolon adds no piece: "a;" gives one and ";" a single empty one. Text of
// blanks alone still gives one empty piece, and empty text none.
TEST(SplitSemicolonList, PiecesAreTrimmedAndEmptyOnesKept) {
    const std::pair<const char*, Pieces> cases[] = {
        {"a; b ;c", {"a", "b", "c"}},
        {"a;;b", {"a", "", "b"}},
        {"x ; ;y", {"x", "", "y"}},
        {"  x  ", {"x"}},
        {"a;", {"a"}},
        {"a; \t ", {"a"}},
        {";", {""}},
        {"   ", {""}},
        {"", {}},
        {"\t\v\f\r\nq\n", {"q"}},
        {"caf\xC3\xA9;\xC2\xA0z", {"caf\xC3\xA9", "\xC2\xA0z"}}, // UTF-8 is never blank
    };
    for (const auto& [text, expected] : cases) {
        // The old entry shows that the list is replaced, not appended to, even for empty text.
        Pieces pieces{"old"};
        split_semicolon_list(pieces, text);
        EXPECT_EQ(pieces, expected) << '"' << text << '"';
    }
}
