// Element text a peer sends, read the way the whiteboard reads it. The first byte picks the
// reader: 0 an Obj element, 1 a Page, 2 a Doc, 3 a node path. What a reader accepted is written
// again and must read back, to the same text from its second writing on.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "multiwhiteboard/WBDocData.h"

using namespace multiwhiteboard;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A picture's stored name is one usable file name inside the board's folder.
void CheckFileName(const std::string& name) {
    Check(name.size() < 256 && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..");
}

std::string Write(const WBGraphicsObj* obj) {
    TiXmlElement out("Obj");
    Check(XMLProtocolBuilder::Aotu(obj, &out) != nullptr);
    return WBElementText(out);
}

void Obj(const TiXmlElement* e) {
    const char* type = e->Attribute("Type");
    if (type == nullptr) return;
    WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(std::atoi(type));
    if (obj == nullptr) return;
    if (XMLProtocolParser::Auto(e, obj)) {
        if (auto* picture = dynamic_cast<const WBPictureGraphics*>(obj)) CheckFileName(picture->m_file_name);
        // Written again, an accepted object reads back; from the second writing on the text is
        // stable (the first reading may have condensed white space in a text).
        std::string text = Write(obj);
        for (int round = 0; round < 2; round++) {
            WBGraphicsObj* back = WBDataHelper::AllocWBGraphicsObj(obj->m_obj_type);
            TiXmlDocument again;
            Check(back != nullptr && XMLProtocolParser::Auto(WBParseElement(text.c_str(), &again), back));
            const std::string next = Write(back);
            if (round == 1) Check(next == text);
            text = next;
            WBDataHelper::FreeWBGraphicsObj(back);
        }
    }
    WBDataHelper::FreeWBGraphicsObj(obj);
}

void Page(const TiXmlElement* e) {
    WBPageData page;
    page.Load(e);
    page.m_is_save_bgstream = page.m_bg != nullptr;
    TiXmlElement out("Page");
    Check(page.Save(&out));
    if (page.m_bg) CheckFileName(page.m_bg->m_file_name);
}

void Doc(const TiXmlElement* e) {
    WBDocData doc;
    if (!doc.Load(e)) return;
    Check(doc.m_page_count >= 1 && doc.m_page_count <= WBDocData::kMaxPageCount);
    Check(doc.m_file_name.find('/') == std::string::npos);
    TiXmlElement out("Doc");
    Check(doc.Save(&out));
}

void Path(const uint8_t* data, size_t size) {
    std::vector<char> buf(data, data + size);
    buf.push_back('\0');
    char* rest = buf.data();
    const char* end = buf.data() + buf.size();
    while (rest != nullptr) {
        char *name, *attr, *value;
        char* next = XMLDocMsgParser::ParsePath(rest, &name, &attr, &value);
        if (name == nullptr) break;
        for (const char* p : {name, attr, value, next}) Check(p == nullptr || (p >= buf.data() && p < end));
        rest = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t which = data[0] % 4;
    if (which == 3) {
        Path(data + 1, size - 1);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TiXmlDocument doc;
    const TiXmlElement* e = WBParseElement(text.c_str(), &doc);
    if (e == nullptr) return 0;
    if (which == 0) Obj(e);
    if (which == 1) Page(e);
    if (which == 2) Doc(e);
    return 0;
}
