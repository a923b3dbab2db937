// The block builder: our own block, with whatever the source gives in place of ours.
#include "tools/invitation/builder.h"

#include <algorithm>

#include "tools/invitation/block_layout.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/glyph_choice.h"
#include "tools/invitation/module_check.h"
#include "tools/invitation/own_text.h"
#include "tools/invitation/page_lines.h"
#include "tools/invitation/picture_fit.h"
#include "tools/invitation/source_reader.h"
#include "tools/invitation/title_painter.h"

namespace invitation {

namespace {

std::vector<uint8_t> Slice(const std::vector<uint8_t>& block, int resource) {
    auto from = block.begin() + static_cast<long>(ResourceStart(resource));
    return {from, from + static_cast<long>(ResourceLength(resource))};
}

// The bytes of a file the source names, or a fault when the front door did not hand them over.
const std::vector<uint8_t>* Named(const NamedFile& file, const char* key, const Files& files,
                                  Faults& faults) {
    auto it = files.find(file.name);
    if (it == files.end()) {
        faults.push_back({key, std::string(key) + ": " + file.name + " was not given"});
        return nullptr;
    }
    return &it->second;
}

} // namespace

std::vector<std::string> NamedFiles(const std::string& source) {
    Faults ignored;
    Source read = ReadSource(source, ignored);
    std::vector<std::pair<int, std::string>> named;
    for (const NamedFile* f : {&read.picture, &read.reveal, &read.music}) {
        if (!f->name.empty()) {
            named.emplace_back(f->line, f->name);
        }
    }
    std::sort(named.begin(), named.end());
    std::vector<std::string> names;
    for (const auto& [line, name] : named) {
        names.push_back(name);
    }
    return names;
}

Made MakeInvitation(const std::string& sourceText, const Files& files, const OwnContent& own) {
    Made made;
    Faults& faults = made.faults;
    if (own.block.size() != static_cast<size_t>(ResourceBlockSize) || own.module.empty()) {
        faults.push_back({"source", "our own block or module is missing: the maker is not "
                                    "installed whole"});
        return made;
    }
    Source source = ReadSource(sourceText, faults);
    Faults ownFaults;
    Source ours = ReadSource(OwnSourceText, ownFaults);
    FontText font = ReadFontText(OwnFontText, ownFaults);
    if (!ownFaults.empty()) {
        for (Fault& f : ownFaults) {
            faults.push_back({"source", "our own invitation: " + f.message});
        }
        return made;
    }

    std::vector<uint8_t> titleResource = Slice(own.block, TitleResource);
    if (source.title) {
        Title title = PaintTitle(*source.title, faults);
        titleResource = title.resource;
    }

    std::vector<uint8_t> planar = Slice(own.block, PlanarPictureResource);
    std::vector<uint8_t> reveal = Slice(own.block, RevealPictureResource);
    std::vector<uint8_t> module = own.module;
    if (!source.picture.name.empty()) {
        if (const auto* bytes = Named(source.picture, "picture", files, faults)) {
            planar = FitPlanarPicture(*bytes, source.picture.name, faults);
        }
    }
    if (!source.reveal.name.empty()) {
        if (const auto* bytes = Named(source.reveal, "reveal", files, faults)) {
            reveal = FitRevealPicture(*bytes, source.reveal.name, faults);
        }
    }
    if (!source.music.name.empty()) {
        if (const auto* bytes = Named(source.music, "music", files, faults)) {
            module = *bytes;
            CheckModule(*bytes, source.music.name, faults);
        }
    }

    std::array<ShownPage, PageCount> pages =
        LayPages(source, &ours, font, MissingPage::Blank, faults);
    const size_t beforeGlyphs = faults.size();
    StoredText text = StoreText(pages, font, faults);
    if (faults.size() != beforeGlyphs) {
        // Too many different characters: say which of ours share the room.
        std::string kept;
        for (int p = 0; p < PageCount; ++p) {
            if (!source.pages[p]) {
                kept += (kept.empty() ? "" : ", ") + std::to_string(p + 1);
            }
        }
        if (!kept.empty()) {
            faults.back().message += "; our own pages kept (" + kept + ") use some of them";
        }
    }

    if (!faults.empty()) {
        return made;
    }
    made.block.reserve(static_cast<size_t>(ResourceBlockSize));
    for (const std::vector<uint8_t>* part :
         {&planar, &reveal, &titleResource, &text.font, &text.text}) {
        made.block.insert(made.block.end(), part->begin(), part->end());
    }
    std::vector<uint8_t> paths = Slice(own.block, ZoomPathResource);
    made.block.insert(made.block.end(), paths.begin(), paths.end());
    made.module = std::move(module);
    return made;
}

} // namespace invitation
