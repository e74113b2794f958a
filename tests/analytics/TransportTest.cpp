// The blocking post: its body, its replies and its failures.
#include "AnalyticsFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <limits>

namespace analyticstest {
namespace {

using analytics::network;

TEST(AnalyticsTransportText, FormBodyAndEscapes) {
    EXPECT_EQ(network::FormBody("{\"l\":\"a&b+c%d =é\"}"), "content={\"l\":\"a%26b%2Bc%25d =é\"}");
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"%7B%22flag%22%3A1%7D", std::string("{\"flag\":1}")},
        {"plain", std::string("plain")},
        {"%E4%BA%8B", std::string("事")},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF%FE", std::nullopt},  // not UTF-8 once decoded
    };
    for (const Case& c : cases) EXPECT_EQ(network::DecodePercentEscapes(c.text), c.decoded) << c.text;
}

TEST_F(AnalyticsTest, TransportFailuresAnswerTheFixedReplies) {
    // A value JSON cannot hold: -10 and nothing sent.
    Value bad(Value::Dict{{"x", Value(std::numeric_limits<double>::quiet_NaN())}});
    EXPECT_EQ(network::SendData(collector.BaseUrl() + "/any", bad).value_or(""), analytics::kJsonErrorReply);
    EXPECT_EQ(collector.Requests().size(), 0u);
    // Refused connection: -9.
    EXPECT_EQ(network::SendData(DeadUrl() + "/x", Value(Value::Dict{})).value_or(""), analytics::kNetworkErrorReply);
    // A server that never answers: -9 once the time-out ends.
    network::SetTimeoutMs(300);
    collector.QueueReply("/slow", {200, "{\"flag\":1}", "application/json", 0, true});
    EXPECT_EQ(network::SendData(collector.BaseUrl() + "/slow", Value(Value::Dict{})).value_or(""),
              analytics::kNetworkErrorReply);
    collector.ReleaseHeld();
}

// Eight senders open their connections at once. The collector must take such a burst without a
// connection being dropped and retried a second later, which eats into the sender's 5 s time-out
// and made a delivery fail on a loaded machine.
TEST_F(AnalyticsTest, CollectorTakesABurstOfConnectionsWithoutARetry) {
    constexpr int kConnections = 32;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(collector.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    for (int i = 0; i < kConnections; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    }
    for (int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        ASSERT_EQ(::poll(&p, 1, 20000), 1);  // bounds a hang only
        int error = -1;
        socklen_t len = sizeof error;
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len), 0);
        EXPECT_EQ(error, 0);
        tcp_info info{};
        len = sizeof info;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
        EXPECT_EQ(info.tcpi_total_retrans, 0u) << "a connection's opening was retried";
    }
    for (int fd : fds) ::close(fd);
}

TEST_F(AnalyticsTest, SelfSignedCertificateFailsAsAnUnreachableServer) {
    zmtest::FakeWebApi tls(true);
    tls.SetFallback([](const zmtest::RecordedRequest&) { return Flag(1); });
    EXPECT_EQ(network::SendData(tls.BaseUrl() + "/event", Value(Value::Dict{})).value_or(""),
              analytics::kNetworkErrorReply);
    // Trusted through its certificate, the same server answers.
    std::string pem = dir.str() + "/ca.pem";
    std::ofstream(pem) << tls.CertificatePem();
    network::SetCaBundle(pem);
    EXPECT_EQ(analytics::CommonReturn::FromReply(network::SendData(tls.BaseUrl() + "/event", Value(Value::Dict{}))).flag,
              1);
    network::SetCaBundle("");
}

}  // namespace
}  // namespace analyticstest
