#include "ZODudu/avqostransfer/ParamConfig.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/base/WDirectory.h"
#include "framecore/base/WXmlParser.h"
#include "platform/storage/AtomicFile.h"

namespace avqos_transfer {

WBASELIB::WLock CParamConfig::m_saveLock;
WBASELIB::WLock CParamConfig::m_lock;
QosClientSParam CParamConfig::m_param;

namespace {

// A scale from its element's text (at most 64 characters): a text that is not a finite
// decimal number reads as 0, as a number the integer reader cannot read does.
void ReadScale(const TiXmlElement* root, const char* name, double& value) {
    char text[65];
    if (WBASELIB::TiXmlGetElementValue(root, name, text, sizeof text) == nullptr) return;
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    value = end != text && std::isfinite(d) ? d : 0.0;
}

bool InRange(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

std::string CParamConfig::FilePath() { return std::string(WBASELIB::GetModulePath()) + kFileName; }

void CParamConfig::LoadParam() {
    QosClientSParam loaded;
    TiXmlDocument doc;
    const TiXmlElement* root = nullptr;
    if (WBASELIB::TiXmlLoadFile(doc, FilePath().c_str()))
        root = doc.FirstChildElement("root");
    if (root != nullptr) {
        WBASELIB::TiXmlGetElementValue(root, "ALostDuration", loaded.ALostDuration);
        WBASELIB::TiXmlGetElementValue(root, "VLostDuration", loaded.VLostDuration);
        ReadScale(root, "ARScale", loaded.ARScale);
        ReadScale(root, "VRScale", loaded.VRScale);
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_param = loaded;
    }
    if (root != nullptr)
        AVQOS_LOG("INF:CParamConfig::LoadParam ALostDuration[%d] ARScale[%f] VLostDuration[%d] VRScale[%f]\n",
                  loaded.ALostDuration, loaded.ARScale, loaded.VLostDuration, loaded.VRScale);
}

bool CParamConfig::SaveParam() {
    const QosClientSParam defaults;
    QosClientSParam p;
    WBASELIB::WAutoLock saving(&m_saveLock);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_param.ALostDuration < 20 || m_param.ALostDuration > 640) m_param.ALostDuration = defaults.ALostDuration;
        if (!InRange(m_param.ARScale, 0.0, 1.0)) m_param.ARScale = defaults.ARScale;
        if (m_param.VLostDuration < 20 || m_param.VLostDuration > 640) m_param.VLostDuration = defaults.VLostDuration;
        if (!InRange(m_param.VRScale, 0.0, 0.5)) m_param.VRScale = defaults.VRScale;
        p = m_param;
    }

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    doc.LinkEndChild(root);
    char scale[32];
    WBASELIB::TiXmlAddElementValue(root, "ALostDuration", p.ALostDuration);
    WBASELIB::TiXmlAddElementValue(root, "VLostDuration", p.VLostDuration);
    std::snprintf(scale, sizeof scale, "%.3f", p.ARScale);
    WBASELIB::TiXmlAddElementValue(root, "ARScale", scale);
    std::snprintf(scale, sizeof scale, "%.3f", p.VRScale);
    WBASELIB::TiXmlAddElementValue(root, "VRScale", scale);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    const bool written = zmplatform::WriteFileAtomically(FilePath(), printer.Str());

    AVQOS_LOG("INF:CParamConfig::SaveParam ALostDuration[%d] ARScale[%f] VLostDuration[%d] VRScale[%f]\n",
              p.ALostDuration, p.ARScale, p.VLostDuration, p.VRScale);
    return written;
}

void CParamConfig::ReadQosClientSParam(QosClientSParam* out) {
    if (out == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    *out = m_param;
}

bool CParamConfig::WriteQosClientSParam(const QosClientSParam& in) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_param = in;
    }
    return SaveParam();
}

}  // namespace avqos_transfer
