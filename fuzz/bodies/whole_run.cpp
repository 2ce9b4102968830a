// The fuzz target whole_run: a whole run on the simulated PC, with arbitrary score files and
// typed names (see targets.hpp).
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/linux/disk/host_files.hpp"
#include "host/sim/simulated_pc.hpp"
#include "oracles.hpp"
#include "runtime/run.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One directory per process for the files of the whole-run target, emptied before each input.
class ScratchDirectory {
  public:
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; the result
    // is the name of the directory it made.
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "brenk-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~ScratchDirectory() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time, and while the other object still uses
    // it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    // Only the contents go; the directory itself stays, so path_ remains valid for the next run.
    void clear() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(path_))
            fs::remove_all(entry.path());
    }

  private:
    fs::path path_;
};

ScratchDirectory& scratch() {
    // Made on the first call and removed by its destructor when the process exits normally.
    static ScratchDirectory directory;
    return directory;
}

Bytes readWholeFile(const fs::path& path) {
    // A file that cannot be opened reads as empty, not as an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int wholeRun(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static constexpr std::uint8_t kStatuses[8] = {0x90, 0x28, 0x08, 0x01, 0x20, 0x09, 0x21, 0x90};
    const auto mode = static_cast<std::uint8_t>(data[0] & 7);
    const bool noPrinter = (data[0] & 8) != 0;
    const std::uint8_t status = kStatuses[(data[0] >> 4) & 7];
    const std::size_t failAt = data[1] | (std::size_t{data[2]} << 8);
    const std::size_t nameLength = std::min<std::size_t>(data[3], size - 4);
    const std::span<const std::uint8_t> typed(data + 4, nameLength);
    const Bytes scoreFile(data + 4 + nameLength, data + size);

    const ScratchDirectory& dir = scratch();
    const fs::path scorePath = dir.path() / "SCORES.DAT";
    struct Outcome {
        std::uint8_t code = 0;
        Bytes printed;
        std::vector<std::string> rows;
    };
    // One run on a fresh directory holding the score file, the printer offering a lane of
    // `lane` bytes (none for 0).
    const auto runOnce = [&](std::size_t lane) {
        dir.clear();
        {
            std::ofstream out(scorePath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(scoreFile.data()),
                      static_cast<std::streamsize>(scoreFile.size()));
        }
        platform::sim::SimulatedPc pc(
            mode, [&dir](std::function<void(std::uint8_t)> criticalError) {
                return std::make_unique<platform::host::HostFiles>(
                    platform::host::DriveMap{dir.path(), {}, {}}, std::move(criticalError));
            });
        pc.printer.offerLane(lane);
        platform::sim::SimPrinter::Port& lpt1 = pc.printer.port(0);
        lpt1.present = !noPrinter;
        if (status != 0x90) {
            lpt1.statusScript.assign(failAt, 0x90);
            lpt1.statusScript.push_back(status);
        }
        for (std::uint8_t b : typed) pc.keyboard.pushChar(b);
        pc.keyboard.pushChar('\r');

        Outcome out;
        out.code = runReportGenerator(pc.machine());
        require(out.code == 0 || out.code == 3 || out.code == 4,
                "the run ended with " + std::to_string(out.code));
        require(pc.system.completionCode == out.code, "the stored completion code differs");
        out.printed = pc.printed(0);
        for (int row = 1; row <= platform::kRows; ++row) out.rows.push_back(pc.row(row));

        // The score file is only read, and a file the run creates stays empty.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() == scorePath)
                require(readWholeFile(scorePath) == scoreFile, "the score file changed");
            else
                require(!entry.is_regular_file() || entry.file_size() == 0,
                        "the run wrote into a file it created");
        }
        return out;
    };

    const Outcome plain = runOnce(0);
    const platform::PrinterStatus failure{status};
    checkPrinterStream(plain.printed, failure.ioError() || failure.timeOut());
    if (plain.code == 0) {
        bool finished = false;
        for (const std::string& row : plain.rows)
            finished = finished || row.starts_with("REPORT FINISHED");
        require(finished, "a normal end without REPORT FINISHED on the display");
    }

    // A printer with a lane prints, shows and ends the same.
    const Outcome laned = runOnce(1 + (data[2] ^ data[1]) % platform::sim::SimPrinter::kLaneBytes);
    require(laned.code == plain.code, "a printer lane changed how the run ended");
    require(laned.printed == plain.printed, "a printer lane changed the printed bytes");
    require(laned.rows == plain.rows, "a printer lane changed the display");
    return 0;
}

}  // namespace brenk::fuzz
