// JSON strings for the page: quotes, backslashes and control characters escaped, UTF-8 kept
// where it is well formed and replaced where it is not, so that the page's JSON.parse never
// fails and never reads a user's byte as syntax.
#include "maker/page/maker_json.h"

#include <cstdint>
#include <cstdio>

#include "scenes/scene_data.h"

namespace {

// The length of the well-formed UTF-8 sequence at TEXT[AT] (2..4), or 0 when there is none.
size_t Utf8Sequence(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else if (const size_t length = Utf8Sequence(text, at)) {
            out.append(text, at, length);
            at += length;
        } else {
            out += "\\ufffd";
            ++at;
        }
    }
    return out + "\"";
}

std::string FaultsJson(const invitation::Faults& faults) {
    std::string out = "[";
    for (const invitation::Fault& fault : faults) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"field\":" + JsonString(fault.field) +
               ",\"message\":" + JsonString(fault.message) + "}";
    }
    return out + "]";
}

std::string NamesJson(const std::vector<std::string>& names) {
    std::string out = "[";
    for (const std::string& name : names) {
        if (out.size() > 1) {
            out += ',';
        }
        out += JsonString(name);
    }
    return out + "]";
}

std::string FieldText(const std::string& line) {
    if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
        // The blanks at the end are only padding, which the page puts back itself.
        const std::string inside = line.substr(1, line.size() - 2);
        return inside.substr(0, inside.find_last_not_of(' ') + 1);
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

namespace {

std::string NameOrNull(const invitation::NamedFile& file) {
    return file.name.empty() ? "null" : JsonString(file.name);
}

} // namespace

std::string SourceJson(const invitation::Source& source, const invitation::Faults& faults) {
    std::string out = "{\"title\":";
    if (source.title) {
        out += NamesJson(std::vector<std::string>(source.title->begin(), source.title->end()));
    } else {
        out += "null";
    }
    out += ",\"picture\":" + NameOrNull(source.picture) +
           ",\"reveal\":" + NameOrNull(source.reveal) + ",\"music\":" + NameOrNull(source.music) +
           ",\"pages\":[";
    for (int p = 0; p < PageCount; ++p) {
        out += p ? "," : "";
        const auto& lines = source.pages[static_cast<size_t>(p)];
        if (!lines) {
            out += "null";
            continue;
        }
        std::vector<std::string> texts(PageLines);
        for (size_t l = 0; l < lines->size() && l < texts.size(); ++l) {
            texts[l] = FieldText((*lines)[l].text);
        }
        out += NamesJson(texts);
    }
    return out + "],\"faults\":" + FaultsJson(faults) + "}";
}
