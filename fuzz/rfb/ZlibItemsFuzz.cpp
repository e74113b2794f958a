// Compressed items as a peer sends them. The first byte picks the check:
// - even: byte 1 gives the number of items (1 to 4), then one U16 compressed length per item, then
//   the compressed bytes. Each item is read through a zlib input stream with its length as the
//   budget, with typed reads, skips and block reads until the item's data ends, then reset. The
//   stream must never take more compressed bytes than the budgets allow, nor read past the input.
// - odd: the rest is cut into items at each 0xff byte; each is compressed and ended with a full
//   flush, and inflating them item by item with their compressed lengths must give them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/ZlibInStream.h"
#include "ZODudu/rfb/ZlibOutStream.h"

namespace {

void readItems(const uint8_t* data, size_t size) {
    if (size < 2) return;
    int items = 1 + data[1] % 4;
    size_t at = 2;
    std::vector<int> budgets;
    for (int i = 0; i < items && at + 2 <= size; i++, at += 2) budgets.push_back(data[at] << 8 | data[at + 1]);
    // An exactly sized copy, so that a read past the end is caught.
    std::vector<uint8_t> body(data + at, data + size);
    rdr::MemInStream in(body.data(), int(body.size()));
    rdr::ZlibInStream zis(512);
    int allowed = 0;
    for (size_t i = 0; i < budgets.size(); i++) {
        allowed += budgets[i];
        zis.setUnderlying(&in, budgets[i]);
        try {
            for (unsigned op = 0;; op++) {
                uint8_t block[700];
                switch (op % 5) {
                case 0: zis.readU8(); break;
                case 1: zis.readU16(); break;
                case 2: zis.readU32(); break;
                case 3: zis.skip(int(op % 37)); break;
                case 4:
                    if (zis.readBytes(block, int(op % sizeof block)) < int(op % sizeof block)) throw rdr::EndOfStream();
                    break;
                }
            }
        } catch (rdr::Exception&) {
        }
        try {
            zis.reset();
        } catch (rdr::Exception&) {
        }
        if (in.pos() > allowed || in.pos() > int(body.size())) std::abort();
    }
}

void roundTrip(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> items(1);
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0xff)
            items.emplace_back();
        else
            items.back().push_back(data[i]);
    }
    rdr::MemOutStream compressed;
    std::vector<int> lengths;
    {
        rdr::ZlibOutStream z(&compressed, 64, data[0] % 10);
        for (auto& item : items) {
            int before = compressed.length();
            z.writeBytes(item.data(), int(item.size()));
            z.flush();
            lengths.push_back(compressed.length() - before);
        }
    }
    rdr::MemInStream in(compressed.data(), compressed.length());
    rdr::ZlibInStream zis(64);
    for (size_t i = 0; i < items.size(); i++) {
        zis.setUnderlying(&in, lengths[i]);
        std::vector<uint8_t> back(items[i].size() + 1);
        int got = zis.readBytes(back.data(), int(back.size()));
        if (got != int(items[i].size()) ||
            (got > 0 && std::memcmp(back.data(), items[i].data(), items[i].size()) != 0))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        readItems(data, size);
    else
        roundTrip(data, size);
    return 0;
}
