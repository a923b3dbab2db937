#include "tests/fuzz/fuzz_runs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/modplayer.h"
#include "machine/runtime.h"
#include "main/dialogue.h"
#include "music/player.h"
#include "store/store.h"

const char* const ShowKeys = "n,space*6,esc";

namespace {

constexpr uint16_t ModuleRate = 8000; // the lowest of the menu: the most runs a second
constexpr uint8_t ImageFill = 0x90;
constexpr size_t ModuleTagAt = 1080; // what lies before may be any format's header

// A directory of this process's own, removed when it ends.
const std::string& PrivateDir() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/tovra-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot make a private directory");
        }
        return pattern;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            for (const char* name : {"tovrainv.exe", "tovra.mod"}) {
                std::remove((PrivateDir() + "/" + name).c_str());
            }
            ::rmdir(PrivateDir().c_str());
        });
        return true;
    }();
    (void)cleanup;
    return dir;
}

void WriteFile(const std::string& name, const std::vector<const std::vector<uint8_t>*>& parts,
               const uint8_t* tail, size_t tailSize) {
    const std::string path = PrivateDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    for (const std::vector<uint8_t>* part : parts) {
        ok = ok && std::fwrite(part->data(), 1, part->size(), file) == part->size();
    }
    ok = ok && (tailSize == 0 || std::fwrite(tail, 1, tailSize, file) == tailSize);
    if (file && std::fclose(file) != 0) {
        ok = false;
    }
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The private directory as the working directory for the life of the object.
class InPrivateDir {
  public:
    InPrivateDir() {
        char here[4096];
        if (!::getcwd(here, sizeof here) || ::chdir(PrivateDir().c_str()) != 0) {
            throw std::runtime_error("cannot enter " + PrivateDir());
        }
        Previous = here;
    }
    ~InPrivateDir() {
        if (::chdir(Previous.c_str()) != 0) {
            std::fprintf(stderr, "cannot return to %s: %s\n", Previous.c_str(),
                         std::strerror(errno));
            std::abort();
        }
    }
    InPrivateDir(const InPrivateDir&) = delete;
    InPrivateDir& operator=(const InPrivateDir&) = delete;

  private:
    std::string Previous;
};

// The machine from power-on with nothing recorded and the console lines dropped.
void PowerOn(const std::vector<uint16_t>& keys) {
    HeadlessOptions options;
    options.Keys = keys;
    options.EchoFd = -1;
    HeadlessPowerOn(options);
}

const std::vector<uint16_t>& ShowKeyCodes() {
    static const std::vector<uint16_t> keys = [] {
        std::vector<uint16_t> codes;
        std::string error;
        if (!ParseKeyScript(ShowKeys, codes, error)) {
            throw std::runtime_error("bad key script: " + error);
        }
        return codes;
    }();
    return keys;
}

} // namespace

int RunShowOnBlock(const uint8_t* block, size_t size) {
    // The image is as long as the program's own table says, so the block lies where the
    // program looks for it.
    static const std::vector<uint8_t> image(static_cast<size_t>(ResourceOffsets[0]), ImageFill);
    WriteFile(OwnFileName, {&image}, block, size);
    InPrivateDir here;
    PowerOn(ShowKeyCodes());
    int status = RunProgram();
    HeadlessAudioFinish();
    HeadlessReset({});
    return status;
}

ModuleRun PlayModuleFile(const uint8_t* module, size_t size) {
    WriteFile(ModuleName, {}, module, size);
    InPrivateDir here;
    PowerOn({});
    ModuleRun run;
    // A tap makes the headless sink mix every frame, as it does for a recording.
    HeadlessAudioSetTap([](const int16_t*, uint32_t) {});
    try {
        DetectHardware();
        SetChannelVolumes(255, 255, 255, 255);
        LoadAndPlay(run.Status, ModPlayerHostDevice, ModuleRate, 0, 4, ModuleName);
        run.Channels = ModPlayerChannels();
        Delay(1500);
        FadeOutMusic();
        StopPlaying();
        SetChannelVolumes(255, 255, 255, 255);
        LoadAndPlay(run.SecondStatus, ModPlayerHostDevice, ModuleRate, 1, 4, ModuleName);
        Delay(300);
        StopPlaying();
        void* all = HeapTryGet(HeapDefaultArena);
        run.HeapWhole = all != nullptr;
        HeapTryFree(all, HeapDefaultArena);
    } catch (const ProgramEnd&) {
        // Nothing here stops the program; the checks of the caller see the statuses unset.
    }
    HeadlessAudioFinish();
    HeadlessReset({});
    return run;
}

std::string ModuleLookMistake(const uint8_t* module, size_t size, const std::vector<uint8_t>& own) {
    auto mistaken = [](const uint8_t* bytes, size_t length) {
        const auto n = static_cast<uint32_t>(length);
        return ModPlayerSureToLoad(bytes, n) && !ModPlayerMixerLoads(bytes, n);
    };
    if (mistaken(module, size)) {
        return "the input (" + std::to_string(size) + " bytes)";
    }
    std::vector<uint8_t> overlaid = own;
    std::copy_n(module, std::min({size, overlaid.size(), size_t{ModuleTagAt}}), overlaid.begin());
    if (mistaken(overlaid.data(), overlaid.size())) {
        return "tovra.mod under the input";
    }
    return "";
}
