/*
 * Checks a technician's limits and full-scale calibration points against the range tables, and
 * builds the texts a technician is told when they do not fit. Each public function looks its range
 * up by code and passes the entry, which may be null, to a template shared by the input and output
 * tables, so both sides keep one rule and one wording.
 */
#include "Limits.h"

#include "NumberFormat.h"
#include "RangeTables.h"

#include <algorithm>
#include <cmath>

namespace zx {
namespace {

// A null range or a NaN or infinite bound fails. Equal bounds fail too: 2 to 2 is refused, while
// -10 to 10 fits a range whose limits are -10 and 10.
template <typename Range> bool Fit(const Range* range, float minimum, float maximum) {
    return range != nullptr && std::isfinite(minimum) && std::isfinite(maximum) &&
           minimum >= range->MinLimit && maximum <= range->MaxLimit && minimum < maximum;
}

template <typename Range> std::string Refusal(const char* side, const Range* range) {
    if (range == nullptr) {
        // An unknown range code gets an empty text, the same as no refusal.
        return {};
    }
    return std::string("Invalid ") + side + " range. Valid range must be between " +
           FormatNumber(range->MinLimit, range->DisplayFormat) + " to " +
           FormatNumber(range->MaxLimit, range->DisplayFormat);
}

} // namespace

std::string InputLimitsRefusal(int inputRange) {
    return Refusal("input", FindInputRange(inputRange));
}

std::string OutputLimitsRefusal(int outputRange) {
    return Refusal("output", FindOutputRange(outputRange));
}

bool InputLimitsFit(int inputRange, float minimum, float maximum) {
    return Fit(FindInputRange(inputRange), minimum, maximum);
}

bool OutputLimitsFit(int outputRange, float minimum, float maximum) {
    return Fit(FindOutputRange(outputRange), minimum, maximum);
}

} // namespace zx

namespace zx {

std::string FullScalePointRefusal(int inputRange, float value) {
    const IRange* range = FindInputRange(inputRange);
    if (range == nullptr) {
        return "no input range " + std::to_string(inputRange);
    }
    // A full-scale point lies on the upper side of the range, at most at its top (or at its
    // calibration point where that lies above): a typo must not become a calibration.
    const float top = std::max(range->MaxLimit, range->CalFull);
    // With CalFull 10 and MaxLimit 10, floor is 5 and top is 10: 5 is refused, while 5.001 and 10
    // pass.
    const float floor = range->CalFull / 2;
    if (std::isfinite(value) && value > floor && value <= top) {
        return {};
    }
    return "the full-scale value for " + std::string(range->Caption) + " must be above " +
           FormatWithUnit(floor, range->DisplayFormat, range->UnitText) + " and at most " +
           FormatWithUnit(top, range->DisplayFormat, range->UnitText);
}

} // namespace zx
