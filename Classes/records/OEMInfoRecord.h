// The product's branding texts (names, titles, copyright, support links, version, about text)
// and the error-report upload account, as the app hands them to the conference core's
// configuration at start-up.
#pragma once

#include <string>

class tagOEMInfoObj {
public:
    // Fills the fields that have a text key from the app's localised texts
    // (getCommonStringByKey, AppShell.h): sProductName "ProductName", sCopyRight "CopyRight",
    // sCopyRightURL "CopyRightURL", sMainTitle "MainTitle", sHotLine "HotLine", sServiceLink
    // "ServiceLink", sManualFile "ManualFile", sVersion "Version", sAboutInfo "AboutInfo". A
    // key without a text gives the key itself. The other eight fields are left as they are.
    void fillFromLocalizedText();

    std::string sProductName;
    std::string sCopyRight;
    std::string sCopyRightURL;
    std::string sMsgBoxTitle;
    std::string sMainTitle;
    std::string sHotLine;  // support telephone number
    std::string sServiceLink;
    std::string sManualFile;
    std::string sTutorialLink;
    std::string sFAQLink;
    std::string sErrSrvAddr;  // error-report server
    std::string sErrUserName;
    std::string sErrUserPwd;
    std::string sErrSrvPath;  // error-report folder on the server
    std::string sErrReportExe;
    std::string sVersion;
    std::string sAboutInfo;
};
