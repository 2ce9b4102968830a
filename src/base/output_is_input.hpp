// An output that is its input: the one rule by which every tool refuses to write into the file
// it reads (a score file that would grow by its own summary, a printer stream by its own
// pages), standard output included.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace brenk::base {

// The file a command-line argument names: the path, or for "-" the standard stream `standard`
// (0 for an input, 1 for an output). None when there is no such file (yet).
std::optional<struct stat> statusOfArgument(const std::string& argument, int standard);

// Writing to `output` writes into `input`: they are one regular file (by device and inode).
// Two ends of one pipe, or one terminal, are no file that writing would destroy.
bool writesIntoInput(const struct stat& input, const struct stat& output);

// The same for two arguments ("-" standard output for `out`, standard input for `in`).
bool outputIsInput(const std::string& out, const std::string& in);

}  // namespace brenk::base
