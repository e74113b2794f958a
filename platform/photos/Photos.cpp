#include "platform/photos/Photos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/FileLocations.h"
#include "platform/storage/AtomicFile.h"

namespace zmplatform {

namespace {

constexpr const char* kDomain = "PHPhotosErrorDomain";
constexpr int64_t kAccessDenied = 3311;
constexpr int64_t kWriteFailed = 3305;

Error MakeError(int64_t code, const std::string& why) {
    Value::Dict info;
    info.emplace(Error::kLocalizedDescriptionKey, Value(why));
    return Error(kDomain, code, std::move(info));
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Entries(const std::string& folder, bool folders) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (IsFolder(folder + "/" + name) == folders) out.push_back(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The requests made by the change block now running on the library's thread.
struct PHPhotoLibrary::Change {
    std::vector<std::shared_ptr<PHAssetChangeRequest>> assets;
    std::vector<std::shared_ptr<PHAssetCollectionChangeRequest>> albums;
};

namespace {
thread_local PHPhotoLibrary::Change* t_change = nullptr;
}  // namespace

std::vector<std::string> PHAssetCollection::assetFiles() const { return Entries(m_folder, false); }

std::shared_ptr<PHAssetChangeRequest> PHAssetChangeRequest::creationRequestForAssetFromImage(const UIImageRef& image) {
    if (!t_change) return nullptr;
    auto request = std::make_shared<PHAssetChangeRequest>();
    request->image = image;
    auto& library = PHPhotoLibrary::sharedPhotoLibrary();
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(library.m_lock);
        id = ++library.m_lastId;
    }
    request->m_placeholder = std::make_shared<PHObjectPlaceholder>("asset-" + std::to_string(id));
    t_change->assets.push_back(request);
    return request;
}

std::shared_ptr<PHAssetCollectionChangeRequest> PHAssetCollectionChangeRequest::creationRequestForAssetCollectionWithTitle(
    const std::string& title) {
    if (!t_change) return nullptr;
    auto request = std::make_shared<PHAssetCollectionChangeRequest>();
    request->title = title;
    t_change->albums.push_back(request);
    return request;
}

std::shared_ptr<PHAssetCollectionChangeRequest> PHAssetCollectionChangeRequest::changeRequestForAssetCollection(
    const std::shared_ptr<PHAssetCollection>& album) {
    if (!t_change || !album) return nullptr;
    return creationRequestForAssetCollectionWithTitle(album->localizedTitle());
}

void PHAssetCollectionChangeRequest::addAssets(const std::vector<std::shared_ptr<PHObjectPlaceholder>>& assets) {
    for (const auto& a : assets)
        if (a) added.push_back(a);
}

PHPhotoLibrary::PHPhotoLibrary() = default;

PHPhotoLibrary& PHPhotoLibrary::sharedPhotoLibrary() {
    static auto* library = new PHPhotoLibrary();  // lives as long as the process
    return *library;
}

std::string PHPhotoLibrary::folder() const { return DataDirectory() + "/Photos"; }

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus() {
    auto& library = sharedPhotoLibrary();
    std::lock_guard<std::mutex> lock(library.m_lock);
    return library.m_status;
}

void PHPhotoLibrary::WithStatus(std::function<void(PHAuthorizationStatus)> done) {
    PHAuthorizationStatus status;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_status == PHAuthorizationStatus::NotDetermined) {
            ++m_requests;
            m_status = m_answer;
        }
        status = m_status;
    }
    done(status);
}

void PHPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
    auto& library = sharedPhotoLibrary();
    library.m_queue.async([&library, handler = std::move(handler)] {
        library.WithStatus([&](PHAuthorizationStatus status) {
            if (handler) handler(status);
        });
    });
}

void PHPhotoLibrary::performChanges(ChangeBlock changes, Completion completion) {
    m_queue.async([this, changes = std::move(changes), completion = std::move(completion)] {
        WithStatus([&](PHAuthorizationStatus status) {
            Change change;
            std::string failed;
            if (status != PHAuthorizationStatus::Authorized) {
                failed = "the photo library is not authorized";
            } else {
                t_change = &change;
                if (changes) changes();
                t_change = nullptr;
                failed = Apply(change);
            }
            if (!completion) return;
            if (failed.empty())
                completion(true, Error());
            else
                completion(false, MakeError(status != PHAuthorizationStatus::Authorized ? kAccessDenied : kWriteFailed,
                                            failed));
        });
    });
}

std::string PHPhotoLibrary::Apply(const Change& change) {
    // Every request is checked before anything is written.
    for (const auto& album : change.albums)
        if (!IsPlainName(album->title)) return "an album title that is no folder name";
    std::vector<std::pair<std::shared_ptr<PHAssetChangeRequest>, std::string>> encoded;
    for (const auto& asset : change.assets) {
        std::string png = asset->image ? asset->image->pngRepresentation() : std::string();
        if (png.empty()) return "a picture without image data";
        encoded.emplace_back(asset, std::move(png));
    }
    const std::string root = folder();
    if (!CreateDirectories(root)) return "the library's folder cannot be made: " + std::string(std::strerror(errno));
    // Each picture goes into the album it was added to (the first), or the library's folder.
    for (const auto& [request, png] : encoded) {
        const auto& asset = request;  // a plain name the search below can capture
        std::string where = root;
        for (const auto& album : change.albums) {
            const auto& ids = album->added;
            if (std::any_of(ids.begin(), ids.end(), [&](const auto& p) { return p == asset->m_placeholder; })) {
                where = root + "/" + album->title;
                break;
            }
        }
        if (!CreateDirectories(where)) return "the album's folder cannot be made: " + std::string(std::strerror(errno));
        // Numbers start again with every launch: a name taken by an earlier picture is skipped.
        std::string file = where + "/" + asset->m_placeholder->localIdentifier() + ".png";
        for (int n = 1; ::access(file.c_str(), F_OK) == 0; ++n)
            file = where + "/" + asset->m_placeholder->localIdentifier() + "-" + std::to_string(n) + ".png";
        if (!WriteFileAtomically(file, png)) return "the picture cannot be written: " + std::string(std::strerror(errno));
    }
    for (const auto& album : change.albums)
        if (!CreateDirectories(root + "/" + album->title)) return "the album's folder cannot be made";
    return std::string();
}

std::vector<std::shared_ptr<PHAssetCollection>> PHPhotoLibrary::fetchAlbums() const {
    std::vector<std::shared_ptr<PHAssetCollection>> out;
    const std::string root = folder();
    for (const auto& name : Entries(root, true)) out.push_back(std::make_shared<PHAssetCollection>(name, root + "/" + name));
    return out;
}

void PHPhotoLibrary::setAuthorizationStatus(PHAuthorizationStatus status) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_status = status;
}

void PHPhotoLibrary::setAuthorizationAnswer(PHAuthorizationStatus answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answer = answer;
}

int PHPhotoLibrary::authorizationRequests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

void PHPhotoLibrary::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_status = PHAuthorizationStatus::Authorized;
    m_answer = PHAuthorizationStatus::Authorized;
    m_requests = 0;
    m_lastId = 0;
}

}  // namespace zmplatform
