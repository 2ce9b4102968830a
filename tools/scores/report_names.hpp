// Whether the report can open a score file by its name: a report run in the file's directory
// must find the file when the name is typed at its prompt. The rules are the report's own: its
// file-name parser (io::parseFileName) and the host's name of the file a parsed name stands for
// (platform::host::hostFileName), after the code page mapping a typed character goes through.
#pragma once

#include <optional>
#include <string>

namespace brenk::scores {

// Why the report cannot open the file PATH by its name ("typed at the report's prompt,
// year9-maths.dat finds year9-ma.ths"), or none when it can.
std::optional<std::string> reportNameProblem(const std::string& path);

// A name in the same directory that the report opens, made of the letters and digits of the
// name: "year9-maths.dat" gives "YEAR9MAT.DAT".
std::string suggestedReportName(const std::string& path);

}  // namespace brenk::scores
