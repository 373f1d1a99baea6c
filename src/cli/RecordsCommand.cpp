// zentrix-cli records: the records of changes, as JSON lines or as CSV for people.
#include "Cli.h"
#include "TagList.h"

#include "ChangeRecord.h"
#include "PlantRecords.h"
#include "RangeTables.h"
#include "RecordReader.h"
#include "SystemEnd.h"

#include <cstdio>

namespace zx {
namespace {

// A number as JSON writes it, whatever the locale.
std::string CsvNumber(const Json& value) {
    // Any non-number gives an empty cell; JsonText is what keeps the decimal point the same in
    // every locale.
    return value.is_number() ? JsonText(value) : std::string();
}

// The module's answer where it gave one, else what was asked.
const Json& Told(const Json& answer, const char* answered, const Json& request, const char* asked) {
    // Only a null answer member falls back to the request, so a false or 0 in the answer still
    // wins.
    const Json& a = JsonMember(answer, answered);
    return a.is_null() ? JsonMember(request, asked) : a;
}

// The order here must match, one for one, the cells that CsvRow and StateCells write.
constexpr const char* CsvHeader =
    "time,user,machine,program,port,device,version,change,range,minimum,maximum,invert,"
    "dacCode,mode,outcome,late,tag,operator,order,configurationFile,configurationDigest,"
    "foundInputRange,foundInputMin,foundInputMax,foundOutputRange,foundOutputMin,"
    "foundOutputMax,foundInvert,foundMode,leftInputRange,leftInputMin,leftInputMax,"
    "leftOutputRange,leftOutputMin,leftOutputMax,leftInvert,leftMode,run";

// A module's state as a run record keeps it (asFound, asLeft), in the CSV's nine columns.
std::string StateCells(const Json& state) {
    // The commas are written even when a cell is empty, so the found and left columns stay
    // aligned. invert is "yes" or "no" only when it is a boolean.
    const Json& in = JsonMember(state, "input");
    const Json& out = JsonMember(state, "output");
    const Json& invert = JsonMember(out, "invert");
    return CsvText(JsonString(in, "range")) + "," + CsvNumber(JsonMember(in, "min")) + "," +
           CsvNumber(JsonMember(in, "max")) + "," + CsvText(JsonString(out, "range")) + "," +
           CsvNumber(JsonMember(out, "min")) + "," + CsvNumber(JsonMember(out, "max")) + "," +
           (invert.is_boolean() ? (invert.get<bool>() ? "yes" : "no") : "") + "," +
           CsvText(JsonString(state, "mode"));
}

// The request's code decides which cells are filled. Input codes take the caption from InputRanges
// and output codes from OutputRanges; any other code, or -1 when the code is missing, leaves the
// range empty. Limits apply to programming an input range and to every output change, invert only
// to output changes, the DAC code only to the two output writes, and the mode only to
// cmdSetCalMode.
std::string CsvRow(const Json& r) {
    const Json& request = JsonMember(r, "request");
    const Json& answer = JsonMember(r, "answer");
    const int code = JsonMember(request, "code").is_number_integer()
                         ? JsonMember(request, "code").get<int>()
                         : -1;
    const bool input =
        code == cmdCalInputZero || code == cmdCalInputFull || code == cmdProgramInputRange;
    const bool output =
        code == cmdWriteOutputZero || code == cmdWriteOutputFull || code == cmdProgramOutputRange;
    std::string range;
    if (const Json& rc = Told(answer, "RangeCode", request, "Range"); rc.is_number_integer()) {
        const int c = rc.get<int>();
        // The range-code checks guard the table index against codes out of range.
        if (input && IsInputRangeCode(c)) {
            range = InputRanges[static_cast<std::size_t>(c)].Caption;
        } else if (output && IsOutputRangeCode(c)) {
            range = OutputRanges[static_cast<std::size_t>(c)].Caption;
        }
    }
    const bool limits = code == cmdProgramInputRange || output;
    std::string invert;
    if (output) {
        const Json& i = Told(answer, "Invert", request, "Invert");
        // Invert may be a boolean or a number, and any non-zero number reads as "yes".
        invert = i.is_boolean()  ? (i.get<bool>() ? "yes" : "no")
                 : i.is_number() ? (i.get<double>() != 0 ? "yes" : "no")
                                 : "";
    }
    std::string dac;
    if (code == cmdWriteOutputZero || code == cmdWriteOutputFull) {
        // For a zero write the DAC code comes from the answer's ZeroCode, for a full write from
        // FullCode, and otherwise from the request's DacCode.
        dac = CsvNumber(
            Told(answer, code == cmdWriteOutputZero ? "ZeroCode" : "FullCode", request, "DacCode"));
    }
    std::string mode;
    if (code == cmdSetCalMode) {
        const Json& m = Told(answer, "CalMode", request, "CalMode");
        mode = m.is_number() ? (m.get<double>() != 0 ? "CAL" : "RUN") : "";
    }
    // How it ended, in words; records of older programs said "no response" in the answer.
    std::string outcome = JsonString(r, "outcome");
    // Without an outcome member, a string answer is taken as the outcome and any other answer as
    // "answered".
    if (outcome.empty()) {
        outcome = answer.is_string() ? answer.get<std::string>() : "answered";
    }
    // A reply whose Status is 0 counts as refused, even though the module answered.
    if (outcome == "answered" && JsonMember(answer, "Status").is_number() &&
        JsonMember(answer, "Status").get<double>() == 0) {
        outcome = "refused";
    }
    // The reason is appended for "unknown", and for any record with an "asked" member that did not
    // pass. For example, "failed" becomes "failed: <reason>".
    if (outcome == "unknown" || (!JsonMember(r, "asked").is_null() && outcome != "passed")) {
        outcome += ": " + JsonString(r, "reason");
    }
    const Json& late = JsonMember(r, "late");
    std::string row;
    for (const char* key : {"time", "user", "machine", "program", "port", "device", "version"}) {
        row += CsvText(JsonString(r, key)) + ",";
    }
    // The change's name falls back to the command's name for the code; a missing code (-1) is cast
    // to 255.
    row += CsvText(
               JsonString(r, "change", std::string(CommandName(static_cast<std::uint8_t>(code))))) +
           ",";
    row += CsvText(range) + ",";
    row += (limits ? CsvNumber(Told(answer, "MinValue", request, "Minimum")) : "") + ",";
    row += (limits ? CsvNumber(Told(answer, "MaxValue", request, "Maximum")) : "") + ",";
    row += invert + "," + dac + "," + mode + "," + CsvText(outcome) + ",";
    // late is "yes" only when it is the boolean true; otherwise the cell is empty.
    row += late.is_boolean() && late.get<bool>() ? "yes" : "";
    for (const char* key :
         {"tag", "operator", "order", "configurationFile", "configurationDigest"}) {
        row += "," + CsvText(JsonString(r, key));
    }
    row += "," + StateCells(JsonMember(r, "asFound")) + "," + StateCells(JsonMember(r, "asLeft"));
    row += "," + CsvText(JsonString(r, "run"));
    return row;
}

const char* const NoDatabase =
    "this station names no plant's database: set ZENTRIX_RECORDS_DB (a libpq connection string "
    "without its password, or service=NAME), or \"recordsDatabase\" in zentrix/station.json of "
    "the user's configuration folder; the password belongs in ~/.pgpass";

// The plant's database as the station names it; empty with the reason where its station file
// was refused, empty alone where none is named.
std::string PlantDatabase(std::string& problem) {
    return StationDatabase(&problem);
}

// records --verify: the chain of every month walked; the first line altered, removed or inserted
// named with its file and line.
int VerifyRecords(const Arguments& a, Report& out) {
    // The local chain is checked first; the plant's copy is compared only when that check found
    // nothing wrong and --db was given.
    const RecordReader::Verified v = RecordReader::Verify(RecordBook::DefaultFolder());
    if (v.Problem.empty() && v.ReadProblem.empty() && a.Flag("db")) {
        // The station's lines against the plant's copy of them, both ways.
        std::string problem;
        const std::string database = PlantDatabase(problem);
        if (database.empty()) {
            // With no database named and no problem, this is a usage error; when the station file
            // was refused, it is RecordsFailed with that file's reason.
            return out.Print(problem.empty() ? Usage : RecordsFailed,
                             problem.empty() ? NoDatabase : problem);
        }
        std::uint64_t compared = 0;
        const std::string differs =
            ComparePlant(RecordBook::DefaultFolder(), database, compared, problem, SystemEndAsked);
        // A signal is checked before the compared count is reported, since the comparison may have
        // stopped early.
        if (SystemEndAsked()) {
            return out.Print(Interrupted, "ended by a signal; nothing was compared to the end");
        }
        out.Object()["comparedWithPlant"] = compared;
        out.Line("Compared with the plant", std::to_string(compared) + " lines forwarded");
        if (!problem.empty()) {
            return out.Print(RecordsFailed, problem);
        }
        if (!differs.empty()) {
            out.Object()["problem"] = differs;
            out.Line("Found", differs);
            return out.Print(RecordsAltered, differs);
        }
    }
    // Reached when the chain had a problem, when --db was not given, or when the plant agreed. A
    // read problem outranks an alteration.
    out.Object()["lines"] = v.Lines;
    out.Object()["unchained"] = v.Unchained;
    out.Object()["held"] = v.Held;
    out.Line("Chained lines", std::to_string(v.Lines) + ", each naming the one before it");
    if (v.Unchained > 0) {
        out.Line("Unchained past",
                 std::to_string(v.Unchained) +
                     " lines written before the chain began, accepted as they are");
    }
    if (v.Held > 0) {
        out.Line("Held aside",
                 std::to_string(v.Held) + " lines, chained when the next writer takes them in");
    }
    if (!v.ReadProblem.empty()) {
        return out.Print(RecordsFailed, v.ReadProblem);
    }
    if (!v.Problem.empty()) {
        out.Object()["problem"] = v.Problem;
        out.Line("Found", v.Problem);
        return out.Print(RecordsAltered, v.Problem);
    }
    out.Line("Found", "nothing altered, removed or inserted");
    return out.Print(Done, {});
}

// records --push: what the station owes the plant's database sent now, and what is still owed
// said.
int PushRecords(Report& out) {
    std::string problem;
    const std::string database = PlantDatabase(problem);
    if (database.empty()) {
        return out.Print(problem.empty() ? Usage : RecordsFailed,
                         problem.empty() ? NoDatabase : problem);
    }
    const std::filesystem::path folder = RecordBook::DefaultFolder();
    // Owed lines are counted after the push, so "owed" is what is still left once this run has
    // sent what it could.
    const Pushed sent = PushOwed(folder, database, SystemEndAsked, problem);
    const Owed owed = OwedLines(folder);
    out.Object()["forwarded"] = sent.Forwarded;
    out.Object()["alreadyThere"] = sent.AlreadyThere;
    out.Object()["setAside"] = sent.SetAside;
    out.Object()["owed"] = owed.Lines;
    out.Line("Forwarded", std::to_string(sent.Forwarded) + " records taken by the database" +
                              (sent.AlreadyThere > 0
                                   ? " (" + std::to_string(sent.AlreadyThere) + " it had already)"
                                   : ""));
    for (const std::string& aside : sent.SetAside) {
        out.Line("Set aside", aside);
    }
    out.Line("Still owed", std::to_string(owed.Lines) + " records" +
                               (owed.Lines > 0 ? ", from " + owed.Oldest : ""));
    // Every summary line is already written before this exit. The order of exits is: signal, then
    // a problem or any owed line (RecordsFailed), then Done.
    if (SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; the records forwarded are whole");
    }
    if (!problem.empty() || owed.Lines > 0) {
        return out.Print(RecordsFailed, problem.empty()
                                            ? "records are still owed to the plant's database"
                                            : problem);
    }
    return out.Print(Done, {});
}

} // namespace

int RunRecords(const Arguments& a) {
    Report out(a.Json);
    out.Object()["command"] = "records";
    RecordReader::Window window;
    // Only --until passes true to ParseIsoTime. A value that does not parse ends the run with
    // Usage before anything is read.
    for (auto [option, bound, upper] :
         {std::tuple{"since", &window.Since, false}, std::tuple{"until", &window.Until, true}}) {
        const auto text = a.Value(option);
        if (!text) {
            continue;
        }
        *bound = ParseIsoTime(*text, upper);
        if (!*bound) {
            return out.Print(Usage, "--since and --until take an ISO 8601 date or time, such "
                                    "as 2026-12-01 or 2026-12-01T08:30:00+01:00");
        }
    }
    // The records of one module, order or port: exact matches, so that A-10 is not A-100.
    std::vector<std::pair<const char*, std::string>> only;
    // --tag and --order are compared whole against each record's member inside the print callback.
    for (const char* key : {"tag", "order"}) {
        if (const auto value = a.Value(key)) {
            only.emplace_back(key, *value);
        }
    }
    // The port must parse to exactly one number, which is stored as "COM" followed by that number
    // (3 becomes "COM3") to match the records' port member.
    if (const auto given = a.Value("port")) {
        std::string problem;
        const auto port = ParsePortList(*given, problem);
        if (!port || port->size() != 1) {
            return out.Print(Usage, "--port takes one port, N or COMN");
        }
        only.emplace_back("port", "COM" + std::to_string(port->front()));
    }
    // --verify and --push return here, so the window and filters parsed above have no bearing on
    // them, and --csv is never checked against --json for them.
    if (a.Flag("verify")) {
        return VerifyRecords(a, out);
    }
    if (a.Flag("push")) {
        return PushRecords(out);
    }
    const bool csv = a.Flag("csv");
    if (csv && a.Json) {
        return out.Print(Usage, "--csv and --json are two ways to print: give one");
    }
    if (csv) {
        // CSV rows end in CRLF, as RFC 4180 has them.
        std::fputs((std::string(CsvHeader) + "\r\n").c_str(), stdout);
    }
    // The index gets tag and order as well; the callback still checks the exact match on every
    // record it receives.
    RecordReader::Only index;
    index.Tag = a.Value("tag").value_or("");
    index.Order = a.Value("order").value_or("");
    std::string outputProblem;
    bool interrupted = false;
    // Returning false stops the reading, which happens on a signal or a failed write. Returning
    // true goes on to the next record, whether this one was printed or skipped by a filter.
    const auto print = [&](const std::string& line, const Json& record) {
        if (SystemEndAsked()) {
            interrupted = true;
            return false;
        }
        for (const auto& [key, value] : only) {
            if (JsonString(record, key) != value) {
                return true;
            }
        }
        // Without --csv, the record's line is printed exactly as it was read, whether or not
        // --json was given.
        std::fputs(csv ? (CsvRow(record) + "\r\n").c_str() : (line + "\n").c_str(), stdout);
        if (std::ferror(stdout) != 0) {
            OutputFailed(outputProblem);
            return false;
        }
        return true;
    };
    std::string problem;
    if (a.Flag("db")) {
        const std::string db = PlantDatabase(problem);
        if (db.empty()) {
            std::fprintf(stderr, "zentrix-cli: %s\n",
                         (problem.empty() ? NoDatabase : problem).c_str());
            return problem.empty() ? Usage : RecordsFailed;
        }
        std::string port;
        for (const auto& [key, value] : only) {
            if (std::string_view(key) == "port") {
                port = value;
            }
        }
        // With --db the records come from the plant's database, and the port filter is also handed
        // to ReadPlant.
        problem = ReadPlant(db, window, index, port, print, SystemEndAsked);
    } else {
        problem = RecordReader::Read(
            RecordBook::DefaultFolder(), window, print,
            [](const std::string& broken) {
                // Lines that the reader reports as broken go to stderr as they come, apart from
                // the records on stdout.
                std::fprintf(stderr, "zentrix-cli: records: %s\n", broken.c_str());
            },
            index);
    }
    // The order of exits is: output failure (OutputLost), then a signal, then the reading's
    // problem. OutputFailed also flushes stdout, which catches write errors that ferror had not
    // yet seen.
    if (!outputProblem.empty() || OutputFailed(outputProblem)) {
        std::fprintf(stderr, "zentrix-cli: the output could not be written: %s\n",
                     outputProblem.c_str());
        return OutputLost;
    }
    if (interrupted || SystemEndAsked()) {
        std::fprintf(stderr, "zentrix-cli: ended by a signal; the records printed are whole\n");
        return Interrupted;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", problem.c_str());
        return RecordsFailed;
    }
    return Done;
}

} // namespace zx
