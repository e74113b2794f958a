#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"

#include <tinyxml.h>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WXmlParser.h"

namespace avqos_transfer {

void SetAutoAdjustDefaults(bool video, AVAutoAdjustSet values) {
    values.autoAdjust = 1;
    values.good = AVGoodCond{0, 10, 0, 2, 15, 5, video ? 80 : 100, video ? 1.1 : 1.0};
    values.bad = AVBadCond{25, video ? 1 : 2, video ? 0.5 : 1.0};
}

namespace {

void ReadBlock(const TiXmlElement* block, AVAutoAdjustSet values) {
    if (block == nullptr) return;
    using WBASELIB::TiXmlGetElementValue;
    TiXmlGetElementValue(block, "autoadjust", values.autoAdjust);
    if (const TiXmlElement* good = block->FirstChildElement("goodcond")) {
        TiXmlGetElementValue(good, "fecplr", values.good.fecplr);
        TiXmlGetElementValue(good, "plr", values.good.plr);
        TiXmlGetElementValue(good, "bovr", values.good.bovr);
        TiXmlGetElementValue(good, "bfecplr", values.good.bfecplr);
        TiXmlGetElementValue(good, "bplr", values.good.bplr);
        TiXmlGetElementValue(good, "goodcount", values.good.goodcount);
        TiXmlGetElementValue(good, "cpu", values.good.cpu);
        TiXmlGetElementValue(good, "upscale", values.good.upscale);
    }
    if (const TiXmlElement* bad = block->FirstChildElement("badcond")) {
        TiXmlGetElementValue(bad, "bovr", values.bad.bovr);
        TiXmlGetElementValue(bad, "badcount", values.bad.badcount);
        TiXmlGetElementValue(bad, "downscale", values.bad.downscale);
    }
}

void LogSet(const LogBinding& log, int level, const char* format, AVAutoAdjustSet v) {
    log.Write(level, __FILE__, __LINE__, format, v.autoAdjust, v.good.fecplr, v.good.plr, v.good.bovr, v.good.bplr, v.good.bfecplr, v.good.goodcount,
        v.good.cpu, v.good.upscale, v.bad.bovr, v.bad.badcount, v.bad.downscale);
}

}  // namespace

bool ReadAutoAdjustFile(const std::string& path, AVAutoAdjustSet audio, AVAutoAdjustSet video) {
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, path.c_str())) return false;
    const TiXmlElement* root = doc.FirstChildElement("root");
    if (root == nullptr) return false;
    ReadBlock(root->FirstChildElement("audio"), audio);
    ReadBlock(root->FirstChildElement("video"), video);
    return true;
}

void LogAutoAdjust(const LogBinding& log, int level, bool init, AVAutoAdjustSet audio, AVAutoAdjustSet video) {
    if (init) {
        LogSet(log, level,
               "INF:CAVAutoAdjustParam::InitParam Audio:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d \t\tBPLR:%d "
               "BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
               audio);
        LogSet(log, level,
               "INF:CAVAutoAdjustParam::InitParam Video:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d \t\tBPLR:%d "
               "BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f]\n",
               video);
    } else {
        LogSet(log, level,
               "INF:CAVAutoAdjustParam::LoadParam Audio:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d\t\t BPLR:%d "
               "BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
               audio);
        LogSet(log, level,
               "INF:CAVAutoAdjustParam::LoadParam Video:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d \t\tBPLR:%d "
               "BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
               video);
    }
}

std::string AutoAdjustFilePath() { return std::string(WBASELIB::GetModulePath()) + "qos.data"; }

}  // namespace avqos_transfer
