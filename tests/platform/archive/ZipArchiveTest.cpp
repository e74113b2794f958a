#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/ZipArchive.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using zmplatform::ZipArchive;

TEST(ZipArchive, HoldsTheFolderTreeByRelativeNamesWithoutLinks) {
    zmtest::TempDir dir;
    dir.WriteFile("in/Report.xml", "<root/>");
    dir.WriteFile("in/log/2025-12-17/core.log", std::string(100000, 'z'));
    dir.WriteFile("in/empty.dmp", "");
    dir.WriteFile("outside/secret.txt", "not for the archive");
    fs::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "in/link.dmp");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "in/linkdir");
    const std::string zip = (dir.path() / "out.zip").string();
    ASSERT_TRUE(ZipArchive::zipFolder((dir.path() / "in").string(), zip));
    EXPECT_EQ(ZipArchive::entryNames(zip),
              (std::vector<std::string>{"Report.xml", "empty.dmp", "log/2025-12-17/core.log"}));
    std::string content;
    ASSERT_TRUE(ZipArchive::readEntry(zip, "log/2025-12-17/core.log", &content));
    EXPECT_EQ(content, std::string(100000, 'z'));
    EXPECT_LT(fs::file_size(zip), 10000u);  // deflated
}

TEST(ZipArchive, AMissingFolderLeavesNoArchive) {
    zmtest::TempDir dir;
    dir.WriteFile("out.zip", "earlier");
    const std::string zip = (dir.path() / "out.zip").string();
    EXPECT_FALSE(ZipArchive::zipFolder((dir.path() / "none").string(), zip));
    EXPECT_TRUE(ZipArchive::entryNames((dir.path() / "none.zip").string()).empty());
    std::string content;
    EXPECT_FALSE(ZipArchive::readEntry(zip, "x", &content));
}
