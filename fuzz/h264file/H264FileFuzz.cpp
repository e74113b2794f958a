// Movie-file bytes into the file-based H.264 encoder's readers. Input: a selector byte, then
//   0: one NAL unit for the bit reader (codes, skips and bits until it runs dry);
//   1: one NAL unit for the SPS parser;
//   2: a 16-bit big-endian avcC length, the avcC record, then NAL units each behind a 16-bit
//      big-endian length, for the slice headers and the picture order count;
//   3: a whole movie file for the box walker (the parameters file's avcC search);
//   4: a 16-bit avcC length and record, then a movie file for the growing-file reader (read in
//      three steps as it would grow), grouping and ordering included.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/WVideo/Render/AVEncoder.h"
#include "ZODudu/WVideo/Render/H264ParamSets.h"

namespace {

size_t TakeLength(const uint8_t*& data, size_t& size) {
    if (size < 2) return 0;
    const size_t n = size_t(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    return n < size ? n : size;
}

void BitReader(const uint8_t* data, size_t size) {
    NALUnit n(data, int(size));
    uint32_t sink = 0;
    for (int i = 0; i < 4096 && !n.NoMoreBits(); ++i) {
        switch (i % 5) {
        case 0: sink += n.GetUE(); break;
        case 1: sink += uint32_t(n.GetSE()); break;
        case 2: n.Skip(int(sink % 19)); break;
        case 3: sink += n.GetBYTE(); break;
        default: sink += n.GetWord(int(sink % 33)); break;
        }
    }
    ScalingList(64, &n);
}

void Sps(const uint8_t* data, size_t size) {
    NALUnit n(data, int(size));
    SeqParamSet sps;
    if (sps.Parse(&n)) {
        SliceHeader slice;
        NALUnit again(data, int(size));
        slice.Parse(&again, &sps, true);
    }
}

void Poc(const uint8_t* data, size_t size) {
    const size_t len = TakeLength(data, size);
    const std::vector<uint8_t> record(data, data + len);
    data += len;
    size -= len;
    avcCHeader avc(record.data(), record.size());
    POCState poc;
    poc.SetHeader(&avc);
    while (size >= 2) {
        const size_t n = TakeLength(data, size);
        NALUnit nal(data, int(n));
        int value = 0;
        poc.GetPOC(&nal, &value);
        data += n;
        size -= n;
    }
}

int MemFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd >= 0 && size > 0 && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Boxes(const uint8_t* data, size_t size) {
    const int fd = MemFile(data, size);
    if (fd < 0) return;
    NALData avcC;
    AVEncoder::ParseParamsFile(fd, &avcC);
    ::close(fd);
}

AVEncoder& Reader() {
    static std::shared_ptr<AVEncoder> encoder = [] {
        auto e = AVEncoder::encoderForHeight(64, 64, 15, 30, 100000);
        e->encodeWithBlock([](const std::vector<NALData>&, bool) {}, [](const NALData&) {});
        return e;
    }();
    return *encoder;
}

void GrowingFile(const uint8_t* data, size_t size) {
    const size_t len = TakeLength(data, size);
    const NALData record(data, data + len);
    data += len;
    size -= len;
    AVEncoder& reader = Reader();
    reader.restartReading();
    reader.setConfig(record);
    const int fd = memfd_create("growing", MFD_CLOEXEC);
    if (fd < 0) return;
    const size_t steps[] = {size / 3, size - size / 3 - size / 5, size};
    size_t written = 0;
    for (size_t upTo : steps) {
        if (upTo > written && ::pwrite(fd, data + written, upTo - written, off_t(written)) != ssize_t(upTo - written))
            break;
        written = upTo;
        reader.readFile(fd);
    }
    reader.restartReading();
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 5;
    ++data;
    --size;
    switch (selector) {
    case 0: BitReader(data, size); break;
    case 1: Sps(data, size); break;
    case 2: Poc(data, size); break;
    case 3: Boxes(data, size); break;
    default: GrowingFile(data, size); break;
    }
    return 0;
}
