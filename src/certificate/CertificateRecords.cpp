#include "CertificateRecords.h"

#include "PlantRecords.h"
#include "RecordReader.h"

#include <map>
#include <set>

namespace zx {
namespace {

// Why a run record makes no certificate, or empty.
std::string Unfit(const Json& run) {
    const std::string outcome = JsonString(run, "outcome");
    const std::string what = JsonString(run, "change") == "apply configuration"    ? "apply"
                             : JsonString(run, "change") == "verify configuration" ? "verify"
                                                                                   : "check";
    const std::string where = "the " + what + " on " + JsonString(run, "port");
    if (outcome == "not opened") {
        return where + " could not open the port (" + JsonString(run, "reason") + ")";
    }
    if (JsonMember(run, "asFound").is_null()) {
        return where + " ended before the module was read as found (" + outcome + ": " +
               JsonString(run, "reason") + ")";
    }
    if (outcome == "interrupted") {
        return where + " was cut short by a signal";
    }
    return {};
}

std::string ModuleOf(const Json& r) {
    return JsonString(r, "tag").empty() ? "(" + JsonString(r, "port") + ")" : JsonString(r, "tag");
}

} // namespace

bool IsCertifiedRun(const Json& r) {
    const std::string change = JsonString(r, "change");
    return change == "apply configuration" || change == "verify configuration" ||
           change == "check at test points";
}

RecordSource StationRecords(const std::filesystem::path& folder) {
    return [folder](const RecordReader::Only& only,
                    const std::function<bool(const std::string&, const Json&)>& take) {
        return RecordReader::Read(
            folder, {}, take,
            [](const std::string& line) {
                std::fprintf(stderr, "zentrix: records: %s\n", line.c_str());
            },
            only);
    };
}

RecordSource PlantRecordsAt(const std::string& conninfo, std::function<bool()> stop) {
    const std::function<bool()> asked = stop ? std::move(stop) : [] { return false; };
    return [conninfo, asked](const RecordReader::Only& only,
                             const std::function<bool(const std::string&, const Json&)>& take) {
        return ReadPlant(conninfo, {}, only, {}, take, asked);
    };
}

CertificateWorks FindCertificateWorks(const RecordSource& records, const CertificateChoice& choice,
                                      const std::function<bool()>& stop) {
    CertificateWorks found;
    // One tag's or one order's records are found through the index; the last run needs them all.
    RecordReader::Only only;
    only.Tag = choice.Tag.value_or("");
    only.Order = choice.Order.value_or("");
    // First the run lines wanted (for a module, its last run), and each module's latest change
    // of any kind; then the changes of those runs.
    std::map<std::string, Json> runs;         // by module
    std::map<std::string, Json> latestChange; // by tag: the newest line of the tag
    std::string lastRun;
    // Every line of a run carries its tag and order: for a tag or an order, the changes of its
    // runs come with the first read, and one read (one connection, one index load) serves all.
    const bool oneRead = choice.Tag.has_value() || choice.Order.has_value();
    std::map<std::pair<std::string, std::string>, std::vector<Json>> changes;
    found.Problem = records(only, [&](const std::string&, const Json& r) {
        if (stop()) {
            found.Stopped = true;
            return false;
        }
        const std::string tag = JsonString(r, "tag");
        if (!tag.empty()) {
            latestChange[tag] = r;
        }
        if (!IsCertifiedRun(r)) {
            if (oneRead && !JsonString(r, "run").empty()) {
                changes[{JsonString(r, "run"), JsonString(r, "port")}].push_back(r);
            }
            return true;
        }
        const std::string module = ModuleOf(r);
        if ((choice.Tag && tag == *choice.Tag) ||
            (choice.Order && JsonString(r, "order") == *choice.Order)) {
            runs[module] = r;
        } else if (choice.Last) {
            if (JsonString(r, "run") != lastRun) {
                runs.clear();
                lastRun = JsonString(r, "run");
            }
            runs[module] = r;
        }
        return true;
    });
    if (found.Stopped || !found.Problem.empty()) {
        return found;
    }
    std::set<std::pair<std::string, std::string>> wanted; // run, port
    std::vector<Json> chosen;
    for (const auto& [module, r] : runs) {
        const std::string tag = JsonString(r, "tag");
        std::string why = Unfit(r);
        // A later change of the same module that its run records do not cover: the module is
        // no longer as this run left it.
        if (const auto later = latestChange.find(tag);
            why.empty() && !tag.empty() && later != latestChange.end() &&
            JsonString(later->second, "run") != JsonString(r, "run") &&
            JsonString(later->second, "time") > JsonString(r, "time")) {
            why = "the module tagged " + tag + " was changed after this run (" +
                  JsonString(later->second, "change") + " at " + JsonString(later->second, "time") +
                  ", run " + JsonString(later->second, "run", "none") +
                  ") and that change has no complete record of its run";
        }
        if (!why.empty()) {
            found.Refused.push_back({tag, JsonString(r, "port"), why});
            continue;
        }
        wanted.insert({JsonString(r, "run"), JsonString(r, "port")});
        chosen.push_back(r);
    }
    // The changes of each run wanted, each run's records through the index, where the first
    // read did not bring them.
    std::set<std::string> runsWanted;
    for (const auto& [run, port] : wanted) {
        if (!oneRead) {
            runsWanted.insert(run);
        }
    }
    for (const std::string& run : runsWanted) {
        RecordReader::Only ofRun;
        ofRun.Run = run;
        found.Problem = records(ofRun, [&](const std::string&, const Json& r) {
            if (stop()) {
                found.Stopped = true;
                return false;
            }
            const std::pair key{JsonString(r, "run"), JsonString(r, "port")};
            if (!IsCertifiedRun(r) && wanted.contains(key)) {
                changes[key].push_back(r);
            }
            return true;
        });
        if (found.Stopped || !found.Problem.empty()) {
            return found;
        }
    }
    for (const Json& r : chosen) {
        found.Works.push_back({r, changes[{JsonString(r, "run"), JsonString(r, "port")}]});
    }
    return found;
}

} // namespace zx
