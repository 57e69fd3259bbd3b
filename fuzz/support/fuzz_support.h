// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput,
// which hands the bytes to one reader through the entry its real caller
// uses, and qv_fuzz_seeds, which makes the target's seed inputs with the
// project's own writers. The same target source builds two ways: with
// libFuzzer (scripts/fuzz, clang) and with the plain driver of driver_main.cpp,
// which feeds the seeds and the saved reproducers under CTest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv_fuzz {

struct Seeds {
    // name: a file name for the corpus folder.
    void add(std::string name, std::string bytes) {
        items.emplace_back(std::move(name), std::move(bytes));
    }
    std::vector<std::pair<std::string, std::string>> items;
};

// A scratch folder of this process (in memory where the system has one, or
// below QV_FUZZ_SCRATCH when that is set), removed at exit.
const std::string& folder();
// Writes the bytes to folder() + "/" + name (creating folders on the way)
// and returns that path.
std::string write_file(const std::string& name, const uint8_t* data, std::size_t size);
std::string write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& path);
// Writes every seed of the target into the folder.
void write_seeds(const std::string& to);
// Silences the log (to a file in the scratch folder) and message boxes.
void quiet();

// With QV_FUZZ_VERBOSE set, tells on stderr how a reader ended (to check
// that the seeds reach the reader's whole path).
void tell(const char* what);

// Little-endian fields for seeds and hand-made records.
std::string le32(int32_t v);
std::string le16(int16_t v);

} // namespace qv_fuzz

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
