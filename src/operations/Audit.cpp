#include "Audit.h"

#include "RecordBook.h"
#include "RecordReader.h"

namespace zx {
namespace {

// What a module keeps until someone changes it; its readings, live code and temperatures move.
constexpr const char* Kept[][2] = {
    {"version", nullptr},      {"mode", nullptr},      {"input", "range"},
    {"input", "min"},          {"input", "max"},       {"input", "calibration"},
    {"output", "range"},       {"output", "min"},      {"output", "max"},
    {"output", "invert"},      {"output", "zeroCode"}, {"output", "fullCode"},
    {"output", "calibration"},
};

// The runs that leave a module as they record it; a verify only looks.
bool LeavesModule(const std::string& change) {
    return change == "apply configuration" || change == "check at test points";
}

} // namespace

std::vector<OutsideChange> OutsideChanges(const Json& left, const Json& found) {
    std::vector<OutsideChange> changes;
    for (const auto& [group, field] : Kept) {
        const Json& was =
            field == nullptr ? JsonMember(left, group) : JsonMember(JsonMember(left, group), field);
        const Json& now = field == nullptr ? JsonMember(found, group)
                                           : JsonMember(JsonMember(found, group), field);
        if (!was.is_null() && !now.is_null() && was != now) {
            changes.push_back(
                {field == nullptr ? group : std::string(group) + "." + field, was, now});
        }
    }
    return changes;
}

LastLeft LastLeftOf(const std::filesystem::path& folder, const std::string& tag,
                    const std::string& thisRun, std::string& problem) {
    LastLeft last;
    RecordReader::Only only;
    only.Tag = tag;
    problem = RecordReader::Read(
        folder, {},
        [&](const std::string&, const Json& r) {
            const std::string run = JsonString(r, "run");
            if (JsonString(r, "tag") != tag || (!thisRun.empty() && run == thisRun)) {
                return true;
            }
            const std::string change = JsonString(r, "change");
            if (LeavesModule(change)) {
                const Json& state = JsonMember(r, "asLeft");
                last.State = state.is_object() ? state : Json();
                last.Run = run;
                last.User = JsonString(r, "user");
                last.Time = JsonString(r, "time");
                last.Said.clear();
            } else if (change == "changed outside the tool") {
                for (const Json& d : JsonMember(r, "differences")) {
                    last.Said.insert(JsonString(d, "field") + "=" + JsonMember(d, "now").dump());
                }
            } else if (JsonMember(r, "request").is_object() && run != last.Run &&
                       change != "write toolkit version" && change != "drive the output DAC code") {
                // The tool changed what the module keeps itself after its last run: what it
                // holds now is not known from the records, and no difference is claimed. The
                // toolkit version and a driven output code are not among what is compared.
                last.State = Json();
            }
            return true;
        },
        [](const std::string&) {}, only);
    return last;
}

Json AuditFound(RecordBook& book, const RecordPlace& place, const std::string& tag,
                const Json& found) {
    Json all = Json::array();
    if (tag.empty() || !found.is_object()) {
        return all;
    }
    // Earlier runs are in the files already (each program finishes its records at a run's
    // end), so no module waits here for another's lines to reach the disk.
    std::string problem;
    const LastLeft last = LastLeftOf(book.Folder(), tag, JsonString(place.Context, "run"), problem);
    if (!problem.empty() || !last.Known()) {
        return all;
    }
    const Json leftBy = {{"run", last.Run}, {"user", last.User}, {"time", last.Time}};
    Json recorded = Json::array();
    for (const OutsideChange& c : OutsideChanges(last.State, found)) {
        const Json d = {{"field", c.Field}, {"was", c.Was}, {"now", c.Now}, {"leftBy", leftBy}};
        all.push_back(d);
        if (!last.Said.contains(c.Field + "=" + c.Now.dump())) {
            recorded.push_back(d);
        }
    }
    if (!recorded.empty()) {
        book.WriteRun(place, {{"change", "changed outside the tool"},
                              {"differences", recorded},
                              {"leftBy", leftBy}});
    }
    return all;
}

std::string OutsideChangeText(const Json& d) {
    const Json& by = JsonMember(d, "leftBy");
    return JsonString(d, "field") + " " + JsonText(JsonMember(d, "was")) + " -> " +
           JsonText(JsonMember(d, "now")) + " (left so by " + JsonString(by, "user") + " on " +
           JsonString(by, "time") + ", run " + JsonString(by, "run") + ")";
}

} // namespace zx
