// How a failure travels: raiseError throws a RuntimeError, which the run's end (or the line
// input) catches. The other ways a run is cut short are thrown as types of their own, so a
// lower layer ends the run without calling up to the layer that carries the ends out.
#pragma once

#include <cstdint>

namespace brenk::base {

// The numeric code of a failure. Only the codes named here have messages; any other value is
// shown as "Unprintable error".
enum class ErrorCode : std::uint8_t {
    SyntaxError = 2,
    ReturnWithoutGosub = 3,
    OutOfData = 4,
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    TypeMismatch = 13,
    OutOfStringSpace = 14,
    StringFormulaTooComplex = 16,
    NoResume = 19,
    ResumeWithoutError = 20,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    FieldOverflow = 50,
    InternalError = 51,
    BadFileNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    InputPastEnd = 62,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    CommunicationBufferOverflow = 69,
    DiskWriteProtect = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
};

// A failure in flight. The place is not carried: the run's error state knows which call site
// of the report program is executing.
struct RuntimeError {
    ErrorCode code;
};

// Raises a RuntimeError; never returns.
[[noreturn]] inline void raiseError(ErrorCode code) {
    throw RuntimeError{code};
}

// The string space was found damaged: the run stops at once with the internal-error text.
struct InternalErrorStop {
    bool duringCompaction = false;
};

// The break key ends the run: thrown where the line editor receives the break code or where a
// tone finds a pending break; the run's top carries out the break end.
struct BreakEnd {};

}  // namespace brenk::base
