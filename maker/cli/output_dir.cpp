#include "maker/cli/output_dir.h"

#include "maker/cli/interrupts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace maker {

namespace {

bool WriteOne(const std::string& path, const OutputFile& file, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) == file.bytes.size();
    int saved = errno;
    ok = std::fflush(f) == 0 && ok;
    saved = ok ? saved : errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = std::strerror(saved ? saved : errno);
        return false;
    }
    if (chmod(path.c_str(), file.executable ? 0755 : 0644) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveWork(const std::string& work, const std::vector<OutputFile>& files) {
    for (const OutputFile& f : files) {
        std::remove((work + "/" + f.name).c_str());
    }
    rmdir(work.c_str());
}

} // namespace

bool WriteOutputs(const std::string& dir, const std::vector<OutputFile>& files,
                  std::string& error) {
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : trimmed.substr(0, slash);
    std::string work = parent + "/.tovrainv-make-XXXXXX";
    if (!mkdtemp(work.data())) {
        error = "cannot write into " + parent + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    for (const OutputFile& f : files) {
        names.push_back(f.name);
    }
    RemoveOnInterrupt(work, names);
    struct Disarm {
        ~Disarm() { KeepOnInterrupt(); }
    } disarm;
    for (const OutputFile& f : files) {
        std::string why;
        if (!WriteOne(work + "/" + f.name, f, why)) {
            error = "cannot write " + dir + "/" + f.name + ": " + why;
            RemoveWork(work, files);
            return false;
        }
    }
    struct stat st;
    if (stat(trimmed.c_str(), &st) != 0) {
        // A new directory: the whole of it appears at once.
        // mkdtemp made it for its owner alone; a directory made by the tool is as mkdir's.
        mode_t mask = umask(0);
        umask(mask);
        chmod(work.c_str(), 0777 & ~mask);
        if (std::rename(work.c_str(), trimmed.c_str()) != 0) {
            error = "cannot make " + dir + ": " + std::strerror(errno);
            RemoveWork(work, files);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "cannot write into " + dir + ": it is not a directory";
        RemoveWork(work, files);
        return false;
    }
    for (const OutputFile& f : files) {
        if (std::rename((work + "/" + f.name).c_str(), (trimmed + "/" + f.name).c_str()) != 0) {
            error = "cannot write " + dir + "/" + f.name + ": " + std::strerror(errno);
            RemoveWork(work, files);
            return false;
        }
    }
    rmdir(work.c_str());
    return true;
}

} // namespace maker
