// The photo library of the device: its authorisation, its albums and the pictures saved into
// them.
//
// The library lives in the folder "Photos" of the data folder (FileLocations.h): every regular
// album is a folder of its own there, named by its title, and every picture is a PNG file in the
// album it was added to; a picture added to no album lies in the library's folder itself.
//
// Authorisation is a setting (authorized until changed). Asking while it is not determined
// records the request and answers with the answer the setting holds (authorized unless
// changed), which then becomes the status; the answer comes on the library's own thread, never
// on the caller's.
//
// Changes: performChanges runs the change block on the library's thread; inside it, and only
// there, change requests are made (a picture from an image, an album with a title, a picture
// added to an album). When the block returns the library carries the requests out, and the
// completion runs on the library's thread with whether all of them were written. A change is
// refused (completion false, nothing written) while the status is not authorized (a status not
// yet determined is asked for first), for a picture without image data, and for an album title
// that is no plain folder name (empty, "." or "..", or with a "/"). A picture already written
// stays when a later write of the same change fails.
//
// Threads: the calls may come from any thread. One lock, m_lock, over the settings and the
// library's state; it is never held while the change block or a completion runs, so they may
// call the library again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/quartz/Image.h"

namespace zmplatform {

enum class PHAuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// An album of the library (a folder).
class PHAssetCollection {
public:
    PHAssetCollection(std::string title, std::string folder) : m_title(std::move(title)), m_folder(std::move(folder)) {}
    const std::string& localizedTitle() const { return m_title; }
    // The album's folder.
    const std::string& folder() const { return m_folder; }
    // The pictures' files in the album, by name.
    std::vector<std::string> assetFiles() const;

private:
    std::string m_title;
    std::string m_folder;
};

// A picture or an album that a change request makes, standing for it until the change is done.
class PHObjectPlaceholder {
public:
    explicit PHObjectPlaceholder(std::string id) : m_id(std::move(id)) {}
    const std::string& localIdentifier() const { return m_id; }

private:
    std::string m_id;
};

// Makes a picture from an image (inside a change block only).
class PHAssetChangeRequest {
public:
    // Null outside a change block.
    static std::shared_ptr<PHAssetChangeRequest> creationRequestForAssetFromImage(const UIImageRef& image);
    std::shared_ptr<PHObjectPlaceholder> placeholderForCreatedAsset() const { return m_placeholder; }

    UIImageRef image;

private:
    friend class PHPhotoLibrary;
    std::shared_ptr<PHObjectPlaceholder> m_placeholder;
};

// Makes an album, or adds pictures to one (inside a change block only).
class PHAssetCollectionChangeRequest {
public:
    // Null outside a change block.
    static std::shared_ptr<PHAssetCollectionChangeRequest> creationRequestForAssetCollectionWithTitle(
        const std::string& title);
    static std::shared_ptr<PHAssetCollectionChangeRequest> changeRequestForAssetCollection(
        const std::shared_ptr<PHAssetCollection>& album);
    void addAssets(const std::vector<std::shared_ptr<PHObjectPlaceholder>>& assets);

    std::string title;
    std::vector<std::shared_ptr<PHObjectPlaceholder>> added;
};

class PHPhotoLibrary {
public:
    // The process's library, made on first use.
    static PHPhotoLibrary& sharedPhotoLibrary();

    static PHAuthorizationStatus authorizationStatus();
    // Answers on the library's thread (see the head of the file).
    static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);

    using ChangeBlock = std::function<void()>;
    using Completion = std::function<void(bool success, const Error& error)>;
    void performChanges(ChangeBlock changes, Completion completion);

    // The regular albums, by title.
    std::vector<std::shared_ptr<PHAssetCollection>> fetchAlbums() const;
    // The library's folder.
    std::string folder() const;

    // ---- settings (the device's answers; tests) ----
    void setAuthorizationStatus(PHAuthorizationStatus status);
    // What the user answers when asked.
    void setAuthorizationAnswer(PHAuthorizationStatus answer);
    // How many times authorisation was asked.
    int authorizationRequests() const;
    // Back to the launch state: authorized, nothing asked, pictures numbered from the start.
    void reset();

    PHPhotoLibrary(const PHPhotoLibrary&) = delete;
    PHPhotoLibrary& operator=(const PHPhotoLibrary&) = delete;

    // The requests of the change block now running (internal).
    struct Change;

private:
    PHPhotoLibrary();
    friend class PHAssetChangeRequest;
    friend class PHAssetCollectionChangeRequest;

    // Carries out a change's requests: an empty string, or what failed.
    std::string Apply(const Change& change);
    // Asks, when the status is not determined, and then calls done with the status (library
    // thread).
    void WithStatus(std::function<void(PHAuthorizationStatus)> done);

    mutable std::mutex m_lock;
    PHAuthorizationStatus m_status = PHAuthorizationStatus::Authorized;
    PHAuthorizationStatus m_answer = PHAuthorizationStatus::Authorized;
    int m_requests = 0;
    uint64_t m_lastId = 0;
    SerialQueue m_queue{"photo library"};
};

}  // namespace zmplatform
