#include "framecore/base/WDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace WBASELIB;
namespace fs = std::filesystem;

namespace {

// Points the documents folder at a temporary place for one test.
struct DocumentsDir {
    explicit DocumentsDir(const std::string& path) { ::setenv(DOCUMENTS_DIR_ENV, path.c_str(), 1); }
    ~DocumentsDir() { ::unsetenv(DOCUMENTS_DIR_ENV); }
};

}  // namespace

TEST(Directory, ModulePathIsTheConfiguredFolderCreatedWhenMissing) {
    zmtest::TempDir tmp;
    const std::string docs = tmp.str() + "/a/b/Documents";
    DocumentsDir setting(docs + "/");
    EXPECT_EQ(std::string(GetModulePath()), docs + "/");
    EXPECT_TRUE(fs::is_directory(docs));

    char buf[512];
    EXPECT_EQ(GetModulePathS(nullptr, buf, sizeof(buf)), static_cast<int>(docs.size() + 1));
    EXPECT_EQ(std::string(buf), docs + "/");

    // Exactly too small (no room for the terminator): nothing written.
    std::vector<char> small(docs.size() + 1, '#');
    EXPECT_EQ(GetModulePathS(nullptr, small.data(), static_cast<uint32_t>(small.size())), 0);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(GetModulePathS(nullptr, nullptr, 512), 0);
}

TEST(Directory, ModulePathDefaultsToDocumentsInHome) {
    zmtest::TempDir tmp;
    const char* oldHome = std::getenv("HOME");
    std::string saved = oldHome ? oldHome : "";
    ::unsetenv(DOCUMENTS_DIR_ENV);
    ::setenv("HOME", tmp.str().c_str(), 1);
    std::string path = GetModulePath();
    if (oldHome)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(path, tmp.str() + "/Documents/");
    EXPECT_TRUE(fs::is_directory(tmp.path() / "Documents"));
}

TEST(Directory, ModulePathIsSafeFromManyThreads) {
    zmtest::TempDir tmp;
    DocumentsDir setting(tmp.str());
    const std::string expected = tmp.str() + "/";
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const char* p = GetModulePath();
                if (expected != p)
                    ++wrong[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

TEST(Directory, RemoveDirectoryRemovesTheTreeButNotLinkTargets) {
    zmtest::TempDir tmp;
    const fs::path tree = tmp.path() / "tree";
    tmp.WriteFile("tree/a.txt", "a");
    tmp.WriteFile("tree/sub/b.txt", "b");
    tmp.WriteFile("tree/sub/deeper/c.txt", "c");
    fs::create_directories(tree / "empty");
    tmp.WriteFile("outside/keep.txt", "keep");
    fs::create_directory_symlink(tmp.path() / "outside", tree / "sub" / "link");
    fs::create_symlink(tmp.path() / "missing", tree / "dangling");

    EXPECT_TRUE(WRemoveDirectoryEx(tree.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(tmp.path() / "outside" / "keep.txt"));

    // A link to a folder given as the path: neither the link's target nor its contents go.
    fs::create_directory_symlink(tmp.path() / "outside", tmp.path() / "toplink");
    EXPECT_FALSE(WRemoveDirectoryEx((tmp.str() + "/toplink/").c_str()));
    EXPECT_TRUE(fs::exists(tmp.path() / "outside" / "keep.txt"));

    EXPECT_TRUE(WRemoveDirectoryEx(""));
    EXPECT_TRUE(WRemoveDirectoryEx(nullptr));
    EXPECT_FALSE(WRemoveDirectoryEx((tmp.str() + "/nothing-here").c_str()));
    EXPECT_FALSE(WRemoveDirectoryEx((tmp.str() + "/outside/keep.txt").c_str()));
}

TEST(Directory, OpenRegularFileOpensFilesAndLinksToThemOnly) {
    zmtest::TempDir tmp;
    tmp.WriteFile("config.xml", "<a/>");
    fs::create_symlink(tmp.path() / "config.xml", tmp.path() / "link.xml");
    fs::create_directory(tmp.path() / "folder.xml");
    ASSERT_EQ(::mkfifo((tmp.str() + "/pipe.xml").c_str(), 0600), 0);
    for (const char* name : {"config.xml", "link.xml"}) {
        FILE* file = OpenRegularFile((tmp.str() + "/" + name).c_str());
        ASSERT_NE(file, nullptr) << name;
        char text[8] = {0};
        EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 4u) << name;
        EXPECT_STREQ(text, "<a/>");
        std::fclose(file);
    }
    // A folder would read as a file of impossible length; a pipe would wait for a writer.
    for (const char* name : {"folder.xml", "pipe.xml", "missing.xml"})
        EXPECT_EQ(OpenRegularFile((tmp.str() + "/" + name).c_str()), nullptr) << name;
    EXPECT_EQ(OpenRegularFile(""), nullptr);
    EXPECT_EQ(OpenRegularFile(nullptr), nullptr);
}

TEST(Directory, ReadRegularFileReadsWholeFilesUpToTheirBound) {
    zmtest::TempDir tmp;
    const std::string text(10000, 'x');  // more than one read
    const std::string path = tmp.WriteFile("f.xml", text);
    std::string out = "old";
    ASSERT_TRUE(ReadRegularFile(path.c_str(), text.size(), out));
    EXPECT_EQ(out, text);
    EXPECT_FALSE(ReadRegularFile(path.c_str(), text.size() - 1, out));
    EXPECT_TRUE(out.empty());
    // A sparse file far larger than the bound is refused after reading no more than the bound.
    const std::string sparse = tmp.WriteFile("sparse.xml", "<a/>");
    ASSERT_EQ(::truncate(sparse.c_str(), off_t(1) << 40), 0);
    EXPECT_FALSE(ReadRegularFile(sparse.c_str(), 1 << 20, out));
    fs::create_directory(tmp.path() / "folder.xml");
    ASSERT_EQ(::mkfifo((tmp.str() + "/pipe.xml").c_str(), 0600), 0);
    for (const char* name : {"folder.xml", "pipe.xml", "missing.xml"})
        EXPECT_FALSE(ReadRegularFile((tmp.str() + "/" + name).c_str(), 100, out)) << name;
    EXPECT_FALSE(ReadRegularFile(nullptr, 100, out));
}

TEST(Directory, DynamicLibraryHolderClosesOnce) {
    WDynamicLibrary empty;
    EXPECT_EQ(empty.GetHandle(), nullptr);
    EXPECT_EQ(empty.FreeLibrary(), 0);
}
