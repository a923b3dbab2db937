// Running pieces of the system in-process on the headless host, and reading the trace they
// leave: the shared helpers of the suite's behaviour tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "hosts/headless/headless_host.h"

// One trace line "T EVENT FIELDS": Rest is everything after the event name and its space.
struct TraceLine {
    uint64_t Time = 0;
    std::string Name;
    std::string Rest;
    std::vector<std::string> Fields;
};

// Reads a trace file; a missing file gives no lines.
std::vector<TraceLine> ReadTraceFile(const std::string& path);

struct HeadlessRun {
    int Status = -1;    // the exit status of Halt, or -1 when the body returned by itself
    bool Ended = false; // the body ended through Halt (a stop, the script running out, ...)
    std::vector<TraceLine> Events;
    std::string Echo;   // the console lines the host echoed
    std::string Stderr; // what the run wrote on the standard error

    std::vector<const TraceLine*> All(const std::string& name) const;
    std::vector<std::string> Rests(const std::string& name) const;
    // The events in order without the refresh and vram lines, as "name rest".
    std::vector<std::string> Actions() const;
};

// Runs BODY on a freshly reset machine (VGA, monitor, run time, headless host with KEYS as
// the key script and OPTIONS otherwise) with a trace, and returns what it did. The working
// directory is left as it is; use ScopedDirectory to run in a fixture directory.
HeadlessRun RunHeadless(const std::function<void()>& body, const std::string& keys = "",
                        HeadlessOptions options = {});

// Makes DIR the working directory until the object goes out of scope.
class ScopedDirectory {
  public:
    explicit ScopedDirectory(const std::string& dir);
    ~ScopedDirectory();
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

  private:
    std::string Previous;
};

// Runs the capture tool in DIR with ARGS (each one argument, no shell), standard output and
// error into files, with the variables ENV ("NAME=value") set, through the program WRAPPER
// when one is given (e.g. prlimit and its options); returns its exit status (-1 when it did
// not exit normally). DURING, when given, is called with the tool's pid while it runs.
struct CaptureResult {
    int Status = -1;
    std::string Stdout, Stderr;
};
CaptureResult RunCaptureTool(const std::string& dir, const std::vector<std::string>& args,
                             const std::vector<std::string>& env = {},
                             const std::vector<std::string>& wrapper = {},
                             const std::function<void(pid_t)>& during = {});

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
