// The settings store ("registry.xml" of a product under the user's
// configuration folder) as the program's settings use it: a key of the
// product opened, its values read, one value written back.
#include <platform/files/registry.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Set once, on the first input, so that the store is looked up in the scratch folder and not
    // in the user's own configuration.
    static const bool once = [] {
        ::setenv("XDG_CONFIG_HOME", (qv_fuzz::folder() + "/config").c_str(), 1);
        return true;
    }();
    (void)once;
    qv_fuzz::write_file("config/Tav/Prod/registry.xml", data, size);
    for (const wchar_t* sub : {L"SOFTWARE\\Tav\\Prod", L"SOFTWARE\\Tav\\Prod\\Options"}) {
        HKEY key = nullptr;
        // A key that does not open leaves nothing to read or close, so the other one is tried.
        if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, sub, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            continue;
        for (const wchar_t* name : {L"PreferredX", L"", L"Name", L"Blob"}) {
            DWORD type = 0;
            BYTE bytes[64];
            // The length goes in as the buffer's room and comes out as the value's size, so it is
            // set afresh for each name.
            DWORD length = sizeof bytes;
            platform::RegQueryValueExW(key, name, nullptr, &type, bytes, &length);
            DWORD needed = 0;
            // With no buffer the call asks for the size alone, the usual first step of a caller
            // that allocates to fit.
            platform::RegQueryValueExW(key, name, nullptr, &type, nullptr, &needed);
        }
        // The number 1 as a little-endian DWORD. It is written after the reads, so the first key's
        // values are read as the input gave them.
        const uint8_t one[4] = {1, 0, 0, 0};
        platform::RegSetValueExW(key, L"Runs", 0, REG_DWORD, one, 4);
        platform::RegCloseKey(key);
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    ::setenv("XDG_CONFIG_HOME", (qv_fuzz::folder() + "/seed_config").c_str(), 1);
    for (const wchar_t* sub : {L"SOFTWARE\\Tav\\Prod", L"SOFTWARE\\Tav\\Prod\\Options"}) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        platform::RegCreateKeyExW(HKEY_CURRENT_USER, sub, 0, L"", REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition);
        // All bits set is -1 when the DWORD is read as a signed number.
        const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        platform::RegSetValueExW(key, L"PreferredX", 0, REG_DWORD, minus_one, 4);
        // The size 4 is three letters and the terminating zero; the blob's 2 leaves its literal's
        // terminator out.
        platform::RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Ann"), 4);
        platform::RegSetValueExW(key, L"Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2);
        platform::RegCloseKey(key);
    }
    // Read after both keys are closed, so one seed holds the values of the product's key and of
    // its Options key.
    seeds.add("written.xml", qv_fuzz::read_file(qv_fuzz::folder() + "/seed_config/Tav/Prod/registry.xml"));
    ::unsetenv("XDG_CONFIG_HOME");
    qv_fuzz::add_xml_shape_seeds(seeds, "registry");
}
