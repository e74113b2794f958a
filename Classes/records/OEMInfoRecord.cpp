#include "Classes/records/OEMInfoRecord.h"

#include "Classes/records/AppShell.h"

void tagOEMInfoObj::fillFromLocalizedText() {
    sProductName = getCommonStringByKey("ProductName");
    sCopyRight = getCommonStringByKey("CopyRight");
    sCopyRightURL = getCommonStringByKey("CopyRightURL");
    sMainTitle = getCommonStringByKey("MainTitle");
    sHotLine = getCommonStringByKey("HotLine");
    sServiceLink = getCommonStringByKey("ServiceLink");
    sManualFile = getCommonStringByKey("ManualFile");
    sVersion = getCommonStringByKey("Version");
    sAboutInfo = getCommonStringByKey("AboutInfo");
}
