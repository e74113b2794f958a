// The whiteboard file cache: the index under "wbFileDictionary" as the component's events change
// it, the files it deletes, the sizes received pictures and inserted photos are brought to,
// names from outside that would reach past the whiteboard folder, a stored index of the wrong
// shape, and changes from two threads at once.
#include "Classes/MeetingInside/MeetingInsideService/WBFileCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using zmplatform::Value;

const char* kGuidA = "0a0b0c0d,0001,0002,03,04,05,06,07,08,09,0a";
const char* kFolderA = "{0a0b0c0d-0001-0002-0304-05060708090a}";
const char* kGuidB = "11111111,2222,3333,44,55,66,77,88,99,aa,bb";
const char* kFolderB = "{11111111-2222-3333-4455-66778899aabb}";

class WBFileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ZM_DATA_DIR"))
            m_oldData = old;
        setenv("ZM_DATA_DIR", m_tmp.str().c_str(), 1);
        root = m_tmp.path() / "Documents" / "whiteboard";
        ASSERT_EQ(cache.folder(), root.string());
    }
    void TearDown() override {
        if (m_oldData)
            setenv("ZM_DATA_DIR", m_oldData->c_str(), 1);
        else
            unsetenv("ZM_DATA_DIR");
    }
    fs::path touch(const fs::path& relative, const std::string& content = "x") {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
        return root / relative;
    }
    static std::shared_ptr<WBPictureGraphics> picture(uint32_t id, const std::string& guid, const std::string& name,
                                                      int32_t pageIndex = 0) {
        auto pic = std::make_shared<WBPictureGraphics>();
        pic->m_obj_type = 10;
        pic->m_id = id;
        pic->m_file_guid = guid;
        pic->m_file_name = name;
        pic->m_page_index = pageIndex;
        pic->m_point = {"{1, 2}", "{30, 40}"};
        return pic;
    }
    static std::string text(const WBFileCache::Entry& e, const char* key) {
        auto it = e.find(key);
        return it == e.end() ? "<absent>" : it->second.asText();
    }

    zmtest::TempDir m_tmp;
    std::optional<std::string> m_oldData;
    zmplatform::UserDefaults defaults;  // in memory
    WBFileCache cache{defaults};
    fs::path root;
};

TEST_F(WBFileCacheTest, DocumentPagesAppendAndPicturesKeepOneEntryPerFile) {
    auto page = picture(0, kGuidA, "page3.png");
    ASSERT_TRUE(cache.addDocumentPage(5, 3, page.get()));
    ASSERT_TRUE(cache.addDocumentPage(5, 3, page.get()));
    auto e = cache.entries(5);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(e[0].at("dwWBID").asUInt(), 5u);
    EXPECT_EQ(e[0].at("fileIndex").asInt(), 3);
    EXPECT_EQ(text(e[0], "fileGuid"), kFolderA);
    EXPECT_EQ(text(e[0], "fileName"), "page3.png");
    EXPECT_FALSE(e[0].count("point"));

    // Two pictures of file B, then one of file C: B's later object stays, after the pages of A,
    // which have another GUID.
    const auto made = cache.addPictures(5, {picture(21, kGuidB, "b.jpg", 1), picture(22, kGuidB, "b.jpg", 2)});
    EXPECT_EQ(made.size(), 2u);
    e = cache.entries(5);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].at("objID").asUInt(), 22u);
    EXPECT_EQ(e[2].at("fileIndex").asInt(), 2);
    EXPECT_EQ(e[2].at("point"), Value(Value::Array{Value("{1, 2}"), Value("{30, 40}")}));
    EXPECT_EQ(cache.firstExtension(5), "png");
    EXPECT_EQ(cache.firstExtension(6), "jpg");  // a board without entries

    // The index is stored under its key, the board as "%u".
    EXPECT_EQ(defaults.value(WBFileCache::kDefaultsKey)["5"].size(), 3u);
}

TEST_F(WBFileCacheTest, MovedAndRemovedPicturesFollowTheirObject) {
    touch(fs::path(kFolderB) / "b.jpg");
    cache.addPictures(8, {picture(31, kGuidB, "b.jpg", 0)});
    auto moved = picture(31, kGuidB, "b.jpg", 4);
    moved->m_point = {"{100, 100}", "{150, 150}"};
    cache.pictureMoved(8, *moved);
    auto e = cache.entries(8);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].at("fileIndex").asInt(), 4);
    EXPECT_EQ(e[0].at("point")[0].asText(), "{100, 100}");
    EXPECT_EQ(text(e[0], "fileName"), "b.jpg");  // kept

    cache.pictureRemoved(8, 99);  // no such picture
    EXPECT_EQ(cache.entries(8).size(), 1u);
    cache.pictureRemoved(8, 31);
    EXPECT_TRUE(cache.entries(8).empty());
    EXPECT_FALSE(fs::exists(root / kFolderB / "b.jpg"));
}

TEST_F(WBFileCacheTest, ForgettingABoardDeletesItsFilesAndKeepsTheOthers) {
    // Board 1: a converted document (two pages under GUID A); board 2: a picture under GUID B;
    // board 3: a local photo.
    touch(fs::path(kFolderA) / "p1.png");
    touch(fs::path(kFolderA) / "p2.png");
    touch(fs::path(kFolderB) / "b.jpg");
    touch("123.jpg");
    cache.addDocumentPage(1, 1, picture(0, kGuidA, "p1.png").get());
    cache.addDocumentPage(1, 2, picture(0, kGuidA, "p2.png").get());
    cache.addPictures(2, {picture(40, kGuidB, "b.jpg")});
    cache.addLocalDocument(3, "123.jpg");
    cache.addLocalDocument(3, "missing.jpg");  // no such file: no entry
    ASSERT_EQ(cache.entries(3).size(), 1u);
    EXPECT_EQ(text(cache.entries(3)[0], "fileGuid"), "<absent>");

    EXPECT_EQ(cache.boardShowing(kFolderB), 2u);
    EXPECT_EQ(cache.boardShowing(kFolderA), 1u);
    EXPECT_FALSE(cache.boardShowing("{nothing}"));

    cache.removeBoard(1);
    EXPECT_FALSE(fs::exists(root / kFolderA));
    EXPECT_TRUE(cache.entries(1).empty());
    EXPECT_EQ(cache.entries(2).size(), 1u);
    EXPECT_TRUE(fs::exists(root / kFolderB / "b.jpg"));

    cache.removeBoard(3);
    EXPECT_FALSE(fs::exists(root / "123.jpg"));
    EXPECT_TRUE(fs::exists(root));
    cache.removeBoard(77);  // unknown: nothing happens
    EXPECT_EQ(cache.entries(2).size(), 1u);

    cache.clear();
    EXPECT_FALSE(defaults.contains(WBFileCache::kDefaultsKey));
    EXPECT_FALSE(fs::exists(root));
    cache.clear();  // again: no folder, nothing breaks
    EXPECT_EQ(cache.folder(), root.string());
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(WBFileCacheTest, NamesThatReachPastTheFolderAreRefused) {
    // Something outside the whiteboard folder and a sibling board that must survive.
    const fs::path outside = m_tmp.path() / "Documents" / "keep.txt";
    std::ofstream(outside) << "keep";
    touch(fs::path(kFolderA) / "a.png");
    cache.addDocumentPage(1, 1, picture(0, kGuidA, "a.png").get());

    // Stored entries as a hostile or older writer could leave them.
    Value::Dict index = defaults.value(WBFileCache::kDefaultsKey).asDict();
    auto entry = [](uint32_t wb, const char* guid, const char* name, uint32_t obj) {
        Value::Dict e{{"dwWBID", Value(wb)}, {"fileIndex", Value(int64_t{0})}, {"fileName", Value(name)},
                      {"objID", Value(obj)}};
        if (guid)
            e["fileGuid"] = Value(guid);
        return Value(Value::Array{Value(e)});
    };
    index["10"] = entry(10, "", "", 1);            // empty GUID and name: would be the folder itself
    index["11"] = entry(11, "..", "keep.txt", 2);  // a GUID folder above
    index["12"] = entry(12, nullptr, "../keep.txt", 3);
    index["13"] = entry(13, "{a/b}", "x", 4);
    defaults.set(WBFileCache::kDefaultsKey, Value(index));

    for (uint64_t wb : {10, 11, 12, 13})
        cache.removeBoard(wb);
    cache.pictureRemoved(1, 0);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(root / kFolderA / "a.png"));
    for (uint32_t wb : {10, 11, 12, 13})
        EXPECT_TRUE(cache.entries(wb).empty()) << wb;  // the index still forgets them
    EXPECT_EQ(cache.entries(1).size(), 1u);

    // A picture entry whose name climbs out is not compressed, whatever lies there.
    EXPECT_FALSE(cache.compressImage({{"fileGuid", Value(kFolderA)}, {"fileName", Value("../../keep.txt")}}));

    // GUIDs without eleven fields give no entry.
    EXPECT_FALSE(cache.addDocumentPage(20, 1, picture(0, "1,2,3", "x.png").get()));
    EXPECT_FALSE(cache.addDocumentPage(20, 1, nullptr));
    EXPECT_TRUE(cache.addPictures(20, {picture(5, "", "x.png")}).empty());
    EXPECT_TRUE(cache.entries(20).empty());
    // A local document name that is not plain is not looked up.
    cache.addLocalDocument(21, "../keep.txt");
    EXPECT_TRUE(cache.entries(21).empty());
}

TEST_F(WBFileCacheTest, IndexOfTheWrongShapeIsTakenAsEmptyAndRewritten) {
    const Value shapes[] = {
        Value("not a dictionary"),
        Value(Value::Dict{{"4", Value(17)}}),                                      // a board that is no array
        Value(Value::Dict{{"4", Value(Value::Array{Value(3), Value("x")})}}),     // entries that are no dictionaries
    };
    for (const auto& bad : shapes) {
        defaults.set(WBFileCache::kDefaultsKey, bad);
        EXPECT_TRUE(cache.entries(4).empty());
        EXPECT_FALSE(cache.boardShowing(kFolderA));
        cache.addDocumentPage(4, 1, picture(0, kGuidA, "a.png").get());
        const Value stored = defaults.value(WBFileCache::kDefaultsKey);
        ASSERT_EQ(stored.type(), Value::Type::Dict);
        ASSERT_EQ(stored["4"].size(), 1u);
        EXPECT_EQ(stored["4"][0]["fileName"].asText(), "a.png");
    }
}

TEST_F(WBFileCacheTest, ChangesFromTwoThreadsKeepEveryEntry) {
    // The component's thread records pages while the main thread forgets and adds other boards.
    constexpr int kPages = 300;
    auto page = picture(0, kGuidA, "p.png");
    std::thread component([&] {
        for (int i = 0; i < kPages; ++i)
            cache.addDocumentPage(1, i, page.get());
    });
    for (int i = 0; i < kPages; ++i) {
        cache.addPictures(2, {picture(static_cast<uint32_t>(i), kGuidB, "b.jpg")});
        cache.removeBoard(3);
    }
    component.join();
    EXPECT_EQ(cache.entries(1).size(), static_cast<size_t>(kPages));
    EXPECT_EQ(cache.entries(2).size(), 1u);
}

TEST(WBFileCacheSizes, ReceivedPicturesShrinkToTheScreenAndPhotosToTheirSendSize) {
    struct Case {
        double w, h, limit;
        std::optional<zmplatform::CGSize> to;
    } received[] = {
        {4000, 3000, 2436, zmplatform::CGSize{2436, 1827}},
        {3000, 4000, 2436, zmplatform::CGSize{1827, 2436}},
        {5000, 5000, 2436, std::nullopt},  // square: left alone
        {1000, 800, 2436, std::nullopt},
        {0, 800, 2436, std::nullopt},
    };
    for (const auto& c : received)
        EXPECT_EQ(WBFileCache::compressedSize(c.w, c.h, c.limit), c.to) << c.w << "x" << c.h;

    struct Photo {
        double w, h;
        std::optional<zmplatform::CGSize> to;
    } photos[] = {
        {3000, 4000, zmplatform::CGSize{640, 853}},
        {4000, 3000, zmplatform::CGSize{1514, 1136}},
        {1000, 1000, zmplatform::CGSize{1136, 1136}},
        {0, 0, std::nullopt},
    };
    for (const auto& c : photos)
        EXPECT_EQ(WBFileCache::photoSize(c.w, c.h), c.to) << c.w << "x" << c.h;
}

TEST_F(WBFileCacheTest, ReceivedPictureIsRewrittenSmallerOnDisk) {
    zmplatform::UIDeviceProfile profile;
    profile.width = 375;
    profile.height = 812;
    profile.scale = 3;  // 1125 x 2436 pixels
    profile.apply();
    zmplatform::Bitmap big(4000, 3000, 0xFF204080u);
    const auto file = touch(fs::path(kFolderA) / "big.png", zmplatform::EncodePng(big));
    touch(fs::path(kFolderA) / "small.png", zmplatform::EncodePng(zmplatform::Bitmap(1000, 800, 0xFF00FF00u)));
    const auto small = zmtest::ReadFile(root / kFolderA / "small.png");

    const auto entries = cache.addPictures(3, {picture(1, kGuidA, "big.png")});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(cache.compressImage(entries[0]));
    const auto image = zmplatform::UIImage::imageWithContentsOfFile(file.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2436);
    EXPECT_EQ(image->pixelHeight(), 1827);

    const auto smallEntries = cache.addPictures(3, {picture(2, kGuidA, "small.png")});
    EXPECT_FALSE(cache.compressImage(smallEntries[0]));
    EXPECT_EQ(zmtest::ReadFile(root / kFolderA / "small.png"), small);
    zmplatform::UIDeviceProfile::phone().apply();
}

}  // namespace
