// A directory of its own for one test, under $BRENK_TEST_TMP (or /tmp), removed afterwards.
// A test that hands the directory to another user (root running a check as nobody) makes it in
// /tmp instead: $BRENK_TEST_TMP lies in the build tree, and the checkout may lie beneath a
// directory that only its owner may enter (a clone in root's home directory).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace brenk::test {

// Where a TempDir is made: in the tests' scratch folder, or where every user can reach it.
enum class TempPlace { Scratch, ReachableByAll };

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "brenk", TempPlace place = TempPlace::Scratch) {
        const char* base = std::getenv("BRENK_TEST_TMP");
        std::filesystem::path root = place == TempPlace::Scratch && base && *base ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string pattern = (root / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the directory tree, relative to it, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path_))
            names.push_back(std::filesystem::relative(e.path(), path_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace brenk::test
