// The server end of an RFB connection fed by a client: version, security type choice, VNC
// authentication response, ClientInit, then client messages.
#include <cstddef>
#include <cstdint>

#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/StringUtil.h"
#include "fuzz/rfb/RfbFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        rfb::PlainPasswd plain(rfb::strDup("fuzzpass"));
        rfb::ObfuscatedPasswd obf(plain);
        rfb::SSecurityFactoryStandard::vncAuthPasswd.setParam(obf.buf, obf.length);
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    static const char* const typeLists[] = {"None", "VncAuth", "None,VncAuth", "RA2,VncAuth,None"};
    rfb::SSecurityFactoryStandard::sec_types.setParam(typeLists[data[0] & 3]);
    rfb::protocol3_3.setParam((data[0] & 4) != 0);

    rfb::SSecurityFactoryStandard factory;
    vncpeer::FeedInStream in;
    rdr::MemOutStream out;
    vncpeer::TestSConnection conn(&factory);
    conn.cp.width = 64;
    conn.cp.height = 48;
    conn.cp.setPF(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
    conn.setStreams(&in, &out);
    conn.initialiseProtocol();
    rfbfuzz::feedChunks(data + 1, size - 1, &in, &conn);
    return 0;
}
