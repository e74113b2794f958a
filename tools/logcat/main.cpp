// logcat: prints log files as text. The client masks its log files; this unmasks them with the
// log writer's own key and prints them with plain line ends. Files written unmasked (by a
// server run or by the log allocator's plain loggers) are printed as they are.
//
//     logcat <log file or folder>...
//     logcat --help
//
// Anything else that starts with "-" is refused as an unknown option (a file of such a name is
// given as "./-name" or after "--").
//
// A folder is searched for "*.log" files at any depth; they are printed in path order (the
// writer's "log/<yyyy-mm-dd>/<name>-<host>-<hh-mm-ss>.log" names sort by day, then logger,
// then time), each after a "==> path <==" line when there is more than one file.
//
// Log lines carry text that came from outside (server replies, user names), so control
// characters other than tab and line end are printed as "\xNN" rather than handed to the
// terminal. Files are read in pieces: a file of any size takes little memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "framecore/framework/log/LogWriters.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPieceBytes = 64 * 1024;

// Bytes a text file holds (anything but control characters, line ends and tabs aside).
bool IsTextByte(unsigned char c) { return c >= 0x20 ? c != 0x7F : c == '\t' || c == '\n' || c == '\r'; }

// Masking turns the lower-case letters of a text into control characters and leaves the rest
// text, so of the two readings of the file's start, as it is and unmasked, the one with fewer
// control characters is the right one. A tie (no letters at all) goes by the line ends.
bool LooksMasked(const char* data, size_t length) {
    size_t plainBad = 0, maskedBad = 0, plainEnds = 0, maskedEnds = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        const unsigned char u = static_cast<unsigned char>(c ^ ZbMeeting::kLogXorKey);
        plainBad += !IsTextByte(c);
        maskedBad += !IsTextByte(u);
        plainEnds += c == '\n';
        maskedEnds += u == '\n';
    }
    if (plainBad != maskedBad) return maskedBad < plainBad;
    return maskedEnds > plainEnds;
}

// Turns pieces of one file into printable text: unmasked when the file is masked, "\r\n" as
// "\n", other control characters as "\xNN".
class TextPrinter {
public:
    explicit TextPrinter(bool masked) : m_masked(masked) {}

    void Add(char* data, size_t length, std::string& out) {
        if (m_masked) ZbMeeting::XorLogText(data, length);
        for (size_t i = 0; i < length; ++i) {
            const char c = data[i];
            if (m_heldReturn) {
                m_heldReturn = false;
                if (c != '\n') Escape('\r', out);
            }
            if (c == '\r') {
                m_heldReturn = true;   // a line end when '\n' follows, maybe in the next piece
            } else if (c == '\n' || c == '\t' || IsTextByte(static_cast<unsigned char>(c))) {
                out += c;
            } else {
                Escape(c, out);
            }
        }
    }
    void Finish(std::string& out) {
        if (m_heldReturn) Escape('\r', out);
        m_heldReturn = false;
    }

private:
    static void Escape(char c, std::string& out) {
        char text[5];
        std::snprintf(text, sizeof(text), "\\x%02x", static_cast<unsigned char>(c));
        out += text;
    }
    bool m_masked;
    bool m_heldReturn = false;
};

// Prints one file; false (with a message) when it cannot be read to its end.
bool PrintFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "logcat: %s: cannot be read\n", file.c_str());
        return false;
    }
    std::vector<char> piece(kPieceBytes);
    std::string out;
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    size_t got = static_cast<size_t>(in.gcount());
    TextPrinter printer(LooksMasked(piece.data(), got));
    while (got > 0) {
        out.clear();
        printer.Add(piece.data(), got, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!in) break;
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        got = static_cast<size_t>(in.gcount());
    }
    out.clear();
    printer.Finish(out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (in.bad()) {
        std::fprintf(stderr, "logcat: %s: read error\n", file.c_str());
        return false;
    }
    return true;
}

// The files to print for one argument; false (with a message) when there are none.
bool Collect(const fs::path& path, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, ec)) {
        std::fprintf(stderr, "logcat: %s: no such file or folder\n", path.c_str());
        return false;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".log") found.push_back(it->path());
    }
    if (ec) std::fprintf(stderr, "logcat: %s: %s\n", path.c_str(), ec.message().c_str());
    if (found.empty()) {
        std::fprintf(stderr, "logcat: %s: no .log files in this folder\n", path.c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const kUsage = "usage: logcat <log file or folder>...\n";
    std::vector<const char*> names;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::printf("%s\n"
                        "Prints log files as text: masked client logs unmasked, plain ones as they are. A folder\n"
                        "is searched for \"*.log\" files at any depth, printed in path order (by day, then\n"
                        "logger, then time). Control characters other than tab and line end print as \\xNN.\n",
                        kUsage);
            return 0;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "logcat: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    bool ok = true;
    std::vector<fs::path> files;
    for (const char* name : names) ok = Collect(name, files) && ok;
    for (const fs::path& file : files) {
        if (files.size() > 1) {
            std::string name = file.string(), header;
            TextPrinter(false).Add(name.data(), name.size(), header);
            std::printf("==> %s <==\n", header.c_str());
        }
        ok = PrintFile(file) && ok;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("logcat: standard output");
        return 1;
    }
    return ok ? 0 : 1;
}
