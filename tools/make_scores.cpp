// Builds a score file of 80-byte records from readable text, one student a line:
//   NAME|DETAIL1|DETAIL2|DETAIL3|S0 S1 S2 S3 S4 S5 S6 S7 S8 S9
// Text fields are padded with blanks (or cut) to 30, 10, 8 and 8 bytes; the scores are written
// as 16-bit two's-complement integers, low byte first; the last 4 bytes are blanks.
// Lines that are empty or start with '#' are skipped.
//   brenk-make-scores INPUT.txt OUTPUT.DAT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void putText(std::string& record, const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    record += field;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: brenk-make-scores INPUT.txt OUTPUT.DAT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "brenk-make-scores: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string out;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '|')) parts.push_back(part);
        if (parts.size() != 5) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected 5 fields separated by |\n";
            return 1;
        }
        std::string record;
        putText(record, parts[0], 30);
        putText(record, parts[1], 10);
        putText(record, parts[2], 8);
        putText(record, parts[3], 8);
        std::stringstream scores(parts[4]);
        long value = 0;
        int count = 0;
        while (scores >> value) {
            if (value < -32768 || value > 32767 || count == 10) {
                std::cerr << argv[1] << ":" << lineNumber << ": bad score list\n";
                return 1;
            }
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
            record.push_back(static_cast<char>(v & 0xFF));
            record.push_back(static_cast<char>(v >> 8));
            ++count;
        }
        if (count != 10) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected 10 scores\n";
            return 1;
        }
        record += "    ";
        out += record;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o) {
        std::cerr << "brenk-make-scores: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
