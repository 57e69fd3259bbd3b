/*
 * Checks how error objects turn into text. An exception takes its text from a string or from an
 * error info, which may carry a context and a nested info, and falls back to a default when the
 * text is null or empty. Both the exception and format() cut text that does not fit.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/syserror.h"
#include "t/Exception.h"

using tavik::ErrorInfo;
using tavik::Exception;
using tavik::SystemErrorInfo;
using tavik::TextualErrorInfo;

TEST(Exception, WithoutTextAnswersItsTypeName) {
    EXPECT_STREQ(Exception().what(), "class tavik::Exception");
    // The cast picks the const char* constructor, since a bare nullptr could also match other
    // constructors.
    EXPECT_STREQ(Exception(static_cast<const char*>(nullptr)).what(), "class tavik::Exception");
    EXPECT_STREQ(Exception("").what(), "class tavik::Exception");
    EXPECT_STREQ(Exception("boom").what(), "boom");
}

TEST(Exception, LongTextIsCutAt2047) {
    const std::string text(3000, 'x');
    Exception e(text);
    EXPECT_EQ(std::strlen(e.what()), 2047u);
    EXPECT_EQ(std::string(e.what()), text.substr(0, 2047));
}

TEST(Exception, FailureDefaultsToIoError) {
    EXPECT_STREQ(tavik::io::Failure("").what(), "i/o error");
    EXPECT_STREQ(tavik::io::Failure(static_cast<const char*>(nullptr)).what(), "i/o error");
    EXPECT_STREQ(tavik::io::Failure("short read").what(), "short read");
}

TEST(ErrorInfo, ChainReadsMessageNestedThenContext) {
    TextualErrorInfo inner("b", "c");
    TextualErrorInfo outer("a", "d", &inner);
    // The outer message "a" comes first, then the whole nested text "b ('c')", and the outer
    // context last.
    EXPECT_EQ(tavik::to_string(outer), "ab ('c') ('d')");
    EXPECT_STREQ(Exception(outer).what(), "ab ('c') ('d')");
}

TEST(ErrorInfo, FormatWithNullBufferOrZeroSizeWritesNothing) {
    TextualErrorInfo info("abc");
    char buffer[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(info.format(nullptr, 10), 0u);
    EXPECT_EQ(info.format(buffer, 0), 0u);
    EXPECT_EQ(buffer[0], 'z');
}

TEST(ErrorInfo, FormatIsCutToTheBuffer) {
    TextualErrorInfo inner("nested");
    TextualErrorInfo outer("message", "context", &inner);
    char buffer[10];
    std::memset(buffer, 'q', sizeof buffer);
    // Nine characters and the terminator fill the buffer: "message" takes seven and two are left
    // for "nested". The returned length leaves the terminator out.
    EXPECT_EQ(outer.format(buffer, 10), 9u);
    EXPECT_STREQ(buffer, "messagene");
}

TEST(SystemErrorInfo, CodeZeroTakesTheLastError) {
    // The code 0 means "use errno", so errno is set directly before the object is built.
    errno = ENOENT;
    SystemErrorInfo info(0, "file.txt");
    EXPECT_EQ(info.code(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(tavik::to_string(info), "No such file or directory ('file.txt')");
    SystemErrorInfo unknown(987654);
    EXPECT_EQ(tavik::to_string(unknown), "");
}
