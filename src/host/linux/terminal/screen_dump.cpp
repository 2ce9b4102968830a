#include "host/linux/terminal/screen_dump.hpp"

#include <cerrno>

#include "base/cp437.hpp"
#include "base/file_sink.hpp"
#include "base/replace_file.hpp"

namespace brenk::platform::host {

std::string screenDumpText(const VideoMemory& video) {
    std::string out;
    out.reserve(static_cast<std::size_t>(kRows) * (video.width() * 3 + 1) + 32);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < video.width(); ++c) {
            const std::uint8_t code = video.cell(r, c).ch;
            base::appendUtf8(out, code == 0 ? U' ' : base::cp437ToUnicode(code));
        }
        out.push_back('\n');
    }
    out += "cursor " + std::to_string(video.cursorRow() + 1) + " " +
           std::to_string(video.cursorColumn() + 1) +
           (video.cursorVisible() ? " shown\n" : " hidden\n");
    return out;
}

std::string writeScreenDump(const VideoMemory& video, const std::filesystem::path& path,
                            const RunInputs* inputs) {
    const std::string text = screenDumpText(video);
    const std::string cannot = "cannot write the screen dump " + path.string();
    base::FileSink sink;
    base::FileReplacement dump(path.string(), base::kNamedOutputRules);
    if (!dump.open()) return cannot + ": " + dump.failure();
    dump.attach(sink);
    sink.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const auto refusal = [&](const struct stat& target) {
        return inputs != nullptr ? inputs->refusal("the screen dump " + path.string(), target)
                                 : std::string();
    };
    if (dump.commit(refusal)) return "";
    return dump.error() == EINVAL ? dump.failure() : cannot + ": " + dump.failure();
}

}  // namespace brenk::platform::host
