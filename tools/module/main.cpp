// module OUTPUT SCORE: compiles the score (data/tune.txt) into the show's four-channel
// ProTracker module OUTPUT. Same score, same bytes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "score.h"

// Reads the whole score, compiles and encodes it in memory, and only then opens the output, so an
// error in the score surfaces before a byte is written.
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
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk shows up in the test below; left to the
        // destructor it would go unnoticed.
        out.close();
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "module: %s\n", e.what());
        // A failed run leaves no OUTPUT behind, not even one from an earlier run.
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
