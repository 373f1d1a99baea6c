// The moments a person or a script names for records --since and --until: what each form
// means, and what is refused rather than guessed.
#include "RecordReader.h"

#include <gtest/gtest.h>

namespace zx::test {
namespace {

using namespace std::chrono;

sys_time<milliseconds> At(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0,
                          int ms = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s) +
           milliseconds(ms);
}

TEST(IsoTime, EachFormNamesItsMomentAndAnUpperBoundIncludesIt) {
    EXPECT_EQ(ParseIsoTime("2026-12-01T08:30Z"), At(2026, 12, 1, 8, 30));
    EXPECT_EQ(ParseIsoTime("2026-12-01T08:30:15.250Z"), At(2026, 12, 1, 8, 30, 15, 250));
    EXPECT_EQ(ParseIsoTime("2026-12-01T08:30+01:00"), At(2026, 12, 1, 7, 30));
    EXPECT_EQ(ParseIsoTime("2026-12-01T08:30-0500"), At(2026, 12, 1, 13, 30));
    // As an upper bound, what is named is included: the next day, the next millisecond.
    EXPECT_EQ(ParseIsoTime("2026-12-01T08:30:15Z", true), At(2026, 12, 1, 8, 30, 15, 1));
    EXPECT_EQ(ParseIsoTime("2026-02-28T23:59Z", true), At(2026, 2, 28, 23, 59, 0, 1));
}

TEST(IsoTime, WhatIsNotAMomentIsRefused) {
    for (const char* text :
         {"", "2026-13-01", "2026-02-30", "2026-12-01T24:00Z", "2026-12-01 08:30",
          "2026-12-01T08:30+1", "12/01/2026", "2026-12-01T08:30Zjunk", "2026-12-01T08:60Z"}) {
        EXPECT_EQ(ParseIsoTime(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace zx::test
