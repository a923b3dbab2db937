// The build tools run as child processes: a refusal is only told apart from a crash, and a
// file written behind the test's back only seen, from outside the tool.
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace fs = std::filesystem;

namespace {

// What a path holds: nothing, or its bytes.
std::optional<std::string> StateOf(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::nullopt;
    }
    return ReadWholeFile(path);
}

std::set<std::string> EntriesOf(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// The directories of OUTPUTS and what each holds.
std::map<fs::path, std::set<std::string>> ListingsOf(const std::vector<std::string>& outputs) {
    std::map<fs::path, std::set<std::string>> listings;
    for (const std::string& o : outputs) {
        fs::path dir = fs::absolute(o).parent_path();
        listings[dir] = EntriesOf(dir);
    }
    return listings;
}

void RefusedOnce(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& outputs, const std::string& message, int status,
                 const char* round) {
    SCOPED_TRACE(round);
    std::vector<std::optional<std::string>> before;
    for (const std::string& o : outputs) {
        before.push_back(StateOf(o));
    }
    const auto listings = ListingsOf(outputs);
    const ToolResult r = RunProgram(path, args);
    if (status == 0) {
        EXPECT_NE(r.Status, 0) << r.Stderr;
    } else {
        EXPECT_EQ(r.Status, status) << r.Stderr;
    }
    EXPECT_NE(r.Stderr.find(message), std::string::npos)
        << "wanted \"" << message << "\" in: " << r.Stderr;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const std::optional<std::string> after = StateOf(outputs[k]);
        if (!before[k]) {
            EXPECT_FALSE(after) << outputs[k] << " was written";
        } else {
            EXPECT_TRUE(after && *after == *before[k]) << outputs[k] << " was changed";
        }
    }
    for (const auto& [dir, names] : listings) {
        EXPECT_EQ(EntriesOf(dir), names) << "the files in " << dir << " changed";
    }
}

} // namespace

std::string BuildToolPath(const std::string& tool) {
    return std::string(TOVRA_BUILD_DIR) + "/tools/" + tool;
}

ToolResult RunProgram(const std::string& path, const std::vector<std::string>& args) {
    const std::string errors = MakeTempDir("tool") + "/stderr.txt";
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ToolResult r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        r.Status = WEXITSTATUS(status);
    }
    r.Stderr = ReadWholeFile(errors);
    fs::remove_all(fs::path(errors).parent_path());
    return r;
}

void ExpectRefusal(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& outputs, const std::string& message,
                   int status) {
    RefusedOnce(path, args, outputs, message, status, "with no output there");
    std::vector<std::string> placed;
    for (const std::string& o : outputs) {
        if (!StateOf(o)) {
            std::ofstream(o, std::ios::binary) << "an old output, to be left as it is";
            placed.push_back(o);
        }
    }
    if (placed.empty()) {
        return;
    }
    RefusedOnce(path, args, outputs, message, status, "with an old output there");
    for (const std::string& o : placed) {
        fs::remove(o);
    }
}
