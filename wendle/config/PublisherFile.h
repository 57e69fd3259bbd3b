// "publisher/app.xml" beside the program: the element "app" with the
// language id ("language") and the publisher folder ("publisher") of this
// copy of the program.
#pragma once
#include <string>

namespace tavik::wendle {

// Fills whichever of language and publisher is empty from the file's "app"
// element, adding the attribute with its default ("en", "tavishkorn") when
// the file lacks it, and writes the file back (through a temporary) only
// when it added one. A missing file counts as empty. A file that does not
// parse, that is past the shape bounds of every XML file read from outside,
// that is larger than the configuration files' size limit (refused unread),
// or that is no regular file (a named pipe is never waited on) is left as it
// is and the reason logged: false, and neither text changes. A document whose
// root element is not "app" keeps "app" inside its root element.
bool complete_publisher_file(const std::string& file, std::string& language, std::string& publisher);

} // namespace tavik::wendle
