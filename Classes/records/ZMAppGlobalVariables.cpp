#include "Classes/records/ZMAppGlobalVariables.h"

ZMAppGlobalVariables& ZMAppGlobalVariables::shareInstance() {
    static ZMAppGlobalVariables* instance = new ZMAppGlobalVariables();  // lives for the process
    return *instance;
}
