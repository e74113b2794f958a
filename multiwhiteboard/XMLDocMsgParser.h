// The document parser: applies what the whiteboard server sends (the whole shared tree, and
// node inserts, modifies and deletes, each with a node path and the node's element text) to the
// boards, through the core (IMultiWBContainer); the boards then tell the app.
//
// Everything here comes from other participants and the server: a path whose first segment is
// not a board with an id, a segment without its value, an element missing a required attribute
// or child, or an object type that cannot be read changes nothing, element by element. Nothing
// is reported back to the server.
//
// Used from the whiteboard's dispatcher thread only; no lock, no state but the core pointer.
#pragma once

#include <cstdint>

#include "multiwhiteboard/WBBoardMsg.h"

class TiXmlElement;

namespace multiwhiteboard {

class IMultiWBContainer;

class XMLDocMsgParser : public IXMLDocMsgParser {
public:
    // The core is not owned; until it is set every operation does nothing.
    bool Init(IMultiWBContainer* core) {
        m_core = core;
        return true;
    }

    void OnLoginRep(uint16_t result) override;
    void OnBye() override;
    void OnClearDoc() override;
    // Loads every board of the document, then the selection; the core hears of it also for an
    // empty reply.
    void OnGetDocRep(char* text, uint32_t length) override;
    void OnInsertDocNode(uint8_t kind, uint8_t flag, char* path, char* reference, char* text) override;
    void OnModifyDocNode(char* path, char* text) override;
    void OnDelDocNode(char* path) override;

    // Splits the first segment of a writable path in place: "Name" or "Name Attr=Value". Returns
    // the rest after the first "/", or null without one. Outputs stay null for a null or empty
    // path; attribute and value stay null for a bare name, the value also without "=".
    static char* ParsePath(char* path, char** name, char** attribute, char** value);

private:
    void LoadBoard(const TiXmlElement* e);
    void LoadDoc(uint32_t board, const TiXmlElement* e);
    void LoadFileList(uint32_t board, const TiXmlElement* e);
    void LoadFile(uint32_t board, const TiXmlElement* e);
    void LoadTool(uint32_t board, const TiXmlElement* e);
    void LoadRotate(uint32_t board, const TiXmlElement* e);
    void LoadBkColor(uint32_t board, const TiXmlElement* e);
    void LoadIndicator(uint32_t board, const TiXmlElement* e);
    void LoadScroll(uint32_t board, const TiXmlElement* e);
    void LoadAction(uint32_t board, const TiXmlElement* e);
    void LoadSel(const TiXmlElement* e);
    // The node change's board-level element text, by its name.
    void LoadStatus(uint32_t board, const char* name, const TiXmlElement* e);
    void InsertObjects(uint32_t board, char* path, const char* text);
    void InsertFiles(uint32_t board, const char* text);
    void ModifyObject(uint32_t board, char* path, const char* text);

    IMultiWBContainer* m_core = nullptr;
};

}  // namespace multiwhiteboard
