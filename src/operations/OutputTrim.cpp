#include "OutputTrim.h"

#include <algorithm>
#include <cmath>

namespace zx {

TrimResult FindCode(const TrimAsk& ask, const MeasureAtCode& measure) {
    TrimResult r;
    const auto clamp = [&](double code) {
        return static_cast<int>(std::clamp(std::lround(code), static_cast<long>(ask.Lowest),
                                           static_cast<long>(ask.Highest)));
    };
    const auto fail = [&](std::string why) {
        r.Problem = std::move(why);
        return r;
    };
    const auto near = [&](double m) { return std::fabs(m - ask.Target) <= ask.Tolerance; };
    // The codes on either side of the target, once readings fall on both.
    std::optional<TrimTry> below, above;
    const auto take = [&](int code, std::optional<TrimTry>& got) {
        std::string why;
        const auto m = measure(code, why);
        if (!m || !std::isfinite(*m)) {
            r.Problem = why.empty() ? "the meter gave no number" : why;
            return false;
        }
        got = TrimTry{code, *m};
        r.Tried.push_back(*got);
        // Which side a reading falls on decides the bracket, whichever way the output runs.
        ((*m < ask.Target) ? below : above) = *got;
        return true;
    };
    std::optional<TrimTry> previous, last;
    int code = clamp(ask.Start);
    if (!take(code, last)) {
        return r;
    }
    if (near(last->Measured)) {
        r.Code = code;
        return r;
    }
    // A second code a sixteenth of the range away, toward the middle, gives the first slope.
    const int span = ask.Highest - ask.Lowest;
    const int middle = ask.Lowest + span / 2;
    code = clamp(code + (code <= middle ? 1 : -1) * std::max(1, span / 16));
    while (static_cast<int>(r.Tried.size()) < ask.MaxSteps) {
        previous = last;
        if (!take(code, last)) {
            return r;
        }
        if (near(last->Measured)) {
            r.Code = code;
            return r;
        }
        const double rise = last->Measured - previous->Measured;
        const double run = last->Code - previous->Code;
        double next = 0;
        if (below && above) {
            // Inside the bracket the secant is tried first; outside it, or where it would not
            // move, the bracket is halved.
            const double lo = std::min(below->Code, above->Code);
            const double hi = std::max(below->Code, above->Code);
            if (hi - lo <= 1) {
                // Neighbouring codes straddle the target and neither is near enough: the
                // module's step is coarser than the tolerance.
                const TrimTry best = std::fabs(below->Measured - ask.Target) <
                                             std::fabs(above->Measured - ask.Target)
                                         ? *below
                                         : *above;
                return fail("no code gives " + std::to_string(ask.Target) + " within " +
                            std::to_string(ask.Tolerance) + ": code " + std::to_string(best.Code) +
                            " gives " + std::to_string(best.Measured));
            }
            next = rise != 0 && run != 0 ? last->Code + (ask.Target - last->Measured) * run / rise
                                         : (lo + hi) / 2;
            if (!(next > lo && next < hi)) {
                next = (lo + hi) / 2;
            }
        } else {
            if (rise == 0 || run == 0) {
                return fail("the output does not follow the DAC code (" +
                            std::to_string(last->Measured) + " at codes " +
                            std::to_string(previous->Code) + " and " + std::to_string(last->Code) +
                            ")");
            }
            next = last->Code + (ask.Target - last->Measured) * run / rise;
        }
        int following = clamp(next);
        if (following == last->Code && next != last->Code) {
            // Less than a code away: the neighbour toward the target, where there is one.
            following = clamp(last->Code + (next > last->Code ? 1 : -1));
        }
        if (following == last->Code) {
            // At the end of the codes with the target still beyond it.
            return fail("the output cannot reach " + std::to_string(ask.Target) +
                        " within DAC codes " + std::to_string(ask.Lowest) + " to " +
                        std::to_string(ask.Highest) + " (" + std::to_string(last->Measured) +
                        " at code " + std::to_string(last->Code) + ")");
        }
        code = following;
    }
    return fail("no code within " + std::to_string(ask.Tolerance) + " of " +
                std::to_string(ask.Target) + " after " + std::to_string(ask.MaxSteps) +
                " measurements");
}

} // namespace zx
