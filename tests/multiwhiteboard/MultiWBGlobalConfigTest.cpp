#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "support/TestSupport.h"

using namespace multiwhiteboard;

namespace {

TEST(MultiWBGlobalConfig, BackgroundColoursByIndexAndBack) {
    const uint32_t colours[6] = {0xFFFFFF, 0xEBFAE6, 0xEBFAFA, 0xFAF3E1, 0xFAEBFA, 0x000000};
    for (int i = 0; i < 6; i++) {
        uint32_t c = 1;
        ASSERT_TRUE(MultiWBGlobalConfig::GetBkColorByIndex(i, &c));
        EXPECT_EQ(c, colours[i]);
        int index = -1;
        ASSERT_TRUE(GetIndexByBkColor(colours[i], &index));
        EXPECT_EQ(index, i);
    }
    for (int bad : {6, -1, 1000}) {
        uint32_t c = 0x42;
        EXPECT_FALSE(GetBkColorByIndex(bad, &c));
        EXPECT_EQ(c, 0x42u);
    }
    int index = 9;
    EXPECT_FALSE(MultiWBGlobalConfig::GetIndexByBkColor(0x123456, &index));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(MultiWBGlobalConfig::GetAngle(), 90);
}

TEST(MultiWBGlobalConfig, PathSplitting) {
    struct Case {
        const char* path;
        bool ok;
        const char *dir, *title, *ext;
    } cases[] = {
        {"/a/b/photo.JPG", true, "/a/b/", "photo", "JPG"},
        {"/a/b/readme", false, "", "", ""},
        {"photo.png", true, "", "photo", "png"},
        {"/a.b/c", true, "/a.b/", "c", "b/c"},
        {"archive.tar.gz", true, "", "archive.tar", "gz"},
        {"/x/.hidden", true, "/x/", "", "hidden"},
        {"name.", true, "", "name", ""},
    };
    for (const Case& c : cases) {
        std::string dir = "-", title = "-", ext = "-";
        EXPECT_EQ(MultiWBGlobalConfig::GetFilePathInfo(c.path, &dir, &title, &ext), c.ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(dir + title + ext, "---") << c.path;
            continue;
        }
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(title, c.title) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(MultiWBGlobalConfig, ExtensionsAndSupportedKinds) {
    EXPECT_EQ(MultiWBGlobalConfig::GetFileExtName("archive.tar.gz"), "gz");
    EXPECT_EQ(MultiWBGlobalConfig::GetFileExtName("/a/b/photo.JPG"), "jpg");
    EXPECT_EQ(MultiWBGlobalConfig::GetFileExtName("PNG"), "png");
    EXPECT_EQ(MultiWBGlobalConfig::GetFileExtName("name."), "");
    EXPECT_TRUE(MultiWBGlobalConfig::IsSurpportPictureFile("/a/b/photo.JPG"));
    EXPECT_TRUE(MultiWBGlobalConfig::IsSurpportPictureFile("x.jpeg"));
    EXPECT_FALSE(MultiWBGlobalConfig::IsSurpportPictureFile("x.tiff"));
    EXPECT_FALSE(MultiWBGlobalConfig::IsSurpportPictureFile("name."));
    EXPECT_FALSE(MultiWBGlobalConfig::IsSurpportWWBFile("x.wwb"));
    EXPECT_FALSE(MultiWBGlobalConfig::IsSurpportWebFile("x.html"));
}

TEST(MultiWBGlobalConfig, FilterText) {
    const std::string pictures = "bmp;cur;emf;gif;ico;jpeg;jpg;png;wmf;";
    struct Case {
        uint32_t kinds;
        std::string filter;
    } cases[] = {{2, pictures}, {7, pictures}, {1, ""}, {4, ""}, {5, ""}, {0, ""}};
    for (const Case& c : cases) {
        std::string out = "old";
        MultiWBGlobalConfig::GetSurpportFile(c.kinds, &out);
        EXPECT_EQ(out, c.filter) << c.kinds;
    }
}

TEST(MultiWBGlobalConfig, DelDirRemovesTheTreeButNotWhatALinkPointsAt) {
    zmtest::TempDir tmp;
    const std::string root = tmp.str() + "/board";
    const std::string outside = tmp.str() + "/outside";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    for (const std::string& f : {root + "/a.png", root + "/sub/b.png", outside + "/keep.txt"}) {
        FILE* fp = std::fopen(f.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    ASSERT_EQ(symlink(outside.c_str(), (root + "/link").c_str()), 0);
    Del_dir(root.c_str());
    struct stat st;
    EXPECT_NE(lstat(root.c_str(), &st), 0);
    EXPECT_EQ(lstat((outside + "/keep.txt").c_str(), &st), 0);
    Del_dir(nullptr);
    Del_dir("");
    Del_dir((tmp.str() + "/missing").c_str());
}

}  // namespace
