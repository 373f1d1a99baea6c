// The questions asked of the records after the fact: which checks a reference's error turns,
// and which modules are due.
#include "AfterTheFact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace zx {
namespace {

// A check as the records keep it: its points' applied values, means, errors and verdicts
// under the plan's simple or guarded rule.
Json Check(const std::string& run, const std::string& serial, const std::string& date,
           const std::vector<std::pair<double, double>>& appliedAndMean, double guard = 0) {
    const double span = 20, tolerance = 0.1;
    Json points = Json::array();
    for (const auto& [applied, mean] : appliedAndMean) {
        const double error = (mean - applied) / span * 100;
        points.push_back({{"percent", (applied + 10) / span * 100},
                          {"applied", applied},
                          {"unit", "V"},
                          {"mean", mean},
                          {"error", error},
                          {"guard", guard},
                          {"verdict", std::fabs(error) <= tolerance - guard ? "pass" : "fail"}});
    }
    return {{"change", "check at test points"},
            {"run", run},
            {"tag", "T-" + run},
            {"time", date + "T09:00:00Z"},
            {"decided", {{"date", date}, {"zone", "+0000 UTC"}}},
            {"outcome", "passed"},
            {"asked", {{"input", {{"range", "±10 V"}, {"min", -10}, {"max", 10}}}}},
            {"plan", {{"tolerance", tolerance}, {"rule", guard > 0 ? "guard-banded" : "simple"}}},
            {"reference", {{"serial", serial}}},
            {"asFoundPoints", points},
            {"asLeftPoints", points}};
}

RecordSource Of(const std::vector<Json>& records) {
    return [records](const RecordReader::Only&,
                     const std::function<bool(const std::string&, const Json&)>& take) {
        for (const Json& r : records) {
            if (!take(r.dump(), r)) {
                break;
            }
        }
        return std::string();
    };
}

TEST(Impact, AReferencesErrorTurnsExactlyTheVerdictsAnIndependentReckoningTurns) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> near(-0.025, 0.025); // volts off the applied value
    std::vector<Json> records;
    const double percent = 0.03; // the reference gave 0.03 % more than it was set to
    std::set<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        std::vector<std::pair<double, double>> points;
        bool before = true, after = true; // every point within the tolerance
        for (const double applied : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
            const double mean = applied + near(random);
            points.emplace_back(applied, mean);
            before = before && std::fabs((mean - applied) / 20 * 100) <= 0.1;
            after = after && std::fabs((mean - applied * (1 + percent / 100)) / 20 * 100) <= 0.1;
        }
        const bool turns = before != after;
        const std::string run = "r" + std::to_string(i);
        // Every fifth run used another reference, every seventh was before the day asked.
        const bool other = i % 5 == 0, earlier = i % 7 == 0;
        records.push_back(
            Check(run, other ? "R2" : "R1", earlier ? "2026-01-10" : "2026-06-01", points));
        if (turns && !other && !earlier) {
            expected.insert(run);
        }
    }
    std::string why;
    const auto errors = ParseReferenceErrors("+0.03 %", why);
    ASSERT_EQ(why, "");
    const ImpactReport report = AssessImpact(Of(records), "R1", "2026-02-01", errors, {});
    std::set<std::string> turned;
    for (const ImpactRun& r : report.Turned) {
        turned.insert(r.Run);
        EXPECT_FALSE(r.Points.empty());
        EXPECT_EQ(r.Certificate.substr(0, 3), "ZX-");
    }
    EXPECT_FALSE(expected.empty()) << "the error must turn some of these checks";
    EXPECT_EQ(turned, expected);
    EXPECT_EQ(report.Runs, report.Standing + static_cast<int>(report.Turned.size()));
    EXPECT_EQ(report.Runs, 60 - 12 - 9 + 2); // less R2's and those before, counted once each

    // No error turns nothing; an error of the other function leaves volts as they were.
    EXPECT_TRUE(AssessImpact(Of(records), "R1", "2026-02-01", ParseReferenceErrors("0%", why), {})
                    .Turned.empty());
    EXPECT_TRUE(AssessImpact(Of(records), "R1", "2026-02-01", ParseReferenceErrors("+5uA", why), {})
                    .Turned.empty());
}

TEST(Impact, AnErrorInAUnitIsTheRangesUnitAndAGuardBandStaysTheRunsOwn) {
    std::string why;
    // The 10 V point reads 18 mV high (0.09 % of 20 V); a reference that gave 3 mV less than
    // it was set to makes that 21 mV, past the 0.1 % tolerance.
    const Json run = Check("g", "R1", "2026-06-01", {{10.0, 10.018}, {0.0, 0.0}});
    const auto turned = Reassess(run, ParseReferenceErrors("-3mV", why));
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(turned->AsLeftWas, "pass");
    EXPECT_EQ(turned->AsLeftIs, "fail");
    ASSERT_EQ(turned->Points.size(), 2u); // as found and as left, at the one point
    EXPECT_NEAR(turned->Points[0].CorrectedError, 0.105, 1e-9);
    EXPECT_FALSE(Reassess(run, ParseReferenceErrors("+2mV", why)).has_value());
    // Guarded by 0.05 % of span, a point 0.04 % off fails by 0.01 % already; 0.02 % back passes.
    const Json guarded = Check("h", "R1", "2026-06-01", {{10.0, 10.012}}, 0.05);
    const auto back = Reassess(guarded, ParseReferenceErrors("+0.04%", why));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->AsFoundWas, "fail");
    EXPECT_EQ(back->AsFoundIs, "pass");

    for (const char* wrong : {"0.03", "+3 parsecs", "12%", "2V", "", "nan%"}) {
        EXPECT_TRUE(ParseReferenceErrors(wrong, why).empty()) << wrong;
        EXPECT_FALSE(why.empty()) << wrong;
    }
}

TEST(Due, EachTagsLatestCheckDecidesItsDueDate) {
    DueList list;
    const auto check = [&](const std::string& tag, const std::string& date, const char* outcome,
                           const char* interval) {
        Json r = Check(tag, "R1", date, {{0.0, 0.0}});
        r["tag"] = tag;
        r["outcome"] = outcome;
        if (interval != nullptr) {
            r["plan"]["interval"] = interval;
        }
        list.Take(r);
    };
    check("A", "2025-12-20", "passed", "12 months"); // due 2026-12-20
    check("B", "2026-12-01", "failed", "12 months"); // due the day it failed
    check("C", "2025-01-01", "passed", nullptr);     // no interval: nobody knows
    check("D", "2025-06-01", "passed", "6 months");  // overdue, were it not checked again:
    check("D", "2026-11-30", "passed", "6 months");  // due 2027-05-30
    check("E", "2026-01-31", "passed", "10 months"); // the last of November
    const auto due = list.Due("2026-12-14", "2026-12-31");
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].Tag, "E");
    EXPECT_EQ(due[0].Due, "2026-11-30");
    EXPECT_TRUE(due[0].Overdue);
    EXPECT_EQ(due[1].Tag, "B");
    EXPECT_TRUE(due[1].Overdue);
    EXPECT_EQ(due[2].Tag, "A");
    EXPECT_EQ(due[2].Due, "2026-12-20");
    EXPECT_FALSE(due[2].Overdue);

    std::string why;
    EXPECT_EQ(DateAfter("2024-01-31", *ParseInterval("1 month", why)), "2024-02-29");
    EXPECT_EQ(DateAfter("2026-12-20", *ParseInterval("2 weeks", why)), "2027-01-03");
    EXPECT_EQ(ParseInterval("1 year", why)->Text(), "12 months");
    for (const char* wrong : {"12", "0 days", "11 years", "twelve months", "-3d"}) {
        EXPECT_FALSE(ParseInterval(wrong, why).has_value()) << wrong;
    }
}

} // namespace
} // namespace zx
