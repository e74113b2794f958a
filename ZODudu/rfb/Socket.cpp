#include "ZODudu/rfb/Socket.h"

namespace network {

Socket::~Socket() {
    delete instream;
    delete outstream;
}

void Socket::shutdown() { isShutdown_ = true; }

}  // namespace network
