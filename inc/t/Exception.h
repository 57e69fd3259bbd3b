// The program's exception family and the error-information links whose chain
// builds an exception's text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace tavik {

class ErrorInfo;

// Base exception of the whole program. The text lives in a fixed buffer of
// the exception (at most 2047 characters); an exception without text answers
// what() with its run-time type name.
class Exception : public std::exception {
public:
    static constexpr std::size_t kTextSize = 2048;

    Exception() noexcept;
    explicit Exception(const char* text) noexcept;
    explicit Exception(const std::string& text) noexcept;
    explicit Exception(const ErrorInfo& info);
    Exception(const Exception& other) noexcept;
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override;

    const char* what() const noexcept override;

protected:
    // Fills the buffer with the default text when the exception has none.
    virtual void describe(char* buffer) const;
    void set_text(const char* text) noexcept;

private:
    mutable char text_[kTextSize];
};

// One link of an error-text chain: the nested link's text, then the context
// as " ('context')". Links and their texts are not owned.
class ErrorInfo {
public:
    explicit ErrorInfo(const char* context = nullptr, const ErrorInfo* nested = nullptr)
        : context_(context), nested_(nested) {}
    virtual ~ErrorInfo();

    // Writes the chain's text into the buffer (always NUL-terminated, cut to
    // the size) and returns the number of characters written.
    virtual std::size_t format(char* buffer, std::size_t size) const;

    const char* context() const { return context_; }
    const ErrorInfo* nested() const { return nested_; }
    void set_context(const char* context) { context_ = context; }
    void set_nested(const ErrorInfo* nested) { nested_ = nested; }

private:
    const char* context_;
    const ErrorInfo* nested_;
};

// A link with a message of its own, written before the nested text.
class TextualErrorInfo : public ErrorInfo {
public:
    explicit TextualErrorInfo(const char* message, const char* context = nullptr,
                              const ErrorInfo* nested = nullptr)
        : ErrorInfo(context, nested), message_(message) {}

    std::size_t format(char* buffer, std::size_t size) const override;
    const char* message() const { return message_; }

private:
    const char* message_;
};

// A link with the system's text for an error code. A code of 0 takes the
// calling thread's last error.
class SystemErrorInfo : public ErrorInfo {
public:
    explicit SystemErrorInfo(uint32_t code = 0, const char* context = nullptr,
                             const ErrorInfo* nested = nullptr);
    void set_code(uint32_t code);
    uint32_t code() const { return code_; }

    std::size_t format(char* buffer, std::size_t size) const override;

private:
    uint32_t code_;
};

// The whole text of a chain (as written to a text stream: through a buffer of
// 4096 bytes).
std::string to_string(const ErrorInfo& info);

namespace io {

// The object streams' failure.
class Failure : public Exception {
public:
    explicit Failure(const char* text) noexcept;
    explicit Failure(const std::string& text) noexcept : Failure(text.c_str()) {}
    explicit Failure(const ErrorInfo& info) : Exception(info) {}
};

} // namespace io

// Appends text to buffer[0..size) after the first `used` characters, cut to
// the room left; returns the new length. Used by the links' formatters.
std::size_t append_text(char* buffer, std::size_t size, std::size_t used, const char* text);

} // namespace tavik
