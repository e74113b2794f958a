#include "platform/archive/ZipArchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zmplatform {

namespace fs = std::filesystem;

namespace {

// Regular files below folder, relative names with "/", links never followed.
bool collectFiles(const fs::path& folder, std::vector<std::string>* out) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const fs::file_status st = it->symlink_status(ec);
        if (ec) continue;
        if (fs::is_regular_file(st)) out->push_back(it->path().lexically_relative(folder).generic_string());
    }
    std::sort(out->begin(), out->end());
    return true;
}

bool addFile(zipFile zf, const fs::path& source, const std::string& name) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    zip_fileinfo info{};
    struct stat st{};
    if (::stat(source.c_str(), &st) == 0) {
        struct tm t{};
        localtime_r(&st.st_mtime, &t);
        info.tmz_date.tm_sec = t.tm_sec;
        info.tmz_date.tm_min = t.tm_min;
        info.tmz_date.tm_hour = t.tm_hour;
        info.tmz_date.tm_mday = t.tm_mday;
        info.tmz_date.tm_mon = t.tm_mon;
        info.tmz_date.tm_year = t.tm_year + 1900;
    }
    bool ok = zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION) == ZIP_OK;
    char buf[16384];
    while (ok) {
        const size_t n = std::fread(buf, 1, sizeof buf, in);
        if (n > 0 && zipWriteInFileInZip(zf, buf, static_cast<unsigned>(n)) != ZIP_OK) ok = false;
        if (n < sizeof buf) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    std::fclose(in);
    if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace

bool ZipArchive::zipFolder(const std::string& folder, const std::string& zipPath) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || !collectFiles(folder, &names)) return false;
    fs::remove(zipPath, ec);
    zipFile zf = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const std::string& name : names) {
        if (!addFile(zf, fs::path(folder) / name, name)) {
            ok = false;
            break;
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    if (!ok) fs::remove(zipPath, ec);
    return ok;
}

std::vector<std::string> ZipArchive::entryNames(const std::string& zipPath) {
    std::vector<std::string> names;
    unzFile uf = unzOpen(zipPath.c_str());
    if (!uf) return names;
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
        char name[1024];
        unz_file_info info;
        if (unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        names.emplace_back(name);
    }
    unzClose(uf);
    return names;
}

bool ZipArchive::readEntry(const std::string& zipPath, const std::string& name, std::string* content) {
    unzFile uf = unzOpen(zipPath.c_str());
    if (!uf) return false;
    bool ok = unzLocateFile(uf, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK;
    if (ok) {
        content->clear();
        char buf[16384];
        int n;
        while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0) content->append(buf, static_cast<size_t>(n));
        if (n < 0) ok = false;
        if (unzCloseCurrentFile(uf) != UNZ_OK) ok = false;
    }
    unzClose(uf);
    return ok;
}

}  // namespace zmplatform
