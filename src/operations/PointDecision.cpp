/*
 * Turns one test point's readings into a verdict: their mean and spread, the error in % of span, a
 * budget of standard uncertainties, and from these the test uncertainty ratio and the decision.
 * Stability is judged before acceptance, so a scattered point is Unstable whatever its error, and
 * empty readings are Unstable before anything is computed.
 */
#include "PointDecision.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zx {

PointDecision Decide(const PointInputs& in) {
    PointDecision d;
    // Converts the range's unit to % of span: a span of 10 V gives 10 % per volt, so a mean 0.02 V
    // above the applied value is an Error of 0.2 %.
    const double toPercent = 100.0 / in.Span;
    const auto n = static_cast<double>(in.Readings.size());
    if (in.Readings.empty()) {
        d.Verdict = PointVerdict::Unstable;
        return d;
    }
    d.Mean = std::accumulate(in.Readings.begin(), in.Readings.end(), 0.0) / n;
    const auto [low, high] = std::minmax_element(in.Readings.begin(), in.Readings.end());
    d.Spread = *high - *low;
    d.Error = (d.Mean - in.Applied) * toPercent;

    UncertaintyBudget& u = d.Uncertainty;
    if (in.Readings.size() > 1) {
        double squares = 0;
        for (const double r : in.Readings) {
            squares += (r - d.Mean) * (r - d.Mean);
        }
        // Sample deviation (n - 1); with a single reading Repeatability stays 0.
        const double deviation = std::sqrt(squares / (n - 1));
        u.Repeatability = deviation / std::sqrt(n) * toPercent;
    }
    u.Resolution = in.Resolution / std::sqrt(12.0) * toPercent;
    if (in.ReferenceExpanded) {
        u.Reference = *in.ReferenceExpanded / 2.0 * toPercent;
        u.Expanded =
            u.Coverage * std::sqrt(*u.Reference * *u.Reference + u.Repeatability * u.Repeatability +
                                   u.Resolution * u.Resolution);
        if (*u.Expanded > 0) {
            d.Ratio = in.Tolerance / *u.Expanded;
        }
    }

    // With a 0.05 % tolerance on a 10 V span, a spread of 0.004 V is 0.04 %, above the 0.025 %
    // allowed, so the point is Unstable.
    if (d.Spread * toPercent > in.Tolerance / 2) {
        d.Verdict = PointVerdict::Unstable;
        return d;
    }
    if (in.GuardBanded) {
        if (!u.Expanded) {
            d.Verdict = PointVerdict::Undecided;
            return d;
        }
        d.Guard = *u.Expanded;
    }
    d.Verdict =
        std::fabs(d.Error) <= in.Tolerance - d.Guard ? PointVerdict::Pass : PointVerdict::Fail;
    return d;
}

} // namespace zx
