// The boards other participants make, as Alice's whiteboard client reads them from the shared
// tree: a board item ("WBItem") inserted at the tree's root, with its id, owner, name, page size
// and the file that holds its document (a picture board's picture: its GUID, name and
// extension).
//
// The picture itself goes from its maker to the sim's file server (the whiteboard's file
// upload); PictureOf reads it back from there by the board's file GUID, so "received alice"
// shows the picture's bytes as the room's other clients can fetch them.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/base/WTypes.h"
#include "platform/foundation/Value.h"

namespace zmpeer {
class FakeFileServer;
}

namespace meetingsim {

struct SeenBoard {
    uint32_t id = 0;
    uint32_t userId = 0;
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t docType = 0;
    bool hasFile = false;  // the document names the file that holds it
    _GUID file{};
    std::string fileName;  // with its extension
};

// Reads a board item's text; false for any other node or a board without a document.
bool ReadBoardItem(const char* node, SeenBoard& out);

// {"id", "user", "name", "width", "height", "type", "file", "fileName"}.
zmplatform::Value BoardValue(const SeenBoard& board);

// Adds to each board of the list (BoardValue's form) what the file server holds of its file:
// "picture": {"bytes": size of its main sub-file, "complete": every byte arrived,
// "fnv1a": its 64-bit FNV-1a hash in hex, and for a JPEG "jpegWidth" and "jpegHeight" from its
// frame header}; absent when the server holds nothing of it.
void AddStoredPictures(zmplatform::Value& boards, zmpeer::FakeFileServer& files);

// The picture size a JPEG's first start-of-frame segment gives; false when the bytes are no
// JPEG or end before one.
bool JpegSize(const std::string& bytes, int& width, int& height);

// The 64-bit FNV-1a hash of the bytes, as 16 hex digits.
std::string Fnv1a64(const std::string& bytes);

}  // namespace meetingsim
