#pragma once

#include "Json.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zx {

class RecordBook;
struct RecordPlace;

// A field a module keeps between runs (its ranges, limits, inversion, DAC codes, calibration
// flags, mode, version) that differs between what the tool left and what it now finds.
struct OutsideChange {
    std::string Field; // "input.max", "output.calibration", ...
    Json Was, Now;
};
std::vector<OutsideChange> OutsideChanges(const Json& left, const Json& found);

// What the records know of a tagged module: the state the tool last left it in (an apply's or
// a check's as left; a verify only looks), with that run, whom and when; and the differences
// recorded as changed outside the tool since. Not known where the tool itself changed the module
// after that run (the window's own changes), or where the tag was never worked on.
struct LastLeft {
    Json State;
    std::string Run, User, Time;
    std::set<std::string> Said; // "field=now", recorded already
    bool Known() const { return State.is_object(); }
};
LastLeft LastLeftOf(const std::filesystem::path& folder, const std::string& tag,
                    const std::string& thisRun, std::string& problem);

// A tagged module read on connect, compared with its last as left: each difference said, and
// recorded as "changed outside the tool" once. Nothing is changed on the module. The
// differences as the JSON and the records give them ([{"field", "was", "now", "leftBy"}]);
// empty where there are none or the module's last state is not known.
Json AuditFound(RecordBook& book, const RecordPlace& place, const std::string& tag,
                const Json& found);

// A difference in words: "input.max 10 -> 5 (left so by anna on 2026-12-01T08:00:00Z, run r1)".
std::string OutsideChangeText(const Json& difference);

} // namespace zx
