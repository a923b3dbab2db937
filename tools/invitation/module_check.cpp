// A user's module held to what the program does with tovra.mod: LoadAndPlay reads the header,
// takes the module's size from it, reads that many bytes into a heap block and hands them to
// the player; the block stays on the heap for the whole show, beside the scenes' own blocks.
#include "tools/invitation/module_check.h"

#include <algorithm>

#include "machine/mod_mix.h"
#include "machine/modplayer.h"
#include "machine/module_layout.h"
#include "machine/runtime.h"
#include "music/module_file.h"
#include "scenes/scene_data.h"
#include "tools/invitation/module_room.h"

namespace invitation {

namespace {

// The heap hands out whole units of this many bytes (machine/runtime_heap.cpp).
constexpr uint32_t HeapGranule = 8;

uint32_t Granules(uint32_t bytes) {
    return (bytes + HeapGranule - 1) / HeapGranule * HeapGranule;
}

// The most the scenes hold at once. The module's block is taken first, at the bottom of the
// heap, and every scene gives all of its blocks back before the next one starts, so the
// scenes' blocks always lie in the one free stretch above the module.
uint32_t ScenePeak() {
    uint32_t title = 0;
    for (const TitleSprite& s : TitleSprites) {
        title += Granules(s.Bytes());
    }
    const uint32_t reveal = Granules(320 * 200);
    const uint32_t planar = Granules(PlanarPictureWidth * PlanarPictureHeight);
    // The pages' 41 glyph blocks and the blank glyph.
    const uint32_t pages = (GlyphFont.Count + 1) * Granules(GlyphFont.Bytes());
    return std::max({title, reveal, planar, pages});
}

void Refuse(Faults& faults, const std::string& name, const std::string& why) {
    faults.push_back({"music", "music: " + name + " " + why});
}

} // namespace

uint32_t ModuleRoom() {
    return HeapDefaultArena - ScenePeak();
}

bool CheckModule(const std::vector<uint8_t>& bytes, const std::string& name, Faults& faults) {
    if (bytes.size() < ModuleHeaderBytes || !ModuleFourChannelTag(bytes.data())) {
        Refuse(faults, name, "is not a four-channel ProTracker MOD");
        return false;
    }
    const uint8_t songLength = bytes[ModuleSongLengthAt];
    const uint32_t size = ModuleSize(bytes.data());
    if (size == 0) {
        Refuse(faults, name,
               "is not a four-channel ProTracker MOD: its song length is " +
                   std::to_string(songLength) + ", not 1 to 128");
        return false;
    }
    if (bytes.size() < size) {
        Refuse(faults, name,
               "is cut short: its header describes a module of " + std::to_string(size) +
                   " bytes, but the file has " + std::to_string(bytes.size()));
        return false;
    }
    // Bytes behind the module are never read: the player gets the module alone.
    if (Granules(size) > ModuleRoom()) {
        Refuse(faults, name,
               (bytes.size() == size ? "is " : "holds a module of ") + std::to_string(size) +
                   " bytes: the show leaves room for " + std::to_string(ModuleRoom()));
        return false;
    }
    if (!ModPlayerSureToLoad(bytes.data(), size) && !ModMixerBuild(bytes.data(), size)) {
        Refuse(faults, name, "is a four-channel MOD that the player cannot read");
        return false;
    }
    return true;
}

} // namespace invitation
