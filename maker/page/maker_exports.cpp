// What the maker page's script calls: the block builder on the source and the files the page
// holds, and the preview of a made block. The script hands bytes over in buffers it has
// allocated with malloc and reads the answers through the pointers returned here, which stay
// valid until the next call of the same kind.
#include <cstdint>
#include <string>
#include <vector>

#include "maker/page/maker_json.h"
#include "maker/page/preview_host.h"
#include "tools/invitation/builder.h"
#include "tools/invitation/own_text.h"
#include "tools/invitation/source_reader.h"

namespace {

invitation::OwnContent Own;
invitation::Files Files;
invitation::Made Made;
// The pictures and the module of the last make in full that had no faults, as the content a
// make of the words alone keeps: fitting a photo takes far longer than the words.
invitation::OwnContent Fitted;
std::string FaultText = "[]";
std::string NamesText = "[]";
std::string SourceText = "{}";
std::vector<uint8_t> PreviewFrame;
std::string PreviewFault;

std::string Text(const char* bytes, uint32_t size) {
    return size ? std::string(bytes, size) : std::string();
}

std::vector<uint8_t> Bytes(const uint8_t* bytes, uint32_t size) {
    return size ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

} // namespace

extern "C" {

// Called by the page once, with the block and the module of the invitation page it carries:
// what a source leaves out stays as those.
void maker_set_own(const uint8_t* block, uint32_t blockSize, const uint8_t* module,
                   uint32_t moduleSize) {
    Own.block = Bytes(block, blockSize);
    Own.module = Bytes(module, moduleSize);
}

// Called by the page before it hands over the files for a make.
void maker_clear_files() {
    Files.clear();
}

// Called by the page for each file it holds, under the name the source gives it.
void maker_add_file(const char* name, uint32_t nameSize, const uint8_t* bytes, uint32_t size) {
    Files[Text(name, nameSize)] = Bytes(bytes, size);
}

// Called by the page; the names of the files SOURCE names, as JSON text.
const char* maker_named_files(const char* source, uint32_t size) {
    NamesText = NamesJson(invitation::NamedFiles(Text(source, size)));
    return NamesText.c_str();
}

// Called by the page; SOURCE read into what the page's fields show, as JSON text.
const char* maker_read_source(const char* source, uint32_t size) {
    invitation::Faults faults;
    const invitation::Source read = invitation::ReadSource(Text(source, size), faults);
    SourceText = SourceJson(read, faults);
    return SourceText.c_str();
}

// Called by the page; our own invitation's source, which the fields start from.
const char* maker_own_source() {
    return invitation::OwnSourceText;
}

// Called by the page; makes the block and the module from SOURCE and the files handed over,
// and returns the number of faults (maker_faults), 0 when the block and module are made.
uint32_t maker_make(const char* source, uint32_t size) {
    Made = invitation::MakeInvitation(Text(source, size), Files, Own);
    FaultText = FaultsJson(Made.faults);
    Fitted = Made.faults.empty() ? invitation::OwnContent{Made.block, Made.module}
                                 : invitation::OwnContent{};
    return static_cast<uint32_t>(Made.faults.size());
}

// Called by the page when only words changed since a make in full without faults; as
// maker_make for WORDS, a source naming no files, whose pictures and music stay those of that
// make (the builder keeps whatever a source leaves out). Returns 0xFFFFFFFF, making nothing,
// when there is no such make: the page makes in full instead.
uint32_t maker_make_words(const char* words, uint32_t size) {
    if (Fitted.block.empty()) {
        return UINT32_MAX;
    }
    Made = invitation::MakeInvitation(Text(words, size), {}, Fitted);
    FaultText = FaultsJson(Made.faults);
    return static_cast<uint32_t>(Made.faults.size());
}

// Called by the page after maker_make; the faults as JSON text.
const char* maker_faults() {
    return FaultText.c_str();
}

// Called by the page after maker_make; the made block and module (size 0 after faults).
const uint8_t* maker_block() {
    return Made.block.data();
}
uint32_t maker_block_size() {
    return static_cast<uint32_t>(Made.block.size());
}
const uint8_t* maker_module() {
    return Made.module.data();
}
uint32_t maker_module_size() {
    return static_cast<uint32_t>(Made.module.size());
}

// Called by the page after a make without faults; page PAGE of the made block as the program
// shows it, WIDTH x HEIGHT RGBA, or null (maker_preview_fault says why).
const uint8_t* maker_preview(int page, int width, int height) {
    if (Made.block.empty()) {
        PreviewFault = "nothing is made";
        return nullptr;
    }
    PreviewFault = PreviewPage(Made.block, page, width, height, PreviewFrame);
    return PreviewFault.empty() ? PreviewFrame.data() : nullptr;
}
// Called by the page after a make without faults; title sprite SPRITE (1..4) of the made
// block at the largest step of its zoom, WIDTH x HEIGHT RGBA, or null (maker_preview_fault).
const uint8_t* maker_preview_title(int sprite, int width, int height) {
    if (Made.block.empty()) {
        PreviewFault = "nothing is made";
        return nullptr;
    }
    PreviewFault = PreviewTitle(Made.block, sprite, width, height, PreviewFrame);
    return PreviewFault.empty() ? PreviewFrame.data() : nullptr;
}

// Called by the page after a preview that returned null; why.
const char* maker_preview_fault() {
    return PreviewFault.c_str();
}

} // extern "C"
