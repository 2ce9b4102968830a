// What one run keeps for its devices: the machine it runs on, the string space (which also holds
// the files' memory), the display, the printer ports, the device table, the open files and the
// speaker. Each layer above adds its own state to this in a context of its own; the run's top
// composes them into the one object a run passes around.
#pragma once

#include "io/devices.hpp"
#include "io/display.hpp"
#include "io/files.hpp"
#include "io/printer.hpp"
#include "io/sound.hpp"
#include "platform/services.hpp"
#include "values/string_space.hpp"

namespace brenk::io {

struct Context {
    explicit Context(platform::Machine& machine) : pc(machine) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    platform::Machine& pc;
    values::StringSpace strings;
    Display display;
    Printers printers;
    DeviceTable devices;
    FileTable files;
    SoundState sound;
    // The break interrupt has come and no one has taken it yet.
    bool pendingBreak = false;
    // An end of the run is under way: nothing raises any more, and the display no longer waits
    // for the printer.
    bool ending = false;
};

}  // namespace brenk::io
