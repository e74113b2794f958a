// The shared XML tree of the meeting's whiteboards: graphics objects (XMLProtocolBuilder writes
// them, XMLProtocolParser reads them), pages and documents, and the node paths that name a node
// of the tree.
//
// Every node travels as the text of one element, written by TinyXML's streaming output. Numbers
// are signed 32-bit decimal, so unsigned fields above 2^31 - 1 appear negative; readers take the
// same 32 bits back, and a non-numeric value reads as 0. GUIDs are 38-character brace texts.
// Names are UTF-8 in memory and on the wire alike.
//
// Documents come from other participants and the server: a reader never trusts a count, a name
// or a path in them. Names that end up as file names keep only their last path component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "multiwhiteboard/WBGraphicsObj.h"
#include "multiwhiteboard/XMLDocMsgParser.h"

class TiXmlElement;
class TiXmlDocument;

namespace multiwhiteboard {

// A page: its objects and its background picture, both owned by the page.
class WBPageData {
public:
    WBPageData() = default;
    ~WBPageData();
    WBPageData(const WBPageData&) = delete;
    WBPageData& operator=(const WBPageData&) = delete;

    // Writes Id, the BG child when m_is_save_bgstream is set, and one Obj per object the object
    // writer accepts. Always true.
    bool Save(TiXmlElement* element) const;
    // Reads Id (required), the BG child, then the objects from the first Obj child on; appends
    // the accepted objects. False without Id, and when a sibling without Type ends the objects
    // (the objects read so far stay).
    bool Load(const TiXmlElement* element);
    // Reads Guid, Name, Pos, Len of a BG element into the background picture (made when
    // missing). False when one is missing or the GUID text is not text; what was set stays.
    bool LoadBG(const TiXmlElement* element);
    // Makes the background picture when missing and gives it the file, the stream range and the
    // outline of (0, 0)-(size.cx, size.cy).
    void SetBg(const _GUID& guid, const char* name, uint32_t pos, uint32_t length, bool saveInPage,
               const tagSIZE& size);

    uint32_t m_page_index = 0;   // 1-based
    tagSIZE m_page_size;
    WBPictureGraphics* m_bg = nullptr;
    bool m_is_save_bgstream = false;
    std::vector<WBGraphicsObj*> m_graphicsobj_list;
};

// A board's document: its pages (owned) and the file that holds the whole document.
class WBDocData {
public:
    WBDocData() = default;
    ~WBDocData();
    WBDocData(const WBDocData&) = delete;
    WBDocData& operator=(const WBDocData&) = delete;

    // The most pages a document may have: the file list counts sub-files in 16 bits.
    static constexpr uint32_t kMaxPageCount = 65535;

    bool Save(TiXmlElement* element) const;
    // Reads Count (1..kMaxPageCount), Width and Height (all required) and Type (1 when absent),
    // replaces the pages held by Count empty pages numbered 1..Count, loads the Page children in
    // order until one has no Id or an Id outside 1..Count, then reads the BG child. False only
    // when the first step fails (a Count out of range is logged); the document is then as it
    // was.
    bool Load(const TiXmlElement* element);
    // Guid, Name, ExName, all required; with all three the document is held in one file.
    bool LoadBG(const TiXmlElement* element);

    uint32_t m_page_count = 0;
    tagSIZE m_page_size;
    int32_t m_doc_type = 1;
    _GUID m_file_guid{};
    std::string m_file_name;
    std::string m_filext_name;
    bool m_is_save_stream_in_page = true;
    std::vector<WBPageData*> m_page_vector;
};

class XMLProtocolBuilder {
public:
    // Writes obj into the empty Obj element by its type; null (nothing written) when either is
    // null, the type has no form, or the point count does not suit the form: at least 2 points
    // for lines, exactly 8 for planes, texts and pictures, at least 1 for the hand form.
    static TiXmlElement* Aotu(const WBGraphicsObj* obj, TiXmlElement* element);
    static TiXmlElement* Save(const WBPointGraphics* obj, TiXmlElement* element);   // types 11
    static TiXmlElement* Save(const WBLineGraphics* obj, TiXmlElement* element);    // 1-4, 12
    static TiXmlElement* Save(const WBPlaneGraphics* obj, TiXmlElement* element);   // 5-7, 13
    static TiXmlElement* Save(const WBHandGraphics* obj, TiXmlElement* element);    // 9
    static TiXmlElement* Save(const WBTextGraphics* obj, TiXmlElement* element);    // 8
    static TiXmlElement* Save(const WBPictureGraphics* obj, TiXmlElement* element); // 10
};

class XMLProtocolParser {
public:
    // Fills obj, allocated for the element's Type, from the element; true when every required
    // attribute and child was there and the point count suits the type.
    static bool Auto(const TiXmlElement* element, WBGraphicsObj* obj);
    static bool Load(const TiXmlElement* element, WBPointGraphics* obj);
    static bool Load(const TiXmlElement* element, WBLineGraphics* obj);
    static bool Load(const TiXmlElement* element, WBPlaneGraphics* obj);
    static bool Load(const TiXmlElement* element, WBHandGraphics* obj);
    static bool Load(const TiXmlElement* element, WBTextGraphics* obj);
    static bool Load(const TiXmlElement* element, WBPictureGraphics* obj);
    static bool CheckPointCount(const WBGraphicsObj* obj);
};

// The streaming text of one element: no declaration, no whitespace between elements.
std::string WBElementText(const TiXmlElement& element);
// Parses outside text into doc and returns its first element, or null. On malformed text the
// element holds what was parsed before the error. Text TinyXML cannot read safely (not UTF-8,
// nested too deep, ending in a cut-off tag) gives null.
TiXmlElement* WBParseElement(const char* text, TiXmlDocument* doc);

}  // namespace multiwhiteboard
