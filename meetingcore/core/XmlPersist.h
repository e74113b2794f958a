// Named values in sections of one XML file, kept the way a registry keeps them: open (or
// create) a section, read and write its values by name, close it. The file is rewritten when a
// section that was changed is closed.
//
// File layout (UTF-8): the declaration <?xml version="1.0" encoding="UTF-8" ?>, one root element
// "Root", one child of Root per section, and in a section one child element per value whose text
// is the value. Texts are kept as valid UTF-8: a byte that is no part of a whole character is
// written as U+FFFD, so that no value can make the file unreadable. TinyXML parses and prints the document (one element per line, nested elements
// indented) and escapes what XML reserves. A value counts as missing when its element is absent
// or holds no text; a value written as "" is kept as an element without text, so it reads back
// as missing. Of two sections or values with the same name only the first is read and written.
//
// The file is always written whole and replaced atomically (a temporary file renamed over it),
// so a crash mid-write leaves the previous file, never a truncated one. A write that fails
// changes nothing on disk; the document stays in memory and still counts as changed, so the
// next close of a section writes it again.
//
// Passwords never reach the XML file: WritePassword leaves the value's element without text and
// keeps the password in a private secrets file beside the store (see platform/storage/
// SecretStore.h), "<file name without extension>.secrets", under "<section>/<value name>".
// A secrets file that others may read is not used; the conference log says so.
//
// Section and value names are XML element names of at most 255 bytes, file paths at most 255
// bytes; longer or malformed ones are refused. One instance is used from one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace zmplatform {
class SecretStore;
}

class CXmlPersist {
public:
    static constexpr size_t kMaxNameBytes = 255;
    static constexpr size_t kMaxPathBytes = 255;
    static constexpr size_t kMaxTextBytes = 255;

    CXmlPersist();
    virtual ~CXmlPersist();
    CXmlPersist(const CXmlPersist&) = delete;
    CXmlPersist& operator=(const CXmlPersist&) = delete;

    // Releases a previous file, then loads the file at path. A missing file, or one that is not
    // well-formed XML, starts a new document; a document without Root gets one. Either way the
    // file is written at once. 1 when the root is available; 0 for a null, empty or too long
    // path (nothing is then open).
    int Init(const char* path);
    // Writes a changed document, then forgets it: no root, no open section.
    void Release();

    // Closes the open section (as CloseKey), then opens the first section of that name.
    // 0 for a null or invalid name, before Init, or when the section is missing (nothing is
    // created).
    int OpenKey(const char* section);
    // Like OpenKey, but a missing section is appended at the end of Root and opened.
    int CreateKey(const char* section);
    // Closes the open section; the file is written when anything changed since the last write.
    void CloseKey();

    // Copies the value's text into buffer: at most length bytes, cut at a UTF-8 character
    // boundary, then a terminator; the buffer must hold length + 1 bytes. length is not
    // changed. 0 (buffer untouched) when no section is open or the value is missing.
    int ReadStringValueA(const char* name, char* buffer, uint32_t& length);
    // The value, at most 255 bytes (cut at a UTF-8 character boundary). 0, text untouched, when
    // no section is open or the value is missing.
    int ReadStringValueA(const char* name, std::string& text);
    // Sets the value in the open section (nothing when none is open). A null value changes no
    // element but marks the document changed.
    void WriteStringValueA(const char* name, const char* value);

    // A password: read from the secrets file, or, when it holds none, from the value's text as
    // a store written before passwords moved out of it keeps it. 0, text untouched, when no
    // section is open or there is no password.
    int ReadPassword(const char* name, std::string& text);
    // Keeps the password in the secrets file ("" removes it) and leaves the value's element in
    // the XML file without text.
    void WritePassword(const char* name, const char* value);

    // Numbers of the open section, for the helpers below.
    int ReadNumber(const char* name, int32_t& value) const;
    void WriteNumber(const char* name, int32_t value);

private:
    const char* GetValueText(const char* name) const;
    int OpenSection(const char* section, bool create);
    bool WriteFile();
    std::string SecretKey(const char* name) const;
    zmplatform::SecretStore* Secrets();

    std::unique_ptr<TiXmlDocument> m_doc;
    std::string m_path;
    TiXmlElement* m_pRoot = nullptr;
    TiXmlElement* m_pSection = nullptr;
    uint8_t m_bChanged = 0;
    std::unique_ptr<zmplatform::SecretStore> m_secrets;
    bool m_bSecretsChecked = false;
};

// Number values of the open section of a store, read with the C library's decimal reading:
// leading blanks are skipped and reading stops at the first non-digit; a text without leading
// digits reads 0, and texts up to 4294967295 wrap into 32 bits as unsigned fields written with
// WriteIntValue expect. Each read answers 0 (out untouched) when no section is open or the
// value is missing.
int ReadBoolValue(CXmlPersist& store, const char* name, uint8_t& value);   // 1 when not 0
int ReadIntValue(CXmlPersist& store, const char* name, int32_t& value);
int ReadShortValue(CXmlPersist& store, const char* name, uint16_t& value); // low 16 bits
// Writes the number as signed decimal text ("%d"); nothing when no section is open.
void WriteIntValue(CXmlPersist& store, const char* name, int32_t value);
