// The registry keys of the product: everything under
// HKEY_CURRENT_USER\SOFTWARE\<company>\<product> lives in the file
// $XDG_CONFIG_HOME/<company>/<product>/registry.xml (~/.config by default);
// no other key exists. A company's tree shared by its products (such as
// "Software\Tavishkorn\CommonParam", where the window position is kept) is
// such a tree too, in .../Tavishkorn/CommonParam/registry.xml. The value with
// an empty name is the key's default value. Each value keeps its type and its exact bytes; names
// compare ASCII case-insensitively. RegCloseKey writes a changed file with
// write_file_safely (platform/files/safe_write.h; a failed write leaves no
// temporary file, and the safe writer's test hook makes it fail). A
// file that is not well-formed, holds a bad type or bad bytes, or is nested
// too deeply or holds too many elements (platform/files/xml_shape.h), is
// renamed "registry.xml.bad" (".bad.1", ... beside an earlier one) and an empty tree
// is used, with a diagnostic line; so is a file larger than
// kRegistryFileSizeLimit, unread. A file that cannot be opened or read is
// left as it is, never written over, and an empty tree used. Key texts keep
// their "\": they are key paths.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_WRITE_FAULT = 29;
inline constexpr long ERROR_MORE_DATA = 234;

inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

namespace platform {

// The largest registry file read: the program keeps a few values in it, a
// few hundred bytes; a larger file is damage.
inline constexpr std::uint64_t kRegistryFileSizeLimit = 1 << 20;

long RegOpenKeyExW(HKEY root, const wchar_t* sub_key, DWORD options, DWORD access, HKEY* key);
long RegCreateKeyExW(HKEY root, const wchar_t* sub_key, DWORD reserved, const wchar_t* key_class,
                     DWORD options, DWORD access, void* security, HKEY* key, DWORD* disposition);
long RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD length);
long RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* length);
long RegCloseKey(HKEY key);

// What the registry file met, handed to the sink the program installs:
// set aside (kept names the copy), left as it is because it could not be
// read, or a write that failed (once per file and run).
enum class RegistryFileEvent { set_aside, not_opened, not_saved };
using RegistryFileSink =
    std::function<void(RegistryFileEvent event, const std::string& path, const std::string& kept)>;
void set_registry_file_sink(RegistryFileSink sink);

// From now on every change stays in memory: later reads see it and no
// registry file is written (a playback of a recording leaves the player's
// files as it found them). false, for tests, forgets what was kept.
void keep_registry_in_memory(bool keep);

} // namespace platform
