#include "ZODudu/WVideo/VideoCode/HWAccController.h"

#include "ZODudu/WVideo/WVideo.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace WVideo {

namespace {
constexpr const char* kHwAccSource = "ZODudu/WVideo/VideoCode/HWAccController";
constexpr const char* kGpuEncKey = "avcore.video.gpu.enc.num";
constexpr const char* kGpuDecKey = "avcore.video.gpu.dec.num";
}  // namespace

CHWAccController g_hwAccController;

void CHWAccController::SetConfigCenter(IConfigCenter* center) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_pConfigCenter = center;
}

IConfigCenter* CHWAccController::GetConfigCenter() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_pConfigCenter;
}

bool CHWAccController::IsHWEncodeEnabled() {
    WBASELIB::WAutoLock lock(&m_lock);
    int64_t max = 0;
    return m_pConfigCenter != nullptr && m_pConfigCenter->LocalGetInt64(kGpuEncKey, &max) && max > 0;
}

bool CHWAccController::Increase(const char* key, bool encoder) {
    WBASELIB::WAutoLock lock(&m_lock);
    int64_t max = 0;
    if (m_pConfigCenter == nullptr || !m_pConfigCenter->LocalGetInt64(key, &max)) return false;
    const long long count = m_pConfigCenter->LocalUserInt64IncByCount(key, 1);
    if (max < count) {
        if (encoder)
            WVIDEO_LOG(kHwAccSource, "ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[%lld] overflow!\n",
                       count);
        else
            WVIDEO_LOG(kHwAccSource, "ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%lld] overflow!\n",
                       count);
        m_pConfigCenter->LocalUserInt64DecByCount(key, 1);
        return false;
    }
    if (encoder)
        WVIDEO_LOG(kHwAccSource, "INF:CHWAccController:IncreaseCurHWAccEncoderline CurrentHWAccEncoder[%lld].\n", count);
    else
        WVIDEO_LOG(kHwAccSource, "INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%lld].\n", count);
    return true;
}

void CHWAccController::Decrease(const char* key, bool encoder) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_pConfigCenter == nullptr) return;
    const long long count = m_pConfigCenter->LocalUserInt64DecByCount(key, 1);
    if (encoder)
        WVIDEO_LOG(kHwAccSource, "INF:CHWAccController:DecreaseCurHWAccEncoder CurrentHWAccEncoder[%lld].\n", count);
    else
        WVIDEO_LOG(kHwAccSource, "INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[%lld].\n", count);
    if (count < 0) m_pConfigCenter->LocalUserInt64IncByCount(key, 1);
}

bool CHWAccController::IncreaseCurHWAccEncoder() { return Increase(kGpuEncKey, true); }
void CHWAccController::DecreaseCurHWAccEncoder() { Decrease(kGpuEncKey, true); }
bool CHWAccController::IncreaseCurHWAccDecoder() { return Increase(kGpuDecKey, false); }
void CHWAccController::DecreaseCurHWAccDecoder() { Decrease(kGpuDecKey, false); }

void CHWAccController::SetUnSupportedEncCodecID(int codecId) {
    WVIDEO_LOG(kHwAccSource, "INF:CHWAccController:SetUnSupportedEncCodecID codecId[%d].\n", codecId);
    WBASELIB::WAutoLock lock(&m_lock);
    m_unsupportedEnc.insert(codecId);
}

void CHWAccController::SetUnSupportedDecCodecID(int codecId) {
    WVIDEO_LOG(kHwAccSource, "INF:CHWAccController:SetUnSupportedDecCodecID codecId[%d].\n", codecId);
    WBASELIB::WAutoLock lock(&m_lock);
    m_unsupportedDec.insert(codecId);
}

bool CHWAccController::IsUnSupportedEncCodecID(int codecId) {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_unsupportedEnc.count(codecId) != 0;
}

bool CHWAccController::IsUnSupportedDecCodecID(int codecId) {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_unsupportedDec.count(codecId) != 0;
}

bool CHWAccController::GetBool(const char* key, bool* out) {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_pConfigCenter != nullptr && m_pConfigCenter->GetBool(key, out);
}

bool CHWAccController::LocalGetBool(const char* key, bool* out) {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_pConfigCenter != nullptr && m_pConfigCenter->LocalGetBool(key, out);
}

}  // namespace WVideo
