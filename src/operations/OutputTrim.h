#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// The output DAC code that gives a wanted output, found by measuring: the code is driven, the
// meter read, and the next code chosen from the readings so far (a secant step while it stays
// inside what the readings bracket, halving the bracket otherwise). Codes never leave the
// range asked; the search ends within its bound of measurements, found or with the reason.
struct TrimAsk {
    double Target = 0;    // the output wanted at this code, in the meter's unit
    double Tolerance = 0; // how near is near enough, in the same unit
    int Start = 0;        // the code the module holds now
    int Lowest = 0, Highest = 65535;
    int MaxSteps = 12;
};

struct TrimTry {
    int Code = 0;
    double Measured = 0;
};

struct TrimResult {
    std::optional<int> Code;    // the code found
    std::vector<TrimTry> Tried; // every code driven and what the meter read, in order
    std::string Problem;        // why none was found
};

// measure drives a code and reads the output; nullopt with the reason where it could not.
using MeasureAtCode = std::function<std::optional<double>(int code, std::string& problem)>;
TrimResult FindCode(const TrimAsk& ask, const MeasureAtCode& measure);

} // namespace zx
