// tovrainv-capture: the program on the headless host, with the keys, the trace and the
// recordings named on the command line (exit_status.h says how it ends). A run that fails or
// is interrupted leaves none of its outputs behind; one that has put them in place ends with
// the program's status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/headless/capture/exit_status.h"
#include "hosts/headless/capture/options.h"
#include "hosts/headless/capture/part_files.h"
#include "hosts/headless/capture/workers.h"
#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/interrupts.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "machine/trace.h"

namespace {

void Say(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s\n", message.c_str());
}

// The tool's own outputs, the trace and the music, opened under their temporary names
// (MUSIC: where the music goes, the video's WAV when no --wav was given). 0, or the status to
// exit with.
int OpenOwnOutputs(const CaptureOptions& options, PartFiles& parts, std::string& music) {
    if (!options.Trace.empty() && !TraceOpen(parts.Add(options.Trace))) {
        Say("cannot write the trace " + options.Trace + ": " + std::strerror(TraceClose()));
        return OutputFailed;
    }
    if (!options.Wav.empty()) {
        music = parts.Add(options.Wav);
    }
    std::string shown = options.Wav.empty() ? "the video " + options.Recording.VideoPath
                                            : "the music " + options.Wav;
    if (!music.empty() && !HeadlessAudioSetWav(music, shown)) {
        int error = errno;
        TraceClose();
        Say("cannot write " + shown + ": " + std::strerror(error));
        return OutputFailed;
    }
    return 0;
}

// Ends the run's own outputs: the trace closed, the music and the recorder finished. True
// when everything the run wrote was written.
bool FinishRun(const CaptureOptions& options) {
    std::fflush(stdout);
    int traceError = TraceClose();
    if (traceError && !CaptureInterrupted()) {
        Say("cannot write the trace " + options.Trace + ": " + std::strerror(traceError));
    }
    bool recorded = HeadlessAudioFinish() && !traceError;
    return HeadlessFinish() && recorded;
}

// After a complete run: every output renamed into place, or none. STATUS, the program's, or
// the status to exit with.
int PutOutputsInPlace(PartFiles& parts, CaptureRecording& recording, int status) {
    if (parts.PutInPlace()) {
        if (recording.PutInPlace()) {
            return status;
        }
        parts.Unplace();
    }
    recording.Abandon();
    return OutputFailed;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // a dead encoder shows as a failed write, not a killed run
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit shows as a failed write too
    CaptureOptions options;
    if (int status = ParseCommandLine(argc, argv, options); status >= 0) {
        return status;
    }
    HeadlessOptions run;
    run.Keys = options.Keys;
    run.HoldMicros = options.HoldMicros; // before the workers start: they repeat this run

    // Every output is removed again when the run is stopped, so a stop is only noted.
    CaptureRecording recording;
    PartFiles parts;
    if (options.Outputs()) {
        CaptureCatchInterrupts();
    }
    if (options.Records()) {
        if (int status = recording.Start(options.Recording, run)) {
            return status;
        }
    }
    bool worker = recording.IsWorker();
    // The trace and the music are the tool's own run's; the workers only record pictures.
    std::string music = recording.MusicPath();
    if (!worker) {
        if (int status = OpenOwnOutputs(options, parts, music)) {
            return status;
        }
    }
    HeadlessPowerOn(run);
    HeapSetArena(options.Heap);

    int status = RunProgram();
    bool recorded = FinishRun(options);
    if (worker) {
        recording.EndWorker(recorded, HeadlessRefreshCount());
    }
    if (options.Records()) {
        recorded =
            recording.Finish(HeadlessRefreshCount(), music, HeadlessAudioWavStart(), recorded);
    }
    // The last look at the interrupt flag; the renames follow at once, and a signal that
    // comes after it no longer changes the outcome: the outputs are in place.
    if (recorded && !CaptureInterrupted()) {
        return PutOutputsInPlace(parts, recording, status);
    }
    parts.Discard();
    recording.Abandon();
    if (CaptureInterrupted()) {
        Say("interrupted; the unfinished output was removed");
        return Interrupted;
    }
    return OutputFailed;
}
