#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Console.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> g_sunk;
void SinkLine(const char* line) { g_sunk.push_back(line); }

}  // namespace

TEST(Console, WritesWholeLinesToStandardErrorOrToTheSinkInstead) {
    zmtest::TempDir dir;
    const std::string file = (dir.path() / "stderr").string();
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDERR_FILENO);
    zmplatform::ConsoleWrite("first");
    zmplatform::ConsoleWrite("second\n");
    zmplatform::ConsoleSetSink(&SinkLine);
    zmplatform::ConsoleWrite("to the sink\n");
    zmplatform::ConsoleSetSink(nullptr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fd);
    EXPECT_EQ("first\nsecond\n", zmtest::ReadFile(file));
    EXPECT_EQ((std::vector<std::string>{"to the sink"}), g_sunk);
}
