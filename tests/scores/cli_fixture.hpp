// The real brenk-scores program run in a directory of its own, for the command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scores/scores_fixture.hpp"
#include "support/temp_dir.hpp"

namespace brenk::scores::test {

// One student as a CSV row.
inline const std::string kRow =
    "\"BAKER, ANN\",ALPHA,BRAVO,CHARLIE,85,92,7,100,0,64,78,99,50,3\r\n";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public ::testing::Test {
  protected:
    ToolTest() : dir_("brenk-scores-cli") {}

    // Runs brenk-scores in the test's directory with the arguments (each quoted), after the
    // shell commands `before` (a umask, a ulimit), its output to `out` (a file of the
    // directory, or a path such as /dev/full; read back when it is "stdout").
    Result run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& before = "", const std::string& out = "> stdout") {
        dir_.write("stdin", Bytes(input.begin(), input.end()));
        std::string command =
            "cd " + quoted(dir_.path().string()) + " && " + before + " " + quoted(BRENK_SCORES);
        for (const std::string& a : args) command += " " + quoted(a);
        command += " < stdin " + out + " 2> stderr";
        const int status = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (out.ends_with("> stdout")) r.out = text("stdout");
        r.err = text("stderr");
        std::filesystem::remove(dir_ / "stdin");
        std::filesystem::remove(dir_ / "stdout");
        std::filesystem::remove(dir_ / "stderr");
        return r;
    }
    std::string text(const std::string& name) const {
        const Bytes b = dir_.read(name);
        return std::string(b.begin(), b.end());
    }
    void write(const std::string& name, const std::string& s) const {
        dir_.write(name, Bytes(s.begin(), s.end()));
    }
    std::int64_t mtime(const std::string& name) const {
        struct stat st {};
        ::stat((dir_ / name).c_str(), &st);
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    std::vector<std::string> listing() const { return dir_.listing(); }
    // The names in the directory, symbolic links by their own names.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    mode_t modeOf(const std::string& name) const {
        struct stat st {};
        ::lstat((dir_ / name).c_str(), &st);
        return st.st_mode & 07777;
    }

    brenk::test::TempDir dir_;
};

}  // namespace brenk::scores::test
