/*
 * Maps range names as people type them to table indices, lists the names for messages, and turns
 * the switch pictures' geometry into words a technician reads. The lever and jumper words come
 * from LeverTop and JumperLeft, so the words, the window's picture and the certificate cannot
 * disagree.
 */
#include "RangeNames.h"

#include "HardwarePicture.h"
#include "RangeTables.h"

#include <cctype>

namespace zx {
namespace {

template <typename Table> int RangeNamed(const Table& table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The caption is folded the same way as the name, so "±10 V", "+-10v" and "10 V" all match
        // one entry; the first match wins.
        if (Squeezed(table[i].Caption) == Squeezed(name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <typename Table> std::string Names(const Table& table) {
    std::string names;
    for (const auto& range : table) {
        names += (names.empty() ? "" : ", ") + std::string(range.Caption);
    }
    return names;
}

} // namespace

std::string Squeezed(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // 0xC2 0xB1 is ± in UTF-8, and both bytes are skipped.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xB1) {
            ++i; // ±
        } else if (c == '+' && i + 1 < name.size() && name[i + 1] == '-') {
            ++i;
        } else if (c != ' ') {
            // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
            out += static_cast<char>(std::tolower(c));
        }
    }
    return out;
}

int InputRangeNamed(std::string_view name) {
    return RangeNamed(InputRanges, name);
}
int OutputRangeNamed(std::string_view name) {
    return RangeNamed(OutputRanges, name);
}
std::string InputRangeNames() {
    return Names(InputRanges);
}
std::string OutputRangeNames() {
    return Names(OutputRanges);
}

const char* ModeText(bool cal) {
    return cal ? "CAL" : "RUN";
}

std::vector<std::string> Sw1Needed(int range) {
    std::vector<std::string> levers;
    for (int k = 1; k <= SwitchPositions; ++k) {
        // A range code that LeverTop does not know leaves every lever "down".
        levers.emplace_back(LeverTop(range, k) == LeverTopUp ? "up" : "down");
    }
    return levers;
}

std::string Sw1Words(int range) {
    std::string text;
    const auto levers = Sw1Needed(range);
    for (std::size_t k = 0; k < levers.size(); ++k) {
        text += (k == 0 ? "" : ", ") + std::to_string(k + 1) + " " + levers[k];
    }
    return text;
}

std::string Jp6Needed(int range) {
    return JumperLeft(range) == JumperLeftCurrent ? "mA" : "V";
}

std::string Sw1Refusal(int range) {
    return "SW1 is not set for " +
           std::string(InputRanges[static_cast<std::size_t>(range)].Caption) + ": set its levers " +
           Sw1Words(range);
}

std::string Jp6Refusal(int range) {
    return "JP6 is not set for " +
           std::string(OutputRanges[static_cast<std::size_t>(range)].Caption) + ": put it in its " +
           Jp6Needed(range) + " position";
}

std::string PadLabel(std::string_view label) {
    std::size_t width = 0;
    for (const char c : label) {
        // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), which gives one per
        // character.
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // "±10 V" is 6 bytes but 5 characters, so it gets 19 blanks. A label of 24 or more characters
    // still gets one blank, so the columns stay apart.
    return std::string(label) + std::string(width < 24 ? 24 - width : 1, ' ');
}

} // namespace zx
