// The run time on a POSIX host: files through open/lseek/read/close with the host's errno as
// the error number, the stops, the text console in the VGA's text buffer, the keyboard and
// the millisecond wait. The heap is in runtime_heap.cpp.
#include "machine/runtime.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/trace.h"
#include "machine/vga.h"

namespace {

constexpr int Columns = 80, Rows = 25;

std::set<int> OpenHandles; // closed by RunTimeReset, since a stop leaves files open
std::string MissingFile;   // the last name an open did not find
std::string StopText;      // the lines a stop wrote on the standard error
bool BreakIsOff = false;
char StoredScanCode = 0; // the second read of a key without a character

void Trace(const std::string& event) {
    TraceEvent(event);
}

// The place of a stop: a 16-bit FNV-1a fold of the source file's base name, then the line.
// It names the call site the way a code address would, and stays the same from build to
// build as long as the line does.
uint16_t FilePlace(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    uint32_t hash = 2166136261u;
    for (const char* p = base; *p; ++p) {
        hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    }
    return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

void ScrollUp() {
    for (int i = 0; i < (Rows - 1) * Columns; ++i) {
        Vga.Text[i] = Vga.Text[i + Columns];
    }
    for (int i = (Rows - 1) * Columns; i < Rows * Columns; ++i) {
        Vga.Text[i] = BlankTextCell;
    }
}

void LineFeed() {
    if (++Vga.CursorRow >= Rows) {
        ScrollUp();
        Vga.CursorRow = Rows - 1;
    }
}

// One character through the console as a teletype does: CR, LF, BS and BEL act, everything
// else is a glyph at the cursor, wrapping at the right edge.
void PutCharacter(uint8_t c) {
    switch (c) {
    case '\r':
        Vga.CursorColumn = 0;
        return;
    case '\n':
        LineFeed();
        return;
    case '\b':
        if (Vga.CursorColumn > 0) {
            --Vga.CursorColumn;
        }
        return;
    case '\a':
        return;
    default:
        break;
    }
    Vga.Text[Vga.CursorRow * Columns + Vga.CursorColumn] = static_cast<uint16_t>(c | 0x07 << 8);
    if (++Vga.CursorColumn >= Columns) {
        Vga.CursorColumn = 0;
        LineFeed();
    }
}

// The cursor may have been left anywhere by a mode set or a test; keep it on the screen.
void ClampCursor() {
    Vga.CursorRow = Vga.CursorRow < 0 ? 0 : (Vga.CursorRow >= Rows ? Rows - 1 : Vga.CursorRow);
    Vga.CursorColumn =
        Vga.CursorColumn < 0 ? 0 : (Vga.CursorColumn >= Columns ? Columns - 1 : Vga.CursorColumn);
}

} // namespace

int FileOpen(FileRec& file, const std::string& name) {
    if (file.Handle >= 0) {
        FileClose(file);
    }
    file.Name = name;
    int error = 0;
    int handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        error = errno;
        if (error == ENOENT) {
            MissingFile = name;
        }
    } else {
        struct stat st {};
        // DOS cannot open a directory as a file, so neither can we.
        if (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode)) {
            error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(handle);
            handle = -1;
        }
    }
    file.Handle = handle;
    if (handle >= 0) {
        OpenHandles.insert(handle);
    }
    if (file.Traced) {
        Trace("file open " + name + " " + std::to_string(error));
    }
    return error;
}

int FileSeek(FileRec& file, int32_t pos) {
    int error = 0;
    if (file.Handle < 0) {
        error = EBADF;
    } else if (::lseek(file.Handle, pos, SEEK_SET) < 0) {
        error = errno;
    }
    if (file.Traced) {
        Trace("file seek " + std::to_string(pos) + " " + std::to_string(error));
    }
    return error;
}

int FileRead(FileRec& file, void* buffer, uint32_t count, uint32_t* got) {
    int error = 0;
    uint32_t delivered = 0;
    if (file.Handle < 0) {
        error = EBADF;
    } else {
        uint8_t* at = static_cast<uint8_t*>(buffer);
        while (delivered < count) {
            ssize_t n = ::read(file.Handle, at + delivered, count - delivered);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) {
                break;
            }
            delivered += static_cast<uint32_t>(n);
        }
    }
    if (got) {
        *got = error ? 0 : delivered;
    }
    if (file.Traced) {
        Trace("file read " + std::to_string(count) + " " +
              std::to_string(error ? error : static_cast<int64_t>(delivered)));
    }
    return error;
}

int FileClose(FileRec& file) {
    int error = 0;
    if (file.Handle < 0) {
        error = EBADF;
    } else {
        OpenHandles.erase(file.Handle);
        if (::close(file.Handle) != 0) {
            error = errno;
        }
        file.Handle = -1;
    }
    if (file.Traced) {
        Trace("file close " + std::to_string(error));
    }
    return error;
}

void IoCheck(int error, std::source_location where) {
    if (error != 0) {
        RunError(error, where);
    }
}

void RunError(int code, std::source_location where) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code,
                  FilePlace(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
    ErrorWriteLine(line);
    Halt(code);
}

void RunTimeNoteStopLine(const std::string& line) {
    StopText += line + "\n";
}

const std::string& RunTimeStopText() {
    return StopText;
}

const std::string& RunTimeMissingFile() {
    return MissingFile;
}

void Halt(int code) {
    // What the program drew last (the closing line, or the picture a stop interrupted) stays
    // on the screen after it ends: let a refresh show it before the program is gone.
    MonitorSettle();
    if (MonitorPending()) {
        HostAwaitRefresh();
    }
    Trace("exit " + std::to_string(code));
    throw ProgramEnd{code};
}

void ConsoleClear() {
    MonitorSettle();
    Trace("console-clear");
    // The console lives in the text mode. Leaving a graphics mode is a real BIOS mode set, and
    // the trace records it as one (vram, mode 03h) after the console-clear.
    if (Vga.Mode != VgaBiosMode::Text03h) {
        BiosSetMode(0x03);
    }
    for (uint16_t& cell : Vga.Text) {
        cell = BlankTextCell;
    }
    Vga.CursorRow = 0;
    Vga.CursorColumn = 0;
    MonitorSettle();
}

int ConsoleWriteLine(const std::string& text) {
    MonitorSettle();
    Trace("console-line " + text);
    ClampCursor();
    for (char c : text) {
        PutCharacter(static_cast<uint8_t>(c));
    }
    PutCharacter('\r');
    PutCharacter('\n');
    MonitorSettle();
    return HostConsoleEcho(text);
}

void BreakOff() {
    Trace("break-off");
    BreakIsOff = true;
}

char ReadKey() {
    MonitorSettle();
    if (StoredScanCode) {
        char code = StoredScanCode;
        StoredScanCode = 0;
        TraceVram();
        Trace("key " + std::to_string(static_cast<uint8_t>(code)));
        return code;
    }
    if (MonitorPending()) {
        HostAwaitRefresh();
    }
    TraceVram();
    uint16_t key = HostNextKey();
    char code = static_cast<char>(key & 0xFF);
    // Until break handling is off, Ctrl+C and Ctrl+Break are a user's break, not keys: the
    // program ends at once with status 255 and no key is delivered.
    if (!BreakIsOff && code == 3) {
        Halt(255);
    }
    if (code == 0) {
        StoredScanCode = static_cast<char>(key >> 8);
    }
    Trace("key " + std::to_string(static_cast<uint8_t>(code)));
    return code;
}

void Delay(uint16_t ms) {
    MonitorSettle();
    TraceVram();
    Trace("wait " + std::to_string(ms));
    HostDelay(ms);
}

void RunTimeReset() {
    for (int handle : OpenHandles) {
        ::close(handle);
    }
    OpenHandles.clear();
    MissingFile.clear();
    StopText.clear();
    BreakIsOff = false;
    StoredScanCode = 0;
    HeapSetArena(HeapDefaultArena);
}
