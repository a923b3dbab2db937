// module OUTPUT SCORE: compiles the score (data/tune.txt) into the show's four-channel
// ProTracker module OUTPUT. Same score, same bytes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "score.h"
#include "tools/common/resource_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: module OUTPUT.mod SCORE.txt\n");
        return 64;
    }
    try {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            throw std::runtime_error(std::string("cannot read ") + argv[2]);
        }
        std::ostringstream text;
        text << in.rdbuf();
        const std::vector<uint8_t> bytes = EncodeModule(CompileScore(text.str()));
        if (!WriteResourceFile(argv[1], bytes)) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "module: %s\n", e.what());
        return 1;
    }
    return 0;
}
