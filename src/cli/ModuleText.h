#pragma once

#include "Catalogue.h"
#include "Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace zx {

// A range's name as a person or a script writes it, folded for comparison: the window's
// caption, "+-" or nothing for "±", blanks anywhere, any case.
std::string Squeezed(std::string_view name);
// The range of that name in the input or output table, or -1.
int InputRangeNamed(std::string_view name);
int OutputRangeNamed(std::string_view name);
// "±300 mV, ±625 mV, ..." for a message.
std::string InputRangeNames();
std::string OutputRangeNames();

const char* ModeText(bool cal); // "CAL", "RUN"

// How SW1's levers must be set for an input range, as the General group draws them: "up" or
// "down" for levers 1 to 6; and in words, "1 up, 2 down, ...".
std::vector<std::string> Sw1Needed(int range);
std::string Sw1Words(int range);
// JP6's position for an output range: "V" or "mA".
std::string Jp6Needed(int range);

// The calibration state of every range of a side, from a status record's flags; text gets a
// line per range for people.
Json InputCalFlags(unsigned zero, unsigned full, std::string& text);
Json OutputCalFlags(unsigned zero, unsigned full, std::string& text);

// What a status record reports, as the tool's JSON gives it (range by name, limits, unit,
// switches needed, calibration of every range).
Json InputStatusJson(const InputRangeStatus& status);
Json OutputStatusJson(const OutputRangeStatus& status);

} // namespace zx
