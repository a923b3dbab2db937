// The language run time the system was written against: files with a record size of one
// byte, the heap, the text console and keyboard, the millisecond wait, and the stops.
//
// Every file and console operation returns an error number (0, or the host's errno, so 2
// is "file not found") instead of stopping by itself; the caller tests it at once with
// IoCheck, as the system does after every operation.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

// A file opened with a record size of 1: positions and counts are bytes.
struct FileRec {
    int Handle = -1;
    std::string Name;
    bool Traced = true; // false for the module player's own reads, which the trace leaves out
};

// Called by store visits and the module loader; opens NAME for reading. Returns 0 or errno.
int FileOpen(FileRec& file, const std::string& name);
// Called by store visits; moves to absolute byte POS (beyond the end is allowed). Returns 0 or
// errno.
int FileSeek(FileRec& file, int32_t pos);
// Called by store visits and the module loader; reads up to COUNT bytes into BUFFER, *GOT = bytes
// delivered (a short read is no error; bytes beyond GOT keep their old values). Returns 0 or errno.
int FileRead(FileRec& file, void* buffer, uint32_t count, uint32_t* got);
// Called by store visits and the module loader; closes the file. Returns 0 or errno.
int FileClose(FileRec& file);

// Called by the program after every file and console operation; the I/O-result test: when
// ERROR is not 0, writes "Runtime error NNN at SSSS:OOOO." on stderr and ends the program
// with exit status ERROR. The place names the calling line.
void IoCheck(int error, std::source_location where = std::source_location::current());
// Called by IoCheck and the heap's stops; ends the program with the run-time stop message for
// CODE at WHERE. Never returns.
[[noreturn]] void RunError(int code, std::source_location where);

// Called by the scenes; returns a block of exactly SIZE bytes from the bounded heap, or stops
// the program with run-time error 203 when the heap has no room.
void* HeapGet(uint32_t size, std::source_location where = std::source_location::current());
// Called by the scenes; gives back a block obtained with HeapGet of the same SIZE. Anything
// else stops the program with run-time error 204 (invalid pointer operation).
void HeapFree(void* block, uint32_t size,
              std::source_location where = std::source_location::current());
// Called by the module loader (LoadAndPlay); a block from the same heap, or nullptr when there is
// no room (no stop, not traced). Give it back with HeapTryFree.
void* HeapTryGet(uint32_t size);
// Called by the module player and the module loader; gives back a HeapTryGet block of SIZE.
void HeapTryFree(void* block, uint32_t size);
// Called by RunTimeReset (the default), and by a host's main after MachinePowerOn, before
// RunProgram (the capture tool's and the page's --heap); sets the heap arena to BYTES.
void HeapSetArena(uint32_t bytes);
// The arena that RunTimeReset sets up, and the byte a new block is filled with (a DOS block
// holds whatever was there; a fixed byte keeps runs alike).
constexpr uint32_t HeapDefaultArena = 589824;
constexpr uint8_t HeapFillByte = 0x00;

// Called by the program sequence, and by a host writing a stop on the screen; clears the text
// screen, cursor to the top left. Switches a graphics display back to the 80x25 text mode
// first.
void ConsoleClear();
// Called by the program sequence, and by a host writing a stop on the screen; writes TEXT and a
// line break. Returns 0 or errno.
int ConsoleWriteLine(const std::string& text);
// Called by RunError and by the program sequence when the music cannot start; writes TEXT and
// a line break on the standard error of the host (not the console screen), and keeps it for
// RunTimeStopText.
void ErrorWriteLine(const std::string& text);
// Called by the program sequence; from now on Ctrl+C and Ctrl+Break are keys of code 3.
void BreakOff();
// Called by the dialogue and the text pages; waits for one key, no echo. A key without a
// character is two reads: 0, then its scan code. Shows what the display has pending first.
char ReadKey();
// Called by the sequence, the fades and the scenes; returns after MS milliseconds.
void Delay(uint16_t ms);
// Called by the program sequence at its end, by the stops and by a host procedure that ends
// the program (HostNextKey); shows what is pending, then ends the program with exit status
// CODE by throwing ProgramEnd. Never returns.
[[noreturn]] void Halt(int code);

// Called by MachinePowerOn; gives every run-time state its start value: no open files, no
// stop text, the default heap.
void RunTimeReset();
// Called by a host that shows a stop itself (the window), after RunProgram; what the stop
// wrote on the standard error (the stop message, the reason the music could not start), each
// line ended by a line break.
const std::string& RunTimeStopText();
// Called by ErrorWriteLine; keeps LINE for RunTimeStopText.
void RunTimeNoteStopLine(const std::string& line);
// Called by a host that shows a stop itself (the window), after RunProgram; the name of the
// last file an open did not find (ENOENT), "" when every open found its file.
const std::string& RunTimeMissingFile();

// What Halt throws, and a host procedure that ends the program (HostNextKey): RunProgram
// catches it around the program sequence and returns STATUS as the program's exit status. A
// host that calls host procedures after RunProgram (a window holding its last picture) or runs
// parts of the program itself (the maker page's previews) catches it there.
struct ProgramEnd {
    int Status;
};
