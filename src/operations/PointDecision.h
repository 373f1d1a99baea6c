#pragma once

#include <optional>
#include <vector>

namespace zx {

// What decides one test point: the readings the module gave of an applied value, the plan's
// tolerance and rule, and what is known of the reference's uncertainty there.
struct PointInputs {
    std::vector<double> Readings; // in the range's unit
    double Applied = 0;           // in the range's unit
    double Span = 1;              // the configured span, in the range's unit
    double Tolerance = 0.1;       // % of span
    bool GuardBanded = false;
    // The reference's expanded uncertainty (k = 2) at the applied value, in the range's unit;
    // nullopt where it is not known (a reference off the register).
    std::optional<double> ReferenceExpanded;
    double Resolution = 0; // the smallest step of the range's reading, in the range's unit
};

// The uncertainty of the measurement at a point after the GUM, each component a standard
// uncertainty in % of span; the expanded uncertainty with its coverage factor, unknown where
// the reference's is.
struct UncertaintyBudget {
    std::optional<double> Reference; // the reference's expanded uncertainty / 2
    double Repeatability = 0;        // the readings' standard error of the mean
    double Resolution = 0;           // a rectangular distribution over one step
    std::optional<double> Expanded;  // Coverage × the components' root sum of squares
    double Coverage = 2;
};

enum class PointVerdict { Pass, Fail, Unstable, Undecided };

// A point decided: its readings summed up, its error, its uncertainty, the guard band the rule
// applied, the test uncertainty ratio (tolerance / expanded uncertainty) and the verdict.
struct PointDecision {
    double Mean = 0;
    double Spread = 0; // the highest reading less the lowest, in the range's unit
    double Error = 0;  // (mean - applied) / span, in %
    UncertaintyBudget Uncertainty;
    double Guard = 0; // % of span taken off the tolerance: the expanded uncertainty when guarded
    std::optional<double> Ratio;
    PointVerdict Verdict = PointVerdict::Fail;
};

// Readings whose spread is beyond half the tolerance cannot be judged: Unstable. Under simple
// acceptance a point passes with its error within the tolerance (inclusive). Guard-banded
// (ILAC-G8), it passes only within the tolerance less the expanded uncertainty; with that
// uncertainty unknown, no such decision can be made: Undecided.
PointDecision Decide(const PointInputs& in);

// The ratio below which a measurement is said to be too uncertain for its tolerance.
inline constexpr double RecommendedRatio = 4.0;

} // namespace zx
