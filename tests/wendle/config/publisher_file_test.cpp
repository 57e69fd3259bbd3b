// "publisher/app.xml" beside the program: read with the size limit and the
// regular-file check of every configuration file. What it refuses is left as
// it is, the texts unset and the reason logged; the start goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/log_fixture.h"
#include "support/named_pipe.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PublisherFile.h"

namespace fs = std::filesystem;

namespace {

using PublisherFile = LogTest;

// A complete document padded with spaces to `size` bytes.
std::string padded_document(std::size_t size) {
    std::string bytes = "<app language=\"zz\" publisher=\"Their Folder\"/>";
    bytes.resize(size, ' ');
    return bytes;
}

TEST_F(PublisherFile, AFileTooLargeOrNoRegularFileIsLeftAndTold) {
    // The program's start closes every channel: the reason is written all
    // the same.
    switch_all_output_off();
    const std::string file = dir_ + "/publisher/app.xml";
    const std::uint64_t limit = tavik::wendle::kConfigFileSizeLimit;
    enum Kind { document, pipe, folder };
    const struct {
        const char* name;
        Kind kind;
        std::size_t size;
        const char* told; // empty: read
    } cases[] = {
        {"at the size limit", document, limit, ""},
        {"a byte past the size limit", document, limit + 1, "larger than 1048576 bytes"},
        {"a named pipe", pipe, 0, "not a regular file"},
        {"a folder", folder, 0, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ + "/publisher");
        fs::create_directories(dir_ + "/publisher");
        std::optional<qv_test::NamedPipe> named_pipe;
        if (c.kind == document)
            std::ofstream(file, std::ios::binary) << padded_document(c.size);
        else if (c.kind == pipe)
            ASSERT_TRUE(named_pipe.emplace(file).made());
        else
            fs::create_directories(file + "/inside");
        const std::size_t logged = log_text().size();

        std::string language, publisher;
        const bool read = tavik::wendle::complete_publisher_file(file, language, publisher);

        const std::string told = log_text().substr(logged);
        if (*c.told == '\0') {
            EXPECT_TRUE(read);
            EXPECT_EQ(language, "zz");
            EXPECT_EQ(publisher, "Their Folder");
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(language, "");
        EXPECT_EQ(publisher, "");
        EXPECT_NE(told.find("Cannot read " + file + ": " + c.told), std::string::npos) << told;
        if (c.kind == document)
            EXPECT_EQ(read_file(file), padded_document(c.size));
        else if (c.kind == pipe)
            EXPECT_TRUE(named_pipe->still_there());
        else
            EXPECT_TRUE(fs::is_directory(file + "/inside"));
    }
}

} // namespace
