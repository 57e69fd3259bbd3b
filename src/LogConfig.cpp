#include "t/Log.h"

namespace tavik {

// The reader of the ".log.ini" file next to the executable. Until it is
// written, no configuration is read: logging stays as the program entry left
// it, which is what a missing file gives.
void read_log_configuration() {}

} // namespace tavik
