// Fields a peer sends, read the way the RFB core reads them. The first byte picks the field:
// 0 the version text, fed in pieces whose sizes the next bytes give; 1 a pixel format, printed
// into a buffer of the size the next byte gives; 2 a client's encoding list; 3 a string; 4 hex
// text of a binary parameter. Each checks what it accepted.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/HexStream.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/PixelFormat.h"

namespace {

void version(const uint8_t* data, size_t size) {
    if (size < 2) return;
    size_t pieces = 1 + data[0] % 4;
    std::vector<uint8_t> text(data + 1 + (pieces < size - 1 ? pieces : size - 1), data + size);
    rfb::ConnParams cp;
    size_t at = 0;
    bool done = false;
    for (size_t i = 0; i <= pieces && at <= text.size(); i++) {
        size_t len = i < pieces && 1 + i < size ? data[1 + i] % 13 : text.size() - at;
        if (len > text.size() - at) len = text.size() - at;
        std::vector<uint8_t> piece(text.begin() + long(at), text.begin() + long(at + len));
        rdr::MemInStream in(piece.data(), int(piece.size()));
        bool ok = cp.readVersion(&in, &done);
        at += size_t(in.pos());
        if (done && ok && (cp.majorVersion > 999 || cp.minorVersion > 999 || cp.majorVersion < 0)) std::abort();
        if (at > 12) std::abort();
    }
}

void pixelFormat(const uint8_t* data, size_t size) {
    if (size < 1) return;
    std::vector<uint8_t> wire(data + 1, data + size);
    rdr::MemInStream in(wire.data(), int(wire.size()));
    rfb::PixelFormat pf;
    try {
        pf.read(&in);
    } catch (rdr::Exception&) {
        return;
    }
    int len = data[0];
    std::vector<char> text(size_t(len) + 1, '#');
    pf.print(text.data(), len);
    if (len > 0 && std::strlen(text.data()) >= size_t(len)) std::abort();
    if (!pf.equal(pf)) std::abort();
    rdr::MemOutStream out;
    pf.write(&out);
    rdr::MemInStream again(out.data(), out.length());
    rfb::PixelFormat back(1, 1, false, false, 0, 0, 0, 0, 0, 0);
    back.read(&again);
    if (!back.equal(pf) || back.bigEndian != pf.bigEndian) std::abort();
}

void encodings(const uint8_t* data, size_t size) {
    std::vector<rdr::U32> list;
    for (size_t i = 0; i + 4 <= size; i += 4)
        list.push_back(rdr::U32(data[i]) << 24 | rdr::U32(data[i + 1]) << 16 | rdr::U32(data[i + 2]) << 8 | data[i + 3]);
    rfb::ConnParams cp;
    cp.setEncodings(int(list.size()), list.data());
    if (cp.nEncodings() != int(list.size())) std::abort();
    if (cp.currentEncoding() != 0 && !rfb::Encoder::supported(unsigned(cp.currentEncoding()))) std::abort();
}

void string(const uint8_t* data, size_t size) {
    std::vector<uint8_t> wire(data, data + size);
    rdr::MemInStream in(wire.data(), int(wire.size()));
    try {
        char* s = in.readString();
        size_t len = size_t(wire[0]) << 24 | size_t(wire[1]) << 16 | size_t(wire[2]) << 8 | wire[3];
        if (len > rdr::InStream::maxStringLength || 4 + len > size) std::abort();
        if (std::memcmp(s, wire.data() + 4, len) != 0 || s[len] != '\0') std::abort();
        delete[] s;
    } catch (rdr::Exception&) {
    }
}

void hex(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first NUL, as a text parameter would be
    char* bin = nullptr;
    int len = 0;
    if (!rdr::HexInStream::hexStrToBin(text.c_str(), &bin, &len)) {
        if (bin || len) std::abort();
        return;
    }
    char* back = rdr::HexOutStream::binToHexStr(bin, len);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text != back) std::abort();
    delete[] back;
    delete[] bin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 5) {
    case 0: version(data + 1, size - 1); break;
    case 1: pixelFormat(data + 1, size - 1); break;
    case 2: encodings(data + 1, size - 1); break;
    case 3: string(data + 1, size - 1); break;
    case 4: hex(data + 1, size - 1); break;
    }
    return 0;
}
