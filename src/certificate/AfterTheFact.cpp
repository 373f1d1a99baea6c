/*
 * Reads the JSON records of past checks at test points in two ways: to list when each tag is next
 * due, and to reassess those checks once a reference used in them turns out to have been off. A
 * reference's error is given either as one text such as "+0.2mV" or as a JSON file of errors per
 * range, and ParseOne turns each into a percent or an absolute volts or amperes value. Reassess
 * shifts each decided point's applied value by that error, recomputes the point's error as a
 * percent of span, and keeps the run only when a side's overall verdict changes. AssessImpact
 * walks the records through a RecordSource callback, counting runs that stand or turn, and
 * ImpactJson and ImpactPdf render the resulting report.
 */
#include "AfterTheFact.h"

#include "CertificatePage.h"
#include "Files.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace zx {
namespace {

// Falls back to otherwise when the member is missing or is not a JSON number, so a string "5" also
// gives otherwise.
double NumberOf(const Json& o, const char* key, double otherwise = 0) {
    const Json& v = JsonMember(o, key);
    return v.is_number() ? v.get<double>() : otherwise;
}

// The decision's date when one was recorded, else the first ten characters of the record's time.
std::string DateOf(const Json& run) {
    const std::string decided = JsonString(JsonMember(run, "decided"), "date");
    return decided.empty() ? JsonString(run, "time").substr(0, 10) : decided;
}

// A point's unit as the volts or amperes it counts; nullopt for one that is neither.
struct Unit {
    // Factor to the base unit: a mV reading times 1e-3 is volts.
    double Scale = 1;
    bool Amperes = false;
};
// Exact, case-sensitive lookup; micro is accepted both as "u" and as "µ".
std::optional<Unit> UnitOf(std::string text) {
    static const std::map<std::string, Unit> units = {
        {"V", {1, false}}, {"mV", {1e-3, false}}, {"uV", {1e-6, false}}, {"µV", {1e-6, false}},
        {"A", {1, true}},  {"mA", {1e-3, true}},  {"uA", {1e-6, true}},  {"µA", {1e-6, true}}};
    const auto u = units.find(text);
    return u == units.end() ? std::nullopt : std::optional<Unit>(u->second);
}

// why is written only on failure, and e comes back partly filled even then, so callers must test
// why rather than e.
ReferenceError ParseOne(const std::string& given, std::string& why) {
    ReferenceError e;
    e.Text = given;
    std::string s;
    for (const char c : given) {
        if (c != ' ') {
            s += c;
        }
    }
    std::size_t used = 0;
    double value = 0;
    std::istringstream in(s);
    // Classic locale so that "." is the decimal point whatever the global C++ locale is.
    in.imbue(std::locale::classic());
    if (!(in >> value) || !std::isfinite(value)) {
        why = "\"" + given +
              "\" is not a reference's error: a signed number with % or a unit "
              "(\"+0.03%\", \"+0.2mV\", \"-5uA\")";
        return e;
    }
    // Once the number has consumed the whole text, tellg would report -1, so the whole text counts
    // as used; the unit is then empty and fails the unit lookup below.
    used = in.eof() ? s.size() : static_cast<std::size_t>(in.tellg());
    const std::string unit = s.substr(used);
    // "+0.03%" reads as value 0.03 and unit "%".
    if (unit == "%") {
        if (std::fabs(value) > 10) {
            why = "\"" + given + "\" is beyond 10 % of the value: not a reference's error";
        }
        e.Percent = value;
        return e;
    }
    const auto u = UnitOf(unit);
    if (!u) {
        why = "\"" + given + "\" has no unit of a reference's error (%, V, mV, uV, A, mA, uA)";
        return e;
    }
    // "+0.2mV" gives 0.2 × 1e-3 = 0.0002 V; the absolute error is always held in volts or amperes.
    e.Absolute = value * u->Scale;
    e.Amperes = u->Amperes;
    // The limits are 1 V and 10 mA; beyond them why is set, though e is still filled.
    if (std::fabs(e.Absolute) > (e.Amperes ? 0.01 : 1)) {
        why = "\"" + given + "\" is larger than a reference's error could be";
    }
    return e;
}

// The value the reference really gave where it was set to applied (in unit).
std::optional<double> Corrected(double applied, const std::string& unit, const ReferenceError& e) {
    // A percent error wins over any unit and applies to voltage and current points alike: 10 V at
    // +0.03 % becomes 10.003 V.
    if (e.Percent != 0) {
        return applied * (1 + e.Percent / 100);
    }
    const auto u = UnitOf(unit);
    if (!u || u->Amperes != e.Amperes) {
        return std::nullopt; // the error of the other function leaves this point as it was
    }
    // The base-unit error is converted into the point's unit: 0.0002 V on a point read in mV adds
    // 0.2.
    return applied + e.Absolute / u->Scale;
}

// Empty for a side without points, so such a side never turns; any verdict other than "pass"
// (unstable, undecided) makes the side "fail".
std::string SideVerdict(const Json& points, const std::vector<std::string>& verdicts) {
    if (!points.is_array() || points.empty()) {
        return {};
    }
    return std::all_of(verdicts.begin(), verdicts.end(),
                       [](const std::string& v) { return v == "pass"; })
               ? "pass"
               : "fail";
}

QString Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

} // namespace

// Only tagged checks count; a later call for the same tag replaces the earlier record, so the last
// one taken decides.
void DueList::Take(const Json& r) {
    if (JsonString(r, "change") != "check at test points" || JsonString(r, "tag").empty()) {
        return;
    }
    // The latest check of a tag decides, with or without an interval.
    Latest_[JsonString(r, "tag")] = r;
}

// Records whose plan has no parsable interval are skipped; a passed check is due one interval
// after its date, any other outcome on the check's own date, so it is due at once.
std::vector<DueItem> DueList::Due(const std::string& today, const std::string& until) const {
    std::vector<DueItem> due;
    for (const auto& [tag, r] : Latest_) {
        std::string why;
        const auto interval = ParseInterval(JsonString(JsonMember(r, "plan"), "interval"), why);
        if (!interval) {
            continue;
        }
        DueItem item;
        item.Tag = JsonString(r, "tag");
        item.Checked = DateOf(r);
        item.Outcome = JsonString(r, "outcome");
        item.Interval = interval->Text();
        item.Certificate = CertificateNumber(r);
        item.Order = JsonString(r, "order");
        item.Run = JsonString(r, "run");
        item.Due = item.Outcome == "passed" ? DateAfter(item.Checked, *interval) : item.Checked;
        // Dates compare as text, which orders correctly only while every date shares one
        // fixed-width, year-first form; until is inclusive.
        item.Overdue = item.Due < today;
        if (!item.Due.empty() && item.Due <= until) {
            due.push_back(item);
        }
    }
    // Ordered by due date, ties broken by tag.
    std::sort(due.begin(), due.end(), [](const DueItem& a, const DueItem& b) {
        return std::tie(a.Due, a.Tag) < std::tie(b.Due, b.Tag);
    });
    return due;
}

// A problem reported by the record source and a tag with nothing due both give nullopt.
std::optional<DueItem> DueOfTag(const RecordSource& records, const std::string& tag,
                                const std::string& today) {
    RecordReader::Only only;
    only.Tag = tag;
    only.Change = "check at test points";
    DueList list;
    if (!records(only, [&](const std::string&, const Json& r) {
             list.Take(r);
             return true;
         }).empty()) {
        return std::nullopt;
    }
    // "9999-12-31" as the limit admits every due date, so the earliest one is returned.
    const auto due = list.Due(today, "9999-12-31");
    return due.empty() ? std::nullopt : std::optional<DueItem>(due.front());
}

// A name ending in ".json" is read as a file of errors per range; any other text is one error with
// no range, which applies to every range.
std::vector<ReferenceError> ParseReferenceErrors(const std::string& given, std::string& why) {
    why.clear();
    if (!given.ends_with(".json")) {
        ReferenceError e = ParseOne(given, why);
        return why.empty() ? std::vector<ReferenceError>{e} : std::vector<ReferenceError>{};
    }
    // A reference's new certificate lists a few dozen errors: 1 MiB is no such list.
    const auto text = ReadRegularFile(given, 1 << 20, why);
    if (!text) {
        return {}; // why names the file
    }
    // Parsing without exceptions: malformed JSON comes back as a discarded value instead of
    // throwing.
    const Json errors = Json::parse(*text, nullptr, false);
    if (errors.is_discarded() || !errors.is_array() || errors.empty()) {
        why = given + " is not a list of a reference's errors ([{\"range\": \"±10 V\", "
                      "\"error\": \"+0.03%\"}])";
        return {};
    }
    std::vector<ReferenceError> list;
    // The first unreadable entry voids the whole list, and why is prefixed with the file's name.
    for (const Json& one : errors) {
        ReferenceError e = ParseOne(JsonString(one, "error"), why);
        if (!why.empty()) {
            why = given + ": " + why;
            return {};
        }
        e.Range = JsonString(one, "range");
        list.push_back(e);
    }
    return list;
}

// An exact range match is taken, and a later exact match overrides an earlier one; an entry
// without a range is taken only when nothing has been picked before it.
std::optional<ImpactRun> Reassess(const Json& run, const std::vector<ReferenceError>& errors) {
    const Json& input = JsonMember(JsonMember(run, "asked"), "input");
    const std::string range = JsonString(input, "range");
    const ReferenceError* error = nullptr;
    for (const ReferenceError& e : errors) {
        if (e.Range == range || (e.Range.empty() && error == nullptr)) {
            error = &e;
        }
    }
    // A zero or NaN span gives nullopt, because the corrected error divides by it; the negated
    // comparison also catches NaN.
    const double span = NumberOf(input, "max") - NumberOf(input, "min");
    const Json& plan = JsonMember(run, "plan");
    // Without a planned tolerance, 0.1 % of span is assumed.
    const double tolerance = NumberOf(plan, "tolerance", 0.1);
    if (error == nullptr || !(std::fabs(span) > 0)) {
        return std::nullopt;
    }
    ImpactRun out;
    out.Run = JsonString(run, "run");
    out.Tag = JsonString(run, "tag");
    out.Order = JsonString(run, "order");
    out.Time = JsonString(run, "time");
    out.Certificate = CertificateNumber(run);
    out.Range = range;
    bool turned = false;
    for (const auto& [side, key, was, is] :
         {std::tuple{"as found", "asFoundPoints", &out.AsFoundWas, &out.AsFoundIs},
          std::tuple{"as left", "asLeftPoints", &out.AsLeftWas, &out.AsLeftIs}}) {
        const Json& points = JsonMember(run, key);
        std::vector<std::string> before, after;
        // A missing or non-array member is walked as an empty list.
        for (const Json& p : points.is_array() ? points : Json::array()) {
            const std::string verdict = JsonString(p, "verdict");
            before.push_back(verdict);
            const double applied = NumberOf(p, "applied");
            const auto corrected = Corrected(applied, JsonString(p, "unit"), *error);
            // Unstable and undecided points stay so: the reference does not change the spread
            // of the readings, nor what is known of the uncertainty.
            if ((verdict != "pass" && verdict != "fail") || !corrected) {
                after.push_back(verdict);
                continue;
            }
            ImpactPoint point;
            point.Side = side;
            point.Percent = NumberOf(p, "percent");
            point.Applied = applied;
            point.Corrected = *corrected;
            point.Unit = JsonString(p, "unit");
            point.Error = NumberOf(p, "error");
            // With a span of 20 V (−10 to 10), an applied 10 V at +0.03 % is corrected to 10.003
            // V: a shift of 0.003 / 20 × 100 = 0.015 % of span, so an error of 0.05 becomes 0.035.
            point.CorrectedError = point.Error - (*corrected - applied) / span * 100;
            point.Was = verdict;
            // The guard band narrows the limit (tolerance 0.1 with guard 0.02 passes up to 0.08);
            // the 1e-9 lets a value lying exactly on the limit still pass despite rounding.
            point.Is = std::fabs(point.CorrectedError) <= tolerance - NumberOf(p, "guard") + 1e-9
                           ? "pass"
                           : "fail";
            after.push_back(point.Is);
            // Only points whose verdict flips are listed in the report.
            if (point.Is != point.Was) {
                out.Points.push_back(point);
            }
        }
        *was = SideVerdict(points, before);
        *is = SideVerdict(points, after);
        turned = turned || *was != *is;
    }
    // Points may flip without their side's verdict changing; such a run counts as standing.
    if (!turned) {
        return std::nullopt;
    }
    return out;
}

ImpactReport AssessImpact(const RecordSource& records, const std::string& serial,
                          const std::string& since, const std::vector<ReferenceError>& errors,
                          const std::function<bool()>& stop) {
    ImpactReport report;
    report.Reference = serial;
    report.Since = since;
    for (const ReferenceError& e : errors) {
        report.ErrorText += (report.ErrorText.empty() ? "" : ", ") +
                            (e.Range.empty() ? e.Text : e.Range + ": " + e.Text);
    }
    RecordReader::Only checks;
    checks.Change = "check at test points";
    // Whatever the record source returns is kept as the report's problem; stop is asked before
    // each record, and returning false ends the reading early.
    report.Problem = records(checks, [&](const std::string&, const Json& r) {
        if (stop && stop()) {
            report.Stopped = true;
            return false;
        }
        // The change is tested here as well as in the filter; since is compared as text against
        // the date from DateOf.
        if (JsonString(r, "change") != "check at test points" ||
            JsonString(JsonMember(r, "reference"), "serial") != serial || DateOf(r) < since) {
            return true;
        }
        ++report.Runs;
        if (auto turned = Reassess(r, errors)) {
            report.Turned.push_back(*turned);
        } else {
            ++report.Standing;
        }
        return true;
    });
    return report;
}

Json ImpactJson(const ImpactReport& report) {
    Json turned = Json::array();
    for (const ImpactRun& r : report.Turned) {
        Json points = Json::array();
        for (const ImpactPoint& p : r.Points) {
            // correctedError is rounded to five decimals for the JSON output.
            points.push_back({{"side", p.Side},
                              {"percent", p.Percent},
                              {"applied", p.Applied},
                              {"corrected", p.Corrected},
                              {"unit", p.Unit},
                              {"error", p.Error},
                              {"correctedError", std::round(p.CorrectedError * 1e5) / 1e5},
                              {"was", p.Was},
                              {"is", p.Is}});
        }
        turned.push_back({{"run", r.Run},
                          {"tag", r.Tag},
                          {"order", r.Order},
                          {"time", r.Time},
                          {"certificate", r.Certificate},
                          {"range", r.Range},
                          {"asFound", {{"was", r.AsFoundWas}, {"is", r.AsFoundIs}}},
                          {"asLeft", {{"was", r.AsLeftWas}, {"is", r.AsLeftIs}}},
                          {"points", points}});
    }
    return {{"reference", report.Reference}, {"since", report.Since},
            {"error", report.ErrorText},     {"runs", report.Runs},
            {"standing", report.Standing},   {"turned", turned}};
}

QByteArray ImpactPdf(const ImpactReport& report) {
    // Every text taken from the records is HTML-escaped before it enters the page.
    QString html = QStringLiteral("<h2>Impact of reference %1</h2><p>Its error as found: %2. "
                                  "Checks with it since %3: %4; their verdicts stand for %5, "
                                  "and turn for %6.</p>")
                       .arg(Html(report.Reference), Html(report.ErrorText), Html(report.Since))
                       .arg(report.Runs)
                       .arg(report.Standing)
                       .arg(report.Turned.size());
    html += QStringLiteral("<table border='1' cellspacing='0' cellpadding='3'><tr><th>Tag</th>"
                           "<th>Order</th><th>Certificate</th><th>Checked</th><th>As found</th>"
                           "<th>As left</th><th>Points that turn</th></tr>");
    for (const ImpactRun& r : report.Turned) {
        QString points;
        for (const ImpactPoint& p : r.Points) {
            points += QStringLiteral("%1 %2 %: %3 \u2192 %4 (%5 % \u2192 %6 % of span)<br/>")
                          .arg(Html(p.Side))
                          .arg(p.Percent, 0, 'f', 1)
                          .arg(Html(p.Was), Html(p.Is))
                          .arg(p.Error, 0, 'f', 4)
                          .arg(p.CorrectedError, 0, 'f', 4);
        }
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5 \u2192 "
                               "%6</td><td>%7 \u2192 %8</td><td>%9</td></tr>")
                    .arg(Html(r.Tag), Html(r.Order), Html(r.Certificate), Html(r.Time),
                         Html(r.AsFoundWas), Html(r.AsFoundIs), Html(r.AsLeftWas), Html(r.AsLeftIs),
                         points);
    }
    html += QStringLiteral("</table>");
    // The PDF is written into an in-memory buffer, never to a file; QTextDocument::print lays the
    // HTML out over as many A4 pages as it needs.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QPdfWriter writer(&device);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Impact of reference ") +
                    QString::fromStdString(report.Reference));
    QTextDocument page;
    page.setHtml(html);
    page.print(&writer);
    return bytes;
}

} // namespace zx
