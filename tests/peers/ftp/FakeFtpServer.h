// A fake FTP server on 127.0.0.1: USER, PASS, PWD, CWD, MKD (550 when present), TYPE, EPSV,
// PASV, STOR, APPE, SIZE, NOOP, QUIT; files and folders kept in memory under "/", every
// command line recorded ("PASS" with its argument, as the wire carries it).
//
// Scripts: a refused login (530 to PASS), a transfer broken after a number of bytes (the data
// connection closed and 426), a greeting of the caller's own (a malformed one, say).
//
// Threads: one accept thread and one per control connection; one mutex over the files, the
// records and the script, never held while a socket is waited on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zmtest {

class FakeFtpServer {
public:
    // Accounts that may log in; empty: any user and password.
    explicit FakeFtpServer(std::map<std::string, std::string> accounts = {});
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    uint16_t port() const { return m_port; }
    // "ftp://127.0.0.1:<port>" (no trailing "/").
    std::string url() const;

    // Scripts (take effect for the next command).
    void setRefuseLogin(bool refuse);
    void setBreakTransferAfter(std::optional<size_t> bytes);
    void setGreeting(std::string line);  // sent as it is, with "\r\n"
    void addFolder(const std::string& path);

    std::optional<std::string> file(const std::string& path) const;
    bool hasFolder(const std::string& path) const;
    std::vector<std::string> fileNames() const;
    std::vector<std::string> commands() const;
    int logins() const;  // PASS commands answered 230

    void stop();

private:
    struct Session;
    void acceptLoop();
    void serve(int fd);
    std::string resolve(const std::string& cwd, const std::string& arg) const;

    std::map<std::string, std::string> m_accounts;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    std::vector<std::thread> m_sessions;
    std::map<std::string, std::string> m_files;
    std::set<std::string> m_folders{"/"};
    std::vector<std::string> m_commands;
    int m_logins = 0;
    bool m_refuseLogin = false;
    std::optional<size_t> m_breakAfter;
    std::string m_greeting = "220 fake ftp ready";
};

}  // namespace zmtest
