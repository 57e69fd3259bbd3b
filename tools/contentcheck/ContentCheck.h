// contentcheck: checks a built program folder as the program reads it.
//
//   contentcheck [--sources MAP] [--chars LIST] PROGRAM_FOLDER
//
// It runs in the program folder with xml.pak and main.pak added and the
// folder file list built, loads every file with the program's own loader
// for its kind, follows the references between files, checks the names the
// program asks for by itself (the table of required names) and the content
// rules. It writes nothing. MAP holds "built name<TAB>source" lines (the
// content build writes it) so problems name the file under content/; LIST
// is the pack's character list ("32-126").
//
// Output: one line per problem, "SOURCE:LINE: message" (or "SOURCE:
// message"), "required by READER: message" for the required names, and
// "warning: ..." lines for files nothing refers to; then "N errors, M
// warnings". The status is 1 when there is an error.
#pragma once
#include <string>
#include <vector>

namespace contentcheck {

int Run(const std::vector<std::string>& args, std::string& out);

} // namespace contentcheck
