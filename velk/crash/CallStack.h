// The call stack of a crashed thread with every function's parameters and
// their values, one line per frame: "name(int* p = 00007FFC12345678(42),
// Vector3F v = {1, 2, 3});". Functions, parameters and types come from the
// modules' DWARF debug information; values are read from the dump's stack
// copy and from the crashed process. Every read is checked: an unreadable
// address gives "<bad ptr>" or "<bad string>", never a fault.
//
// The walk runs in a child process that is killed when it takes longer than
// the time-out (5000 ms), so that a stuck walk neither holds up the caller
// nor leaves a lock or a half-written stream behind in it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Velk {
class DumpModules;
}

namespace tavik {

struct CrashDump;

// The name of a base type number: 0 "no_type", 1 "void", 2 "char", 3 "WCHAR",
// 6 "int", 7 "UINT", 8 "float", 9 "BCD", 10 "bool", 13 "long", 14 "ULONG",
// 25 "currency", 26 "date", 27 "variant", 28 "complex", 29 "bit", 30 "BSTR",
// 31 "HRESULT"; any other "unknown_type".
const char* base_type_name(unsigned number);

// One parameter of a frame: its declaration and the texts of its value.
class TypeAndValue {
public:
    // Reads `size` bytes at an address of the crashed process; false when
    // they are not readable.
    using Reader = std::function<bool(uint64_t address, void* out, std::size_t size)>;

    static constexpr unsigned kTagClass = 11;   // class, structure or union
    static constexpr unsigned kTagPointer = 14; // pointer or reference
    static constexpr unsigned kTagBase = 16;    // base type

    struct Impl {
        std::string declaration;    // display name, one "*" per pointer level, a blank, the name
        std::string typeName;       // the final pointed-to type's own name
        std::string displayName;    // the display table's entry for it, else the type name
        std::string parameterName;
        unsigned pointerLevels = 0;
        bool hasAddress = false;    // the parameter lives at a known place on the stack
        uint64_t address = 0;
        unsigned tag = 0;           // of the final pointed-to type
        unsigned baseType = 0;      // its base type number, 0 when it has none
        unsigned size = 0;          // its size in bytes
        std::vector<std::string> values; // outermost first
    };

    explicit TypeAndValue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    // Fills the value texts, following the pointer levels from the address.
    void read_values(const Reader& read, const std::map<std::string, std::string>& displayNames);

    const std::string& declaration() const { return impl_->declaration; }
    const std::vector<std::string>& values() const { return impl_->values; }
    // The declaration, then " = " and the first value and, when there is a
    // second, "(" the second ")".
    std::string text() const;

private:
    std::shared_ptr<Impl> impl_;
};

class CallStack {
public:
    // Registers the display names of the known types.
    CallStack();
    virtual ~CallStack();
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;

    // The crashed thread: its dump, and the process to read memory from
    // while it lives (0: the dump's stack copy only).
    void set_context(const CrashDump* dump, uint32_t pid);
    void set_timeout_ms(int ms) { timeoutMs_ = ms; }
    // The dump's modules, opened by the caller (DumpModules::OpenForWalk)
    // and shared with its report; without them the walk opens its own.
    void set_modules(Velk::DumpModules* modules) { modules_ = modules; }

    // Runs the walk in a child process and writes its text to `out`; a walk
    // that outlasts the time-out is killed and followed by
    // "\nCallStack - log timeout error ( 5000 ms )\n".
    std::ostream& log_with_timeout(std::ostream& out);

    // The walk itself: "\nCallStack:\n\n", one line per frame (at most 512),
    // then "\n".
    virtual void walk(std::ostream& out);

    const std::map<std::string, std::string>& display_names() const { return displayNames_; }

private:
    const CrashDump* dump_ = nullptr;
    uint32_t pid_ = 0;
    Velk::DumpModules* modules_ = nullptr;
    int timeoutMs_ = 5000;
    std::map<std::string, std::string> displayNames_;
};

} // namespace tavik
