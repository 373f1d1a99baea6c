/*
 * Translates between the range names people type and the row indices of the input and output range
 * tables, and turns a module's status record into the tool's JSON. Names are matched only after
 * Squeezed folds both sides, through RangeNamed over either table. CalFlags reads the zero and
 * full calibration bitmasks, with bit i standing for table row i, and fills a JSON list while
 * appending one text line per range. The status builders combine the table row chosen by RangeCode
 * with the SW1 levers from LeverTop, the JP6 position from JumperLeft and, for outputs, the signal
 * that OutputValue derives from the codes.
 */
#include "ModuleText.h"

#include "HardwarePicture.h"
#include "OutputValue.h"
#include "RangeTables.h"
#include "Report.h"

#include <cctype>

namespace zx {
namespace {

// This is a linear search that folds both captions and name with Squeezed, so "+-300MV" finds the
// "±300 mV" row (both fold to "300mv"). It returns the first matching index, or -1 when no row
// matches.
template <typename Table> int RangeNamed(const Table& table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (Squeezed(table[i].Caption) == Squeezed(name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Joins the captions in table order with ", " between them; an empty table gives an empty string.
template <typename Table> std::string Names(const Table& table) {
    std::string names;
    for (const auto& range : table) {
        names += (names.empty() ? "" : ", ") + std::string(range.Caption);
    }
    return names;
}

// Bits at or past the table's size are never read. For example, zero=0b101 and full=0b001 over
// three rows give row 0 "zero OK, full OK", row 1 "UNCAL, UNCAL" and row 2 "zero OK, full UNCAL".
// text is appended to, never cleared.
template <typename Table>
Json CalFlags(const Table& table, unsigned zero, unsigned full, std::string& text) {
    Json list = Json::array();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const bool z = (zero >> i & 1u) != 0;
        const bool f = (full >> i & 1u) != 0;
        list.push_back({{"range", std::string(table[i].Caption)},
                        {"zeroCalibrated", z},
                        {"fullCalibrated", f}});
        text += "  " + Report::Pad(table[i].Caption) + "zero " + (z ? "OK" : "UNCAL") + ", full " +
                (f ? "OK" : "UNCAL") + "\n";
    }
    return list;
}

} // namespace

// Drops the two UTF-8 bytes of "±" (0xC2 0xB1) and an adjacent "+-" pair, removes spaces and
// lowercases every other byte. For example, "±10 V" becomes "10v". A lone '+' or '-' is kept, so
// "-5" stays "-5".
std::string Squeezed(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The i + 1 bound keeps a trailing lone 0xC2 byte, which is then lowercased like any other
        // byte.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xB1) {
            ++i; // ±
        } else if (c == '+' && i + 1 < name.size() && name[i + 1] == '-') {
            ++i;
        } else if (c != ' ') {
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

// Gives one entry per lever from 1 to SwitchPositions: "up" where LeverTop returns LeverTopUp for
// that range and lever, and "down" for any other value.
std::vector<std::string> Sw1Needed(int range) {
    std::vector<std::string> levers;
    for (int k = 1; k <= SwitchPositions; ++k) {
        levers.emplace_back(LeverTop(range, k) == LeverTopUp ? "up" : "down");
    }
    return levers;
}

std::string Sw1Words(int range) {
    std::string text;
    const auto levers = Sw1Needed(range);
    for (std::size_t k = 0; k < levers.size(); ++k) {
        // Levers are numbered from 1, so levers ["up","down"] become "1 up, 2 down".
        text += (k == 0 ? "" : ", ") + std::to_string(k + 1) + " " + levers[k];
    }
    return text;
}

// Gives "mA" only where JumperLeft returns JumperLeftCurrent; any other value gives "V".
std::string Jp6Needed(int range) {
    return JumperLeft(range) == JumperLeftCurrent ? "mA" : "V";
}

Json InputCalFlags(unsigned zero, unsigned full, std::string& text) {
    return CalFlags(InputRanges, zero, full, text);
}
Json OutputCalFlags(unsigned zero, unsigned full, std::string& text) {
    return CalFlags(OutputRanges, zero, full, text);
}

// RangeCode indexes InputRanges unchecked, so it must be a valid row. The text that InputCalFlags
// fills is thrown away; only the JSON is kept.
Json InputStatusJson(const InputRangeStatus& i) {
    const IRange& ir = InputRanges[i.RangeCode];
    std::string text;
    return {{"range", std::string(ir.Caption)},
            {"rangeCode", i.RangeCode},
            {"rangeOk", i.RangeOk != 0},
            {"min", JsonNumber(i.MinValue)},
            {"max", JsonNumber(i.MaxValue)},
            {"reading", JsonNumber(i.Reading)},
            {"unit", std::string(ir.UnitText)},
            {"sw1Needed", Sw1Needed(i.RangeCode)},
            {"calibration", InputCalFlags(i.ZeroCalFlags, i.FullCalFlags, text)}};
}

Json OutputStatusJson(const OutputRangeStatus& o) {
    const ORange& orr = OutputRanges[o.RangeCode];
    // When OutputValue yields no value, outputSignal is written as JSON null rather than a number.
    const auto signal = OutputValue(o.RangeCode, o.ZeroCode, o.FullCode, o.OutputCode);
    std::string text;
    return {{"range", std::string(orr.Caption)},
            {"rangeCode", o.RangeCode},
            {"rangeOk", o.RangeOk != 0},
            {"min", JsonNumber(o.MinValue)},
            {"max", JsonNumber(o.MaxValue)},
            {"unit", std::string(orr.UnitText)},
            {"invert", o.Invert != 0},
            {"zeroCode", o.ZeroCode},
            {"fullCode", o.FullCode},
            {"outputCode", o.OutputCode},
            {"outputSignal", signal ? JsonNumber(*signal) : Json(nullptr)},
            {"jp6Needed", Jp6Needed(o.RangeCode)},
            {"calibration", OutputCalFlags(o.ZeroCalFlags, o.FullCalFlags, text)}};
}

} // namespace zx
