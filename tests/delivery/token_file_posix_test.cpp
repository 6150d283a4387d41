// The token file's check on POSIX: its mode bits say who may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"
#include "token_file.h"

namespace vurn::test {
namespace {

TEST(TokenFile, IsReadOnlyWhenOnlyItsOwnerMayReadIt) {
    struct Row {
        mode_t mode;
        bool accepted;
    };
    // Only the read bits of group and others decide: 0620 lets the group write and is accepted,
    // 0640 lets it read and is refused.
    const Row rows[] = {
        {0600, true}, {0400, true}, {0700, true}, {0620, true},
        {0640, false}, {0604, false}, {0644, false}, {0660, false},
    };
    TempDir scratch("vurn_token_");
    for (const Row& row : rows) {
        // The trace shows the mode in decimal, so a failure at 0640 reads 416.
        SCOPED_TRACE(std::to_string(row.mode));
        // Blanks around the token and the carriage return are stripped, and only the first line
        // counts, which leaves "tok-123".
        const std::string path = scratch.write("token", "  tok-123 \r\nsecond line ignored\n");
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        std::string error;
        const auto token = readTokenFile(path, error);
        EXPECT_EQ(token.has_value(), row.accepted) << error;
        if (row.accepted) EXPECT_EQ(*token, "tok-123");
        else {
            EXPECT_NE(error.find("may read it"), std::string::npos) << error;
            EXPECT_NE(error.find("chmod 600 " + path), std::string::npos) << error;
            // The message gives the remedy with its path but must not show the token itself, since
            // errors end up on screens and in logs.
            EXPECT_EQ(error.find("tok-123"), std::string::npos) << error;
        }
    }
}

TEST(TokenFile, MissingOrEmptyIsRefusedWithWhy) {
    struct Row {
        const char* name;
        const char* content;  // nullptr: no file at all
        const char* says;
    };
    const Row rows[] = {
        {"missing", nullptr, "cannot read the token file"},
        {"empty", "", "is empty"},
        {"blank first line", "   \nafter\n", "is empty"},
    };
    TempDir scratch("vurn_token_");
    // In the last row the first line is blank and the second is not: the reader must not go on to
    // take "after" as the token.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = row.content ? scratch.write(row.name, row.content) : scratch.path(row.name);
        // With the mode narrowed, the refusal can come only from the content, not from who may
        // read the file.
        if (row.content) ::chmod(path.c_str(), 0600);
        std::string error;
        EXPECT_FALSE(readTokenFile(path, error));
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vurn::test
