#include "tests/peers/screenshare/FramedLink.h"

#include <stdexcept>

#include "ZODudu/rfb/CMsgWriter.h"

namespace sspeer {

HRESULT Outbox::OnProcessRFBData(const uint8_t* data, uint32_t length) {
    if (full) return vncmp::VNCMP_SEND_WINDOW_FULL;
    packets.emplace_back(data, data + length);
    return 0;
}

HostEnd::HostEnd(const VNCHostConfig& config_) : config(config_) {
    if (!processor.Init(&allocator, this, &outbox, 2048, false)) throw std::runtime_error("host processor");
    sock = std::make_unique<vnchost::CVNCHostSocket>(&processor, 0x400000);
    server = std::make_unique<rfb::VNCServerST>("Zuz Adidud", &desktop);
    const bool rect = config.nShareMode == kVncShareRect || config.nShareMode == kVncShareH264;
    desktop.setShareRect(rect ? rfb::Rect(config.rcShare.left, config.rcShare.top, config.rcShare.right,
                                          config.rcShare.bottom)
                              : rfb::Rect());
    if (config.nShareMode != kVncShareH264) desktop.setImageSource(config.imageSource);
    conn = new vnchost::CVNCHostConnection(server.get(), &pool, sock.get());
    conn->init();
    conn->SetConfig(&config);
}

HostEnd::~HostEnd() {
    server.reset();  // deletes the connection before its socket goes
}

HRESULT HostEnd::OnData(const uint8_t* data, uint32_t length) {
    if (!conn) return 1;
    sock->hostInStream().SetData(data, length);
    conn->processMessages();
    return 1;
}

FramedViewer::FramedViewer(std::unique_ptr<vncpeer::ViewerConnection> client_)
    : out(&processor, 2048), client(std::move(client_)) {
    if (!processor.Init(&allocator, this, &outbox, 8 << 20, true)) throw std::runtime_error("viewer processor");
    client->setStreams(&in, &out);
    client->initialiseProtocol();
}

HRESULT FramedViewer::OnData(const uint8_t* data, uint32_t length) {
    if (onBlock) onBlock(std::string(reinterpret_cast<const char*>(data), length), !inSession() && error.empty());
    if (inSession() || !error.empty()) {
        blocks.emplace_back(reinterpret_cast<const char*>(data), length);
        return 0;
    }
    in.feed(data, length);
    try {
        while (in.available() > 0 && !inSession()) client->processMsg();
    } catch (rdr::Exception& e) {
        error = e.str();
    }
    return 0;
}

void FramedViewer::sendPointer(int x, int y, int mask) {
    out.writeU8(5);
    out.writeU8(rdr::U8(mask));
    out.writeU16(rdr::U16(x));
    out.writeU16(rdr::U16(y));
    out.flush();
}

void FramedViewer::sendEncodings(const std::vector<rdr::S32>& encodings) {
    std::vector<rdr::U32> list(encodings.begin(), encodings.end());
    client->writer()->writeSetEncodings(int(list.size()), list.data());
}

bool pump(HostEnd& host, FramedViewer& viewer, const std::function<bool()>& done) {
    return pump(host.outbox, viewer.processor, viewer.outbox, host.processor, done);
}

bool pump(Outbox& fromHost, vncmp::CVncMPMsgProcessor& toViewer, Outbox& fromViewer,
          vncmp::CVncMPMsgProcessor& toHost, const std::function<bool()>& done) {
    for (;;) {
        if (done && done()) return true;
        if (!fromHost.packets.empty()) {
            std::vector<uint8_t> p = std::move(fromHost.packets.front());
            fromHost.packets.pop_front();
            toViewer.ProcessMsg(p.data(), uint32_t(p.size()));
        } else if (!fromViewer.packets.empty()) {
            std::vector<uint8_t> p = std::move(fromViewer.packets.front());
            fromViewer.packets.pop_front();
            toHost.ProcessMsg(p.data(), uint32_t(p.size()));
        } else {
            return !done || done();
        }
    }
}

}  // namespace sspeer
