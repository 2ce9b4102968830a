// The start-up checks of the files a run writes (the printer ports' files, the screen dump, the
// sound file), made before anything is shown or made, each a refusal of one line:
//  - an existing file is written only when it is of the output's own kind, judged by its
//    content (base/file_kinds.hpp): a pdf: printer replaces only a PDF, an appending
//    printer (raw or text:) adds only to text or printer output, the screen dump replaces only
//    text and the sound file only a sound; a file of score records or a spreadsheet is never
//    written. An empty file is of every kind. `file:PATH` and --force write all the same.
//  - two outputs of one run never name the same file (a character device such as /dev/null
//    takes both);
//  - the screen dump and the sound file can be made and renamed where they are named, as the
//    end of the run will do it;
//  - no output is the score file named on the command line (with --force too), which the run
//    reads.
#pragma once

#include <memory>
#include <string>

#include "app/options.hpp"

namespace brenk::app {

// "" when every output may be written, else the refusal.
// `scoreFile`: the descriptor of the score file checked at start-up, or null.
std::string checkOutputs(const Options& options, const std::shared_ptr<const int>& scoreFile);

}  // namespace brenk::app
