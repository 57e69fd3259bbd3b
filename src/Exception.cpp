/*
 * Carries error texts in a fixed buffer inside the exception, cut to fit and terminated. An
 * exception built without text stays empty until what is called, which then has describe fill it
 * in, by default with the type name. ErrorInfo objects write their text through format: a derived
 * class puts its own message first and lets the base add the nested info and the context.
 */
#include "t/Exception.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/system/syserror.h"
#include "t/TypeName.h"

namespace tavik {
namespace {

struct RegisterNames {
    RegisterNames() {
        register_type_name(typeid(Exception), "class tavik::Exception");
        register_type_name(typeid(io::Failure), "class tavik::io::Failure");
        register_type_name(typeid(std::exception), "class std::exception");
        register_type_name(typeid(std::logic_error), "class std::logic_error");
        register_type_name(typeid(std::domain_error), "class std::domain_error");
        register_type_name(typeid(std::runtime_error), "class std::runtime_error");
        register_type_name(typeid(std::bad_alloc), "class std::bad_alloc");
        register_type_name(typeid(std::out_of_range), "class std::out_of_range");
        register_type_name(typeid(std::invalid_argument), "class std::invalid_argument");
    }
} g_register_names;

// Cuts at size - 1 bytes to keep room for the terminator: with size 4, "abcdef" becomes "abc".
// Null text counts as empty.
void copy_cut(char* buffer, std::size_t size, const char* text) {
    if (!buffer || size == 0)
        return;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1)
        n = size - 1;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

// Returns the new length, which stays below size if used did: with size 8 and used 5, "abcd" adds
// "ab" and gives 7, and later calls add nothing.
std::size_t append_text(char* buffer, std::size_t size, std::size_t used, const char* text) {
    if (!buffer || size == 0 || used >= size)
        return used;
    copy_cut(buffer + used, size - used, text);
    return used + std::strlen(buffer + used);
}

Exception::Exception() noexcept { text_[0] = '\0'; }

Exception::Exception(const char* text) noexcept { copy_cut(text_, kTextSize, text); }

Exception::Exception(const std::string& text) noexcept { copy_cut(text_, kTextSize, text.c_str()); }

Exception::Exception(const ErrorInfo& info) {
    text_[0] = '\0';
    info.format(text_, kTextSize);
}

Exception::Exception(const Exception& other) noexcept : std::exception(other) {
    std::memcpy(text_, other.text_, kTextSize);
}

Exception& Exception::operator=(const Exception& other) noexcept {
    if (this != &other)
        std::memcpy(text_, other.text_, kTextSize);
    return *this;
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    if (text_[0] == '\0') {
        // what may not throw, but describe can, for instance when memory runs out. The text is
        // then left empty and the next call tries again.
        try {
            describe(text_);
        } catch (...) {
            text_[0] = '\0';
        }
    }
    return text_;
}

// typeid(*this) names the dynamic type, so a subclass gets its own name without an override. An
// override must stay within kTextSize bytes.
void Exception::describe(char* buffer) const {
    copy_cut(buffer, kTextSize, type_name(typeid(*this)).c_str());
}

void Exception::set_text(const char* text) noexcept { copy_cut(text_, kTextSize, text); }

ErrorInfo::~ErrorInfo() = default;

std::size_t ErrorInfo::format(char* buffer, std::size_t size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = 0;
    if (nested_)
        used = nested_->format(buffer, size);
    if (context_ && *context_) {
        used = append_text(buffer, size, used, " ('");
        used = append_text(buffer, size, used, context_);
        used = append_text(buffer, size, used, "')");
    }
    return used;
}

// Message "open failed" with context "a.txt" gives "open failed ('a.txt')". Nested text comes
// between the two.
std::size_t TextualErrorInfo::format(char* buffer, std::size_t size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = append_text(buffer, size, 0, message_);
    if (used < size - 1)
        used += ErrorInfo::format(buffer + used, size - used);
    return used;
}

// Code 0 means the system's last error at this moment, so construct the object before another
// system call replaces it.
SystemErrorInfo::SystemErrorInfo(uint32_t code, const char* context, const ErrorInfo* nested)
    : ErrorInfo(context, nested), code_(code ? code : platform::last_error()) {}

void SystemErrorInfo::set_code(uint32_t code) { code_ = code ? code : platform::last_error(); }

std::size_t SystemErrorInfo::format(char* buffer, std::size_t size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::string text = platform::system_error_text(code_);
    // Drops line ends so that the context can follow on the same line; at least one character is
    // kept.
    while (text.size() > 1 && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    std::size_t used = append_text(buffer, size, 0, text.c_str());
    if (used < size - 1)
        used += ErrorInfo::format(buffer + used, size - used);
    return used;
}

std::string to_string(const ErrorInfo& info) {
    char buffer[4096];
    info.format(buffer, sizeof buffer);
    return buffer;
}

namespace io {
// Empty text would make what fall back to the type name, so it is replaced.
Failure::Failure(const char* text) noexcept
    : Exception((text && *text) ? text : "i/o error") {}
} // namespace io

} // namespace tavik
