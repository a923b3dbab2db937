// Byte layout of a 31-sample ProTracker module: 20-byte title, 31 headers of 30 bytes
// (name, length in words, finetune, volume, repeat start and length in words, all
// big-endian), song length, restart byte, 128 order entries, the "M.K." tag, patterns of
// 64 rows x 4 channels x 4 bytes, then the 8-bit signed sample data in slot order.
#include "mod_file.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Amiga periods of C-1 .. B-3 at finetune 0, the table every ProTracker player tunes by.
constexpr int Periods[NoteCount] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, // octave 3
};

// Appends exactly width bytes, padding short text with zeros, so the fields after it keep their
// fixed offsets. Text of full width gets no terminating zero.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    if (text.size() > width) {
        throw std::runtime_error("\"" + text + "\" is longer than " + std::to_string(width) +
                                 " characters");
    }
    for (size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

// High byte first. Bits above the sixteenth are dropped, so callers must pass at most 65535.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xff));
}

} // namespace

// Notes count semitones from C-1, so 12 is C-2 and gives 428. The "no note" value -1 throws here,
// which is why EncodeModule turns it into period 0 before calling.
int NotePeriod(int note) {
    if (note < 0 || note >= NoteCount) {
        throw std::runtime_error("note " + std::to_string(note) + " is outside C-1..B-3");
    }
    return Periods[note];
}

std::vector<uint8_t> EncodeModule(const Module& module) {
    std::vector<uint8_t> out;
    PutText(out, module.Title, 20);
    for (const SampleSlot& slot : module.Samples) {
        const SampleData& s = slot.Sample;
        const size_t bytes = s.Data.size();
        // Lengths are stored in 16-bit words: 131070 / 2 = 65535, the most the field can hold. An
        // odd count would lose its last byte in the halving.
        if (bytes % 2 || bytes > 131070) {
            throw std::runtime_error(slot.Name + ": sample length must be even, at most 131070");
        }
        if (slot.Volume < 0 || slot.Volume > 64 || slot.Finetune < -8 || slot.Finetune > 7) {
            throw std::runtime_error(slot.Name + ": volume or finetune out of range");
        }
        PutText(out, slot.Name, 22);
        PutWord(out, static_cast<uint32_t>(bytes / 2));
        // Finetune is a signed nibble in two's complement: -1 is stored as 15 and -8 as 8.
        out.push_back(static_cast<uint8_t>(slot.Finetune & 0x0f));
        out.push_back(static_cast<uint8_t>(slot.Volume));
        // An empty slot still fills its 30 header bytes. Repeat length 1 is the format's "no
        // loop", and the loop checks below are skipped because they demand at least 2 bytes.
        if (bytes == 0) {
            PutWord(out, 0);
            PutWord(out, 1);
            continue;
        }
        if (s.LoopStart % 2 || s.LoopLength % 2 || s.LoopLength < 2 ||
            s.LoopStart + s.LoopLength > bytes) {
            throw std::runtime_error(slot.Name + ": loop does not lie inside the sample");
        }
        PutWord(out, s.LoopStart / 2);
        PutWord(out, s.LoopLength / 2);
    }
    if (module.Orders.empty() || module.Orders.size() > 128) {
        throw std::runtime_error("the order list must have 1..128 entries");
    }
    out.push_back(static_cast<uint8_t>(module.Orders.size()));
    out.push_back(127);
    int highest = 0;
    for (size_t i = 0; i < 128; ++i) {
        // The table always takes 128 bytes. Entries past the song length name pattern 0, which
        // exists as soon as one real entry is valid.
        int p = i < module.Orders.size() ? module.Orders[i] : 0;
        if (p < 0 || p >= 64 || p >= static_cast<int>(module.Patterns.size())) {
            throw std::runtime_error("order " + std::to_string(i) + " names pattern " +
                                     std::to_string(p) + ", which does not exist");
        }
        // Players work out how many patterns are stored from the highest number in this table, so
        // 0..highest must all be written, including those no entry names.
        highest = std::max(highest, p);
        out.push_back(static_cast<uint8_t>(p));
    }
    for (char c : std::string("M.K.")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    for (int p = 0; p <= highest; ++p) {
        for (const auto& row : module.Patterns[static_cast<size_t>(p)]) {
            for (const Cell& cell : row) {
                const int period = cell.Note < 0 ? 0 : NotePeriod(cell.Note);
                if (cell.Instrument < 0 || cell.Instrument > SampleSlots || cell.Effect < 0 ||
                    cell.Effect > 15 || cell.Param < 0 || cell.Param > 255) {
                    throw std::runtime_error("pattern " + std::to_string(p) +
                                             ": a cell is out of range");
                }
                // The sample number is split around the 12-bit period. Sample 0x12 on C-1 (856 =
                // 0x358) with effect C and parameter 0x20 becomes 13 58 2C 20. Periods stay below
                // 0x1000, so they can't run into the sample's high nibble.
                out.push_back(static_cast<uint8_t>((cell.Instrument & 0xf0) | (period >> 8)));
                out.push_back(static_cast<uint8_t>(period & 0xff));
                out.push_back(static_cast<uint8_t>((cell.Instrument & 0x0f) << 4 | cell.Effect));
                out.push_back(static_cast<uint8_t>(cell.Param));
            }
        }
    }
    // The data has no markers of its own: a reader finds each sample by adding up the header
    // lengths, so this loop must keep the order of the header loop.
    for (const SampleSlot& slot : module.Samples) {
        for (int8_t v : slot.Sample.Data) {
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}
