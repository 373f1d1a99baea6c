// zentrix-cli due and impact: what a quality engineer asks of the records after the fact.
#include "AfterTheFact.h"
#include "Cli.h"
#include "Files.h"
#include "ModuleOperation.h"
#include "PlantRecords.h"
#include "RecordBook.h"
#include "ReferenceRegister.h"
#include "SystemEnd.h"

#include <QUuid>

#include <cstdio>

namespace zx {
namespace {

// Each row becomes one CSV record, its fields passed through CsvText and joined by commas.
void PrintCsv(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) {
        std::string line;
        for (const std::string& field : row) {
            line += (line.empty() ? "" : ",") + CsvText(field);
        }
        // CRLF ends every record, as RFC 4180 sets for CSV.
        std::fputs((line + "\r\n").c_str(), stdout);
    }
}

} // namespace

// Picks the records a command reads: the station's own folder by default, or the plant database
// with --db. On failure it fills why and exit and returns nullopt.
std::optional<RecordSource> AskedRecords(const Arguments& a, std::string& why, int& exit) {
    if (!a.Flag("db")) {
        return StationRecords(RecordBook::DefaultFolder());
    }
    std::string stationFile;
    const std::string db = StationDatabase(&stationFile);
    if (db.empty()) {
        // An empty out-argument means nothing names a database, a mistake in how the command was
        // given (Usage). Otherwise its text is passed on as the reason and the exit is
        // RecordsFailed.
        exit = stationFile.empty() ? Usage : RecordsFailed;
        why = stationFile.empty() ? "this station names no plant's database: set "
                                    "ZENTRIX_RECORDS_DB, or \"recordsDatabase\" in its station.json"
                                  : stationFile;
        return std::nullopt;
    }
    // SystemEndAsked is handed on so a long read of the plant database can stop on a signal.
    return PlantRecordsAt(db, SystemEndAsked);
}

int RunDue(const Arguments& a) {
    Report out(a.Json);
    out.Object()["command"] = "due";
    if (a.Json && a.Flag("csv")) {
        return out.Print(Usage, "--json and --csv are two ways to print: give one");
    }
    std::string why;
    // Without --within (or "0d"): what is due today or overdue.
    const std::string asked = a.Value("within").value_or("0d");
    std::optional<CalibrationInterval> within;
    // "0d" and "0" both mean no interval, so until is today. Any other value must parse; for
    // example, --within 30d makes until whatever DateAfter gives for today plus that interval.
    if (asked != "0d" && asked != "0") {
        within = ParseInterval(asked, why);
        if (!within) {
            return out.Print(Usage, "--within: " + why);
        }
    }
    const std::string today = LocalDate();
    const std::string until = within ? DateAfter(today, *within) : today;
    int exit = Done;
    const auto source = AskedRecords(a, why, exit);
    if (!source) {
        return out.Print(exit, why);
    }
    DueList list;
    bool stopped = false;
    RecordReader::Only checks;
    // Only run records whose change is the check at test points feed the due list.
    checks.Change = "check at test points";
    const std::string problem = (*source)(checks, [&](const std::string&, const Json& r) {
        // Returning false asks the reader to stop. The signal is tested again after the read, in
        // case it came after the last record.
        if (SystemEndAsked()) {
            stopped = true;
            return false;
        }
        list.Take(r);
        return true;
    });
    if (stopped || SystemEndAsked()) {
        // A partial read could leave items out, so nothing is listed rather than a short list.
        return out.Print(Interrupted, "ended by a signal; nothing is listed");
    }
    if (!problem.empty()) {
        return out.Print(RecordsFailed, problem);
    }
    const std::vector<DueItem> due = list.Due(today, until);
    Json items = Json::array();
    // The nine header columns follow the order of each pushed row and of the JSON item keys.
    std::vector<std::vector<std::string>> rows = {
        {"tag", "due", "state", "checked", "outcome", "interval", "certificate", "order", "run"}};
    for (const DueItem& d : due) {
        const std::string state = d.Overdue ? "overdue" : "due";
        items.push_back({{"tag", d.Tag},
                         {"due", d.Due},
                         {"state", state},
                         {"checked", d.Checked},
                         {"outcome", d.Outcome},
                         {"interval", d.Interval},
                         {"certificate", d.Certificate},
                         {"order", d.Order},
                         {"run", d.Run}});
        rows.push_back(
            {d.Tag, d.Due, state, d.Checked, d.Outcome, d.Interval, d.Certificate, d.Order, d.Run});
        out.Line(d.Tag, state + " " + d.Due + "  (checked " + d.Checked + ", " + d.Outcome +
                            ", every " + d.Interval + ", certificate " + d.Certificate + ")");
    }
    // The CSV path returns without out.Print, so the exit code only tells whether writing to
    // stdout failed.
    if (a.Flag("csv")) {
        PrintCsv(rows);
        std::string lost;
        return OutputFailed(lost) ? OutputLost : Done;
    }
    out.Object()["today"] = today;
    out.Object()["until"] = until;
    out.Object()["due"] = items;
    if (due.empty()) {
        out.Line("due", "nothing due until " + until);
    }
    return out.Print(Done, "");
}

int RunImpact(const Arguments& a) {
    Report out(a.Json);
    out.Object()["command"] = "impact";
    if (a.Json && a.Flag("csv")) {
        return out.Print(Usage, "--json and --csv are two ways to print: give one");
    }
    const auto serial = a.Value("reference");
    const auto since = a.Value("since");
    const auto found = a.Value("error");
    // An empty --reference counts as missing.
    if (!serial || serial->empty() || !since || !found) {
        return out.Print(Usage, "give the reference, the day since and its error: --reference "
                                "SERIAL --since YYYY-MM-DD --error +0.03%");
    }
    if (!IsCalendarDate(*since)) {
        return out.Print(Usage,
                         "--since is a day of the calendar, YYYY-MM-DD, not \"" + *since + "\"");
    }
    std::string why;
    const std::vector<ReferenceError> errors = ParseReferenceErrors(*found, why);
    // An empty list is the parse's only sign of failure, and why says what was wrong.
    if (errors.empty()) {
        return out.Print(Usage, "--error: " + why);
    }
    const auto pdf = a.Value("pdf");
    int exit = Done;
    const auto source = AskedRecords(a, why, exit);
    if (!source) {
        return out.Print(exit, why);
    }
    // The stop predicate lets the assessment end early. Stopped then says so, and nothing is
    // printed or recorded.
    const ImpactReport report = AssessImpact(*source, *serial, *since, errors, SystemEndAsked);
    if (report.Stopped || SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; nothing is reported");
    }
    if (!report.Problem.empty()) {
        return out.Print(RecordsFailed, report.Problem);
    }
    // The assessment is itself a record: what was asked, and what it found.
    RecordBook book(RecordBook::DefaultFolder(), "zentrix-cli");
    Json turned = Json::array();
    for (const ImpactRun& r : report.Turned) {
        turned.push_back(r.Run);
    }
    RecordPlace place;
    // A fresh run id without braces, in the form the sign command printed below takes.
    const std::string run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    place.Context = {{"run", run}};
    // What was asked, as every run record holds it: the assessment can be signed as one.
    book.WriteRun(place, {{"change", "impact assessed"},
                          {"asked", {{"reference", *serial}, {"since", *since}, {"error", *found}}},
                          {"reference", *serial},
                          {"since", *since},
                          {"error", report.ErrorText},
                          {"source", a.Flag("db") ? "plant" : "station"},
                          {"runs", report.Runs},
                          {"standing", report.Standing},
                          {"turned", turned}});
    // Records are finished before any output. A failure is reported only at the end, so the
    // findings are still printed or drawn.
    const auto unwritten = FinishRecords(book, "zentrix-cli");
    if (pdf) {
        const QByteArray bytes = ImpactPdf(report);
        // An empty PDF and a failed write both exit OutputLost. Every earlier failure has already
        // returned, so why is empty here unless WriteNewFile set it, hence the fallback text. The
        // record is already written by this point.
        if (bytes.isEmpty() ||
            !WriteNewFile(*pdf, std::string_view(bytes.constData(), bytes.size()), Taking::NewOnly,
                          why)) {
            return out.Print(OutputLost, why.empty() ? *pdf + ": cannot be drawn" : why);
        }
    }
    if (a.Flag("csv")) {
        std::vector<std::vector<std::string>> rows = {
            {"tag", "order", "certificate", "run", "time", "range", "asFoundWas", "asFoundIs",
             "asLeftWas", "asLeftIs", "side", "percent", "applied", "corrected", "unit", "error",
             "correctedError"}};
        // The same numbers as the JSON gives, each point a row beside its run.
        for (const Json& r : ImpactJson(report)["turned"]) {
            for (const Json& p : r["points"]) {
                std::vector<std::string> row;
                for (const char* key : {"tag", "order", "certificate", "run", "time", "range"}) {
                    row.push_back(JsonString(r, key));
                }
                for (const char* side : {"asFound", "asLeft"}) {
                    row.push_back(JsonString(r[side], "was"));
                    row.push_back(JsonString(r[side], "is"));
                }
                row.push_back(JsonString(p, "side"));
                for (const char* key :
                     {"percent", "applied", "corrected", "unit", "error", "correctedError"}) {
                    // Strings are taken as they stand so they are not quoted as JSON; numbers and
                    // other values go through JsonText.
                    row.push_back(p[key].is_string() ? p[key].get<std::string>()
                                                     : JsonText(p[key]));
                }
                rows.push_back(row);
            }
        }
        PrintCsv(rows);
    } else {
        // The whole object is replaced by the impact JSON, so command and run are set again after
        // it.
        out.Object() = ImpactJson(report);
        out.Object()["command"] = "impact";
        out.Object()["run"] = run;
        for (const ImpactRun& r : report.Turned) {
            // A run without a tag is shown by its run id.
            out.Line(r.Tag.empty() ? r.Run : r.Tag,
                     "as found " + r.AsFoundWas + " -> " + r.AsFoundIs + ", as left " +
                         r.AsLeftWas + " -> " + r.AsLeftIs + "  (certificate " + r.Certificate +
                         (r.Order.empty() ? "" : ", order " + r.Order) + ")");
        }
        out.Line("impact", std::to_string(report.Turned.size()) + " of " +
                               std::to_string(report.Runs) + " checks with " + *serial + " since " +
                               *since + " turn; " + std::to_string(report.Standing) + " stand");
        out.Line("run",
                 run + " (signed with: zentrix-cli sign --run " + run + " --meaning reviewed)");
    }
    // Reached after the output is built, so the findings still print while the exit says the
    // record was lost.
    if (!unwritten.empty()) {
        return out.Print(RecordsFailed,
                         "the assessment's record was not written: " + unwritten.front().Reason);
    }
    // As with the due list, the CSV path skips out.Print, and the exit depends only on whether
    // writing to stdout failed.
    if (a.Flag("csv")) {
        std::string lost;
        return OutputFailed(lost) ? OutputLost : Done;
    }
    return out.Print(Done, "");
}

} // namespace zx
