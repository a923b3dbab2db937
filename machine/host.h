// The host interface: everything the program and the machine's stand-ins need from the real
// machine they run on, and everything a host must do for them. The core (the program's own
// folders and machine/) calls, and leaves undefined, every Host* procedure below but
// HostMicros, and the trace's TraceEvent, TraceVram and TraceWriting (machine/trace.h). A host
// defines those, owns main, and links one trace: its own writer, or hosts/common/trace_off.cpp,
// whose procedures do nothing. HostMicros is the clock of the host's own parts (its waits, its
// audio, a trace writer such as the headless host's); the core never asks for the time.
// Nothing in the core knows which host it runs on.
//
// What a host does, in order:
//
//  1. Own main. Set up the host's own means (a window, an audio device, a clock at 0), then
//     call MachinePowerOn(): the adapter in text mode, the monitor, the run time and the
//     module player as after power-on. HeapSetArena may follow, before the program starts.
//  2. Run the program in the invitation's directory. The program opens its files by their
//     bare names in the current directory, as the DOS program did: its own file, tovrainv.exe
//     (a program image with the resource block appended behind it, tools/append_block), at
//     the start, and the module tovra.mod when music is asked for. So a host starts there, or
//     changes into that directory first (the launcher's --dir does; the page puts both files
//     into the current directory of its file system). Without its own file there the program
//     stops with run-time error 2; without the module, with status 1 and the reason. Either
//     way the name it did not find is kept for RunTimeMissingFile().
//  3. Call RunProgram() and keep its result, the program's exit status. It returns when the
//     program has ended: at the closing line (status 0), at a run-time stop (its error code),
//     or when a host procedure has ended it (see HostNextKey). Nothing the program does ends
//     the process by itself; main decides what follows.
//  4. While the program runs, refresh. The host keeps a grid of refresh ticks: its display's
//     own, or, without a display, the VGA's, tick N at RefreshTickMicros(N). At every tick
//     it reaches (in HostAwaitRefresh, and at every one inside a HostDelay, whether or not
//     anything changed: the text mode's cursor blinks by itself) it shows MonitorPicture()
//     (machine/monitor.h) and then calls MonitorShown(). A host that does not call
//     MonitorShown leaves every change pending: each one waits for a refresh that never clears
//     it, and the show runs long without a picture.
//  5. After RunProgram returns, call HostAudioClose(): a stop can leave the music playing.
//  6. Show a stop where the user will see it. A stop's lines ("Runtime error 002 at
//     SSSS:OOOO.", and the reason when the music could not start) go to the process's standard
//     error as they happen (ErrorWriteLine); a host whose user does not read that (a window, a
//     page) shows RunTimeStopText() itself, with a word on RunTimeMissingFile() when an open
//     found no file: which file was looked for in which directory (the window writes both on
//     its text screen and waits for a key, hosts/sdl/sdl_host.cpp with stop_text.cpp's lines).
//     Then end, or show the last picture for a while (the window does), as the host likes.
//  7. To run the program again in the same process (the tests do), set the host's own clock
//     and refresh count back, then start again at MachinePowerOn(); RunProgram gives the
//     program's globals their start values itself.
//
// What a host may use besides (hosts/common/, shared by the hosts that have a screen and keys):
// KeyBuffer in bios_keys.h, the BIOS's type-ahead of 15 keystrokes, with the words of keys
// without a character (FixedKeyWord, ControlKeyWord, AltKeyWord; Cp437FromUnicode in
// machine/cp437.h for those with one); ScaleFrame in frame_scale.h, which fits a
// MonitorPicture to a 4:3 frame of any size in RGB, RGBA or 32-bit surface pixels; WritePng
// in png_writer.h, for screenshots; trace_off.cpp, the trace that writes nothing.
//
// All Host* procedures are called on the program's own thread; only an AudioSource's Render
// may run on another one (between HostAudioLock and HostAudioUnlock nothing renders).
#pragma once

#include <cstdint>
#include <string>

// What the core gives a host (MachinePowerOn in machine/, RunProgram in main/).

// Called by every host before the program starts (from its main, or its own power-on such as
// the headless host's), and again before each further run; puts the machine's stand-ins into
// their power-on state: module player stopped with its volumes at 0, adapter in mode 03h with
// an empty screen, monitor with nothing pending, run time with no open files and the default
// heap.
void MachinePowerOn();
// Called by every host after MachinePowerOn (in its main, or an entry point of its own such
// as the video maker's); runs the program from its start (every global at zero, as DOS loads
// it) to its end, and returns its exit status.
int RunProgram();

// Time of refresh tick N (N = 1, 2, ...) of the VGA's 400-line timing, 25.175 MHz / (800 x
// 449), about 70.086 a second: floor(N * 800 * 449 / 25.175 MHz) in microseconds. The grid of
// a host without a display of its own; the capture tool's refreshes fall exactly there.
constexpr uint64_t RefreshTickMicros(uint64_t n) {
    return n * 14368000 / 1007;
}

// What a host defines, from here on.

// Called by the host's own parts, never by the core (its waits, its audio, the headless
// trace's writer); returns the run's time in microseconds, never going back (0 at power-on for
// a deterministic host).
uint64_t HostMicros();
// Called by the monitor's settle, ReadKey and Halt when a change must wait for the display;
// waits for the next tick that has not refreshed yet, refreshes there (MonitorPicture() shown,
// then MonitorShown()) and returns.
void HostAwaitRefresh();
// Called by Delay; returns when HostMicros() has moved on by MS milliseconds (never sooner),
// every refresh tick up to then (one falling exactly on the end included) having refreshed
// as in HostAwaitRefresh.
void HostDelay(uint32_t ms);
// Called by ReadKey after pending changes are shown; waits for the next keystroke and returns
// it as the PC BIOS keyboard service gives it: scan code << 8 | character (character 0 for a
// key without one; Esc is 0x011B, "y" 0x1579, "5" 0x0635, space 0x3920). When no key will
// ever come, ends the program instead with the host's own status CODE, which RunProgram
// returns: through Halt(CODE) (machine/runtime.h), which first shows what is pending, as the
// capture tool does when its key script has run out; or, where nothing can be shown any more
// (the window has been closed), by throwing ProgramEnd{CODE} at once. HostAwaitRefresh and
// HostDelay may end the program the same way.
uint16_t HostNextKey();
// Called by ConsoleWriteLine; echoes LINE (no line break in it) and a line break to the
// host's standard output or what stands for it. Returns 0, or the errno of a failed write,
// which the program reports as an I/O error.
int HostConsoleEcho(const std::string& line);

// The module player's output. The host pulls samples from the source at RATE Hz, in step
// with its own clock: the window's audio thread at the device's pace, the headless host as
// its virtual time moves on, so the music never drifts from the pictures.
struct AudioSource {
    virtual ~AudioSource() = default;
    // Called by a host on its own thread, never from an audio callback, before it first calls
    // Render: makes ready what the mixing needs (it may take a while). Later calls do nothing.
    virtual void Prepare() = 0;
    // Called by the host's output (its audio thread, or its clock as it moves on); fills FRAMES
    // interleaved stereo 16-bit frames; silence when not prepared.
    virtual void Render(int16_t* stereo, uint32_t frames) = 0;
};
// Called by the module player's start (ModPlayerStart, for LoadAndPlay); starts pulling SOURCE
// at RATE Hz (closing any earlier output), having called SOURCE->Prepare() when the host is
// going to pull samples. Returns false when no output opens; the program then plays on
// without music.
bool HostAudioOpen(uint32_t rate, AudioSource* source);
// Called by the module player's stop (StopPlaying, a new start, the reset at power-on) and by
// main after RunProgram; stops pulling and forgets the source. Nothing plays afterwards.
// Calling it with no output open does nothing.
void HostAudioClose();
// Called by the module player around a change of the channel volumes (ModPlayerSetVolumes);
// returns once no Render runs, and none starts before HostAudioUnlock. A host that renders in
// step with its clock renders everything due up to HostMicros() first, so a change sounds
// exactly where it was made.
void HostAudioLock();
// Called by the module player after HostAudioLock; lets the host render again.
void HostAudioUnlock();
