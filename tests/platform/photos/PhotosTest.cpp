// The photo library: pictures saved into albums are PNG files in the album's folder of the data
// folder; a library not authorized (refused, or refused when asked) writes nothing and says so;
// bad requests write nothing; authorisation answers on the library's thread.
#include "platform/photos/Photos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

using namespace zmplatform;

class PhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DATA_DIR");
        if (old) m_old = old;
        m_had = old != nullptr;
        setenv("ZM_DATA_DIR", data.str().c_str(), 1);
        library.reset();
    }
    void TearDown() override {
        library.reset();
        if (m_had)
            setenv("ZM_DATA_DIR", m_old.c_str(), 1);
        else
            unsetenv("ZM_DATA_DIR");
    }
    // Saves image into the album titled title (made when missing), as the whiteboard does; the
    // completion's answer.
    bool Save(const UIImageRef& image, const std::string& title) {
        std::promise<bool> done;
        library.performChanges(
            [&] {
                auto asset = PHAssetChangeRequest::creationRequestForAssetFromImage(image);
                std::shared_ptr<PHAssetCollectionChangeRequest> album;
                for (const auto& a : library.fetchAlbums())
                    if (a->localizedTitle() == title)
                        album = PHAssetCollectionChangeRequest::changeRequestForAssetCollection(a);
                if (!album) album = PHAssetCollectionChangeRequest::creationRequestForAssetCollectionWithTitle(title);
                album->addAssets({asset->placeholderForCreatedAsset()});
            },
            [&](bool ok, const Error&) { done.set_value(ok); });
        return done.get_future().get();
    }
    std::vector<std::string> Files(const std::string& title) {
        for (const auto& a : library.fetchAlbums())
            if (a->localizedTitle() == title) return a->assetFiles();
        return {};
    }
    bool Written() { return std::filesystem::exists(library.folder()) && !std::filesystem::is_empty(library.folder()); }

    zmtest::TempDir data;
    PHPhotoLibrary& library = PHPhotoLibrary::sharedPhotoLibrary();

private:
    std::string m_old;
    bool m_had = false;
};

TEST_F(PhotosTest, SavedPicturesArePngFilesInTheirAlbumsFolder) {
    const auto red = UIImage::imageWithColor(UIColor{1, 0, 0, 1}, {20, 10});
    ASSERT_TRUE(Save(red, "Meeting"));
    ASSERT_TRUE(Save(UIImage::imageWithColor(UIColor{0, 0, 1, 1}, {4, 4}), "Meeting"));
    ASSERT_EQ(1u, library.fetchAlbums().size()) << "the second picture found the album";
    const auto files = Files("Meeting");
    ASSERT_EQ(2u, files.size());
    auto back = UIImage::imageWithContentsOfFile(library.folder() + "/Meeting/" + files[0]);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(20, back->pixelWidth());
    EXPECT_EQ(10, back->pixelHeight());
    EXPECT_EQ(data.str() + "/Photos/Meeting", library.fetchAlbums()[0]->folder());
}

// A later launch numbers its pictures from the start again: the pictures of an earlier one stay.
TEST_F(PhotosTest, PicturesOfAnEarlierLaunchAreNotOverwritten) {
    ASSERT_TRUE(Save(UIImage::imageWithColor(UIColor{1, 0, 0, 1}, {20, 10}), "Meeting"));
    library.reset();
    ASSERT_TRUE(Save(UIImage::imageWithColor(UIColor{0, 0, 1, 1}, {4, 4}), "Meeting"));
    const auto files = Files("Meeting");
    ASSERT_EQ(2u, files.size());
    std::set<int> widths;
    for (const auto& f : files) widths.insert(UIImage::imageWithContentsOfFile(library.folder() + "/Meeting/" + f)->pixelWidth());
    EXPECT_EQ((std::set<int>{4, 20}), widths);
}

TEST_F(PhotosTest, NothingIsWrittenWithoutAuthorisationOrForABadRequest) {
    const auto picture = UIImage::imageWithColor(UIColor{0, 1, 0, 1}, {3, 3});
    struct Case {
        const char* name;
        PHAuthorizationStatus status, answer;
        UIImageRef image;
        std::string title;
        bool saved;
        int asked;
    } cases[] = {
        {"authorized", PHAuthorizationStatus::Authorized, PHAuthorizationStatus::Denied, picture, "A", true, 0},
        {"asked and granted", PHAuthorizationStatus::NotDetermined, PHAuthorizationStatus::Authorized, picture, "A",
         true, 1},
        {"asked and refused", PHAuthorizationStatus::NotDetermined, PHAuthorizationStatus::Denied, picture, "A", false,
         1},
        {"refused before", PHAuthorizationStatus::Denied, PHAuthorizationStatus::Authorized, picture, "A", false, 0},
        {"restricted", PHAuthorizationStatus::Restricted, PHAuthorizationStatus::Authorized, picture, "A", false, 0},
        {"a title leaving the library", PHAuthorizationStatus::Authorized, PHAuthorizationStatus::Authorized, picture,
         "../A", false, 0},
        {"an empty title", PHAuthorizationStatus::Authorized, PHAuthorizationStatus::Authorized, picture, "", false, 0},
        {"a picture without data", PHAuthorizationStatus::Authorized, PHAuthorizationStatus::Authorized,
         std::make_shared<UIImage>(Bitmap{}, 1), "A", false, 0},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        std::filesystem::remove_all(library.folder());
        library.reset();
        library.setAuthorizationStatus(cs.status);
        library.setAuthorizationAnswer(cs.answer);
        EXPECT_EQ(cs.saved, Save(cs.image, cs.title));
        EXPECT_EQ(cs.saved, Written());
        EXPECT_EQ(cs.saved ? 1u : 0u, Files(cs.title).size());
        EXPECT_EQ(cs.asked, library.authorizationRequests());
        EXPECT_FALSE(std::filesystem::exists(data.path() / "A")) << "nothing outside the library";
    }
}

TEST_F(PhotosTest, AskingAnswersOnTheLibrarysThreadAndRequestsNeedAChangeBlock) {
    library.setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    library.setAuthorizationAnswer(PHAuthorizationStatus::Denied);
    std::promise<std::pair<PHAuthorizationStatus, std::thread::id>> answered;
    PHPhotoLibrary::requestAuthorization(
        [&](PHAuthorizationStatus s) { answered.set_value({s, std::this_thread::get_id()}); });
    const auto [status, thread] = answered.get_future().get();
    EXPECT_EQ(PHAuthorizationStatus::Denied, status);
    EXPECT_NE(std::this_thread::get_id(), thread);
    EXPECT_EQ(PHAuthorizationStatus::Denied, PHPhotoLibrary::authorizationStatus());
    EXPECT_EQ(1, library.authorizationRequests());

    EXPECT_EQ(nullptr, PHAssetChangeRequest::creationRequestForAssetFromImage(UIImage::imageWithColor(UIColor{})));
    EXPECT_EQ(nullptr, PHAssetCollectionChangeRequest::creationRequestForAssetCollectionWithTitle("A"));
}

}  // namespace
