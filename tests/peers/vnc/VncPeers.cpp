#include "tests/peers/vnc/VncPeers.h"

#include <cstring>

#include "ZODudu/rfb/Des.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/StringUtil.h"

namespace vncpeer {

FeedInStream::FeedInStream() {
    buf.reserve(1);
    ptr = end = buf.data();
}

void FeedInStream::feed(const void* data, size_t len) {
    size_t readPos = size_t(ptr - buf.data());
    size_t endPos = size_t(end - buf.data());
    buf.resize(endPos);
    const rdr::U8* p = static_cast<const rdr::U8*>(data);
    buf.insert(buf.end(), p, p + len);
    ptr = buf.data() + readPos;
    end = buf.data() + buf.size();
}

int FeedInStream::overrun(int itemSize, int nItems, bool) {
    if (end - ptr < itemSize) return 0;
    return itemsBuffered(itemSize, nItems);
}

RecordingLogger::RecordingLogger(const char* name) : rfb::Logger(name) { registerLogger(); }

void RecordingLogger::write(int, const char*, const char* text) {
    std::lock_guard<std::mutex> g(lock);
    lines_.emplace_back(text);
}

bool RecordingLogger::has(const std::string& line) const {
    std::lock_guard<std::mutex> g(lock);
    for (const std::string& l : lines_)
        if (l == line) return true;
    return false;
}

std::vector<std::string> RecordingLogger::lines() const {
    std::lock_guard<std::mutex> g(lock);
    return lines_;
}

bool CSecurityVncAuth::processMsg(rfb::CConnection* cc) {
    rdr::InStream* is = cc->getInStream();
    if (is->check(16, 1, false) == 0) return false;
    rdr::U8 challenge[16];
    is->readBytes(challenge, 16);
    unsigned char key[8] = {};
    std::memcpy(key, password.data(), password.size() < 8 ? password.size() : 8);
    rfb::DesKey ks;
    rfb::deskey(key, rfb::EN0, &ks);
    rfb::des(ks, challenge, challenge);
    rfb::des(ks, challenge + 8, challenge + 8);
    cc->getOutStream()->writeBytes(challenge, 16);
    cc->getOutStream()->flush();
    return true;
}

void TestSConnection::setPixelFormat(const rfb::PixelFormat& pf) {
    rfb::SConnection::setPixelFormat(pf);
    gotPixelFormat = true;
}

void TestSConnection::setEncodings(int n, const rdr::U32* e) {
    rfb::SConnection::setEncodings(n, e);
    encodings.assign(e, e + n);
}

void TestSConnection::framebufferUpdateRequest(const rfb::Rect& r, bool incremental, bool fromClient) {
    rfb::SConnection::framebufferUpdateRequest(r, incremental, fromClient);
    requests.push_back(r);
}

void TestSConnection::clientInit(bool s) {
    shared = s;
    rfb::SConnection::clientInit(s);
}

TestCConnection::TestCConnection(std::vector<rdr::U8> types, std::string password) : password(std::move(password)) {
    for (rdr::U8 t : types) addSecType(t);
}

rfb::CSecurity* TestCConnection::getCSecurity(int secType) {
    if (secType == rfb::secTypeVncAuth) return new CSecurityVncAuth(password);
    return new rfb::CSecurityNone;
}

void setServerPassword(const char* text) {
    if (!text) {
        rfb::SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
        return;
    }
    rfb::PlainPasswd plain(rfb::strDup(text));
    rfb::ObfuscatedPasswd obf(plain);
    rfb::SSecurityFactoryStandard::vncAuthPasswd.setParam(obf.buf, obf.length);
}

}  // namespace vncpeer
