/*
 * Prints the stack of a crashed process, one line per frame, with the parameters and whatever
 * values can be read. log_with_timeout forks a child that runs walk into a pipe, while the parent
 * collects the text and then kills the child. For each frame walk finds the function's debug
 * entry, describe_type turns a parameter's type into a declaration, read_values follows it through
 * the crashed memory, and text joins the two. The dump must be set with set_context beforehand, or
 * walk writes no frames. The display names filled in by the constructor serve both as labels and
 * as the choice of value format.
 */
#include "velk/crash/CallStack.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <streambuf>

#include "t/Minidump.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashReport.h"
#include "velk/crash/DumpModules.h"

namespace tavik {

// The numbers are shared by base_type_number, which picks one, and basic_value, which formats by
// it, so a change to one must reach all three. Debug information yields 0, 2, 3, 6, 7, 8, 10, 13
// and 14 here, and describe_type adds 1 for a pointer without a target.
const char* base_type_name(unsigned number) {
    switch (number) {
    case 0: return "no_type";
    case 1: return "void";
    case 2: return "char";
    case 3: return "WCHAR";
    case 6: return "int";
    case 7: return "UINT";
    case 8: return "float";
    case 9: return "BCD";
    case 10: return "bool";
    case 13: return "long";
    case 14: return "ULONG";
    case 25: return "currency";
    case 26: return "date";
    case 27: return "variant";
    case 28: return "complex";
    case 29: return "bit";
    case 30: return "BSTR";
    case 31: return "HRESULT";
    default: return "unknown_type";
    }
}

namespace {

// Compared as a whole with the output of qualified_name, so spacing such as "> >" matters; a
// string type spelled otherwise is printed under its full name and without a value.
constexpr const char* kStringType = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
// Counts characters, not bytes, and ends the reading when a damaged text has no terminator.
constexpr std::size_t kTextMax = 1024;

std::string pointer_text(uint64_t p) {
    // A pointer other than null has no prefix: 0x7FFE10 prints as 00000000007FFE10.
    return p ? Velk::FormatString("%016" PRIX64, p) : std::string("0x0000000000000000");
}

// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // Unicode ends at 0x10FFFF, so a larger value, easily met in damaged memory, has no
        // encoding.
        out.push_back('?');
    }
}

// A zero-ended text of `unit`-byte characters at `p`, in quotes; "<bad ptr>"
// when its first character cannot be read, "<bad string>" when a later one
// cannot. Long texts are cut.
std::string quoted_text(const TypeAndValue::Reader& read, uint64_t p, unsigned unit) {
    // The unit is the size taken from the debug information. Falling back to single bytes also
    // keeps each read within the four bytes of c.
    if (unit != 1 && unit != 2 && unit != 4)
        unit = 1;
    std::string text = "\"";
    for (std::size_t i = 0; i < kTextMax; ++i) {
        // Cleared for each character, because a read of one or two bytes leaves the upper bytes
        // untouched.
        uint32_t c = 0;
        // Reading one character at a time asks for nothing behind the terminator, so a text that
        // ends just before unreadable memory still prints.
        if (!read(p + i * unit, &c, unit))
            return i == 0 ? "<bad ptr>" : "<bad string>";
        if (c == 0)
            break;
        if (unit == 1)
            text.push_back(char(c));
        else
            append_utf8(text, c);
    }
    return text + "\"";
}

// The value text of a base type at `a`; empty for types without one.
std::string basic_value(const TypeAndValue::Reader& read, uint64_t a, unsigned baseType, unsigned size) {
    // More than 8 bytes would overrun raw, and a size of 0 would make the shift below 64, which is
    // undefined.
    if (size == 0 || size > 8)
        return {};
    uint64_t raw = 0;
    if (!read(a, &raw, size))
        return "<bad ptr>";
    const int shift = int(64 - 8 * size);
    // Moves the value's sign bit to the top and back down to extend it: the four bytes 0xFFFFFFFE,
    // shifted by 32, give -2.
    const int64_t sign = int64_t(raw << shift) >> shift;
    std::ostringstream s;
    switch (baseType) {
    case 2: return std::string("'") + char(raw) + "'";
    case 3: s << raw; break;
    case 6: case 13: case 31: s << sign; break;
    case 7: case 14: s << raw; break;
    case 8:
        if (size == 4) {
            float f;
            // Copies the bits instead of converting the number: raw 0x3F800000 prints as 1.
            std::memcpy(&f, &raw, 4);
            s << f;
        } else if (size == 8) {
            double d;
            std::memcpy(&d, &raw, 8);
            s << d;
        }
        break;
    case 10: return raw ? "true" : "false";
    default: break;
    }
    return s.str();
}

// The registered three-component types: "{x, y, z}".
std::string vector_value(const TypeAndValue::Reader& read, uint64_t a, bool floats) {
    uint32_t words[3];
    // All twelve bytes are fetched together, so a vector that is partly unreadable shows no
    // components at all.
    if (!read(a, words, sizeof words))
        return "<bad ptr>";
    std::ostringstream s;
    s << "{";
    for (int i = 0; i < 3; ++i) {
        if (i)
            s << ", ";
        if (floats) {
            float f;
            std::memcpy(&f, &words[i], 4);
            s << f;
        } else {
            s << int32_t(words[i]);
        }
    }
    s << "}";
    return s.str();
}

} // namespace

// Starts at the parameter's own place and adds one value per pointer level, then the value at the
// end of the chain. An int* holding 0x7FFE10 that points to 5 gives two values, which text prints
// as "= 00000000007FFE10(5)". Without a declaration or an address the list stays empty.
void TypeAndValue::read_values(const Reader& read, const std::map<std::string, std::string>& displayNames) {
    Impl& t = *impl_;
    t.values.clear();
    if (t.declaration.empty() || !t.hasAddress)
        return;
    uint64_t a = t.address;
    // d is the number of pointer levels still to follow. The branch for 0 returns in all cases, so
    // the unsigned counter cannot wrap.
    for (unsigned d = t.pointerLevels;; --d) {
        // The last pointer to characters is shown as the text itself, not as an address: a char*
        // gives one quoted value, a char** an address and then the text.
        if (d == 1 && (t.baseType == 2 || t.baseType == 3)) {
            uint64_t p = 0;
            t.values.push_back(read(a, &p, 8) ? quoted_text(read, p, t.size) : "<bad ptr>");
            return;
        }
        if (d == 0) {
            std::string v;
            if (t.baseType != 0) {
                v = basic_value(read, a, t.baseType, t.size);
            } else if (t.typeName == kStringType) {
                // The text through the object's data pointer.
                uint64_t p = 0;
                // The data pointer is the first member of this string type. Short texts need no
                // case of their own, as the pointer then leads into the object's own buffer.
                if (!read(a, &p, 8)) {
                    v = "<bad ptr>";
                } else {
                    v = quoted_text(read, p, 1);
                    // Here the object was readable and its data pointer was not; the other wording
                    // keeps that apart from an unreadable object.
                    if (v == "<bad ptr>")
                        v = "<bad string>";
                }
            } else {
                const auto it = displayNames.find(t.typeName);
                // The format is chosen by the short name, so renaming an entry in the constructor
                // without changing these comparisons loses the values.
                const std::string shown = it == displayNames.end() ? std::string() : it->second;
                if (shown == "Vector3F" || shown == "Point3F")
                    v = vector_value(read, a, true);
                else if (shown == "Vector3I" || shown == "Point3I")
                    v = vector_value(read, a, false);
            }
            // A class with no known format adds nothing, which leaves the bare declaration or the
            // pointers already listed.
            if (!v.empty())
                t.values.push_back(v);
            return;
        }
        uint64_t p = 0;
        // An unreadable level ends the chain, since there is no address left to follow.
        if (!read(a, &p, 8)) {
            t.values.push_back("<bad ptr>");
            return;
        }
        t.values.push_back(pointer_text(p));
        a = p;
    }
}

std::string TypeAndValue::text() const {
    std::string s = impl_->declaration;
    const auto& v = impl_->values;
    if (!v.empty()) {
        s += " = " + v[0];
        // Values after the second are not shown: an int** prints its two addresses but not the
        // number behind them.
        if (v.size() > 1)
            s += "(" + v[1] + ")";
    }
    return s;
}

// ------------------------------------------------------------------ the walk

namespace {

// The name of a type with its enclosing namespaces and classes.
std::string qualified_name(Dwarf_Die* type) {
    const char* own = dwarf_diename(type);
    std::string name = own ? own : "";
    Dwarf_Die* scopes = nullptr;
    const int n = dwarf_getscopes_die(type, &scopes);
    // Entry 0 is the type itself and the following ones lead outward, so putting each in front
    // builds the name from the inside: "Vector3<float>", "math::Vector3<float>",
    // "tavik::math::Vector3<float>". Compile units and functions are passed over. A failed lookup
    // returns a negative count and keeps the plain name.
    for (int i = 1; i < n; ++i) {
        const int tag = dwarf_tag(&scopes[i]);
        if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
            tag != DW_TAG_union_type)
            continue;
        const char* outer = dwarf_diename(&scopes[i]);
        name = std::string(outer ? outer : "(anonymous namespace)") + "::" + name;
    }
    // libdw allocates the scope array with malloc and leaves its release to the caller.
    std::free(scopes);
    return name;
}

Dwarf_Word die_size(Dwarf_Die* die) {
    Dwarf_Attribute a;
    Dwarf_Word size = 0;
    if (dwarf_attr_integrate(die, DW_AT_byte_size, &a))
        dwarf_formudata(&a, &size);
    return size;
}

// Base type numbers of the debug information's base types.
unsigned base_type_number(Dwarf_Die* die) {
    Dwarf_Attribute a;
    Dwarf_Word encoding = 0;
    if (!dwarf_attr_integrate(die, DW_AT_encoding, &a) || dwarf_formudata(&a, &encoding) != 0)
        return 0;
    const Dwarf_Word size = die_size(die);
    const char* name = dwarf_diename(die);
    // Tested before the encoding, because a four-byte signed wchar_t would otherwise count as an
    // int.
    if (name && !std::strcmp(name, "wchar_t"))
        return 3;
    switch (encoding) {
    case DW_ATE_boolean: return 10;
    case DW_ATE_float: return size == 4 || size == 8 ? 8 : 0;
    case DW_ATE_signed_char:
    case DW_ATE_unsigned_char: return 2;
    case DW_ATE_UTF: return size == 1 ? 2 : size == 2 ? 3 : size == 4 ? 7 : 0;
    // Narrower integers share the number of int, so a two-byte short gives 6; basic_value still
    // reads it at its true size. A 16-byte integer gives 0 and gets no value.
    case DW_ATE_signed: return size == 1 ? 2 : size <= 4 ? 6 : size == 8 ? 13 : 0;
    case DW_ATE_unsigned: return size == 1 ? 2 : size <= 4 ? 7 : size == 8 ? 14 : 0;
    default: return 0;
    }
}

// The declaration, tag, base type and size of a parameter's type. Qualifiers
// and type names are looked through; pointers and references count as
// pointer levels. Other kinds of type leave the declaration empty.
void describe_type(Dwarf_Die* param, TypeAndValue::Impl& t,
                   const std::map<std::string, std::string>& displayNames) {
    Dwarf_Attribute a;
    Dwarf_Die type;
    if (!dwarf_attr_integrate(param, DW_AT_type, &a) || !dwarf_formref_die(&a, &type))
        return;
    // The limit ends a chain of type references that runs in a circle in damaged debug
    // information; the tag is then still 0 and no declaration is made.
    for (int guard = 0; guard < 64; ++guard) {
        const int tag = dwarf_tag(&type);
        if (tag == DW_TAG_typedef || tag == DW_TAG_const_type || tag == DW_TAG_volatile_type ||
            tag == DW_TAG_restrict_type || tag == DW_TAG_atomic_type || tag == DW_TAG_pointer_type ||
            tag == DW_TAG_reference_type || tag == DW_TAG_rvalue_reference_type) {
            const bool pointer = tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type ||
                                 tag == DW_TAG_rvalue_reference_type;
            if (pointer)
                ++t.pointerLevels;
            // Replaces the type by its target for the next round. For const char* the rounds see
            // the pointer, the const and the base type, which ends as "char*" with one pointer
            // level.
            if (!dwarf_attr_integrate(&type, DW_AT_type, &a) || !dwarf_formref_die(&a, &type)) {
                if (!pointer)
                    return;
                // A pointer to nothing: void.
                t.tag = TypeAndValue::kTagBase;
                t.baseType = 1;
                t.typeName = base_type_name(1);
                break;
            }
            continue;
        }
        if (tag == DW_TAG_base_type) {
            t.tag = TypeAndValue::kTagBase;
            t.baseType = base_type_number(&type);
            t.typeName = base_type_name(t.baseType);
            t.size = unsigned(die_size(&type));
        } else if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type) {
            t.tag = TypeAndValue::kTagClass;
            t.typeName = qualified_name(&type);
            t.size = unsigned(die_size(&type));
        } else {
            return;
        }
        break;
    }
    if (t.tag == 0)
        return;
    const auto it = displayNames.find(t.typeName);
    // typeName keeps the full spelling, because read_values looks the type up by it again.
    t.displayName = it == displayNames.end() ? t.typeName : it->second;
    t.declaration = t.displayName + std::string(t.pointerLevels, '*') + " " + t.parameterName;
}

// The frame base of a function at the frame whose frame pointer is `fp`: the
// canonical frame address (fp + 16 under frame pointers) or the frame
// pointer register itself; false for other forms.
bool frame_base(Dwarf_Die* function, uint64_t fp, uint64_t& base) {
    Dwarf_Attribute a;
    Dwarf_Op* ops = nullptr;
    std::size_t n = 0;
    // Expressions of several operations are not evaluated. Without a frame base the parameters are
    // still listed, but without values.
    if (fp == 0 || !dwarf_attr_integrate(function, DW_AT_frame_base, &a) || dwarf_getlocation(&a, &ops, &n) != 0 ||
        n != 1)
        return false;
    switch (ops[0].atom) {
    // At fp lies the caller's saved frame pointer and at fp + 8 the return address; the canonical
    // frame address is just above both. DWARF register 6 in the cases below is rbp on x86-64.
    case DW_OP_call_frame_cfa: base = fp + 16; return true;
    case DW_OP_reg6: base = fp; return true;
    case DW_OP_breg6: base = fp + uint64_t(int64_t(ops[0].number)); return true;
    default: return false;
    }
}

// The function's name: the symbol's readable name without its parameter
// list, else the debug information's name.
std::string function_name(Velk::DumpModules::Hit& hit, Dwarf_Die* function, uint64_t pc) {
    if (hit.image) {
        if (const Velk::ElfImage::Symbol* symbol = hit.image->FindSymbol(hit.rva)) {
            std::string name = Velk::UndecorateName(symbol->name);
            // Cut the parameter list: the "(" matching the last ")".
            std::size_t close = name.rfind(')');
            if (close != std::string::npos) {
                int depth = 0;
                // Scanning from the right and counting depth skips parentheses inside the list:
                // "run(void (*)(int))" is cut to "run". A trailing "const" goes with the list. The
                // loop form visits index 0 without wrapping the unsigned counter.
                for (std::size_t i = close + 1; i-- > 0;) {
                    if (name[i] == ')')
                        ++depth;
                    else if (name[i] == '(' && --depth == 0) {
                        // A match at the very start is not a parameter list, as in "(anonymous
                        // namespace)::x", and cutting there would leave an empty name.
                        if (i > 0)
                            name.resize(i);
                        break;
                    }
                }
            }
            if (name.size() > 992)
                name.resize(992);
            return name;
        }
    }
    if (function) {
        Dwarf_Attribute a;
        const char* name = dwarf_attr_integrate(function, DW_AT_name, &a) ? dwarf_formstring(&a) : nullptr;
        if (name)
            return name;
    }
    return Velk::FormatString("0x%016" PRIX64, pc);
}

// Writes bytes straight to a descriptor, so that what a killed walker wrote
// before its end still arrives.
class FdBuf : public std::streambuf {
public:
    // No put area is set up, so single characters arrive in overflow and blocks in xsputn, and
    // both are written at once.
    explicit FdBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char ch = char(c);
        return put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override { return put(s, std::size_t(n)) ? n : 0; }

private:
    bool put(const char* s, std::size_t n) {
        // A pipe may accept part of the bytes, so the rest follows in further writes; an
        // interrupted write took nothing and is repeated.
        while (n > 0) {
            const ssize_t w = ::write(fd_, s, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            s += w;
            n -= std::size_t(w);
        }
        return true;
    }
    int fd_;
};

} // namespace

// The keys must be spelled as qualified_name builds them.
CallStack::CallStack() {
    displayNames_[kStringType] = "string";
    displayNames_["tavik::math::Vector3<float>"] = "Vector3F";
    displayNames_["tavik::math::Vector3<int>"] = "Vector3I";
    displayNames_["tavik::math::Point3<float>"] = "Point3F";
    displayNames_["tavik::math::Point3<int>"] = "Point3I";
}

CallStack::~CallStack() = default;

void CallStack::set_context(const CrashDump* dump, uint32_t pid) {
    // Keeps the pointer alone, so the dump must outlive the walks made with it.
    dump_ = dump;
    pid_ = pid;
}

void CallStack::walk(std::ostream& out) {
    out << "\nCallStack:\n\n";
    if (dump_) {
        const CrashDump& dump = *dump_;
        const uint32_t pid = pid_;
        const TypeAndValue::Reader read = [&dump, pid](uint64_t address, void* to, std::size_t size) {
            return Velk::ReadCrashedMemory(dump, pid, address, to, size);
        };
        std::unique_ptr<Velk::DumpModules> own;
        // Without a shared module table the walk builds one of its own, which lives until the walk
        // returns because each frame's lookup uses it.
        if (!modules_)
            own = std::make_unique<Velk::DumpModules>(dump);
        Velk::DumpModules& modules = modules_ ? *modules_ : *own;
        bool broken = false;
        const std::vector<Velk::DumpFrame> frames = Velk::WalkDumpStack(dump, modules, pid, broken);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Velk::DumpFrame& f = frames[i];
            // Skipping a zero address also keeps the subtraction below from wrapping.
            if (f.pc == 0)
                continue;
            // A return address points behind its call: look the call itself up.
            const uint64_t lookup = i == 0 ? f.pc : f.pc - 1;
            // A call that never returns can be the last instruction of its function, and its
            // return address then belongs to the next one. The unchanged address is still the one
            // printed when no name is found.
            Velk::DumpModules::Hit hit = modules.Find(lookup);
            Dwarf* dw = hit.image ? modules.Debug(hit.module->path) : nullptr;
            Dwarf_Die cu;
            Dwarf_Die* scopes = nullptr;
            Dwarf_Die* function = nullptr;
            int n = 0;
            if (dw && dwarf_addrdie(dw, hit.rva, &cu))
                n = dwarf_getscopes(&cu, hit.rva, &scopes);
            // The scopes run from the innermost outward. Passing over blocks and inlined calls
            // reaches the function that owns the frame, whose frame base fits f.fp.
            for (int k = 0; k < n && !function; ++k)
                if (dwarf_tag(&scopes[k]) == DW_TAG_subprogram)
                    function = &scopes[k];
            out << function_name(hit, function, f.pc) << "(";
            uint64_t base = 0;
            const bool based = function && frame_base(function, f.fp, base);
            Dwarf_Die child;
            bool first = true;
            if (function && dwarf_child(function, &child) == 0) {
                do {
                    // In a do loop, continue goes on to the condition, so the step to the next
                    // sibling still happens.
                    if (dwarf_tag(&child) != DW_TAG_formal_parameter)
                        continue;
                    auto impl = std::make_shared<TypeAndValue::Impl>();
                    Dwarf_Attribute a;
                    const char* name =
                        dwarf_attr_integrate(&child, DW_AT_name, &a) ? dwarf_formstring(&a) : nullptr;
                    impl->parameterName = name ? name : "";
                    describe_type(&child, *impl, displayNames_);
                    // A value only for a place at a fixed offset from the frame base.
                    Dwarf_Op* ops = nullptr;
                    std::size_t count = 0;
                    if (based && dwarf_attr(&child, DW_AT_location, &a) &&
                        dwarf_getlocation(&a, &ops, &count) == 0 && count == 1 && ops[0].atom == DW_OP_fbreg) {
                        impl->hasAddress = true;
                        // The offset is signed but stored unsigned, and the wrapping addition
                        // subtracts correctly: base 0x7010 with offset -20 gives 0x6FFC.
                        impl->address = base + uint64_t(int64_t(ops[0].number));
                    }
                    TypeAndValue parameter(impl);
                    parameter.read_values(read, displayNames_);
                    // The separator goes by parameter, not by text, so one whose type could not be
                    // described still keeps its place in the list.
                    if (!first)
                        out << ", ";
                    first = false;
                    out << parameter.text();
                } while (dwarf_siblingof(&child, &child) == 0);
            }
            // function points into this array, so it may be released only after the parameters are
            // done.
            std::free(scopes);
            out << ");\n";
        }
    }
    out << "\n";
    out.flush();
}

// A walk that hangs or crashes on damaged data takes just the child with it, and the caller still
// gets the frames written so far.
std::ostream& CallStack::log_with_timeout(std::ostream& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        out << "\nCallStack - walker not started\n";
        return out;
    }
    const pid_t child = ::fork();
    // The child has its own copy of this object, so the walk needs nothing passed to it. It leaves
    // through _exit, which runs no exit handlers and does not flush stdio buffers copied from the
    // parent.
    if (child == 0) {
        ::close(fds[0]);
        {
            FdBuf buffer(fds[1]);
            std::ostream stream(&buffer);
            walk(stream);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        out << "\nCallStack - walker not started\n";
        return out;
    }
    std::string text;
    // The parent's write end has to be closed by now, or the pipe would stay open after the
    // child's end and the wait would last until the timeout. The text is limited to 16,777,216
    // bytes.
    const bool timedOut = !Velk::ReadPipeUntilClosed(fds[0], timeoutMs_, text, std::size_t(16) << 20);
    ::close(fds[0]);
    // Also a walker that wrote past the limit; one that ended is a zombie here.
    ::kill(child, SIGKILL);
    int status = 0;
    // Collects the child so that no zombie remains; a wait interrupted by a signal is started
    // again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    out << text;
    // The note follows the partial text, so a reader can tell a cut-off stack from a complete one.
    if (timedOut)
        out << "\nCallStack - log timeout error ( " << timeoutMs_ << " ms )\n";
    return out;
}

} // namespace tavik
