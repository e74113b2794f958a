// Feeds arbitrary bytes to the file server message reader: as a received frame, and as the
// text of a plain frame and of a zlib frame (so that most inputs reach the XML and the message
// readers). Frames carry up to 64 KB; run with -max_len=65536.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "filemanager/FileMgrMsgProcessor.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "fuzz/support/FuzzSessions.h"

namespace {

// Touches what it is given, so the sanitizers see every record the reader builds.
class TouchingReader final : public IFileMgrMsgReader {
public:
    size_t sink = 0;
    bool Touch(const char* text) {
        sink += text ? std::strlen(text) : 0;
        return true;
    }
    bool Touch(const WFILELISTITEM& item) {
        sink += wcslen(item.strFileDisplayName) + wcslen(item.strFileName) + wcslen(item.strFileExName) +
                wcslen(item.strFileUrl) + std::strlen(item.strFileServerAddrLink);
        return true;
    }
    bool OnLoginRep(uint32_t u, uint16_t r, uint8_t, bool) override { return (sink += u + r) != 0; }
    bool OnSendFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char* l) override { return Touch(l); }
    bool OnAddFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnAddFile(const WFILELISTITEM& item) override { return Touch(item); }
    bool OnDelFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelFile(const _GUID&) override { return true; }
    bool OnAddDir(const WFILELISTITEM& item) override { return Touch(item); }
    bool OnDelDir(const _GUID&) override { return true; }
    bool OnAddDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnRenameRep(const _GUID&, const wchar_t* n, uint16_t) override { return (sink += wcslen(n)) != 0; }
    bool OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override { return true; }
    bool OnConvertFile(const FileConvertInfo& info) override {
        Touch(info.szFileExName);
        Touch(info.szFileUrl);
        return Touch(info.szServerAddrLink);
    }
    bool OnRecvFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char* l) override { return Touch(l); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::NoSessions sessions;
    static TouchingReader reader;
    static filemanager::CFileMgrMsgProcessor processor;
    static const bool ready = processor.Init(&sessions, &reader);
    if (!ready || size > 0x10000) return 0;

    processor.ProcessMsg(data, static_cast<uint32_t>(size));

    std::vector<unsigned char> frame(size + 1);
    frame[0] = 0;
    if (size) std::memcpy(frame.data() + 1, data, size);
    processor.ProcessMsg(frame.data(), static_cast<uint32_t>(frame.size()));

    uLongf packed = compressBound(static_cast<uLong>(size));
    std::vector<unsigned char> zframe(packed + 1);
    zframe[0] = 1;
    if (compress(zframe.data() + 1, &packed, data, static_cast<uLong>(size)) == Z_OK)
        processor.ProcessMsg(zframe.data(), static_cast<uint32_t>(packed + 1));
    return 0;
}
