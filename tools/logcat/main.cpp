// logcat: prints log files as text. The client masks its log files; this unmasks them with the
// log writer's own key and prints them with plain line ends. Files written unmasked (by a
// server run or by the log allocator's plain loggers) are printed as they are.
//
//     logcat <log file or folder>...
//
// A folder is searched for "*.log" files at any depth; they are printed in path order (the
// writer's "log/<yyyy-mm-dd>/<name>-<host>-<hh-mm-ss>.log" names sort by day, then logger,
// then time), each after a "==> path <==" line when there is more than one file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "framecore/framework/log/LogWriters.h"

namespace fs = std::filesystem;

namespace {

// Every line a log writer finishes ends in "\r\n"; in a masked file that last byte is masked
// too, so a file whose last byte is a plain '\n' was written unmasked.
bool LooksMasked(const std::string& bytes) {
    return !bytes.empty() && bytes.back() != '\n';
}

// The file's text with "\r\n" line ends turned into "\n".
std::string Text(std::string bytes) {
    if (LooksMasked(bytes)) ZbMeeting::XorLogText(bytes.data(), bytes.size());
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: logcat <log file or folder>...\n");
        return 2;
    }
    bool ok = true;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) ok = Collect(argv[i], files) && ok;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "logcat: %s: cannot be read\n", file.c_str());
            ok = false;
            continue;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (files.size() > 1) std::printf("==> %s <==\n", file.c_str());
        const std::string text = Text(std::move(bytes));
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return ok ? 0 : 1;
}
