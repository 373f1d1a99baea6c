// The records' chain judged line by line, without a file: what a quality engineer is told when
// a line was altered, removed, inserted or stripped of its place.
#include "ChainCheck.h"
#include "MonthIndex.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx {
namespace {

using Month = std::vector<std::string>;

// Months of chained lines as a writer leaves them, the chain running on across them.
std::vector<Month> Written(const std::vector<int>& linesPerMonth) {
    std::vector<Month> months;
    std::string prev = "start";
    int n = 0;
    for (const int lines : linesPerMonth) {
        Month month;
        for (int k = 1; k <= lines; ++k) {
            const std::string line =
                ChainedLine(R"({"schema":2,"time":"2026-11-30T08:00:00Z","change":"n)" +
                                std::to_string(++n) + R"("})",
                            static_cast<std::uint64_t>(k), prev);
            prev = Sha256(line);
            month.push_back(line);
        }
        months.push_back(month);
    }
    return months;
}

// The verdict on months read oldest first, each with an index that counted it as written
// (indexed: how many lines the index counted, -1 for every line).
std::string Verdict(const std::vector<Month>& months, const std::vector<Month>& indexed = {}) {
    ChainCheck chain;
    for (std::size_t m = 0; m < months.size(); ++m) {
        chain.BeginMonth("2026-" + std::to_string(10 + m) + ".jsonl");
        for (const std::string& line : months[m]) {
            if (!chain.Line(line)) {
                break;
            }
        }
        const Month& counted = m < indexed.size() ? indexed[m] : months[m];
        chain.EndMonth(
            ChainCheck::IndexSays{counted.size(), counted.empty() ? "" : Sha256(counted.back())});
    }
    return chain.Problem();
}

TEST(Chain, MonthsAsWrittenVerifyAndEachFaultIsFoundWhereItStands) {
    const auto months = Written({3, 2, 4});
    EXPECT_EQ(Verdict(months), "");

    auto altered = months;
    altered[1][0].replace(altered[1][0].find("n4"), 2, "n9");
    EXPECT_EQ(Verdict(altered), "2026-11.jsonl:1: altered (the next line names another digest)");

    auto removed = months;
    removed[2].erase(removed[2].begin() + 1);
    EXPECT_EQ(Verdict(removed, months), "2026-12.jsonl:2: 1 line(s) removed before this one");

    auto inserted = months;
    inserted[0].insert(inserted[0].begin() + 1, inserted[0][0]); // a line copied
    EXPECT_EQ(Verdict(inserted, months),
              "2026-10.jsonl:2: inserted (its place in the chain is line 1)");

    // A deleted earlier month: the next month's first line names a digest nobody has.
    const std::vector<Month> cut{months[0], months[2]};
    EXPECT_EQ(Verdict(cut), "2026-11.jsonl:1: the previous month's last line was altered or "
                            "removed, or this month was put in another's place");

    // The month's last line is named by nothing but its index.
    auto last = months;
    last[2].back().replace(last[2].back().find("n9"), 2, "n0");
    EXPECT_EQ(Verdict(last, months),
              "2026-12.jsonl:4: altered (the index names another digest for the last line)");
    auto shortened = months;
    shortened[2].pop_back();
    EXPECT_EQ(Verdict(shortened, months),
              "2026-12.jsonl:3: 1 line(s) removed at the end of the month");
}

TEST(Chain, ThePastBeforeTheChainIsAcceptedButNeverAfterItOrStrippedFromIt) {
    const std::string old = R"({"time":"2025-01-01T00:00:00Z","change":"old"})";
    ChainCheck past;
    past.BeginMonth("2025-01.jsonl");
    EXPECT_TRUE(past.Line(old));
    const std::string first = ChainedLine(R"({"schema":2,"change":"new"})", 2, Sha256(old));
    EXPECT_TRUE(past.Line(first));
    EXPECT_EQ(past.Unchained(), 1u);
    EXPECT_EQ(past.Lines(), 1u);
    EXPECT_FALSE(past.Line(old));
    EXPECT_EQ(past.Problem(), "2025-01.jsonl:3: inserted (a line without its place in the chain)");

    ChainCheck stripped;
    stripped.BeginMonth("2026-12.jsonl");
    EXPECT_FALSE(stripped.Line(R"({"schema":2,"change":"apply configuration"})"));
    EXPECT_EQ(stripped.Problem(), "2026-12.jsonl:1: stripped of its place in the chain (a line "
                                  "of schema 2 is written chained)");

    ChainCheck garbage;
    garbage.BeginMonth("2026-12.jsonl");
    EXPECT_FALSE(garbage.Line("not a record"));
    EXPECT_EQ(garbage.Problem(), "2026-12.jsonl:1: altered (not a record)");
}

} // namespace
} // namespace zx
