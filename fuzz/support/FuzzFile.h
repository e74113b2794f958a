// A file in memory for targets whose parser reads a path: each input replaces the file's
// bytes, and the parser opens it by its /proc path. Nothing touches the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zmfuzz {

class MemoryFile {
public:
    MemoryFile() : m_fd(memfd_create("fuzz-input", 0)) {
        if (m_fd < 0) std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file hold exactly these bytes; returns its path.
    const char* Hold(const uint8_t* data, size_t size) {
        if (ftruncate(m_fd, 0) != 0) std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
            if (n <= 0) std::abort();
            done += size_t(n);
        }
        return m_path.c_str();
    }
    const char* Path() const { return m_path.c_str(); }

private:
    int m_fd;
    std::string m_path;
};

}  // namespace zmfuzz
