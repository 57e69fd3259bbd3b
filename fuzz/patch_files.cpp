// The patch system's files as the start-up applier and the downloader read
// them: "delayed_actions.bin" applied over a scratch patches folder (holding
// a few files the actions may name), and "guid.bin".
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "wendle/config/PathManager.h"
#include "wendle/patches/PatchFiles.h"

namespace {

void use_scratch_folder() {
    // The initialiser runs on the first input only; later inputs reuse the same data home, paths
    // and postfix. The variable is set before the paths are reset.
    static const bool once = [] {
        ::setenv("XDG_DATA_HOME", (qv_fuzz::folder() + "/share").c_str(), 1);
        tavik::wendle::reset_paths_for_tests();
        tavik::wendle::set_postfix("Co/Game/");
        return true;
    }();
    (void)once;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    use_scratch_folder();
    namespace patches = tavik::wendle::patches;
    const std::string folder = patches::patches_folder();
    std::error_code ignored;
    // Files left by the previous input would change what this one does. The error_code form keeps
    // a failed removal from throwing.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(patches::computer_id_folder(), ignored);
    // write_file takes names relative to qv_fuzz::folder(), so that prefix and its slash are cut:
    // with "/w" as the folder, "/w/share/p/" becomes "share/p/". File names are appended directly,
    // so the result has to end in a slash.
    const std::string base = folder.substr(qv_fuzz::folder().size() + 1);
    for (const char* name : {"1.pak", "1.tmp", "a/b.pak"})
        qv_fuzz::write_file(base + name, std::string("x"));
    qv_fuzz::write_file(base + "delayed_actions.bin", data, size);
    patches::apply_delayed_actions();
    const std::string ids = patches::computer_id_folder().substr(qv_fuzz::folder().size() + 1);
    qv_fuzz::write_file(ids + "guid.bin", data, size);
    qv_fuzz::tell(patches::load_or_create_computer_id().empty() ? "empty id" : "id");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    const std::string head = std::string("tavik::io::Stream") + qv_fuzz::le32(2);
    // A string is stored as a 32-bit byte count and then its bytes, without a terminator:
    // str("1.pak") takes 4 + 5 = 9 bytes.
    auto str = [](const std::string& s) { return qv_fuzz::le32(static_cast<int32_t>(s.size())) + s; };
    seeds.add("actions.bin", head + qv_fuzz::le32(2) + qv_fuzz::le32(0) + str("1.pak") + str("") +
                                 qv_fuzz::le32(0) + qv_fuzz::le32(0) + str("1.tmp") + str("1.pak") +
                                 qv_fuzz::le32(1));
    // Starts with -2 where the seed above has 2, and spells with a backslash the file that each
    // run creates as "a/b.pak".
    seeds.add("minus_two.bin", head + qv_fuzz::le32(-2) + qv_fuzz::le32(1) + qv_fuzz::le32(0) +
                                   str("a\\b.pak") + str("") + qv_fuzz::le32(0));
    seeds.add("guid.bin", head + qv_fuzz::le32(0) + str("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
}
