// Running the build's content generators and block tools as the build does, and holding
// their refusals to what a refusal must leave: nothing written.
#pragma once

#include <string>
#include <vector>

struct ToolResult {
    int Status = -1; // the exit status, -1 when the tool did not exit normally
    std::string Stderr;
};

// The path of the build's tool TOOL (tools/TOOL in the build directory).
std::string BuildToolPath(const std::string& tool);

// Called by the tests of the build tools. Runs the program PATH with ARGS (each one argument,
// no shell), its standard error kept.
ToolResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// Called by the tests of the build tools' refusals. Runs PATH with ARGS, which it must refuse:
// the exit status STATUS (any but 0 when STATUS is 0), MESSAGE within its standard error, and
// every one of OUTPUTS as it was (absent, or with the same bytes), with no file come or gone in
// their directories. It runs once more with each absent output in place holding old bytes,
// which must stay untouched. The caller's SCOPED_TRACE names the case.
void ExpectRefusal(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& outputs, const std::string& message,
                   int status = 0);
