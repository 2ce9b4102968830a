// Descriptors 0, 1 and 2 open before a program opens anything else. Every program of the
// system calls this first: a closed one is opened on /dev/null (as daemons do), so that no file
// the program opens (a temporary output, a score file, the signals' pipe) takes the place of
// standard input, output or error and gets the program's messages written into it.
#pragma once

namespace brenk::base {

// False when even /dev/null cannot be opened there; the program should then end at once.
bool openStandardDescriptors();

}  // namespace brenk::base
