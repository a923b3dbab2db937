#include "tests/fuzz/invitation_runs.h"

#include <vector>

#include "tests/fuzz/fuzz_runs.h"
#include "tools/invitation/module_check.h"
#include "tools/invitation/picture_decode.h"
#include "tools/invitation/picture_scale.h"

namespace {

// One fault in FIELD whose message begins with "FIELD: NAME ".
std::string OneFaultNaming(const invitation::Faults& faults, const std::string& field,
                           const std::string& name) {
    if (faults.size() != 1) {
        return std::to_string(faults.size()) + " faults for one refusal";
    }
    const std::string start = field + ": " + name + " ";
    if (faults[0].field != field || faults[0].message.rfind(start, 0) != 0) {
        return "a fault that does not name the file: \"" + faults[0].message + "\"";
    }
    return "";
}

std::string FilledMistake(const invitation::DecodedPicture& picture, int width, int height,
                          double aspect) {
    const gen::Image image = invitation::FillPlace(picture, width, height, aspect);
    if (image.width != width || image.height != height ||
        image.pixels.size() != static_cast<size_t>(width) * height) {
        return "a place filled at the wrong size";
    }
    for (const gen::Rgb& c : image.pixels) {
        // Written so that a NaN fails too.
        if (!(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1)) {
            return "a colour outside 0..1";
        }
    }
    return "";
}

} // namespace

std::string PictureFitMistake(const uint8_t* picture, size_t size) {
    const std::vector<uint8_t> bytes(picture, picture + size);
    invitation::DecodedPicture decoded;
    invitation::Faults faults;
    if (!invitation::DecodePicture(bytes, "picture", "fuzz.png", decoded, faults,
                                   FuzzPicturePixels)) {
        return OneFaultNaming(faults, "picture", "fuzz.png");
    }
    if (!faults.empty()) {
        return "a fault for a picture that decoded";
    }
    if (decoded.Width <= 0 || decoded.Height <= 0 || !decoded.Pixels ||
        uint64_t(decoded.Width) * uint64_t(decoded.Height) > FuzzPicturePixels ||
        decoded.Orientation < 1 || decoded.Orientation > 8 || decoded.Channels < 1 ||
        decoded.Channels > 4) {
        return "a decoded picture out of its bounds";
    }
    std::string mistake = FilledMistake(decoded, 179, 203, 0.6);
    return mistake.empty() ? FilledMistake(decoded, 320, 200, 1.2) : mistake;
}

std::string ModuleCheckMistake(const uint8_t* module, size_t size) {
    const std::vector<uint8_t> bytes(module, module + size);
    invitation::Faults faults;
    const bool taken = invitation::CheckModule(bytes, "fuzz.mod", faults);
    const ModuleRun run = PlayModuleFile(module, size);
    const bool plays = run.Status == 0 && run.Channels == 4;
    if (taken != plays) {
        return std::string(taken ? "taken" : "refused") + ", but LoadAndPlay gave status " +
               std::to_string(run.Status) + " with " + std::to_string(run.Channels) + " channels";
    }
    if (taken) {
        return faults.empty() ? "" : "a fault for a module that was taken";
    }
    return OneFaultNaming(faults, "music", "fuzz.mod");
}
