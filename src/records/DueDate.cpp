/*
 * Turns a written calibration interval into a count of days or of months, and adds it to a
 * YYYY-MM-DD date. ParseInterval turns weeks into days and years into months, then bounds the
 * result to ten years. DateAfter adds months by calendar month, clamping the day to the month's
 * last, and adds days by serial day count, using std::chrono's calendar types.
 */
#include "DueDate.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace zx {

std::string CalibrationInterval::Text() const {
    // The singular is used only for a count of exactly 1: {1, true} gives "1 month", {90, false}
    // gives "90 days".
    return std::to_string(Count) +
           (Months ? (Count == 1 ? " month" : " months") : (Count == 1 ? " day" : " days"));
}

std::optional<CalibrationInterval> ParseInterval(std::string_view text, std::string& why) {
    const auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') {
            s.remove_prefix(1);
        }
        while (!s.empty() && s.back() == ' ') {
            s.remove_suffix(1);
        }
        return s;
    };
    text = trim(text);
    int count = 0;
    // from_chars reads a leading number without sign or spaces, and end points just past it, so
    // "30d" gives count 30 and unit "d", and "12 months" gives unit "months" once trimmed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    const std::string_view unit = trim(text.substr(static_cast<std::size_t>(end - text.data())));
    why = "\"" + std::string(text) +
          "\" is not an interval: a whole number of days, weeks, months or years from 1 day to "
          "10 years (\"12 months\", \"90 days\", \"30d\")";
    if (error != std::errc() || count < 1) {
        return std::nullopt;
    }
    CalibrationInterval interval;
    const auto is = [&](std::initializer_list<std::string_view> names) {
        for (const std::string_view n : names) {
            if (unit == n) {
                return true;
            }
        }
        return false;
    };
    if (is({"d", "day", "days"})) {
        interval = {count, false};
    } else if (is({"w", "week", "weeks"})) {
        // Weeks are kept as days and years as months: "2 weeks" becomes {14, false} and "1 year"
        // becomes {12, true}.
        interval = {count * 7, false};
    } else if (is({"m", "month", "months"})) {
        interval = {count, true};
    } else if (is({"y", "year", "years"})) {
        interval = {count * 12, true};
    } else {
        return std::nullopt;
    }
    // Ten years is 120 months, or 3653 days for days and weeks.
    if ((interval.Months && interval.Count > 120) || (!interval.Months && interval.Count > 3653)) {
        return std::nullopt;
    }
    why.clear();
    return interval;
}

std::string DateAfter(const std::string& date, const CalibrationInterval& interval) {
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    // Only exactly ten characters with three converted fields pass; "2026-1-5" gives an empty
    // result.
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
        return {};
    }
    using namespace std::chrono;
    year_month_day day{year{y}, month{m}, std::chrono::day{d}};
    if (!day.ok()) {
        return {};
    }
    if (interval.Months) {
        // Only the year and month move; the day is then clamped to the target month's last, so the
        // 31st of January plus 1 month gives the 28th of February in a common year.
        const year_month ym = year_month{day.year(), day.month()} + months{interval.Count};
        const auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
        day = year_month_day{ym.year(), ym.month(), std::min(day.day(), last)};
    } else {
        day = year_month_day{sys_days{day} + days{interval.Count}};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

} // namespace zx
