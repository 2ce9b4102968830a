// One run's whole state, passed explicitly to every operation; no mutable globals, so a test
// can make many independent runs in one process.
#pragma once

#include <functional>

#include "io/devices.hpp"
#include "io/files.hpp"
#include "io/line_input.hpp"
#include "io/printer.hpp"
#include "io/sound.hpp"
#include "platform/services.hpp"
#include "print/channel.hpp"
#include "print/screen.hpp"
#include "report/program.hpp"
#include "runtime/control.hpp"
#include "values/string_space.hpp"

namespace brenk {

struct Run {
    explicit Run(platform::Machine& machine) : pc(machine) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    platform::Machine& pc;
    runtime::Control control;
    values::StringSpace strings;
    print::Display display;
    print::PrintState print;
    io::Printers printers;
    io::DeviceTable devices;
    io::FileTable files;
    io::LineEditor editor;
    io::SoundState sound;
    report::ProgramState program;
};

// Runs the report generator once on the machine: start-up, the report program, and whichever
// end comes; returns the CompletionCode (0 normal, 3 error or break, 4 internal-error stop).
std::uint8_t runReportGenerator(platform::Machine& machine);
// The same with another program in place of the report program (for tests of the ends).
std::uint8_t runReportGenerator(platform::Machine& machine,
                                const std::function<void(Run&)>& program);

}  // namespace brenk
