// The log configuration file as the start-up reads it: a file opened in text
// mode through the core file layer and parsed into the log filters.
#include <t/Exception.h>
#include <t/File.h>
#include <t/FileStream.h>
#include <t/Log.h>
#include <t/LogConfig.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = qv_fuzz::write_file("input.log.ini", data, size);
    tavik::reset_log_state_for_tests(qv_fuzz::folder() + "/fuzz.log");
    tavik::File file;
    if (!file.open(path, tavik::kOpenRead))
        return 0;
    tavik::io::BasicFileBuf buffer;
    buffer.set_file(&file);
    try {
        tavik::parse_log_configuration(buffer);
    } catch (const tavik::Exception&) {
        // "NOT IMPLEMENTED" at "+=" and "-=".
    }
    tavik::log_text_entry(tavik::warning_log, "after the configuration") << std::endl;
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("sample.log.ini", "; the master filter\r\n[!] *\r\n[*] = 0\r\n[tavik.io] info = 5\r\n"
                                "[ScreenSystem] -*\r\n[a.b] error = -2147483648 warning=+3\r\n");
    seeds.add("not_implemented.log.ini", "[x] += 1\n");
}
