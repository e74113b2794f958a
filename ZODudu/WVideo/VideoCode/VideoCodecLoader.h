// The codec loader: reads the plug-in table (third/VCodecWrapper/VCodecTable.h) once, trial-opens
// its hardware encoders, files every plug-in under a fixed slot chosen by codec id and plug-in
// kind, and builds a catalogue of named codec entries with priorities and capability flags. The
// codec API (VideoCoder.h) asks it for the best entry for a codec id and a set of capabilities.
//
// Threads: Init may be called from any thread at the start of every codec open. The loading runs
// once (std::call_once): a thread that comes while another loads waits for the whole catalogue.
// After that the slots and the catalogue never change and every caller only reads them. Loading
// takes the hardware controller's lock briefly (to ask whether hardware encoding is enabled) and
// calls the plug-ins' entries with no lock of its own held.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framecore/base/WDirectory.h"
#include "third/VCodecWrapper/VCodecWrapper.h"

namespace WVideo {

// Where the loader reads its plug-in rows: the row count and one row at a time (0 on success).
// The default is the compiled-in table; tests hand in their own rows.
struct VCodecRowSource {
    int (*getCount)(int* count);
    int (*getInfo)(int index, VideoCodecDllEx* row);
};

// The plug-in slots, one per catalogue row of the same index.
enum VCodecSlot : int {
    kSlotOpenH264Enc, kSlotOpenH264Dec, kSlotX264Enc, kSlotX265Enc,
    kSlotWmv9DmoDec, kSlotWmv9DmoEnc, kSlotXvidEnc, kSlotXvidDec,
    kSlotNativeH264Dec, kSlotNativeH265Dec,
    kSlotVp8Dec, kSlotVp8Enc, kSlotVp9Dec, kSlotVp9Enc,
    kSlotFFH264Dec, kSlotFFH265Dec, kSlotFFWmv9Dec, kSlotFFVp8Dec, kSlotFFVp9Dec,
    kSlotMCH264Enc, kSlotMCH265Enc, kSlotNvencH264Enc, kSlotNvencH265Enc,
    kSlotQsvH264Enc, kSlotQsvH265Enc, kSlotAmfH264Enc, kSlotAmfH265Enc,
    kSlotVaapiH264Enc, kSlotVaapiH265Enc, kSlotVtH264Enc, kSlotVtH265Enc,
    kSlotCount
};

// One named codec of the catalogue.
struct VCodecCatalogueEntry {
    int32_t nCodecID;
    int32_t nPriority;            // the highest wins a search; 0 or less never wins
    VideoCodecDllEx* pDll;        // the slot
    char szName[96];
    uint8_t bHardware;
    uint8_t bEncoder;
    uint8_t bNativeDecoder;       // set on the native hardware decoders only; not consulted
    uint8_t bTemporalSvc;
    uint8_t bSpatialSvc;
};

class CVideoCodecLoader {
public:
    static constexpr uint32_t kMaxEntries = 48;

    CVideoCodecLoader();
    virtual ~CVideoCodecLoader();
    CVideoCodecLoader(const CVideoCodecLoader&) = delete;
    CVideoCodecLoader& operator=(const CVideoCodecLoader&) = delete;

    // Tests: read rows from elsewhere. Only before the first Init; later calls are ignored.
    void SetRowSource(const VCodecRowSource& source);

    // Loads once (later calls return at once); always true.
    bool Init(void* module);
    bool IsInited() const { return m_bInited.load(std::memory_order_acquire); }

    // The slot of the highest-priority entry with this codec id, encoder and hardware flags and at
    // least the asked scalability; null when none (or before loading).
    VideoCodecDllEx* FindCodecById(int codecId, bool isEncoder, bool isHardware, bool needTemporal,
                                   bool needSpatial) const;
    // The catalogue name of the first entry of this slot, or "Unknown codec".
    const char* GetCodecNameByDll(const VideoCodecDllEx* dll) const;

    // Frees the library holders (none is loaded in this system); the catalogue stays.
    void Release();

    // The catalogue (read-only once loaded; empty before).
    uint32_t EntryCount() const { return IsInited() ? m_nEntryCount : 0; }
    const VCodecCatalogueEntry* Entry(uint32_t i) const { return i < EntryCount() ? &m_entries[i] : nullptr; }

private:
    void Load(void* module);
    void FileRow(const VideoCodecDllEx& row, const VideoCodecPluginInfoEx& info);

    WBASELIB::WDynamicLibrary m_libraries[3];  // codec libraries loaded from files: none here
    VCodecRowSource m_source;
    VideoCodecDllEx m_slots[kSlotCount];
    void* m_hModule = nullptr;
    VCodecCatalogueEntry m_entries[kMaxEntries];
    uint32_t m_nEntryCount = 0;
    std::atomic<bool> m_bInited{false};
    std::once_flag m_once;
};

// The process-wide loader the codec API reads.
extern CVideoCodecLoader g_videoCodecLoader;

// The codec log function the loader installs: hands the plug-ins' lines to the video log.
void CodecLogPrintImpl(const char* file, int line, int level, const char* text);

}  // namespace WVideo
