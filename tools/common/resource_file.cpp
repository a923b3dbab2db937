// A rename within one directory replaces the old file in one step, so a reader (or the next
// build) sees the old bytes or the new ones, never a part. The part is the process's own: the
// build may run one generator for two targets at once, and each run must finish whole.
#include "tools/common/resource_file.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

bool WriteResourceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string part = path + "." + std::to_string(getpid()) + ".part";
    bool ok;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ok = static_cast<bool>(out.flush());
    }
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(part.c_str());
    }
    return ok;
}
