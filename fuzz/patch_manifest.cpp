// The patch manifest as the downloader reads the service's reply.
#include <vector>

#include "fuzz_support.h"
#include "wendle/patches/PatchesDownloader.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    std::vector<tavik::wendle::patches::PatchInfo> records;
    // The explicit size keeps zero bytes inside the text and is needed because the input has no
    // terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool read = tavik::wendle::patches::PatchesDownloader::read_manifest(text, "en", records);
    // The records count only when the read succeeded; a failed read is "refused" whatever the
    // vector holds.
    qv_fuzz::tell(read ? (records.empty() ? "no records" : "records") : "refused");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    // One complete record, then one whose id holds a path step and which lacks size, url and md5,
    // then one with a negative size.
    seeds.add("manifest.xml",
              "<root><patches>"
              "<patch id=\"7\" languages=\"en;de\" game_version=\"1.0\" patch_size=\"120\" "
              "url=\"http://127.0.0.1/7.pak\" md5=\"0123456789abcdef\"/>"
              "<patch id=\"../x\" languages=\"en\" game_version=\"1.0\"/>"
              "<patch id=\"8\" languages=\"en\" game_version=\"1.031\" patch_size=\"-1\"/>"
              "</patches></root>");
    seeds.add("empty.xml", "<root><patches/></root>");
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
}
