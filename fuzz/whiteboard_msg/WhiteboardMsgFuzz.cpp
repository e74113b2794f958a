// Feeds a run of frames to one board message reader, so that document blocks are assembled
// across frames. The input is a list of records: a U16 length (little-endian), then that many
// bytes, the first of which says how the rest travels: 0 as a plain frame (a flag byte 0 is put
// in front, so most inputs reach the block readers), 1 as a zlib frame of the rest, anything
// else the rest is the frame itself (its own flag
// byte first).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framecore/framework/MemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "fuzz/support/FuzzSessions.h"
#include "multiwhiteboard/XMLDocMsgHandler.h"

namespace {

// Reads every text it is given to its NUL, so the sanitizers see a text that is not terminated
// inside its block; a document must end in a NUL at its length.
class TouchingParser final : public multiwhiteboard::IXMLDocMsgParser {
public:
    size_t sink = 0;
    void Touch(const char* text) { sink += text ? std::strlen(text) : 0; }
    void OnLoginRep(uint16_t result) override { sink += result; }
    void OnBye() override { ++sink; }
    void OnClearDoc() override { ++sink; }
    void OnGetDocRep(char* text, uint32_t length) override {
        if (text == nullptr || text[length] != 0) __builtin_trap();
        sink += length;
        for (uint32_t i = 0; i < length; ++i) sink += static_cast<uint8_t>(text[i]);
    }
    void OnInsertDocNode(uint8_t kind, uint8_t flag, char* parent, char* reference, char* node) override {
        sink += kind + flag;
        Touch(parent);
        Touch(reference);
        Touch(node);
    }
    void OnModifyDocNode(char* path, char* node) override {
        Touch(path);
        Touch(node);
    }
    void OnDelDocNode(char* path) override { Touch(path); }
};

struct Rig {
    Rig() {
        pool.Init2(128, 1u << 20, 2);
    }
    CMemoryAllocator pool;
    zmfuzz::NoSessions sessions;
    TouchingParser parser;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    // A fresh reader per input: an assembly left by one input does not leak into the next.
    multiwhiteboard::XMLDocMsgHandler reader;
    reader.Init(&rig->parser, &rig->sessions, &rig->pool, 1);
    reader.SetMaxDocumentBytes(1u << 19);
    std::vector<uint8_t> frame;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        const size_t take = n < size - at ? n : size - at;
        const uint8_t* rec = data + at;
        at += take;
        if (take == 0) continue;
        frame.clear();
        if (rec[0] == 0) {
            frame.push_back(0);
            frame.insert(frame.end(), rec + 1, rec + take);
        } else if (rec[0] == 1) {
            uLongf packed = compressBound(take - 1);
            frame.resize(1 + packed);
            frame[0] = 1;
            if (compress(frame.data() + 1, &packed, rec + 1, take - 1) != Z_OK) continue;
            frame.resize(1 + packed);
        } else {
            frame.assign(rec + 1, rec + take);
        }
        reader.ProcessMsg(frame.data(), static_cast<uint32_t>(frame.size()));
    }
    return 0;
}
