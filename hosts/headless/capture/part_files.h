// The files the tool's own run writes (the trace, the WAV), each under a temporary name
// beside its own, renamed into place together when the run is complete and removed when it
// is not.
#pragma once

#include <string>
#include <utility>
#include <vector>

class PartFiles {
  public:
    ~PartFiles() { Discard(); }
    // Called by the tool before its run; the temporary name to write PATH under.
    std::string Add(const std::string& path);
    // Called by the tool after a complete run: renames every file into place. When one
    // cannot be, the ones already in place are removed again and it says why: false.
    bool PutInPlace();
    // Called by the tool when another output could not be put in place: removes the files
    // put in place again.
    void Unplace();
    // Called by the tool after a failed or interrupted run, and on destruction: removes the
    // temporary files.
    void Discard();

  private:
    std::vector<std::pair<std::string, std::string>> files_; // temporary name, own name
    std::vector<std::string> placed_;
};
