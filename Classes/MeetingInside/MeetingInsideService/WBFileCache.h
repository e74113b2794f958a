// The whiteboard file cache of one meeting: the folder "whiteboard" in the documents folder, where
// the whiteboard component stores each received file as {folder}/{registry GUID}/{file name} and
// inserted photos lie as {folder}/{seconds}.jpg, and its index, the user-defaults key
// "wbFileDictionary": board id ("%u") -> array of entries, each a dictionary of
//   "dwWBID"    board id (unsigned)
//   "fileIndex" document page: the sub-file index; local document: 0; picture: its 0-based page
//   "fileGuid"  registry form "{...}" of the file GUID (absent for a local document)
//   "fileName"  the file's name inside the GUID folder (or the whiteboard folder)
//   "point"     the picture's point texts (pictures only)
//   "objID"     the picture object's id (pictures only)
// in the order they were appended. The data area service (DataAreaService.h) owns one.
//
// Outside input: names and GUIDs come from the component. One is used for a file only when it is
// a plain name inside the folder (isPlainName: not empty, not "." or "..", no separator);
// otherwise the operation logs it and leaves the disk alone, and a GUID without an eleven-field
// registry form gets no entry at all. A stored index of the wrong shape (not a dictionary, a
// board that is not an array, an entry that is not a dictionary) reads as empty there and is
// rewritten whole at the next change.
//
// Threads: any. Every read-rebuild-store of the index runs on the cache's one serial queue
// (the calls wait for it), so the component's thread and the main thread never lose each
// other's entries. File deletions of a change run in that block too; picture compression
// (compressImage) touches no index and runs where it is called. The queue's block calls out to
// nothing but the user defaults and the file system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/WhiteBoardRecords.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/quartz/Geometry.h"

class WBFileCache {
public:
    using Entry = zmplatform::Value::Dict;
    static constexpr const char* kDefaultsKey = "wbFileDictionary";
    static constexpr const char* kFolderName = "whiteboard";

    explicit WBFileCache(zmplatform::UserDefaults& defaults = zmplatform::UserDefaults::standard());

    // The whiteboard folder, made (with the folders above it) when it is not there.
    std::string folder() const;

    // Forgets every entry and deletes the folder with all it holds.
    void clear();
    // Board initialised from fileName, a file in the whiteboard folder: a local document entry,
    // when the name is plain and the file exists.
    void addLocalDocument(uint32_t wbID, const std::string& fileName);
    // A page image of a converted document arrived: its entry is appended (repeats append
    // again) and returned to be compressed; none when the GUID has no registry form.
    std::optional<Entry> addDocumentPage(uint32_t wbID, int64_t fileIndex, const WBPictureGraphics* pic);
    // The file of a picture arrived: one entry per picture that shows it, each replacing the
    // board's entry of the same GUID (so the last picture of a file stays); the entries made,
    // to be compressed.
    std::vector<Entry> addPictures(uint32_t wbID, const std::vector<std::shared_ptr<WBPictureGraphics>>& pictures);
    // The extension of the board's first entry's file, "jpg" when the board has none.
    std::string firstExtension(uint32_t wbID) const;
    // A picture moved: the board's entries of its id take its page, GUID and points.
    void pictureMoved(uint32_t wbID, const WBPictureGraphics& pic);
    // A picture removed: the board's entries of its id are dropped and their files deleted.
    void pictureRemoved(uint32_t wbID, uint32_t objID);
    // A board forgotten: its key is dropped; its last entry's GUID folder (a document's pages)
    // or, without a GUID, its file in the folder (a local photo or document) is deleted.
    void removeBoard(uint64_t wbID);
    // The board whose first entry shows the file of registry GUID guid (in key order).
    std::optional<uint32_t> boardShowing(const std::string& guid) const;
    // The board's entries as stored.
    std::vector<Entry> entries(uint32_t wbID) const;

    // Shrinks the picture of an entry in place to the screen's larger pixel side (at most 3000
    // pixels on its longer side), as JPEG at quality 1; true when it was rewritten.
    bool compressImage(const Entry& entry) const;
    // The size a received picture is shrunk to under limit, or nullopt when it is left as it is
    // (longer side within the limit, a square, or no size).
    static std::optional<zmplatform::CGSize> compressedSize(double w, double h, double limit);
    // The size an inserted photo is scaled to: 640 wide when portrait, else 1136 high; nullopt
    // for a photo without size.
    static std::optional<zmplatform::CGSize> photoSize(double w, double h);
    // Whether text names a plain file or folder inside a folder.
    static bool isPlainName(const std::string& text);

private:
    using Dict = zmplatform::Value::Dict;
    // Runs change over the whole index on the queue and stores what it returns.
    void rebuild(const std::function<void(Dict&)>& change);
    Dict readIndex() const;  // on the queue
    static std::vector<Entry> boardEntries(const Dict& index, uint32_t wbID);
    static void setBoard(Dict& index, uint32_t wbID, const std::vector<Entry>& entries);
    // {folder}/{guid}/{name} or {folder}/{name} when guid is empty; nullopt (logged) when a part
    // is not a plain name.
    std::optional<std::string> fileOf(const std::string& guid, const std::string& name, const char* what) const;

    zmplatform::UserDefaults& m_defaults;
    std::unique_ptr<zmplatform::SerialQueue> m_queue;
};
