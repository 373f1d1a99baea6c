// The check's decisions without a module or an instrument: the uncertainty of a point, its
// guard band, ratio and verdict; what a technician may type; numbers to an instrument under a
// comma locale; the register of references as a quality system writes it.
#include "CheckRun.h"
#include "CommaLocale.h"
#include "MachineNumber.h"
#include "ModuleJob.h"
#include "PointDecision.h"
#include "RangeTables.h"
#include "ReferenceRegister.h"
#include "ScpiCalibrator.h"
#include "ScpiMeter.h"
#include "TagRules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <fstream>

namespace zx::test {
namespace {

// At builds the inputs for a point on a ±10 V range: span 20, tolerance 0.1 % of span, resolution
// 0.001 V. GuardBanded and ReferenceExpanded keep whatever PointInputs starts them at.
PointInputs At(double applied, std::vector<double> readings) {
    PointInputs in;
    in.Applied = applied;
    in.Readings = std::move(readings);
    in.Span = 20; // ±10 V
    in.Tolerance = 0.1;
    in.Resolution = 0.001;
    return in;
}

TEST(Decision, SimpleAcceptanceIncludesTheToleranceItself) {
    // 0.1 % of 20 V is 20 mV.
    EXPECT_EQ(Decide(At(10, {10.02, 10.02, 10.02})).Verdict, PointVerdict::Pass);
    // 9.98 is the same 20 mV below, so reaching the tolerance exactly on either side passes.
    EXPECT_EQ(Decide(At(10, {9.98, 9.98, 9.98})).Verdict, PointVerdict::Pass);
    // 10.0201 is 20.1 mV off, just past the limit.
    EXPECT_EQ(Decide(At(10, {10.0201, 10.0201, 10.0201})).Verdict, PointVerdict::Fail);
    // Readings apart by more than half the tolerance (10 mV) cannot be judged.
    EXPECT_EQ(Decide(At(10, {10.0, 10.011})).Verdict, PointVerdict::Unstable);
    // With no readings there is nothing to judge, so the point is Unstable rather than Pass.
    EXPECT_EQ(Decide(At(10, {})).Verdict, PointVerdict::Unstable);
}

TEST(Decision, TheGuardBandIsTheExpandedUncertaintyOfTheMeasurement) {
    PointInputs in = At(10, {10.01, 10.01, 10.01, 10.01, 10.01});
    in.GuardBanded = true;
    // 2 mV is 0.01 % of 20 V, so Reference is expected in percent of span.
    in.ReferenceExpanded = 0.004; // 4 mV at k = 2: 2 mV standard, 0.01 % of the span
    const PointDecision d = Decide(in);
    ASSERT_TRUE(d.Uncertainty.Reference && d.Uncertainty.Expanded && d.Ratio);
    EXPECT_NEAR(*d.Uncertainty.Reference, 0.01, 1e-12);
    EXPECT_EQ(d.Uncertainty.Repeatability, 0.0);
    // 0.001 V / sqrt(12) is about 0.000289 V. Times 5 turns volts into percent of 20 V (100 / 20),
    // about 0.00144 %.
    EXPECT_NEAR(d.Uncertainty.Resolution, 0.001 / std::sqrt(12.0) * 5, 1e-12);
    // The readings are identical, so repeatability is 0. That leaves 2 × hypot(0.01, 0.00144),
    // about 0.0202 %.
    const double expanded = 2 * std::hypot(0.01, 0.001 / std::sqrt(12.0) * 5);
    EXPECT_NEAR(*d.Uncertainty.Expanded, expanded, 1e-12);
    EXPECT_NEAR(d.Guard, expanded, 1e-12);
    // Ratio is the tolerance over the expanded uncertainty: 0.1 / 0.0202, about 4.95.
    EXPECT_NEAR(*d.Ratio, 0.1 / expanded, 1e-9);
    EXPECT_EQ(d.Verdict, PointVerdict::Pass) << "0.05 % error, limit 0.1 % less the guard";

    // Within the tolerance, inside the guard band at its edge: not a pass.
    in.Readings.assign(5, 10.0195);
    // 19.5 mV is 0.0975 % of span. That is above 0.1 − 0.0202 = 0.0798 %, so the point fails.
    EXPECT_EQ(Decide(in).Verdict, PointVerdict::Fail);
    // The same error under simple acceptance passes.
    in.GuardBanded = false;
    EXPECT_EQ(Decide(in).Verdict, PointVerdict::Pass);
    // Under simple acceptance no guard is taken, so Guard is 0.
    EXPECT_EQ(Decide(in).Guard, 0.0);
}

TEST(Decision, RepeatabilityIsTheStandardErrorOfTheMean) {
    PointInputs in = At(0, {-0.002, -0.001, 0, 0.001, 0.002});
    // With the reference term at zero, only the spread of the readings and the resolution count.
    in.ReferenceExpanded = 0;
    const PointDecision d = Decide(in);
    // s = sqrt(10e-6 / 4) = 1.581 mV; / sqrt(5) = 0.7071 mV; 0.003536 % of 20 V.
    EXPECT_NEAR(d.Uncertainty.Repeatability, std::sqrt(2.5e-6) / std::sqrt(5.0) * 5, 1e-12);
    EXPECT_NEAR(d.Mean, 0, 1e-15);
}

TEST(Decision, AnUnknownUncertaintyDecidesNoGuardBandedPoint) {
    PointInputs in = At(10, {10.0, 10.0, 10.0});
    in.GuardBanded = true;
    // At never sets ReferenceExpanded, so the reference term is unknown here. A guard-banded point
    // then has no expanded uncertainty and no ratio to decide by.
    const PointDecision d = Decide(in);
    EXPECT_EQ(d.Verdict, PointVerdict::Undecided);
    EXPECT_FALSE(d.Uncertainty.Expanded);
    EXPECT_FALSE(d.Ratio);
    in.GuardBanded = false;
    EXPECT_EQ(Decide(in).Verdict, PointVerdict::Pass) << "simple acceptance needs none";
}

TEST(TypedValue, ASlipIsAskedAgainNeverCalibrated) {
    // Range code 5 is the ±10 V input range, as the caption check confirms.
    const int tenVolts = 5;
    ASSERT_EQ(std::string(FindInputRange(tenVolts)->Caption), "\u00B110 V");
    // 100 typed at the full-scale point of ±10 V: refused by the full scale's window.
    EXPECT_NE(TypedPointRefusal(tenVolts, 20, true, 10, 100), "");
    EXPECT_EQ(TypedPointRefusal(tenVolts, 20, true, 10, 9.998), "");
    // At a test point: within 2 % of the span (0.4 V) of the point asked.
    EXPECT_EQ(TypedPointRefusal(tenVolts, 20, false, 5, 5.39), "");
    EXPECT_NE(TypedPointRefusal(tenVolts, 20, false, 5, 5.5), "");
    EXPECT_NE(TypedPointRefusal(tenVolts, 20, false, -5, 5), "") << "a lost minus";
    EXPECT_NE(TypedPointRefusal(tenVolts, 20, false, 0, std::nan("")), "");
}

TEST(InstrumentNumbers, AreWrittenAndReadWithAPointUnderACommaLocale) {
    // The locale name is copied at once, because the pointer setlocale returns may be overwritten
    // by the next setlocale call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(UseCommaLocale(LC_ALL), nullptr) << "scripts/deps generates de_DE.UTF-8";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 2.5);
    EXPECT_STREQ(printed, "2,5") << "the locale is in force";
    EXPECT_EQ(MachineNumber(2.5), "2.5");
    EXPECT_EQ(MachineNumber(-10), "-10");
    // Negative zero prints as 0, and 0.1 + 0.2 prints as 0.3 rather than its full binary
    // expansion.
    EXPECT_EQ(MachineNumber(-0.0), "0");
    EXPECT_EQ(MachineNumber(0.1 + 0.2), "0.3");
    EXPECT_EQ(MachineNumber(1e-5), "1e-05");
    EXPECT_EQ(ReadMachineNumber("+2.500000E+00"), 2.5);
    EXPECT_EQ(ReadMachineNumber("-0.3"), -0.3);
    // The reader takes only a whole point-decimal number: a comma, a leading blank, a doubled
    // sign, inf or an empty string each give no value.
    EXPECT_FALSE(ReadMachineNumber("2,5"));
    EXPECT_FALSE(ReadMachineNumber(" 2.5"));
    EXPECT_FALSE(ReadMachineNumber("+-2"));
    EXPECT_FALSE(ReadMachineNumber("inf"));
    EXPECT_FALSE(ReadMachineNumber(""));
    // A calibrator's read-back, in its own words and units.
    EXPECT_EQ(ReadBackOutput("2.500000E+00,V,0.000000E+00,V", SourceUnit::Volts), 2.5);
    EXPECT_EQ(ReadBackOutput("300 MV", SourceUnit::Millivolts), 300);
    // 0.3 V read back for a millivolt source is converted to 300.
    EXPECT_EQ(ReadBackOutput("0.3,V", SourceUnit::Millivolts), 300);
    // 4.0E-03 A is converted to 4 for a milliamp source.
    EXPECT_EQ(ReadBackOutput("4.0E-03,A", SourceUnit::Milliamps), 4);
    EXPECT_FALSE(ReadBackOutput("4 MA", SourceUnit::Volts)) << "a current is no voltage";
    EXPECT_FALSE(ReadBackOutput("2,5 V", SourceUnit::Volts));
    // A meter's setting, in its own words; a range it cannot state is none.
    const auto volts = ReadMeterSetting("\"VOLT +1.000000E+01,+1.000000E-06\"");
    ASSERT_TRUE(volts);
    EXPECT_FALSE(volts->Current);
    EXPECT_EQ(volts->Range, 10);
    EXPECT_EQ(ReadMeterSetting("CURR:DC 0.1")->Range, 0.1);
    EXPECT_FALSE(ReadMeterSetting("\"RES +1.0E+03\"")) << "ohms are neither";
    EXPECT_FALSE(ReadMeterSetting("VOLT:AC 10")) << "an AC range reads no DC output";
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Loop, TheOutputExpectedFollowsTheSpansAndTheInversion) {
    Configuration c;
    c.InputMin = -10;
    c.InputMax = 10;
    c.OutputMin = 4;
    c.OutputMax = 20;
    // The input span of 20 maps onto the output span of 16, so 5 V is 15 V above the minimum and
    // gives 4 + 15 × 0.8 = 16.
    EXPECT_DOUBLE_EQ(ExpectedOutput(c, -10), 4);
    EXPECT_DOUBLE_EQ(ExpectedOutput(c, 5), 16);
    EXPECT_DOUBLE_EQ(ExpectedOutput(c, 12), 20) << "held within the output's span";
    c.Invert = true;
    EXPECT_DOUBLE_EQ(ExpectedOutput(c, -10), 20);
    // Inverted, the mapping runs from 20 downward: 5 gives 20 − 12 = 8.
    EXPECT_DOUBLE_EQ(ExpectedOutput(c, 5), 8);
    // One meter per module, each on a port of its own.
    EXPECT_EQ(MeterPortsProblem({46, 47}, {41, 42}, 45), "");
    EXPECT_NE(MeterPortsProblem({46}, {41, 42}, 45), "");
    EXPECT_NE(MeterPortsProblem({42, 47}, {41, 42}, 45), "");
    EXPECT_NE(MeterPortsProblem({45}, {41}, 45), "");
    EXPECT_NE(MeterPortsProblem({46, 46}, {41, 42}, 45), "");
}

class Register : public ::testing::Test {
protected:
    // Each call writes its text to a new numbered file in the temporary folder, so no read sees an
    // earlier case's file. N is incremented first, so the first file is references1.json.
    std::optional<ReferenceRegister> Read(const std::string& text, std::string& problem) {
        const std::filesystem::path file = std::filesystem::path(Dir.path().toStdString()) /
                                           ("references" + std::to_string(++N) + ".json");
        std::ofstream(file) << text;
        return ReferenceRegister::Read(file, problem);
    }
    // One builds a single entry with the given serial and due date, certificate C-1 and an
    // uncertainty of 0.005 percent.
    static std::string One(const std::string& serial, const std::string& due) {
        return R"({"serial": ")" + serial + R"(", "certificate": "C-1", "due": ")" + due +
               R"(", "uncertainty": {"percent": 0.005}})";
    }
    QTemporaryDir Dir;
    int N = 0;
};

TEST_F(Register, RefusesWhatAQualitySystemWouldNotFileAndNamesTheEntry) {
    struct Row {
        std::string text;
        std::string named;
    };
    // The rows cover: no schema; schema 2; impossible due dates (month 13, all nines, and 29
    // February in 2026, which is not a leap year); a serial repeated once blanks are trimmed; no
    // certificate; and a volts uncertainty given as text.
    for (const Row& r : std::vector<Row>{
             {R"({"references": [)" + One("A", "2027-01-01") + "]}", "schema"},
             {R"({"schema": 2, "references": []})", "schema"},
             {R"({"schema": 1, "references": [)" + One("A", "2026-13-45") + "]}",
              "reference 1 (A): due"},
             {R"({"schema": 1, "references": [)" + One("A", "9999-99-99") + "]}", "due"},
             {R"({"schema": 1, "references": [)" + One("A", "2026-02-29") + "]}", "due"},
             {R"({"schema": 1, "references": [)" + One("A", "2027-01-01") + "," +
                  One(" A ", "2028-01-01") + "]}",
              "reference 2 (A): serial A is on the register twice"},
             {R"({"schema": 1, "references": [{"serial": "B", "due": "2027-01-01",
                 "uncertainty": {"percent": 0.01}}]})",
              "reference 1 (B): certificate"},
             {R"({"schema": 1, "references": [{"serial": "B", "certificate": "C",
                 "due": "2027-01-01", "uncertainty": {"percent": 0.01, "volts": "1"}}]})",
              "uncertainty.volts"},
         }) {
        std::string problem;
        EXPECT_FALSE(Read(r.text, problem)) << r.text;
        // Besides refusing, the problem text must name the entry or member at fault.
        EXPECT_NE(problem.find(r.named), std::string::npos) << problem;
    }
}

TEST_F(Register, ADueDateHoldsThroughItsDayAndBlanksAroundASerialDoNotCount) {
    std::string problem;
    const auto reg =
        Read(R"({"schema": 1, "references": [)" + One(" VC-1 ", "2028-02-29") + "]}", problem);
    ASSERT_TRUE(reg) << problem;
    // Refusal takes a serial and the day of the decision. It is empty on the due date itself; the
    // next day it is refused and the due date is quoted.
    EXPECT_EQ(reg->Refusal("VC-1 ", "2028-02-29"), "") << "due today: still in date";
    EXPECT_NE(reg->Refusal("VC-1", "2028-03-01").find("was due for calibration on 2028-02-29"),
              std::string::npos);
    EXPECT_NE(reg->Refusal("VC-2", "2028-01-01").find("not on the register"), std::string::npos);
    // Now gives the day decisions are made on, which must be a real calendar date with a named
    // zone.
    const DecisionDay day = DecisionDay::Now();
    EXPECT_TRUE(IsCalendarDate(day.Date));
    EXPECT_FALSE(day.Zone.empty());
}

TEST(Usability, ARangeCalibratedAtOneEndOnlyIsNotUsable) {
    ConfigurationFile file;
    file.Name = "line.json";
    file.Values.InputRange = 5; // ±10 V
    file.Values.InputMin = -10;
    file.Values.InputMax = 10;
    file.Values.OutputRange = 0;
    file.Values.OutputMin = -10;
    file.Values.OutputMax = 10;
    ModuleState s;
    s.In.RangeCode = 5;
    s.In.MinValue = -10;
    s.In.MaxValue = 10;
    s.Out.RangeCode = 0;
    s.Out.MinValue = -10;
    s.Out.MaxValue = 10;
    // The file and the module agree on ranges and spans, and the output is marked calibrated at
    // both ends, so only the input's flags can make it unusable.
    s.Out.ZeroCalFlags = s.Out.FullCalFlags = 1;
    // Each case sets bit 5, the bit for range code 5, in one flag word only. The message must name
    // the end whose word has it clear.
    for (const auto& [zero, full, said] :
         {std::tuple{1u << 5, 0u, "full scale UNCAL"}, std::tuple{0u, 1u << 5, "zero UNCAL"}}) {
        s.In.ZeroCalFlags = static_cast<std::uint16_t>(zero);
        s.In.FullCalFlags = static_cast<std::uint16_t>(full);
        Differences differ("file", "module");
        bool named = false;
        for (const Outcome& why : UsabilityOf(file, s, differ)) {
            // With |=, any Uncalibrated outcome that names the end is enough, whatever else is
            // reported.
            named |= why.Code == Uncalibrated && why.Message.find(said) != std::string::npos;
        }
        EXPECT_TRUE(named) << said;
    }
}

TEST(Tags, ControlCharactersDeleteIncludedAreRefused) {
    EXPECT_EQ(TagProblem("PT-301"), "");
    for (const std::string& tag :
         {std::string("PT\x7f"
                      "301"),
          std::string("PT\x01"), std::string("PT\n301"), std::string("PT\xc2\x85")}) {
        // DEL, SOH, a newline and the UTF-8 bytes of U+0085 all get the same message.
        EXPECT_EQ(TagProblem(tag), "holds a control character") << tag;
    }
}

} // namespace
} // namespace zx::test
