#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx {

// Numbers for machines (an instrument's SCPI line, JSON, CSV, records) are written and read
// with "." as the decimal point and no grouping, whatever locale the program runs under: a
// German desktop turns printf's 2.5 into "2,5", which a calibrator refuses or takes as 2.

// The value in the shortest form that gives it back to `significant` digits ("2.5", "-10",
// "1e-05"); never "-0".
std::string MachineNumber(double value, int significant = 7);
// A number as an instrument or a file writes it: an optional sign, digits with an optional
// point, an optional exponent ("2.500000E+00", "-0.3", "4"); nothing else around it.
std::optional<double> ReadMachineNumber(std::string_view text);

} // namespace zx
