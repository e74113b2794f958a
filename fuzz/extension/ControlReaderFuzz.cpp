// The broadcast extension's control reader under whatever the app's end sends.
// Input: reads, each one byte of length followed by that many bytes (cut short at the end of the
// input). The reads go to one link's control reader in turn, and the same bytes joined into one
// read go to another's (both links made once, their sample queues dropped): what reaches the destroy callback must not depend on how the stream was
// split, must be codes 2 and 3 only, and at most one per 16 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/ServerEncoderH264.h"
#include "extension/VncServerSocketManager.h"
#include "fuzz/support/FuzzReads.h"

namespace {

void QuietLog(const char*) {}

// A link kept from input to input: after each, its unfinished unit is completed with 0xff
// bytes, which never make a command (byte 15 is always one of them), so the next input starts
// on a unit boundary.
struct Reader {
    Reader() : link(zmext::VncServerSocketManager::create(zmext::ServerEncoderH264::create())) {
        link->destoryInstance();  // no sample queue; the callback is set after
        link->setDestoryCallBack([this](int64_t code) { codes.push_back(code); });
    }
    std::vector<int64_t> take(const std::vector<std::vector<uint8_t>>& reads, size_t total) {
        codes.clear();
        for (const auto& read : reads) link->receiveData(read);
        std::vector<int64_t> got = std::move(codes);
        codes.clear();
        if (total % 16) link->receiveData(std::vector<uint8_t>(16 - total % 16, 0xff));
        if (!codes.empty()) std::abort();
        return got;
    }
    std::shared_ptr<zmext::VncServerSocketManager> link;
    std::vector<int64_t> codes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zmext::setExtensionLogSink(&QuietLog);
    const zmfuzz::SplitReads input = zmfuzz::ReadsOf(data, size);
    const auto& reads = input.reads;
    const auto& joined = input.joined;
    static Reader splitReader, wholeReader;
    const std::vector<int64_t> split = splitReader.take(reads, joined.size());
    const std::vector<int64_t> whole = wholeReader.take({joined}, joined.size());
    if (split != whole) std::abort();
    if (split.size() > joined.size() / 16) std::abort();
    for (int64_t code : split) {
        if (code != 2 && code != 3) std::abort();
    }
    return 0;
}
