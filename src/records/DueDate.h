#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx {

// How long a calibration holds: a number of days or of months ("12 months", "1 year",
// "90 days", "2 weeks", "30d").
struct CalibrationInterval {
    int Count = 0;
    bool Months = false;
    std::string Text() const; // "12 months", "90 days"
};

// The interval a person or a file wrote, 1 day to 10 years; nullopt and why otherwise.
std::optional<CalibrationInterval> ParseInterval(std::string_view text, std::string& why);

// The date an interval after a date (YYYY-MM-DD): a month later than 31 January is the last
// day of February. Empty for a date that is not one.
std::string DateAfter(const std::string& date, const CalibrationInterval& interval);

} // namespace zx
