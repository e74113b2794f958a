#include "meetingcore/core/XmlPersist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>
#include <unistd.h>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "meetingcore/records/DesktopLog.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/SecretStore.h"

namespace {

// An XML element name as TinyXML reads it back: a letter, '_' or a byte from 0x80 up first,
// then also digits, '-', '.' and ':'. Anything else would print a file that no longer parses.
bool IsPersistName(const char* name) {
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > CXmlPersist::kMaxNameBytes)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// text as valid UTF-8: each byte that does not belong to a whole, well-formed character becomes
// U+FFFD. TinyXML reads the file as UTF-8; a stray byte there (say, the first half of a character
// a fixed-size field cut off) would make the whole store unreadable at the next start.
std::string ValidPersistText(const char* text) {
    const size_t length = std::strlen(text);
    if (WBASELIB::IsValidUtf8(text, length))
        return text;
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const size_t size = p[i] < 0x80 ? 1 : p[i] < 0xE0 ? 2 : p[i] < 0xF0 ? 3 : 4;
        if (size <= length - i && WBASELIB::IsValidUtf8(text + i, size)) {
            out.append(text + i, size);
            i += size;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Keeps of a loaded file only what the store is made of, elements and their texts, each as
// valid UTF-8: declarations, comments, other markup and attributes of a file written elsewhere
// are dropped, and CDATA becomes plain text. TinyXML prints some of those in forms it cannot
// read back (a declaration holding a stray byte, for one); the file written must always load.
void KeepPersistContent(TiXmlNode* node) {
    for (TiXmlNode* child = node->FirstChild(); child != nullptr;) {
        TiXmlNode* next = child->NextSibling();
        if (TiXmlElement* element = child->ToElement()) {
            element->SetValue(ValidPersistText(element->Value()));
            while (const TiXmlAttribute* attribute = element->FirstAttribute())
                element->RemoveAttribute(attribute->Name());
            KeepPersistContent(element);
        } else if (TiXmlText* text = child->ToText()) {
            text->SetValue(ValidPersistText(text->Value()));
            text->SetCDATA(false);
        } else {
            node->RemoveChild(child);
        }
        child = next;
    }
}

// "<folder>/<name>.xml" -> "<folder>/<name>.secrets".
std::string SecretsPathFor(const std::string& storePath) {
    const size_t slash = storePath.find_last_of('/');
    const size_t dot = storePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? storePath.substr(0, dot) : storePath) + ".secrets";
}

}  // namespace

CXmlPersist::CXmlPersist() : m_doc(std::make_unique<TiXmlDocument>()) {}

CXmlPersist::~CXmlPersist() {
    Release();
}

int CXmlPersist::Init(const char* path) {
    Release();
    if (path == nullptr || *path == 0 || std::strlen(path) > kMaxPathBytes)
        return 0;
    m_path = path;
    m_secrets = std::make_unique<zmplatform::SecretStore>(SecretsPathFor(m_path));

    bool loaded = false;
    std::string text;
    if (WBASELIB::ReadRegularFile(path, WBASELIB::kMaxXmlFileBytes, text)) {
        // The store writes its own declaration: whatever a foreign one holds is not parsed.
        // The rest is held to what TinyXML can read without recursing without bound or
        // reading past the end (see WXmlParser.h), once stray bytes became characters.
        text = ValidPersistText(text.c_str());
        const size_t start = text.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && text.compare(start, 5, "<?xml") == 0)
            text.erase(0, text.find('>', start) + 1);  // npos + 1: the whole text
        loaded = WBASELIB::TiXmlParseText(*m_doc, std::move(text));
        if (!loaded)
            DesktopLogPrint(3, "%s is no well-formed XML (%s, row %d), a new one replaces it.\n", path,
                            m_doc->Error() ? m_doc->ErrorDesc() : "nested too deep or cut short",
                            m_doc->ErrorRow() + 1);
    } else if (::access(path, F_OK) == 0) {
        DesktopLogPrint(3, "%s cannot be read as a store (no regular file, or larger than %zu bytes), a new one "
                           "replaces it.\n", path, WBASELIB::kMaxXmlFileBytes);
    }
    // Whatever the parser kept of a broken file is dropped: printing it again would only make
    // another file that does not load.
    if (!loaded)
        m_doc->Clear();
    m_doc->ClearError();
    KeepPersistContent(m_doc.get());
    // Text beside the elements at the top would be written out as a file TinyXML no longer reads.
    for (TiXmlNode* child = m_doc->FirstChild(); child != nullptr;) {
        TiXmlNode* next = child->NextSibling();
        if (child->ToElement() == nullptr)
            m_doc->RemoveChild(child);
        child = next;
    }
    if (m_doc->FirstChild() != nullptr)
        m_doc->InsertBeforeChild(m_doc->FirstChild(), TiXmlDeclaration("1.0", "UTF-8", ""));
    else
        m_doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    m_pRoot = m_doc->FirstChildElement("Root");
    if (m_pRoot != nullptr)
        return 1;
    // A new file, or one without Root: written at once.
    m_pRoot = static_cast<TiXmlElement*>(m_doc->LinkEndChild(new TiXmlElement("Root")));
    m_bChanged = 1;
    WriteFile();
    return 1;
}

void CXmlPersist::Release() {
    if (m_pRoot != nullptr && m_bChanged)
        WriteFile();
    m_doc->Clear();
    m_doc->ClearError();
    m_pRoot = nullptr;
    m_pSection = nullptr;
    m_bChanged = 0;
    m_path.clear();
    m_secrets.reset();
    m_bSecretsChecked = false;
}

int CXmlPersist::OpenSection(const char* section, bool create) {
    if (m_pRoot == nullptr || !IsPersistName(section))
        return 0;
    CloseKey();
    TiXmlElement* found = m_pRoot->FirstChildElement(section);
    if (found == nullptr && create) {
        found = static_cast<TiXmlElement*>(m_pRoot->LinkEndChild(new TiXmlElement(section)));
        m_bChanged = 1;
    }
    m_pSection = found;
    return found != nullptr ? 1 : 0;
}

int CXmlPersist::OpenKey(const char* section) {
    return OpenSection(section, false);
}

int CXmlPersist::CreateKey(const char* section) {
    return OpenSection(section, true);
}

void CXmlPersist::CloseKey() {
    if (m_pSection == nullptr)
        return;
    if (m_bChanged)
        WriteFile();
    m_pSection = nullptr;
}

bool CXmlPersist::WriteFile() {
    TiXmlPrinter printer;
    m_doc->Accept(&printer);
    if (!zmplatform::WriteFileAtomically(m_path, printer.Str())) {
        DesktopLogPrint(3, "Writing %s failed: %s.\n", m_path.c_str(), std::strerror(errno));
        return false;
    }
    m_bChanged = 0;
    return true;
}

const char* CXmlPersist::GetValueText(const char* name) const {
    if (m_pSection == nullptr || !IsPersistName(name))
        return nullptr;
    return WBASELIB::TiXmlGetValue(m_pSection, name);
}

int CXmlPersist::ReadStringValueA(const char* name, char* buffer, uint32_t& length) {
    const char* text = GetValueText(name);
    if (text == nullptr || buffer == nullptr)
        return 0;
    const std::string cut = WBASELIB::Utf8Prefix(text, length);
    std::memcpy(buffer, cut.c_str(), cut.size() + 1);
    return 1;
}

int CXmlPersist::ReadStringValueA(const char* name, std::string& text) {
    const char* value = GetValueText(name);
    if (value == nullptr)
        return 0;
    text = WBASELIB::Utf8Prefix(value, kMaxTextBytes);
    return 1;
}

void CXmlPersist::WriteStringValueA(const char* name, const char* value) {
    if (m_pSection == nullptr || !IsPersistName(name))
        return;
    if (value == nullptr) {
        m_bChanged = 1;
        return;
    }
    TiXmlElement* element = m_pSection->FirstChildElement(name);
    const char* current = element != nullptr ? WBASELIB::TiXmlGetValue(m_pSection, name) : nullptr;
    if (*value != 0) {
        const std::string text = ValidPersistText(value);
        if (current != nullptr && text == current)
            return;  // unchanged: no reason to write the file again
        WBASELIB::TiXmlSetElementValue(m_pSection, name, text.c_str());
    } else {
        // An empty text is kept as an element without text, so that it reads back as missing
        // now as well as after the file was read again.
        if (element != nullptr && element->FirstChild() == nullptr)
            return;
        if (element == nullptr)
            m_pSection->LinkEndChild(new TiXmlElement(name));
        else
            element->Clear();
    }
    m_bChanged = 1;
}

std::string CXmlPersist::SecretKey(const char* name) const {
    return std::string(m_pSection->Value()) + "/" + name;
}

zmplatform::SecretStore* CXmlPersist::Secrets() {
    // Said once per file; the next password written replaces the file with a private one.
    if (!m_bSecretsChecked && m_secrets->State() == zmplatform::SecretStore::FileState::Refused)
        DesktopLogPrint(3, "The secrets file %s is not used: %s.\n", m_secrets->Path().c_str(),
                        m_secrets->Reason().c_str());
    m_bSecretsChecked = true;
    return m_secrets.get();
}

int CXmlPersist::ReadPassword(const char* name, std::string& text) {
    if (m_pSection == nullptr || !IsPersistName(name))
        return 0;
    std::string secret;
    if (Secrets()->Get(SecretKey(name), secret)) {
        text = WBASELIB::Utf8Prefix(secret, kMaxTextBytes);
        return 1;
    }
    return ReadStringValueA(name, text);
}

void CXmlPersist::WritePassword(const char* name, const char* value) {
    if (m_pSection == nullptr || !IsPersistName(name))
        return;
    if (value != nullptr && !Secrets()->Set(SecretKey(name), value))
        DesktopLogPrint(3, "Writing the secrets file %s failed: %s.\n", m_secrets->Path().c_str(), std::strerror(errno));
    WriteStringValueA(name, value != nullptr ? "" : nullptr);
}

int CXmlPersist::ReadNumber(const char* name, int32_t& value) const {
    if (GetValueText(name) == nullptr)
        return 0;
    int number = 0;
    WBASELIB::TiXmlGetElementValue(m_pSection, name, number);
    value = number;
    return 1;
}

void CXmlPersist::WriteNumber(const char* name, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    WriteStringValueA(name, text);
}

int ReadBoolValue(CXmlPersist& store, const char* name, uint8_t& value) {
    int32_t number = 0;
    if (!store.ReadNumber(name, number))
        return 0;
    value = number != 0 ? 1 : 0;
    return 1;
}

int ReadIntValue(CXmlPersist& store, const char* name, int32_t& value) {
    return store.ReadNumber(name, value);
}

int ReadShortValue(CXmlPersist& store, const char* name, uint16_t& value) {
    int32_t number = 0;
    if (!store.ReadNumber(name, number))
        return 0;
    value = static_cast<uint16_t>(number);
    return 1;
}

void WriteIntValue(CXmlPersist& store, const char* name, int32_t value) {
    store.WriteNumber(name, value);
}
