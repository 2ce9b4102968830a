// The ErrorCode table, the report of a RuntimeError and the internal-error stops.
#include <array>
#include <cstdio>
#include <utility>

#include "runtime/control.hpp"
#include "runtime/run.hpp"

namespace brenk::runtime {

using base::ErrorCode;
using base::InternalErrorStop;
using base::raiseError;
using base::RuntimeError;

namespace {

constexpr std::pair<ErrorCode, const char*> kMessages[] = {
    {ErrorCode::SyntaxError, "Syntax error"},
    {ErrorCode::ReturnWithoutGosub, "RETURN without GOSUB"},
    {ErrorCode::OutOfData, "Out of DATA"},
    {ErrorCode::IllegalFunctionCall, "Illegal function call"},
    {ErrorCode::Overflow, "Overflow"},
    {ErrorCode::OutOfMemory, "Out of memory"},
    {ErrorCode::SubscriptOutOfRange, "Subscript out of range"},
    {ErrorCode::DivisionByZero, "Division by zero"},
    {ErrorCode::TypeMismatch, "Type mismatch"},
    {ErrorCode::OutOfStringSpace, "Out of string space"},
    {ErrorCode::StringFormulaTooComplex, "String formula too complex"},
    {ErrorCode::NoResume, "No RESUME"},
    {ErrorCode::ResumeWithoutError, "RESUME without error"},
    {ErrorCode::DeviceTimeout, "Device Timeout"},
    {ErrorCode::DeviceFault, "Device Fault"},
    {ErrorCode::OutOfPaper, "Out of Paper"},
    {ErrorCode::FieldOverflow, "FIELD overflow"},
    {ErrorCode::InternalError, "Internal error"},
    {ErrorCode::BadFileNumber, "Bad file number"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::BadFileMode, "Bad file mode"},
    {ErrorCode::FileAlreadyOpen, "File already open"},
    {ErrorCode::DeviceIoError, "Device I/O Error"},
    {ErrorCode::FileAlreadyExists, "File already exists"},
    {ErrorCode::DiskFull, "Disk full"},
    {ErrorCode::InputPastEnd, "Input past end"},
    {ErrorCode::BadRecordNumber, "Bad record number"},
    {ErrorCode::BadFileName, "Bad file name"},
    {ErrorCode::TooManyFiles, "Too many files"},
    {ErrorCode::DeviceUnavailable, "Device Unavailable"},
    {ErrorCode::CommunicationBufferOverflow, "Communication buffer overflow"},
    {ErrorCode::DiskWriteProtect, "Disk Write Protect"},
    {ErrorCode::DiskNotReady, "Disk not Ready"},
    {ErrorCode::DiskMediaError, "Disk Media Error"},
};

// Four uppercase hexadecimal digits, leading zeros shown.
std::array<char, 5> hex4(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, 5> s{};
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = kDigits[(value >> (12 - 4 * i)) & 0xF];
    return s;
}

}  // namespace

const char* errorMessage(ErrorCode code) {
    for (const auto& [c, message] : kMessages)
        if (c == code) return message;
    return "Unprintable error";
}

void reportError(Run& run, const RuntimeError& error) {
    // The place is the call site that was executing when the failure came.
    const auto offset = static_cast<std::uint16_t>(run.place);
    run.ending = true;
    run.control.error = error.code;
    run.strings.releaseAllTemporaries();
    // Whatever channel was current, the message goes to the display, on a row of its own.
    screenLineEnd(run);
    writeScreenText(run, errorMessage(error.code));
    writeScreenText(run, " at address ");
    writeScreenText(run, hex4(report::kCodeBase).data());
    writeScreenText(run, ":");
    writeScreenText(run, hex4(offset).data());
    screenLineEnd(run);
    screenLineEnd(run);
    closeFilesAtEnd(run);
    // The devices' end step does nothing: a printer line that was begun stays unfinished.
    endRun(run, 3);
}

void internalErrorStop(Run& run, const InternalErrorStop& stop) {
    run.ending = true;
    screenLineEnd(run);
    writeScreenText(run, "Internal Error - String Space Corrupt");
    if (stop.duringCompaction) writeScreenText(run, " during G.C.");
    screenLineEnd(run);
    // No file is closed and no empty row follows.
    endRun(run, 4);
}

}  // namespace brenk::runtime
