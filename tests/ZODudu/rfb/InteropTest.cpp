// The handshake and the first messages over TCP on 127.0.0.1: our client with our server, a
// standard VNC client library with our server, and our client with a standard VNC server.
// Every wait is bounded by the sockets' time-out; peers that are not installed are skipped.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/StringUtil.h"
#include "tests/peers/vnc/VncPeers.h"
#include "tests/peers/vnc/VncSocket.h"
#include "tests/peers/vnc/VncXvnc.h"

#ifdef ZM_HAVE_VNCCLIENT
#include <rfb/rfbclient.h>
#endif

using namespace rfb;

namespace {

const int timeoutMs = 10000;

// What the server thread saw.
struct Served {
    bool normal = false;
    bool gotPixelFormat = false;
    PixelFormat pf;
    std::vector<rdr::S32> encodings;
    std::vector<Rect> requests;
    std::string failure;
};

// Accepts one connection and runs our server on it until wantRequests update requests have
// arrived; then, when told, sends a bell and a cut text.
void serve(network::TcpListener* listener, Served* out, size_t wantRequests, bool sendAfter) {
    try {
        std::unique_ptr<network::TcpSocket> sock = listener->accept(timeoutMs);
        SSecurityFactoryStandard factory;
        vncpeer::TestSConnection conn(&factory);
        conn.cp.width = 64;
        conn.cp.height = 48;
        conn.cp.setPF(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
        conn.cp.setName("rfb test desk");
        conn.setStreams(&sock->inStream(), &sock->outStream());
        conn.initialiseProtocol();
        vncpeer::driveUntil(
            sock->inStream(),
            [&] { return conn.state() == SConnection::RFBSTATE_NORMAL && conn.requests.size() >= wantRequests; },
            [&] {
                conn.processMsg();
                out->normal = conn.state() == SConnection::RFBSTATE_NORMAL;
            });
        out->gotPixelFormat = conn.gotPixelFormat;
        out->pf = conn.cp.pf();
        out->encodings = conn.encodings;
        out->requests = conn.requests;
        if (sendAfter) {
            conn.writer()->writeBell();
            conn.writer()->writeServerCutText("from server", 11);
        }
    } catch (rdr::Exception& e) {
        out->failure = e.str();
    }
}

class Interop : public testing::Test {
protected:
    void TearDown() override {
        SSecurityFactoryStandard::sec_types.setParam("VncAuth");
        vncpeer::setServerPassword(nullptr);
    }
};

class RecordingClient : public vncpeer::TestCConnection {
public:
    using vncpeer::TestCConnection::TestCConnection;
    void bell() override { events.push_back("bell"); }
    void serverCutText(const char* text, int len) override { events.push_back("cut " + std::string(text, size_t(len))); }
    void framebufferUpdateStart() override {}
    std::vector<std::string> events;
};

}  // namespace

TEST_F(Interop, OurClientWithOurServer) {
    const struct {
        const char* secTypes;
        const char* serverPassword;
        const char* clientPassword;
        const char* failure;
    } cases[] = {
        {"None", nullptr, "", nullptr},
        {"VncAuth", "s3cret", "s3cret", nullptr},
        {"VncAuth", "s3cret", "wrong", "Authentication failure"},
        {"VncAuth", nullptr, "any", "No password configured for VNC Auth"},
    };
    for (const auto& c : cases) {
        SSecurityFactoryStandard::sec_types.setParam(c.secTypes);
        vncpeer::setServerPassword(c.serverPassword);
        network::TcpListener listener;
        Served served;
        std::thread server(serve, &listener, &served, 1, true);

        std::string clientFailure;
        RecordingClient client({1, 2}, c.clientPassword);
        try {
            auto sock = network::TcpSocket::connectLocal(listener.port(), timeoutMs);
            client.setStreams(&sock->inStream(), &sock->outStream());
            client.initialiseProtocol();
            vncpeer::driveUntil(sock->inStream(), [&] { return client.state() == CConnection::RFBSTATE_NORMAL; },
                                [&] { client.processMsg(); });
            EXPECT_EQ(client.cp.width, 64);
            EXPECT_EQ(client.cp.height, 48);
            EXPECT_STREQ(client.cp.name(), "rfb test desk");

            PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
            client.writer()->writeSetPixelFormat(rgb565);
            rdr::U32 encodings[] = {1, rdr::U32(-223)};
            client.writer()->writeSetEncodings(2, encodings);
            client.writer()->writeFramebufferUpdateRequest(Rect(0, 0, 64, 48), false);
            vncpeer::driveUntil(sock->inStream(), [&] { return client.events.size() >= 2; }, [&] { client.processMsg(); });
            EXPECT_EQ(client.events, (std::vector<std::string>{"bell", "cut from server"}));
            server.join();
            EXPECT_TRUE(served.pf.equal(rgb565));
            EXPECT_EQ(served.encodings, (std::vector<rdr::S32>{1, -223}));
        } catch (AuthFailureException& e) {
            clientFailure = e.str();
        } catch (rdr::Exception& e) {
            clientFailure = std::string("unexpected: ") + e.str();
        }
        if (server.joinable()) server.join();
        if (c.failure) {
            EXPECT_EQ(clientFailure, c.failure) << c.secTypes;
            EXPECT_EQ(served.failure, c.failure);
        } else {
            EXPECT_EQ(clientFailure, "") << c.secTypes;
            EXPECT_TRUE(served.normal) << served.failure;
        }
    }
}

TEST_F(Interop, ConnectionsFromOtherProgramsAreNotServed) {
    // Another program on 127.0.0.1 connects first; the test's own client must still be the one
    // served.
    network::TcpListener listener;
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(listener.port()));
        char c = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 1 : 0;
        if (::write(ready[1], &c, 1) == 1) (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char connected = 0;
    EXPECT_EQ(::read(ready[0], &connected, 1), 1);
    EXPECT_EQ(connected, 1) << "the probe did not connect";

    auto ours = network::TcpSocket::connectLocal(listener.port(), timeoutMs);
    std::unique_ptr<network::TcpSocket> served;
    EXPECT_NO_THROW(served = listener.accept(timeoutMs));
    if (served) {
        sockaddr_in mine{}, peer{};
        socklen_t len = sizeof mine;
        ::getsockname(ours->getFd(), reinterpret_cast<sockaddr*>(&mine), &len);
        len = sizeof peer;
        ::getpeername(served->getFd(), reinterpret_cast<sockaddr*>(&peer), &len);
        EXPECT_EQ(ntohs(peer.sin_port), ntohs(mine.sin_port)) << "the probe's connection was served";
    }
    ::close(done[1]);
    ::close(ready[0]);
    ::waitpid(probe, nullptr, 0);
}

#ifdef ZM_HAVE_VNCCLIENT
namespace {

std::mutex vncLogLock;
std::string vncLog;

void captureVncLog(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(vncLogLock);
    vncLog += buf;
}

std::string libPassword;

char* givePassword(rfbClient*) { return ::strdup(libPassword.c_str()); }

}  // namespace
#endif

TEST_F(Interop, StandardClientLibraryWithOurServer) {
#ifndef ZM_HAVE_VNCCLIENT
    GTEST_SKIP() << "libvncclient (Debian libvncserver-dev) was not found when the tests were built";
#else
    rfbClientLog = captureVncLog;
    rfbClientErr = captureVncLog;
    const struct {
        const char* secTypes;
        const char* serverPassword;
        const char* clientPassword;
        bool ok;
    } cases[] = {
        {"None", nullptr, "", true},
        {"VncAuth", "lib pass", "lib pass", true},
        {"VncAuth", "lib pass", "lib fail", false},
    };
    for (const auto& c : cases) {
        SSecurityFactoryStandard::sec_types.setParam(c.secTypes);
        vncpeer::setServerPassword(c.serverPassword);
        libPassword = c.clientPassword;
        {
            std::lock_guard<std::mutex> g(vncLogLock);
            vncLog.clear();
        }
        network::TcpListener listener;
        Served served;
        std::thread server(serve, &listener, &served, 1, false);

        rfbClient* cl = rfbGetClient(8, 3, 4);
        ::free(cl->serverHost);
        cl->serverHost = ::strdup("127.0.0.1");
        cl->serverPort = listener.port();
        cl->GetPassword = givePassword;
        bool ok = rfbInitClient(cl, nullptr, nullptr);  // frees the client when it fails
        server.join();
        if (ok) {
            ::free(cl->frameBuffer);  // the library leaves its picture to the caller
            rfbClientCleanup(cl);
        }

        std::string log;
        {
            std::lock_guard<std::mutex> g(vncLogLock);
            log = vncLog;
        }
        EXPECT_EQ(ok, c.ok) << c.secTypes << "\n" << log;
        if (c.ok) {
            EXPECT_TRUE(served.normal) << served.failure;
            EXPECT_TRUE(served.gotPixelFormat);
            EXPECT_EQ(served.pf.bpp, 32);
            EXPECT_FALSE(served.encodings.empty());
            ASSERT_EQ(served.requests.size(), 1u);
            EXPECT_TRUE(served.requests[0].equals(Rect(0, 0, 64, 48)));
        } else {
            EXPECT_EQ(served.failure, "Authentication failure");
            EXPECT_NE(log.find("Authentication failure"), std::string::npos) << log;
        }
    }
#endif
}

namespace {

// Our client's handshake with the server on port: empty when it reached the normal state, else
// the failure's text, marked "auth: " for an authentication failure.
std::string runClient(int port, vncpeer::TestCConnection& conn) {
    try {
        auto sock = network::TcpSocket::connectLocal(port, timeoutMs);
        conn.setStreams(&sock->inStream(), &sock->outStream());
        conn.initialiseProtocol();
        vncpeer::driveUntil(sock->inStream(), [&] { return conn.state() == CConnection::RFBSTATE_NORMAL; },
                            [&] { conn.processMsg(); });
        return "";
    } catch (AuthFailureException& e) {
        return std::string("auth: ") + e.str();
    } catch (rdr::Exception& e) {
        return std::string("other: ") + e.str();
    }
}

}  // namespace

TEST_F(Interop, OurClientWithAStandardServer) {
#ifndef XTIGERVNC_PROGRAM
    GTEST_SKIP() << "Xtigervnc (Debian tigervnc-standalone-server) was not found when the tests were built";
#else
    {
        vncpeer::Xtigervnc xvnc;
        std::string why = xvnc.start(XTIGERVNC_PROGRAM, {"-SecurityTypes", "None"});
        if (!why.empty()) GTEST_SKIP() << why;
        vncpeer::TestCConnection conn({1, 2});
        EXPECT_EQ(runClient(xvnc.port, conn), "");
        EXPECT_GT(conn.cp.width, 0);
        EXPECT_GT(conn.cp.height, 0);
        EXPECT_STRNE(conn.cp.name(), "");
    }
#ifndef TIGERVNCPASSWD_PROGRAM
    GTEST_SKIP() << "tigervncpasswd (Debian tigervnc-tools) was not found when the tests were built";
#else
    std::string file = testing::TempDir() + "rfbinterop" + std::to_string(::getpid()) + ".passwd";
    std::string cmd = std::string("printf 'xvnc pw\\n' | ") + TIGERVNCPASSWD_PROGRAM + " -f > '" + file + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ::chmod(file.c_str(), 0600);
    {
        vncpeer::Xtigervnc xvnc;
        std::string why = xvnc.start(XTIGERVNC_PROGRAM, {"-SecurityTypes", "VncAuth", "-PasswordFile", file});
        if (!why.empty()) GTEST_SKIP() << why;
        vncpeer::TestCConnection conn({1, 2}, "xvnc pw");
        EXPECT_EQ(runClient(xvnc.port, conn), "");
        EXPECT_GT(conn.cp.width, 0);
        vncpeer::TestCConnection wrongConn({1, 2}, "xvnc px");
        std::string wrong = runClient(xvnc.port, wrongConn);
        EXPECT_EQ(wrong.rfind("auth: ", 0), 0u) << wrong;
        EXPECT_GT(wrong.size(), std::string("auth: ").size()) << "no reason given";
    }
    ::unlink(file.c_str());
#endif
#endif
}
