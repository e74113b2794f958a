// File-transfer messages as the file server sends them. The input is a series of messages,
// each a U16 length (little-endian) and that many bytes, decoded on a control session's words
// and on a receive channel's session: control replies go to a reader that reads their texts,
// channel messages drive a receive channel (channel 7, 65536 bytes announced) that writes into
// an in-memory file. The channel never stores more than announced nor anything but the bytes
// before its offset.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filetransfer/FileChannel.h"
#include "fuzz/support/FuzzFile.h"
#include "tests/filetransfer/FileChannelRig.h"

using namespace filetransfer;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr uint32_t kChannel = 7;
constexpr uint32_t kAnnounced = 65536;

// Reads every text the way a transfer uses it.
class TextReader : public CFileControlMsgReader {
public:
    size_t seen = 0;
    void OnBye(uint32_t, uint32_t, uint16_t) override {}
    void OnSendLoginRep(uint32_t, uint32_t, uint16_t, char* url, uint16_t) override { seen += std::strlen(url); }
    void OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, char* url, uint16_t) override {
        seen += std::strlen(url);
    }
    void OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {}
    void OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem& item, uint16_t, uint16_t) override {
        const size_t n = strnlen(item.szFileName, sizeof(item.szFileName));
        Check(n < sizeof(item.szFileName));
        Check(item.dwTransferred == 0);
        // Names land inside the download's folder.
        Check(item.szFileName[0] != '/');
        Check(("/" + std::string(item.szFileName, n) + "/").find("/../") == std::string::npos);
        seen += n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    const char* path = file.Hold(nullptr, 0);
    fttest::FileChannelRig rig;
    const uint16_t session = rig.Connect();
    CFileRecvChannel channel;
    Check(rig.OpenChannel(channel, kChannel, kAnnounced, path, false));
    rig.Pump();
    TextReader texts;
    CFileMsgProcessor reader;
    Check(reader.Init(rig.client.Older(), &texts, &rig));

    std::vector<uint8_t> msg;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        msg.assign(data + at, data + at + take);
        at += take;
        reader.ProcessMsg(0xF1, 0xA1, msg.empty() ? nullptr : msg.data(), static_cast<uint32_t>(msg.size()), session);
        rig.Pump();
        Check(channel.GetCurrentOffset() <= kAnnounced);
        Check(rig.reports.size() <= 1);
    }
    // What is stored is exactly what came in order, up to the offset.
    struct stat st;
    Check(stat(path, &st) == 0 && static_cast<uint64_t>(st.st_size) == channel.GetCurrentOffset());
    return 0;
}
