#include "Classes/records/ClientConfigRecords.h"

void LoginParamObj::copyFrom(const LoginParamObj* source) {
    if (!source)
        return;
    const LoginParamObj& from = *source;
    // Texts the source has replace ours; missing ones leave ours.
    auto take = [](std::optional<std::string>& to, const std::optional<std::string>& text) {
        if (text)
            to = *text;
    };
    bSetServerAddr = from.bSetServerAddr;
    lsServerAddr = from.lsServerAddr;
    take(strLastServerAddr, from.strLastServerAddr);
    lsUserName = from.lsUserName;
    lsNickName = from.lsNickName;
    take(strLastUserName, from.strLastUserName);
    take(strLastNickName, from.strLastNickName);
    take(strUserPassword, from.strUserPassword);
    take(strRoomPassword, from.strRoomPassword);
    take(strLoginAddrLink, from.strLoginAddrLink);
    take(strRunSeq, from.strRunSeq);
    strLastLoginRoomName = from.strLastLoginRoomName.value_or(std::string());
    dwLoginRoomID = from.dwLoginRoomID;
    dwMeetingModel = 0;
    bRunFromCmdLine = from.bRunFromCmdLine;
    bAutoLogin = from.bAutoLogin;
    bSaveUserPassword = from.bSaveUserPassword;
    bLoginWithUnRegister = from.bLoginWithUnRegister;
    nUserLoginType = from.nUserLoginType;
}
