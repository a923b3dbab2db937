#include "maker/cli/own_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "store/store.h"

namespace maker {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "Is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool FindOwnFiles(const std::string& toolDir, OwnFiles& own, std::string& error) {
    const std::string installed = toolDir + "/../share/tovrainv";
    own.programDir = Exists(toolDir + "/tovrainv.exe") ? toolDir : installed;
    std::vector<uint8_t> program;
    std::string why;
    const std::string exe = own.programDir + "/tovrainv.exe", mod = own.programDir + "/tovra.mod";
    if (!ReadFile(exe, program, why)) {
        error = "cannot read our own program " + exe + ": " + why +
                " (tovrainv-make runs from a build directory or an installed bin/)";
        return false;
    }
    if (program.size() <= static_cast<size_t>(ResourceBlockSize)) {
        error = exe + " is too short to hold our own block";
        return false;
    }
    own.image.assign(program.begin(), program.end() - ResourceBlockSize);
    own.block.assign(program.end() - ResourceBlockSize, program.end());
    if (!ReadFile(mod, own.module, why)) {
        error = "cannot read our own module " + mod + ": " + why;
        return false;
    }
    for (const std::string& page :
         {toolDir + "/../build-web/tovrainv.html", installed + "/tovrainv.html"}) {
        std::vector<uint8_t> bytes;
        if (Exists(page) && ReadFile(page, bytes, why)) {
            own.page.assign(bytes.begin(), bytes.end());
            own.pagePath = page;
            break;
        }
    }
    return true;
}

} // namespace maker
