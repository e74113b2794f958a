// Passwords for VNC authentication: the plain text, and the 8-byte obfuscated form kept in the
// "Password" parameter and in password files. The obfuscation is DES under the fixed key that
// standard VNC password files use, so files made by other VNC tools are read as they are. It
// hides a password from a glance; it does not protect it (anyone with the file can undo it).
#pragma once

namespace rfb {

class ObfuscatedPasswd;

// A zero-terminated text (new[]), overwritten with zeros before it is freed.
class PlainPasswd {
public:
    PlainPasswd() = default;
    // Takes ownership of text (new[]; may be null).
    explicit PlainPasswd(char* text) : buf(text) {}
    // The first 8 obfuscated bytes decrypted; fewer than 8 throw
    // rdr::Exception "bad obfuscated password length".
    explicit PlainPasswd(const ObfuscatedPasswd& obfPwd);
    ~PlainPasswd();
    PlainPasswd(const PlainPasswd&) = delete;
    PlainPasswd& operator=(const PlainPasswd&) = delete;
    // Wipes and frees the held text, then takes ownership of text.
    void replaceBuf(char* text);
    // Hands the text to the caller, who then frees it.
    char* takeBuf();
    char* buf = nullptr;
};

// Obfuscated password bytes (new[]), overwritten with zeros before they are freed.
class ObfuscatedPasswd {
public:
    // A copy of len bytes.
    ObfuscatedPasswd(const void* data, int len);
    // The first 8 characters of the text (zero-padded) obfuscated: 8 bytes.
    explicit ObfuscatedPasswd(const PlainPasswd& plainPwd);
    ~ObfuscatedPasswd();
    ObfuscatedPasswd(const ObfuscatedPasswd&) = delete;
    ObfuscatedPasswd& operator=(const ObfuscatedPasswd&) = delete;
    char* buf = nullptr;
    int length = 0;
};

// Overwrites len bytes with zeros in a way the compiler keeps.
void wipeBytes(void* p, int len);

}  // namespace rfb
