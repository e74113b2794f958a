// A standard VNC server (Xtigervnc) run for a test on a free port of 127.0.0.1, without TCP
// listening for X clients, stopped when the object goes. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vncpeer {

class Xtigervnc {
public:
    Xtigervnc() = default;
    ~Xtigervnc();
    Xtigervnc(const Xtigervnc&) = delete;
    Xtigervnc& operator=(const Xtigervnc&) = delete;

    // Starts program with the extra arguments; empty when it runs, else why it does not. When
    // the server did not get its port, it is started again on another (a bounded number of times).
    std::string start(const char* program, const std::vector<std::string>& extra, int timeoutMs = 10000);

    // The server's process (-1 before start), e.g. to read its CPU time.
    pid_t processId() const { return pid; }

    int port = 0;
    std::string display;  // ":<number>", for X clients on this machine
private:
    static const char* const portTaken;
    static const char* const exitedEarly;
    std::string startOnce(const char* program, const std::vector<std::string>& extra, int timeoutMs);
    void stop();
    pid_t pid = -1;
};

}  // namespace vncpeer
