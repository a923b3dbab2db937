// Reading the module's header: how many patterns and sample bytes follow it.
#include "music/module_file.h"

uint32_t ModuleSize(const uint8_t* header) {
    uint8_t songLength = header[ModuleSongLengthAt];
    if (!ModuleFourChannelTag(header) || songLength < 1 || songLength > ModuleOrderListEntries) {
        return 0;
    }
    // The tracker stores every pattern up to the highest number anywhere in the order list,
    // also beyond the song's length.
    uint32_t highest = 0;
    for (int i = 0; i < ModuleOrderListEntries; ++i) {
        highest = header[ModuleOrderListAt + i] > highest ? header[ModuleOrderListAt + i] : highest;
    }
    uint32_t size = ModuleHeaderBytes + (highest + 1) * ModulePatternBytes;
    for (int s = 0; s < ModuleSampleSlots; ++s) {
        const uint8_t* length =
            header + ModuleSampleHeadersAt + s * ModuleSampleHeaderBytes + ModuleSampleLengthAt;
        size += 2 * (static_cast<uint32_t>(length[0]) << 8 | length[1]);
    }
    return size;
}

void LeaveOutVolumeSlides(uint8_t* module, uint32_t size) {
    uint32_t highest = 0;
    for (int i = 0; i < ModuleOrderListEntries; ++i) {
        highest = module[ModuleOrderListAt + i] > highest ? module[ModuleOrderListAt + i] : highest;
    }
    uint32_t end = ModuleHeaderBytes + (highest + 1) * ModulePatternBytes;
    for (uint32_t at = ModuleHeaderBytes; at + 4 <= end && at + 4 <= size; at += 4) {
        uint8_t* note = module + at;
        switch (note[2] & 0x0F) {
        case 0x0A: // volume slide: gone
            note[2] &= 0xF0;
            note[3] = 0;
            break;
        case 0x05: // tone portamento + volume slide: the portamento goes on alone
            note[2] = (note[2] & 0xF0) | 0x03;
            note[3] = 0;
            break;
        case 0x06: // vibrato + volume slide: the vibrato goes on alone
            note[2] = (note[2] & 0xF0) | 0x04;
            note[3] = 0;
            break;
        case 0x0E: // fine volume slides up and down: gone, other extended effects stay
            if ((note[3] >> 4) == 0x0A || (note[3] >> 4) == 0x0B) {
                note[2] &= 0xF0;
                note[3] = 0;
            }
            break;
        default:
            break;
        }
    }
}
