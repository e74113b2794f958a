// The component modules linked into the client, in registration order.
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/WAVDevice/WAVDevice.h"
#include "ZODudu/wmultiavmp/WMultiAVMPModule.h"
#include "clientcommon/WebRequest/WebRequest.h"
#include "filemanager/FileManager.h"
#include "filetransfer/FileMP.h"
#include "framecore/framework/startup/FrameWorkObject.h"
#include "multiwhiteboard/MultiWBGraphicsHelper.h"
#include "onlinemanager/OnlineManagerModule.h"

const PFN_ZMDll g_ComponentEntrys[] = {
    ZMDll_WAVDevice, ZMDll_WMultiAVMP,      ZMDll_DavEduzo,   ZMDll_FileMP2,
    ZMDll_FileManager2, ZMDll_MultiWhiteBoard, ZMDll_WebRequest, ZMDll_OnlineManager,
};
const int g_nComponentEntrys = sizeof(g_ComponentEntrys) / sizeof(g_ComponentEntrys[0]);
