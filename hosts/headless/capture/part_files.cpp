#include "hosts/headless/capture/part_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

std::string PartFiles::Add(const std::string& path) {
    std::filesystem::path own = path;
    std::string name = own.filename().string();
    std::string part = "." + name + "." + std::to_string(::getpid()) + ".part";
    files_.push_back({(own.parent_path() / part).string(), path});
    return files_.back().first;
}

bool PartFiles::PutInPlace() {
    for (const auto& [part, own] : files_) {
        if (std::rename(part.c_str(), own.c_str()) != 0) {
            std::fprintf(stderr, "tovrainv-capture: cannot write %s: %s\n", own.c_str(),
                         std::strerror(errno));
            Unplace();
            return false;
        }
        placed_.push_back(own);
    }
    files_.clear();
    return true;
}

void PartFiles::Unplace() {
    for (const std::string& path : placed_) {
        std::remove(path.c_str());
    }
    placed_.clear();
}

void PartFiles::Discard() {
    for (const auto& file : files_) {
        std::remove(file.first.c_str());
    }
    files_.clear();
}
