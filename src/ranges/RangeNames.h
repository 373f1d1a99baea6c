#pragma once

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

// The refusals of a range the switches are not set for, in the one wording every command, the
// batch and the certificate use: "SW1 is not set for ±10 V: set its levers 1 up, ...".
std::string Sw1Refusal(int range);
std::string Jp6Refusal(int range);

// A label padded to a column of 24 characters for people, counting characters, not bytes.
std::string PadLabel(std::string_view label);

} // namespace zx
