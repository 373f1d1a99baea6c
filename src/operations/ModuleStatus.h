#pragma once

#include "Catalogue.h"
#include "Json.h"

#include <string>

namespace zx {

// The calibration state of every range of a side, from a status record's flags; text gets a
// line per range for people.
Json InputCalFlags(unsigned zero, unsigned full, std::string& text);
Json OutputCalFlags(unsigned zero, unsigned full, std::string& text);

// What a status record reports, as the tool's JSON gives it (range by name, limits, unit,
// switches needed, calibration of every range).
Json InputStatusJson(const InputRangeStatus& status);
Json OutputStatusJson(const OutputRangeStatus& status);

} // namespace zx
