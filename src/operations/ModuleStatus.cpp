/*
 * Builds the JSON reported for a module's programmed input and output. It takes each status
 * struct's fields and adds the range's caption and unit from the range tables, whether SW1 or JP6
 * is needed, and calibration flags for each range, unpacked from two bit masks, with a text line
 * per range alongside.
 */
#include "ModuleStatus.h"

#include "OutputValue.h"
#include "RangeNames.h"
#include "RangeTables.h"

namespace zx {
namespace {

// Bit i of zero and of full belongs to row i of the table, and every table row gets one entry
// whatever the masks hold. For example, zero 0b101 marks rows 0 and 2 zero-calibrated and row 1
// UNCAL. text is appended to, never cleared.
template <typename Table>
Json CalFlags(const Table& table, unsigned zero, unsigned full, std::string& text) {
    Json list = Json::array();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const bool z = (zero >> i & 1u) != 0;
        const bool f = (full >> i & 1u) != 0;
        list.push_back({{"range", std::string(table[i].Caption)},
                        {"zeroCalibrated", z},
                        {"fullCalibrated", f}});
        text += "  " + PadLabel(table[i].Caption) + "zero " + (z ? "OK" : "UNCAL") + ", full " +
                (f ? "OK" : "UNCAL") + "\n";
    }
    return list;
}

} // namespace

Json InputCalFlags(unsigned zero, unsigned full, std::string& text) {
    return CalFlags(InputRanges, zero, full, text);
}
Json OutputCalFlags(unsigned zero, unsigned full, std::string& text) {
    return CalFlags(OutputRanges, zero, full, text);
}

Json InputStatusJson(const InputRangeStatus& i) {
    // RangeCode indexes the table without a bounds check, so it must lie within InputRanges; the
    // same holds for OutputRanges below.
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
    // outputSignal is null when OutputValue yields no value for these codes.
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
