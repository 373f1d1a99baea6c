// The output trim's search against modules whose output runs from the DAC code through a gain
// and an offset: what the meter is asked to read, and what the module is asked to hold.
#include "OutputTrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zx {
namespace {

// A 0-20 mA output: 20 mA at code 60000 nominally, the module's own gain and offset on top.
struct Output {
    double Gain = 1, Offset = 0, Noise = 0;
    int Asked = 0;
    bool OutOfRange = false;
    std::optional<double> operator()(int code, std::string&) {
        ++Asked;
        OutOfRange = OutOfRange || code < 0 || code > 65535;
        const double wobble = Noise * std::sin(Asked * 12.9898);
        return Offset + Gain * code * 20.0 / 60000 + wobble;
    }
};

TEST(Trim, FindsTheCodeInFewStepsOverGainsAndOffsetsAndNeverAsksOutOfRange) {
    int most = 0;
    for (const double gain : {0.95, 0.98, 1.0, 1.03, 1.05, -1.0}) {
        for (const double offset : {-0.2, 0.0, 0.2}) {
            for (const double target : {4.0, 20.0}) {
                Output module{gain, gain < 0 ? 20.5 + offset : offset};
                const double wanted = gain < 0 ? 24 - target : target; // inverted: high at 0
                TrimAsk ask{.Target = wanted, .Tolerance = 0.002, .Start = 12000};
                const TrimResult r =
                    FindCode(ask, [&](int code, std::string& why) { return module(code, why); });
                ASSERT_TRUE(r.Code.has_value()) << gain << " " << offset << ": " << r.Problem;
                std::string ignored;
                EXPECT_NEAR(*module(*r.Code, ignored), wanted, 0.002);
                EXPECT_FALSE(module.OutOfRange);
                EXPECT_EQ(static_cast<int>(r.Tried.size()), module.Asked - 1)
                    << "every code driven is kept";
                most = std::max(most, static_cast<int>(r.Tried.size()));
            }
        }
    }
    EXPECT_LE(most, 5) << "a straight output is found in a few measurements";
}

TEST(Trim, AnOutputItCannotReachOrThatDoesNotFollowFailsWithItsReason) {
    // 20 mA needs a code past 65535 at this gain: the search stops at the end, never past it.
    Output weak{0.8, 0};
    const auto measure = [&](Output& m) {
        return [&m](int code, std::string& why) { return m(code, why); };
    };
    TrimResult r = FindCode({.Target = 20, .Tolerance = 0.002, .Start = 50000}, measure(weak));
    EXPECT_FALSE(r.Code);
    EXPECT_NE(r.Problem.find("cannot reach"), std::string::npos) << r.Problem;
    EXPECT_FALSE(weak.OutOfRange);
    // A meter on the wrong terminals reads the same whatever the code.
    Output flat{0, 3};
    r = FindCode({.Target = 20, .Tolerance = 0.002, .Start = 50000}, measure(flat));
    EXPECT_NE(r.Problem.find("does not follow"), std::string::npos) << r.Problem;
    // A reading that wanders more than the tolerance: bounded, never endless.
    Output noisy{1, 0, 0.05};
    r = FindCode({.Target = 20, .Tolerance = 0.0005, .Start = 50000, .MaxSteps = 8},
                 measure(noisy));
    EXPECT_LE(r.Tried.size(), 8u);
    EXPECT_FALSE(noisy.OutOfRange);
    // A meter lost on the way ends the search with its own reason.
    int asked = 0;
    r = FindCode({.Target = 20, .Tolerance = 0.002, .Start = 1000},
                 [&](int code, std::string& why) -> std::optional<double> {
                     if (++asked == 3) {
                         why = "the meter on COM7 does not answer";
                         return std::nullopt;
                     }
                     return code * 20.0 / 60000;
                 });
    EXPECT_FALSE(r.Code);
    EXPECT_EQ(r.Problem, "the meter on COM7 does not answer");
    EXPECT_EQ(r.Tried.size(), 2u);
}

} // namespace
} // namespace zx
