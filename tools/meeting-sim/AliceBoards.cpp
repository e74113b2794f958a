#include "tools/meeting-sim/AliceBoards.h"

#include <tinyxml.h>

#include <cstdio>

#include "framecore/base/WGuid.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/XMLDocMsgHandler.h"
#include "tests/peers/filetransfer/FakeFileServer.h"

namespace meetingsim {

using zmplatform::Value;

namespace {

std::string BoardGuidText(const _GUID& guid) {
    char text[WBASELIB::GUID_STRING_LEN + 2] = {};
    WBASELIB::StringFromGUID2(guid, text, sizeof text);
    return text;
}

}  // namespace

bool JpegSize(const std::string& b, int& width, int& height) {
    const auto at = [&b](size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
    size_t i = 2;
    while (i + 2 <= b.size()) {
        if (at(i) != 0xFF) return false;
        // Any marker may follow fill bytes (0xFF).
        if (at(i + 1) == 0xFF) {
            ++i;
            continue;
        }
        const unsigned marker = at(i + 1);
        // Markers without a segment: TEM and the restart markers.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || i + 4 > b.size()) return false;  // no frame before the scan
        const size_t length = (static_cast<size_t>(at(i + 2)) << 8) | at(i + 3);
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 9 > b.size()) return false;
            height = (at(i + 5) << 8) | at(i + 6);
            width = (at(i + 7) << 8) | at(i + 8);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

namespace {

bool SameBoardGuid(const _GUID& a, const _GUID& b) { return BoardGuidText(a) == BoardGuidText(b); }

}  // namespace

bool ReadBoardItem(const char* node, SeenBoard& out) {
    if (node == nullptr) return false;
    TiXmlDocument xml;
    const TiXmlElement* item = multiwhiteboard::WBParseElement(node, &xml);
    if (item == nullptr || item->ValueStr() != "WBItem") return false;
    int id = 0, user = 0;
    if (item->QueryIntAttribute("ID", &id) != TIXML_SUCCESS) return false;
    item->QueryIntAttribute("UserID", &user);
    const TiXmlElement* docElement = item->FirstChildElement("Doc");
    multiwhiteboard::WBDocData doc;
    if (docElement == nullptr || !doc.Load(docElement)) return false;
    SeenBoard board;
    board.id = static_cast<uint32_t>(id);
    board.userId = static_cast<uint32_t>(user);
    if (const char* name = item->Attribute("Name")) board.name = name;
    board.width = doc.m_page_size.cx;
    board.height = doc.m_page_size.cy;
    board.docType = doc.m_doc_type;
    board.hasFile = !doc.m_is_save_stream_in_page && !SameBoardGuid(doc.m_file_guid, _GUID{});
    if (board.hasFile) {
        board.file = doc.m_file_guid;
        board.fileName = doc.m_file_name;
        if (!doc.m_filext_name.empty() && board.fileName.find('.') == std::string::npos)
            board.fileName += "." + doc.m_filext_name;
    }
    out = board;
    return true;
}

Value BoardValue(const SeenBoard& board) {
    Value v;
    v.set("id", Value(static_cast<int64_t>(board.id)));
    v.set("user", Value(static_cast<int64_t>(board.userId)));
    v.set("name", Value(board.name));
    v.set("width", Value(static_cast<int64_t>(board.width)));
    v.set("height", Value(static_cast<int64_t>(board.height)));
    v.set("type", Value(static_cast<int64_t>(board.docType)));
    if (board.hasFile) {
        v.set("file", Value(BoardGuidText(board.file)));
        v.set("fileName", Value(board.fileName));
    }
    return v;
}

std::string Fnv1a64(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void AddStoredPictures(Value& boards, zmpeer::FakeFileServer& files) {
    Value out = Value::Array();
    for (size_t i = 0; i < boards.size(); ++i) {
        Value board = boards[i];
        const std::string text = board["file"].asText();
        if (!text.empty()) {
            std::wstring wide(text.begin(), text.end());
            _GUID guid{};
            if (SUCCEEDED(WBASELIB::GUIDFromString(wide.data(), &guid))) {
                for (const auto& sub : files.Stored(guid)) {
                    if (!sub.mainFile && files.Stored(guid).size() > 1) continue;
                    Value picture;
                    picture.set("bytes", Value(static_cast<int64_t>(sub.bytes.size())));
                    picture.set("complete", Value(sub.complete));
                    picture.set("compressed", Value(sub.compressed));
                    picture.set("fnv1a", Value(Fnv1a64(sub.bytes)));
                    int width = 0, height = 0;
                    if (!sub.compressed && JpegSize(sub.bytes, width, height)) {
                        picture.set("jpegWidth", Value(static_cast<int64_t>(width)));
                        picture.set("jpegHeight", Value(static_cast<int64_t>(height)));
                    }
                    board.set("picture", picture);
                    break;
                }
            }
        }
        out.append(board);
    }
    boards = out;
}

}  // namespace meetingsim
