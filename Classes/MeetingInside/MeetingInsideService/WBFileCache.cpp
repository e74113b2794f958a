#include "Classes/MeetingInside/MeetingInsideService/WBFileCache.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "platform/foundation/FileLocations.h"
#include "platform/quartz/Image.h"
#include "platform/storage/AtomicFile.h"
#include "platform/uikit/UIApplication.h"

namespace fs = std::filesystem;
using zmplatform::Value;

namespace {

std::string wbCacheBoardKey(uint64_t wbID) { return std::to_string(static_cast<uint32_t>(wbID)); }

const std::string& wbCacheText(const WBFileCache::Entry& e, const char* key) {
    static const std::string kEmpty;
    auto it = e.find(key);
    return it != e.end() && it->second.type() == Value::Type::Text ? it->second.asText() : kEmpty;
}

bool wbCacheHas(const WBFileCache::Entry& e, const char* key) { return e.find(key) != e.end(); }

Value wbCachePoints(const std::vector<std::string>& points) {
    Value::Array out;
    for (const auto& p : points)
        out.emplace_back(p);
    return Value(std::move(out));
}

}  // namespace

WBFileCache::WBFileCache(zmplatform::UserDefaults& defaults)
    : m_defaults(defaults), m_queue(std::make_unique<zmplatform::SerialQueue>("whiteboard file cache")) {}

bool WBFileCache::isPlainName(const std::string& text) {
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos && text.find('\0') == std::string::npos;
}

std::string WBFileCache::folder() const {
    const std::string path = zmplatform::DocumentsDirectory() + "/" + kFolderName;
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        zmplatform::CreateDirectories(path);
    return path;
}

std::optional<std::string> WBFileCache::fileOf(const std::string& guid, const std::string& name,
                                               const char* what) const {
    if ((!guid.empty() && !isPlainName(guid)) || !isPlainName(name)) {
        ZMLogWarn("whiteboard cache: %s \"%s\" in \"%s\" is not a plain name in the whiteboard folder; left alone", what,
                  name.c_str(), guid.c_str());
        return std::nullopt;
    }
    return guid.empty() ? folder() + "/" + name : folder() + "/" + guid + "/" + name;
}

WBFileCache::Dict WBFileCache::readIndex() const {
    const Value stored = m_defaults.value(kDefaultsKey);
    if (stored.type() != Value::Type::Dict) {
        if (!stored.isNull())
            ZMLogWarn("whiteboard cache: \"%s\" is not a dictionary; taken as empty", kDefaultsKey);
        return {};
    }
    return stored.asDict();
}

std::vector<WBFileCache::Entry> WBFileCache::boardEntries(const Dict& index, uint32_t wbID) {
    std::vector<Entry> out;
    auto it = index.find(wbCacheBoardKey(wbID));
    if (it == index.end() || it->second.type() != Value::Type::Array)
        return out;
    for (const auto& e : it->second.asArray())
        if (e.type() == Value::Type::Dict)
            out.push_back(e.asDict());
    return out;
}

void WBFileCache::setBoard(Dict& index, uint32_t wbID, const std::vector<Entry>& entries) {
    Value::Array array;
    for (const auto& e : entries)
        array.emplace_back(e);
    index[wbCacheBoardKey(wbID)] = Value(std::move(array));
}

void WBFileCache::rebuild(const std::function<void(Dict&)>& change) {
    m_queue->sync([&] {
        Dict index = readIndex();
        change(index);
        m_defaults.set(kDefaultsKey, Value(std::move(index)));
        m_defaults.synchronize();
    });
}

void WBFileCache::clear() {
    m_queue->sync([&] {
        m_defaults.remove(kDefaultsKey);
        m_defaults.synchronize();
        const auto root = FileUtil::rootFolder();
        std::error_code ec;
        if (!root || fs::remove_all(*root, ec) == static_cast<std::uintmax_t>(-1) || ec)
            ZMLogInfo("delete whiteboard cache failed! %s", root ? ec.message().c_str() : "no whiteboard folder");
    });
}

void WBFileCache::addLocalDocument(uint32_t wbID, const std::string& fileName) {
    if (fileName.empty())
        return;
    const auto path = fileOf("", fileName, "local document");
    std::error_code ec;
    if (!path || !fs::exists(*path, ec))
        return;
    rebuild([&](Dict& index) {
        auto entries = boardEntries(index, wbID);
        entries.push_back(Entry{{"dwWBID", Value(wbID)}, {"fileIndex", Value(int64_t{0})}, {"fileName", Value(fileName)}});
        setBoard(index, wbID, entries);
    });
}

std::optional<WBFileCache::Entry> WBFileCache::addDocumentPage(uint32_t wbID, int64_t fileIndex,
                                                               const WBPictureGraphics* pic) {
    const std::string guid = pic ? FileUtil::formatGuidString(pic->m_file_guid) : std::string();
    if (guid.empty()) {
        ZMLogWarn("whiteboard cache: page %lld of board %u has no file GUID; not recorded",
                  static_cast<long long>(fileIndex), wbID);
        return std::nullopt;
    }
    Entry entry{{"dwWBID", Value(wbID)},
                {"fileIndex", Value(fileIndex)},
                {"fileGuid", Value(guid)},
                {"fileName", Value(pic->m_file_name)}};
    rebuild([&](Dict& index) {
        auto entries = boardEntries(index, wbID);
        entries.push_back(entry);
        setBoard(index, wbID, entries);
    });
    return entry;
}

std::vector<WBFileCache::Entry> WBFileCache::addPictures(uint32_t wbID,
                                                         const std::vector<std::shared_ptr<WBPictureGraphics>>& pictures) {
    std::vector<Entry> made;
    for (const auto& pic : pictures) {
        if (!pic)
            continue;
        const std::string guid = FileUtil::formatGuidString(pic->m_file_guid);
        if (guid.empty()) {
            ZMLogWarn("whiteboard cache: picture %u has no file GUID; not recorded", pic->m_id);
            continue;
        }
        made.push_back(Entry{{"dwWBID", Value(wbID)},
                             {"fileIndex", Value(pic->m_page_index)},
                             {"fileGuid", Value(guid)},
                             {"fileName", Value(pic->m_file_name)},
                             {"point", wbCachePoints(pic->m_point)},
                             {"objID", Value(pic->m_id)}});
    }
    if (made.empty())
        return made;
    rebuild([&](Dict& index) {
        auto entries = boardEntries(index, wbID);
        for (const auto& entry : made) {
            const std::string& guid = wbCacheText(entry, "fileGuid");
            std::vector<Entry> kept;
            for (auto& e : entries)
                if (wbCacheText(e, "fileGuid") != guid)
                    kept.push_back(std::move(e));
            kept.push_back(entry);
            entries = std::move(kept);
        }
        setBoard(index, wbID, entries);
    });
    return made;
}

std::string WBFileCache::firstExtension(uint32_t wbID) const {
    std::string ext = "jpg";
    m_queue->sync([&] {
        const auto entries = boardEntries(readIndex(), wbID);
        if (!entries.empty())
            ext = fs::path(wbCacheText(entries.front(), "fileName")).extension().string();
    });
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return ext;
}

void WBFileCache::pictureMoved(uint32_t wbID, const WBPictureGraphics& pic) {
    rebuild([&](Dict& index) {
        auto entries = boardEntries(index, wbID);
        for (auto& e : entries) {
            auto it = e.find("objID");
            if (it == e.end() || static_cast<uint32_t>(it->second.asUInt()) != pic.m_id)
                continue;
            e["fileIndex"] = Value(pic.m_page_index);
            e["fileGuid"] = Value(FileUtil::formatGuidString(pic.m_file_guid));
            e["point"] = wbCachePoints(pic.m_point);
        }
        setBoard(index, wbID, entries);
    });
}

void WBFileCache::pictureRemoved(uint32_t wbID, uint32_t objID) {
    rebuild([&](Dict& index) {
        std::vector<Entry> kept;
        for (auto& e : boardEntries(index, wbID)) {
            auto it = e.find("objID");
            if (it == e.end() || static_cast<uint32_t>(it->second.asUInt()) != objID) {
                kept.push_back(std::move(e));
                continue;
            }
            if (const auto path = fileOf(wbCacheText(e, "fileGuid"), wbCacheText(e, "fileName"), "picture")) {
                std::error_code ec;
                if (!fs::remove(*path, ec))
                    ZMLogInfo("delete picture failed! %s", ec ? ec.message().c_str() : "no such file");
            }
        }
        setBoard(index, wbID, kept);
    });
}

void WBFileCache::removeBoard(uint64_t wbID) {
    rebuild([&](Dict& index) {
        const auto entries = boardEntries(index, static_cast<uint32_t>(wbID));
        index.erase(wbCacheBoardKey(wbID));
        if (entries.empty())
            return;
        const Entry& last = entries.back();
        const std::string& guid = wbCacheText(last, "fileGuid");
        std::error_code ec;
        if (wbCacheHas(last, "fileGuid") && !guid.empty()) {
            // The whole document: every page of that GUID.
            if (!isPlainName(guid)) {
                ZMLogWarn("whiteboard cache: board folder \"%s\" is not a plain name; left alone", guid.c_str());
                return;
            }
            if (fs::remove_all(folder() + "/" + guid, ec) == 0 || ec)
                ZMLogInfo("delete file from others failed! %s", ec ? ec.message().c_str() : "no such folder");
        } else if (const auto path = fileOf("", wbCacheText(last, "fileName"), "local photo")) {
            if (!fs::remove(*path, ec))
                ZMLogInfo("delete local photo failed! %s", ec ? ec.message().c_str() : "no such file");
        }
    });
}

std::optional<uint32_t> WBFileCache::boardShowing(const std::string& guid) const {
    std::optional<uint32_t> found;
    m_queue->sync([&] {
        const Dict index = readIndex();
        for (const auto& [key, value] : index) {
            if (value.type() != Value::Type::Array || value.size() == 0 || value[0].type() != Value::Type::Dict)
                continue;
            const Entry& first = value[0].asDict();
            if (wbCacheHas(first, "fileGuid") && wbCacheText(first, "fileGuid") == guid) {
                found = static_cast<uint32_t>(value[0]["dwWBID"].asUInt());
                return;
            }
        }
    });
    return found;
}

std::vector<WBFileCache::Entry> WBFileCache::entries(uint32_t wbID) const {
    std::vector<Entry> out;
    m_queue->sync([&] { out = boardEntries(readIndex(), wbID); });
    return out;
}

std::optional<zmplatform::CGSize> WBFileCache::compressedSize(double w, double h, double limit) {
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    if (h > limit && h > w)
        return zmplatform::CGSize{static_cast<double>(static_cast<int32_t>(limit * w / h)),
                                  static_cast<double>(static_cast<int32_t>(limit))};
    if (w > limit && w > h)
        return zmplatform::CGSize{static_cast<double>(static_cast<int32_t>(limit)),
                                  static_cast<double>(static_cast<int32_t>(limit * h / w))};
    return std::nullopt;
}

std::optional<zmplatform::CGSize> WBFileCache::photoSize(double w, double h) {
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    if (w < h)
        return zmplatform::CGSize{640, static_cast<double>(static_cast<int32_t>(h * 640 / w))};
    return zmplatform::CGSize{static_cast<double>(static_cast<int32_t>(w * 1136 / h)), 1136};
}

bool WBFileCache::compressImage(const Entry& entry) const {
    const std::string& guid = wbCacheText(entry, "fileGuid");
    const auto path = fileOf(guid, wbCacheText(entry, "fileName"), "picture");
    std::error_code ec;
    if (!path || !fs::is_directory(fs::path(*path).parent_path(), ec) || !fs::is_regular_file(*path, ec))
        return false;
    const auto image = zmplatform::UIImage::imageWithContentsOfFile(*path);
    if (!image)
        return false;
    const auto& screen = zmplatform::UIScreen::mainScreen();
    const double s = screen.scale();
    const zmplatform::CGRect b = screen.bounds();
    const double limit = std::min(std::max(b.size.width * s, b.size.height * s), 3000.0);
    const auto size = compressedSize(image->pixelWidth(), image->pixelHeight(), limit);
    if (!size)
        return false;
    const auto small = zmimage::resizeImageWithNewSize(image, *size);
    if (!small)
        return false;
    if (!zmplatform::WriteFileAtomically(*path, small->jpegRepresentation(1.0))) {
        ZMLogInfo("compress image failed! %s", std::strerror(errno));
        return false;
    }
    return true;
}
