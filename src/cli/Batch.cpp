// zentrix-cli save, apply and verify: a module's configuration kept in a file, applied to many
// modules at once and verified against it.
#include "Batch.h"

#include "ChangeRecord.h"
#include "Cli.h"
#include "Configuration.h"
#include "ModuleText.h"
#include "NumberFormat.h"
#include "RangeTables.h"
#include "SystemEnd.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace zx {
namespace {

// Gives an empty string for an index past the end, so a missing file name reads as empty text.
std::string Word(const Options& o, std::size_t i) {
    return i < o.Words.size() ? o.Words[i] : "";
}

// A module's state as read: what "as found" and "as left" say.
struct ModuleState {
    // Raw version text as the module sent it; Latin1ToUtf8 converts it wherever it goes into JSON.
    std::string Version;
    InputRangeStatus In;
    OutputRangeStatus Out;
    // Nonzero means the module reported calibration mode; StateJson turns it into ModeText's
    // words.
    std::uint8_t CalMode = 0;
};

// The same shape serves for both asFound and asLeft, so a record's two states can be compared
// field by field.
Json StateJson(const ModuleState& s) {
    return {{"version", Latin1ToUtf8(s.Version)},
            {"mode", ModeText(s.CalMode != 0)},
            {"input", InputStatusJson(s.In)},
            {"output", OutputStatusJson(s.Out)},
            {"TA", JsonNumber(s.Out.TA)},
            {"TCAL", JsonNumber(s.Out.TCAL)},
            {"temperatureUnit", "°C"}};
}

// A range code inside the table becomes its caption and anything else stays the bare number, so an
// unknown code is still shown: code 99 in a shorter table gives 99.
template <typename Table> Json Caption(const Table& table, int code) {
    return code >= 0 && code < static_cast<int>(table.size())
               ? Json(std::string(table[static_cast<std::size_t>(code)].Caption))
               : Json(code);
}

// Each field where the module differs from the file: field, file, module.
class Differences {
public:
    // Only unequal pairs are kept, so an empty List means the module matched every field compared.
    void Add(const char* field, const Json& file, const Json& module) {
        if (file != module) {
            List.push_back({{"field", field}, {"file", file}, {"module", module}});
        }
    }
    void Input(const Configuration& c, const InputRangeStatus& s) {
        // Range captions are compared, not raw codes, so the record names the ranges in words.
        Add("input.range", Caption(InputRanges, c.InputRange), Caption(InputRanges, s.RangeCode));
        Add("input.min", JsonNumber(c.InputMin), JsonNumber(s.MinValue));
        Add("input.max", JsonNumber(c.InputMax), JsonNumber(s.MaxValue));
    }
    void Output(const Configuration& c, const OutputRangeStatus& s) {
        Add("output.range", Caption(OutputRanges, c.OutputRange),
            Caption(OutputRanges, s.RangeCode));
        Add("output.min", JsonNumber(c.OutputMin), JsonNumber(s.MinValue));
        Add("output.max", JsonNumber(c.OutputMax), JsonNumber(s.MaxValue));
        // The module's invert byte is compared as a bool, so any nonzero value matches a file's
        // true.
        Add("output.invert", c.Invert, s.Invert != 0);
    }
    // In words: "input.min file -5.0, module -10.0; ...".
    std::string Text() const {
        std::string text;
        // Every entry after the first is preceded by "; ".
        for (const Json& d : List) {
            text += (text.empty() ? "" : "; ") + d["field"].get<std::string>() + " file " +
                    Shown(d["file"]) + ", module " + Shown(d["module"]);
        }
        return text;
    }
    // JSON array of {field, file, module} objects; it goes as it stands into records and JSON
    // lines.
    Json List = Json::array();

private:
    // Strings are shown without quotes; other values go through JsonText.
    static std::string Shown(const Json& v) {
        return v.is_string() ? v.get<std::string>() : JsonText(v);
    }
};

enum class Verdict { Passed, Failed, NotAnswering, NotOpened, Interrupted };

const char* VerdictText(Verdict v) {
    switch (v) {
    case Verdict::Passed:
        return "passed";
    case Verdict::Failed:
        return "failed";
    case Verdict::NotAnswering:
        return "not answering";
    case Verdict::NotOpened:
        return "not opened";
    case Verdict::Interrupted:
        return "interrupted";
    }
    // Reached only for a value outside the enumerators, which then reads as failed.
    return "failed";
}

// What became of one module.
struct ModuleResult {
    int Com = 0;
    std::string Tag;
    std::string Device;
    Verdict What = Verdict::Failed;
    // Starts as Done and is overwritten by End or by a failed open; a passed module keeps Done.
    int Exit = Done;
    std::string Reason;
    std::string FailedStep;
    std::string Version; // as the module sent it
    Differences Differ;
    Json AsFound, AsLeft; // null when not read
    // Set only by save, from the as-found state.
    std::optional<Configuration> Saved;
};

// Everything the modules of a run share.
struct BatchSetup {
    std::string Command; // "save", "apply", "verify"
    std::optional<ConfigurationFile> File;
    // Null unless the command is apply and --no-record was not given; RunBatch owns the book.
    RecordBook* Book = nullptr;
    PortNamespace Ports = PortNamespace::ForCurrentUser();
    bool Trace = false;
    std::string Operator;
    std::string Order;
    // A fresh UUID for each RunBatch call, written into the record context of every module in the
    // run.
    std::string Run; // names the run in its records: the modules applied together
};

// One module's run, on a thread of its own with its own engine: the module answers at its pace
// and nothing of it waits for another module.
class ModuleJob {
public:
    using StepSaid = std::function<void(const std::string&)>;
    // Keeps setup by reference, so the BatchSetup must outlive the job; step is called as each
    // stage begins.
    ModuleJob(const BatchSetup& setup, int com, std::string tag, StepSaid step)
        : S_(setup), Step_(std::move(step)) {
        R.Com = com;
        R.Tag = std::move(tag);
    }

    void Run() {
        {
            SystemDriverClock clock;
            // Only apply hands the session the record book, so save and verify write no change
            // records.
            Session session(clock, S_.Ports, S_.Command == "apply" ? S_.Book : nullptr, S_.Trace);
            {
                const std::lock_guard lock(Mutex_);
                // Published under the mutex, so Interrupt on the main thread sees either this
                // session or null.
                Live_ = &session;
            }
            Work(session);
            // This lock is declared after the session, so it is released before the session is
            // destroyed. Live_ is cleared while it is held, and Interrupt therefore never reaches
            // a destroyed session.
            const std::lock_guard lock(Mutex_);
            Live_ = nullptr;
        } // the port closes here: a change cut off by a signal is recorded before the run's line
        if (S_.Command == "apply" && S_.Book != nullptr) {
            RecordRun();
        }
    }
    // From the main thread, on a signal: the wait under way ends, nothing more is sent.
    void Interrupt() {
        const std::lock_guard lock(Mutex_);
        if (Live_ != nullptr) {
            Live_->InterruptSoon();
        }
    }

    // The main thread reads this only after the worker thread has finished.
    ModuleResult R;

private:
    // Ends the module's run with an outcome the tool had for a step.
    void End(const Cli::Outcome& o, const std::string& step) {
        R.Exit = o.Code;
        R.Reason = o.Message;
        R.FailedStep = step;
        // NoAnswer and Interrupted keep verdicts of their own; every other code counts as failed.
        R.What = o.Code == NoAnswer      ? Verdict::NotAnswering
                 : o.Code == Interrupted ? Verdict::Interrupted
                                         : Verdict::Failed;
    }

    std::optional<Cli::Outcome> ReadState(Session& session, ModuleState& state) {
        Session::Answer version, in, out, mode;
        // Asked in the order version, input, output, mode; the first failing request ends the
        // read, and its outcome is returned.
        for (auto [request, answer] :
             {std::pair{Request{.Code = cmdReadVersion}, &version},
              std::pair{Request{.Code = cmdReadProgrammedInput}, &in},
              std::pair{Request{.Code = cmdReadProgrammedOutput}, &out},
              std::pair{Request{.Code = cmdQueryCalMode, .Value = 0}, &mode}}) {
            if (auto failed = Cli::Ask(session, request, *answer)) {
                return failed;
            }
        }
        // state is written only after all four answers have come, so a failed read leaves it as it
        // was.
        state = {version.Version, in.Input, out.Output, mode.CalMode};
        return std::nullopt;
    }

    // The state read into its JSON; false, the run ended at step, when it cannot be.
    bool Read(Session& session, ModuleState& state, Json& into, const char* step) {
        if (auto failed = ReadState(session, state)) {
            End(*failed, step);
            return false;
        }
        into = StateJson(state);
        return true;
    }

    // A range chosen and made permanent, each answer checked against the file.
    std::optional<Cli::Outcome> Program(Session& session, bool input) {
        const Configuration& c = S_.File->Values;
        // The file's range code is narrowed to the byte the request carries.
        const auto range = static_cast<std::uint8_t>(input ? c.InputRange : c.OutputRange);
        Session::Answer chosen, programmed;
        const Request choose{.Code = input ? cmdSelectInputRange : cmdSelectOutputRange,
                             .Range = range};
        const Request program = input ? Request{.Code = cmdProgramInputRange,
                                                .Range = range,
                                                .Minimum = c.InputMin,
                                                .Maximum = c.InputMax}
                                      : Request{.Code = cmdProgramOutputRange,
                                                .Range = range,
                                                .Minimum = c.OutputMin,
                                                .Maximum = c.OutputMax,
                                                .Invert = c.Invert};
        // The range is selected first; if the module reports a different range code, the program
        // request with the limits is never sent.
        if (auto failed = Cli::Ask(session, choose, chosen)) {
            return failed;
        }
        Differences chose;
        chose.Add(input ? "input.range" : "output.range",
                  input ? Caption(InputRanges, range) : Caption(OutputRanges, range),
                  input ? Caption(InputRanges, chosen.Input.RangeCode)
                        : Caption(OutputRanges, chosen.Output.RangeCode));
        if (!chose.List.empty()) {
            // Kept in the result so the record and JSON line show which range the module answered
            // with.
            R.Differ = chose;
            return Cli::Outcome{ModuleFailed,
                                "the module's answer differs from the request: " + chose.Text()};
        }
        if (auto failed = Cli::Ask(session, program, programmed)) {
            return failed;
        }
        Differences answered;
        if (input) {
            // Compares all input fields of the answer with the file, not only the range.
            answered.Input(c, programmed.Input);
        } else {
            answered.Output(c, programmed.Output);
        }
        if (!answered.List.empty()) {
            R.Differ = answered;
            return Cli::Outcome{ModuleFailed,
                                "the module's answer differs from the request: " + answered.Text()};
        }
        return std::nullopt;
    }

    // Whether the switches are set for the ranges the module holds; the reason when not.
    static Cli::Outcome Switches(const ModuleState& s) {
        std::string why;
        if (s.In.RangeOk == 0) {
            why = "SW1 is not set for " + std::string(InputRanges[s.In.RangeCode].Caption) +
                  ": set its levers " + Sw1Words(s.In.RangeCode);
        }
        if (s.Out.RangeOk == 0) {
            why += (why.empty() ? "" : "; ") + std::string("JP6 is not set for ") +
                   std::string(OutputRanges[s.Out.RangeCode].Caption) + ": put it in its " +
                   Jp6Needed(s.Out.RangeCode) + " position";
        }
        // With no reason a default Outcome is returned; otherwise SwitchesWrong with the text.
        return why.empty() ? Cli::Outcome{} : Cli::Outcome{SwitchesWrong, why};
    }

    // The module compared with the file, as left (or as found, for verify).
    void Verify(const ModuleState& s) {
        const Configuration& c = S_.File->Values;
        // Reset first, so differences left by an earlier step do not mix with this comparison.
        R.Differ = Differences();
        R.Differ.Input(c, s.In);
        R.Differ.Output(c, s.Out);
        if (!R.Differ.List.empty()) {
            End({ModuleFailed, "differs from " + S_.File->Name + ": " + R.Differ.Text()}, "verify");
            return;
        }
        // The switches are checked only once every value matches the file.
        if (const Cli::Outcome set = Switches(s); set.Code != Done) {
            End(set, "verify");
            return;
        }
        // The only place where verify or apply marks a module Passed; otherwise What stays Failed
        // or End sets it.
        R.What = Verdict::Passed;
    }

    void Work(Session& session) {
        // Step_ posts each stage to the progress display before the stage begins.
        Step_("opening");
        // A signal before the open means the port is never touched.
        if (SystemEndAsked()) {
            End({Interrupted, "ended by a signal before the port was opened"}, "open");
            return;
        }
        try {
            // ParsePortList allows only 1 up to HighestComNumber, and the number is cast to the
            // width that Open takes.
            session.Open(static_cast<std::uint16_t>(R.Com));
        } catch (const ComPortError& e) {
            // No state was read, so AsFound stays null and the JSON line carries no version.
            R.What = Verdict::NotOpened;
            R.Exit = PortFailed;
            R.Reason = e.what();
            R.FailedStep = "open";
            return;
        }
        R.Device = session.Port().DevicePath().toStdString();
        if (S_.Command == "apply") {
            // Set once the port is open and before anything is sent, so the changes the session
            // records afterwards carry the run's context.
            session.SetRecordContext(Context());
        }
        Step_("reading as found");
        ModuleState found;
        if (!Read(session, found, R.AsFound, "read as found")) {
            return;
        }
        R.Version = found.Version;
        if (S_.Command == "save") {
            // The file written by save is the module's as-found state, with no version to match
            // and a comment naming the port, the version text and the UTC time.
            R.Saved = Configuration{.InputRange = found.In.RangeCode,
                                    .InputMin = found.In.MinValue,
                                    .InputMax = found.In.MaxValue,
                                    .OutputRange = found.Out.RangeCode,
                                    .OutputMin = found.Out.MinValue,
                                    .OutputMax = found.Out.MaxValue,
                                    .Invert = found.Out.Invert != 0,
                                    .Version = std::nullopt,
                                    .Name = {},
                                    .Comment = "saved from the module on COM" +
                                               std::to_string(R.Com) + " (version text \"" +
                                               Latin1ToUtf8(found.Version) + "\") at " + UtcNow()};
            // save ends here: nothing is sent to the module beyond the four reads.
            R.What = Verdict::Passed;
            return;
        }
        const Configuration& c = S_.File->Values;
        // rfind at position 0 tests for a prefix: a file version "A1" accepts the module text
        // "A1.4" and refuses "B2", and a file with no version accepts any module.
        if (c.Version && found.Version.rfind(*c.Version, 0) != 0) {
            // Another kind of module: nothing of the file goes to it.
            R.Differ.Add("version", *c.Version, Latin1ToUtf8(found.Version));
            End({ModuleFailed, "its version text \"" + SafeText(found.Version) +
                                   "\" does not begin with \"" + *c.Version +
                                   "\": nothing was changed"},
                "read as found");
            // Nothing was sent, so the as-left state is the as-found one.
            R.AsLeft = R.AsFound;
            return;
        }
        // verify only compares the as-found state and sends nothing that programs the module.
        if (S_.Command == "verify") {
            Verify(found);
            return;
        }
        // Input comes before output; a failure on the input range stops before the output range is
        // touched.
        for (const bool input : {true, false}) {
            const char* step = input ? "program the input range" : "program the output range";
            Step_(input ? "programming the input range" : "programming the output range");
            if (auto failed = Program(session, input)) {
                End(*failed, step);
                // What a refusing or contradicting module holds now is still worth its record.
                ModuleState left;
                // Only for ModuleFailed, where the module did answer; if this extra read fails
                // too, AsLeft stays null.
                if (failed->Code == ModuleFailed && !ReadState(session, left)) {
                    R.AsLeft = StateJson(left);
                }
                return;
            }
        }
        Step_("reading as left");
        // A fresh read after programming, so the verification checks what the module holds and not
        // what it answered.
        ModuleState left;
        if (!Read(session, left, R.AsLeft, "read as left")) {
            return;
        }
        Step_("verifying");
        Verify(left);
    }

    // Reached only for apply, where RunBatch has always read the configuration file, so File is
    // set.
    Json Context() const {
        Json context = {{"run", S_.Run}, {"operator", S_.Operator}};
        if (!R.Tag.empty()) {
            context["tag"] = R.Tag;
        }
        if (!S_.Order.empty()) {
            context["order"] = S_.Order;
        }
        context["configurationFile"] = S_.File->Name;
        context["configurationDigest"] = S_.File->Digest;
        return context;
    }

    // Runs after the session has closed; the body carries the request, both states and the
    // differences, with the reason and failed step only when the module did not pass.
    void RecordRun() const {
        RecordPlace place;
        // The port is named as the user gave it, with the device path the open found beside it.
        place.Port = "COM" + std::to_string(R.Com);
        place.Device = R.Device;
        place.Version = R.Version;
        place.Context = Context();
        Json body = {
            {"change", "apply configuration"}, {"outcome", VerdictText(R.What)}, {"exit", R.Exit}};
        if (R.What != Verdict::Passed) {
            body["reason"] = R.Reason;
            body["failedStep"] = R.FailedStep;
        }
        body["asked"] = ConfigurationJson(S_.File->Values);
        body["asFound"] = R.AsFound;
        body["asLeft"] = R.AsLeft;
        body["differences"] = R.Differ.List;
        // Each module's job writes its own run line to the shared book.
        S_.Book->WriteRun(place, body);
    }

    const BatchSetup& S_;
    StepSaid Step_;
    std::mutex Mutex_;
    // Guarded by Mutex_; non-null only while Work runs.
    Session* Live_ = nullptr;
};

// What a person sees while the modules are served: on a terminal one line per module redrawn in
// place, otherwise a line per step.
class Progress {
public:
    Progress(bool terminal, bool quiet) : Terminal_(terminal), Quiet_(quiet) {}
    void Add(const std::string& port, const std::string& tag) {
        // Rows start as waiting and are indexed in the order Add was called, which RunBatch keeps
        // equal to the port order.
        Rows_.push_back({port, tag, "waiting"});
    }
    // Called only on the main thread, through the queued calls RunBatch sets up, so Rows_ is never
    // touched from two threads.
    void Step(std::size_t row, const std::string& step) {
        Rows_[row].Step = step;
        // With --json the rows are kept but nothing is printed, leaving stdout to the JSON lines.
        if (Quiet_) {
            return;
        }
        if (Terminal_) {
            Draw();
        } else {
            // Without a terminal every step becomes its own line, flushed at once so a log follows
            // the run as it goes.
            std::printf("%s%s: %s\n", Rows_[row].Port.c_str(), Label(Rows_[row]).c_str(),
                        step.c_str());
            std::fflush(stdout);
        }
    }
    // The screen's lines are the summary's from here on.
    void Close() {
        // CSI n F moves the cursor up to the first drawn row and CSI J clears to the end of the
        // screen, so the summary table is printed where the progress rows were.
        if (Terminal_ && Drawn_ > 0 && !Quiet_) {
            std::printf("\x1b[%zuF\x1b[J", Drawn_);
            std::fflush(stdout);
        }
    }

private:
    struct Row {
        std::string Port, Tag, Step;
    };
    static std::string Label(const Row& r) { return r.Tag.empty() ? "" : " " + r.Tag; }
    void Draw() {
        if (Drawn_ > 0) {
            std::printf("\x1b[%zuF", Drawn_); // back to the first module's line
        }
        // A line wider than the terminal would wrap, and the redraw would climb too few lines.
        const std::size_t width = TerminalColumns() - 1;
        for (const Row& r : Rows_) {
            char line[512];
            // snprintf truncates anything past the buffer; the columns pad the port to 6 and the
            // tag to 16.
            std::snprintf(line, sizeof line, "%-6s %-16s %s", r.Port.c_str(), r.Tag.c_str(),
                          r.Step.c_str());
            std::string text = line;
            std::size_t shown = 0, cut = text.size();
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Counts only bytes whose top bits are not 10, one per UTF-8 character, and cuts
                // before the character at position width, so width 79 keeps 79 characters.
                if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && shown++ == width) {
                    cut = i;
                    break;
                }
            }
            // CSI 2K clears the old row first, so a shorter step leaves no old text behind it.
            std::printf("\x1b[2K%s\n", text.substr(0, cut).c_str());
        }
        // Remembers how many rows to climb on the next redraw or on Close.
        Drawn_ = Rows_.size();
        std::fflush(stdout);
    }
    bool Terminal_;
    bool Quiet_;
    std::vector<Row> Rows_;
    std::size_t Drawn_ = 0;
};

// One module's line of the JSON Lines.
Json ResultJson(const std::string& command, const ModuleResult& r) {
    Json line = {{"schema", CliSchema},
                 {"command", command},
                 {"port", "COM" + std::to_string(r.Com)},
                 {"device", r.Device},
                 {"tag", r.Tag.empty() ? Json(nullptr) : Json(r.Tag)},
                 {"verdict", VerdictText(r.What)},
                 {"exit", r.Exit}};
    if (r.What != Verdict::Passed) {
        line["error"] = r.Reason;
        line["failedStep"] = r.FailedStep;
    }
    // version and asFound appear only when the module was read; a module that could not be opened,
    // or that stopped answering in the first read, has neither.
    if (!r.AsFound.is_null()) {
        line["version"] = r.AsFound["version"];
        line["asFound"] = r.AsFound;
    }
    // Every apply line carries asLeft, as null when it was never read.
    if (command == "apply") {
        line["asLeft"] = r.AsLeft;
    }
    // save lines have no differences; they carry the configuration read instead.
    if (command != "save") {
        line["differences"] = r.Differ.List;
    }
    if (r.Saved) {
        line["configuration"] = ConfigurationJson(*r.Saved);
    }
    return line;
}

// The tags of the run's modules: --tag, a tags file, or asked on the terminal.
std::optional<std::vector<std::string>> Tags(const Options& o, const std::vector<int>& ports,
                                             std::string& problem) {
    // One entry per port in port order, where empty means untagged.
    std::vector<std::string> tags(ports.size());
    if (o.Tag && o.Tags) {
        problem = "give --tag for one module or --tags FILE, not both";
        return std::nullopt;
    }
    if (o.Tag) {
        if (ports.size() != 1) {
            problem = "--tag names one module; for several give --tags FILE";
            return std::nullopt;
        }
        // The same rules apply to a tag given on the command line as to one read from a file.
        if (problem = TagProblem(*o.Tag); !problem.empty()) {
            problem = "--tag " + problem;
            return std::nullopt;
        }
        tags[0] = *o.Tag;
    } else if (o.Tags) {
        std::ifstream in(*o.Tags, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A missing or unreadable file leaves the stream failed, which is checked after copying.
        if (!in) {
            problem = *o.Tags + ": cannot be read";
            return std::nullopt;
        }
        const auto byPort = ParseTags(text.str(), *o.Tags, problem);
        if (!byPort) {
            return std::nullopt;
        }
        // Every port of the run needs a line in the file; lines for ports outside the run are
        // ignored.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const auto it = byPort->find(ports[i]);
            if (it == byPort->end()) {
                problem = *o.Tags + " gives no tag for COM" + std::to_string(ports[i]);
                return std::nullopt;
            }
            tags[i] = it->second;
        }
    } else if (Word(o, 0) == "apply" && IsTerminal(Stream::Input) && IsTerminal(Stream::Error)) {
        // A barcode scanner types the tag and Enter; Enter alone leaves the module untagged.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            // Repeats until the tag is acceptable or input ends; the prompt and complaints go to
            // stderr, leaving stdout to the results.
            for (;;) {
                std::fprintf(stderr, "Tag of the module on COM%d (Enter for none): ", ports[i]);
                std::string line;
                if (!std::getline(std::cin, line)) {
                    problem = "no tag given for COM" + std::to_string(ports[i]);
                    return std::nullopt;
                }
                // A line end of CR LF would otherwise leave CR in the tag and fail as a control
                // character.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                const std::string why = line.empty() ? "" : TagProblem(line);
                if (why.empty()) {
                    tags[i] = line;
                    break;
                }
                std::fprintf(stderr, "The tag %s.\n", why.c_str());
            }
        }
    }
    // With neither option, and unless apply runs with stdin and stderr both on a terminal, every
    // tag stays empty.
    return tags;
}

} // namespace

// Comma-separated items, each a port or a span first-last: "17-19,21" gives 17, 18, 19, 21 in that
// order. Empty text, an empty item from a stray comma, and a number of more than two digits are
// all refused.
std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& problem) {
    std::vector<int> ports;
    std::set<int> seen;
    const auto number = [](std::string_view item, int& n) {
        // A prefix that Squeezed turns into "com" is dropped, and only when something follows it,
        // so "COM17" and "17" give the same port.
        if (item.size() > 3 && Squeezed(item.substr(0, 3)) == "com") {
            item.remove_prefix(3);
        }
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        n = std::stoi(std::string(item));
        return n >= 1 && n <= PortNamespace::HighestComNumber;
    };
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        // A second dash leaves the text after the first dash non-numeric, so "1-2-3" is refused.
        if (!number(item.substr(0, dash), first) ||
            (dash != std::string_view::npos && !number(item.substr(dash + 1), last))) {
            problem = "give the modules' ports as --com N, COMN, a list (17,18) or a span "
                      "(17-24), N from 1 to 50";
            return std::nullopt;
        }
        if (dash == std::string_view::npos) {
            last = first;
        }
        if (last < first) {
            problem = "the span " + std::string(item) + " runs backwards";
            return std::nullopt;
        }
        for (int n = first; n <= last; ++n) {
            // Overlaps are refused too: "17-18,18" fails on COM18.
            if (!seen.insert(n).second) {
                problem = "COM" + std::to_string(n) + " is given twice";
                return std::nullopt;
            }
            ports.push_back(n);
        }
        if (comma == std::string_view::npos) {
            return ports;
        }
        // The item and its comma are consumed, and the loop ends only at an item with no comma
        // after it.
        text.remove_prefix(comma + 1);
    }
}

// Also used for --operator and --order. An empty string is a problem here, so callers that allow
// no tag test for empty first.
std::string TagProblem(std::string_view tag) {
    if (tag.empty()) {
        return "is empty";
    }
    if (tag.size() > 64) {
        return "is longer than 64 characters";
    }
    for (const char c : tag) {
        // Bytes below 0x20 and DEL are refused, which also keeps tabs and line ends out of a tag.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "holds a control character";
        }
    }
    return ValidUtf8(tag) ? "" : "is not UTF-8 text";
}

// One "PORT TAG" per line; blank lines and lines whose first non-blank is # are skipped. Errors
// name the file and the line number, as "tags.txt:4: ...".
std::optional<std::map<int, std::string>> ParseTags(const std::string& text,
                                                    const std::string& name, std::string& problem) {
    std::map<int, std::string> tags;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        const std::size_t gap = line.find_first_of(" \t", start);
        const std::size_t tagAt =
            gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        const std::string where = name + ":" + std::to_string(number) + ": ";
        std::string why;
        // The port word goes through ParsePortList and must yield exactly one port, so spans and
        // lists are refused here.
        const auto port = ParsePortList(line.substr(start, gap - start), why);
        if (!port || port->size() != 1) {
            problem = where + "begins with one port (COM17 or 17)";
            return std::nullopt;
        }
        // Everything after the blanks that follow the port is the tag, inner spaces kept; a line
        // with only a port gives an empty tag, which is refused as empty.
        std::string tag = tagAt == std::string::npos ? "" : line.substr(tagAt);
        // For an all-blank tag find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
        // string is erased.
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (const std::string bad = TagProblem(tag); !bad.empty()) {
            problem = where + "the tag " + bad;
            return std::nullopt;
        }
        // A second line for the same port is refused even when it gives the same tag.
        if (!tags.emplace(port->front(), tag).second) {
            problem = where + "COM" + std::to_string(port->front()) + " is given a tag twice";
            return std::nullopt;
        }
    }
    return tags;
}

// Every check of ports, file, tags and names comes before any thread starts, so a refused run
// opens no port and sends nothing.
int RunBatch(const Options& o, std::function<void()>& interrupt) {
    const std::string command = Word(o, 0);
    Report usage(o.Json);
    usage.Object()["command"] = command;
    // Every refusal before the modules are served exits with Usage and the reason.
    const auto refuse = [&usage](const std::string& why) { return usage.Print(Usage, why); };
    std::string problem;
    if (!o.Com) {
        return refuse("give the modules' ports as --com N, a list (17,18) or a span (17-24)");
    }
    const auto ports = ParsePortList(*o.Com, problem);
    if (!ports) {
        return refuse(problem);
    }
    BatchSetup setup;
    setup.Command = command;
    setup.Trace = o.Trace;
    const std::string fileName = Word(o, 1);
    if (command == "save") {
        // save reads one module into one file, so it takes a single port.
        if (ports->size() != 1) {
            return refuse("save reads one module: give one port");
        }
        std::error_code error;
        // is_symlink is asked too, because exists follows links and is false for a link whose
        // target is missing.
        if (std::filesystem::exists(fileName, error) || std::filesystem::is_symlink(fileName)) {
            return refuse(fileName + " exists: save writes a new file, never over another");
        }
    } else {
        // apply and verify need the configuration file; its name, digest and values are shared by
        // every module.
        setup.File = ReadConfiguration(fileName, problem);
        if (!setup.File) {
            return refuse(problem); // nothing is sent for a file with an error
        }
    }
    const auto tags = Tags(o, *ports, problem);
    // A tag prompt that failed after a signal was asked for is reported as interrupted, not as a
    // usage error.
    if (!tags && SystemEndAsked()) {
        return usage.Print(Interrupted, "ended by a signal before any module was opened");
    }
    if (!tags) {
        return refuse(problem);
    }
    for (auto [given, name] :
         {std::pair{&o.Operator, "--operator"}, std::pair{&o.Order, "--order"}}) {
        // --operator and --order must meet the same rules as a tag.
        if (*given && !TagProblem(**given).empty()) {
            return refuse(std::string(name) + " " + TagProblem(**given));
        }
    }
    // Without --operator the system user name is recorded.
    setup.Operator = o.Operator.value_or(SystemUserName());
    setup.Order = o.Order.value_or("");
    setup.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // Printed as a warning only; the run goes on.
    if (const std::string refused = RefusedLinkFolderText(setup.Ports); !refused.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", refused.c_str());
    }
    std::unique_ptr<RecordBook> book;
    if (command == "apply" && !o.NoRecord) {
        book = std::make_unique<RecordBook>(RecordBook::DefaultFolder(), "zentrix-cli");
        setup.Book = book.get();
    }

    // One engine per module, each on its own thread; the steps come back here to be shown.
    QObject here;
    QEventLoop loop;
    Progress progress(IsTerminal(Stream::Output), o.Json);
    std::vector<std::unique_ptr<ModuleJob>> jobs;
    std::vector<std::unique_ptr<QThread>> threads;
    // Counts down as each thread finishes; the last one quits the loop.
    std::size_t running = ports->size();
    const auto printed = [&o](const Json& line) {
        if (o.Json) {
            std::fputs((JsonText(line) + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
    };
    for (std::size_t i = 0; i < ports->size(); ++i) {
        const std::string port = "COM" + std::to_string((*ports)[i]);
        progress.Add(port, (*tags)[i]);
        jobs.push_back(std::make_unique<ModuleJob>(
            setup, (*ports)[i], (*tags)[i], [&here, &progress, i](const std::string& step) {
                QMetaObject::invokeMethod(
                    &here, [&progress, i, step] { progress.Step(i, step); }, Qt::QueuedConnection);
            }));
        ModuleJob* job = jobs.back().get();
        // Each thread runs one job's Run and nothing else.
        threads.emplace_back(QThread::create([job] { job->Run(); }));
        // Queued to here, so each result is printed and counted on this thread in the order the
        // modules end.
        QObject::connect(
            threads.back().get(), &QThread::finished, &here,
            [&, i] {
                const ModuleResult& r = jobs[i]->R;
                printed(ResultJson(command, r)); // as each module ends
                progress.Step(i, r.What == Verdict::Passed
                                     ? "passed"
                                     : std::string(VerdictText(r.What)) + ": " + r.Reason);
                if (--running == 0) {
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    }
    // A signal: every module stops where it is; nothing not yet started is sent.
    interrupt = [&jobs] {
        for (auto& job : jobs) {
            job->Interrupt();
        }
    };
    for (auto& thread : threads) {
        thread->start();
    }
    loop.exec();
    // QThread::finished is emitted from the thread just before it ends, so wait makes sure none
    // still runs when jobs are read and destroyed.
    for (auto& thread : threads) {
        thread->wait();
    }
    interrupt = nullptr;
    progress.Close();

    // Each module's result, then the summary.
    int passed = 0, failed = 0, silent = 0, unopened = 0, cut = 0;
    std::string table;
    for (const auto& job : jobs) {
        // The conditional picks which counter to increment, so each module adds one to exactly one
        // count.
        const ModuleResult& r = job->R;
        (r.What == Verdict::Passed         ? passed
         : r.What == Verdict::NotAnswering ? silent
         : r.What == Verdict::NotOpened    ? unopened
         : r.What == Verdict::Interrupted  ? cut
                                           : failed)++;
        char row[96];
        // The port column is padded to 6 and the tag to 16, as in the progress rows, so the table
        // lines up with them.
        std::snprintf(row, sizeof row, "%-6s %-16s ", ("COM" + std::to_string(r.Com)).c_str(),
                      r.Tag.c_str());
        table += row + std::string(VerdictText(r.What)) +
                 (r.What == Verdict::Passed ? "" : ": " + r.Reason) + "\n";
    }

    int exit = Done;
    std::string error;
    // One module: its own exit code and reason. Several: Interrupted if any was cut short,
    // otherwise BatchFailed, with a count such as "2 of 8 modules did not pass".
    if (ports->size() == 1) {
        const ModuleResult& r = jobs.front()->R;
        if (r.Exit != Done) {
            exit = r.Exit;
            error = r.Reason;
        }
    } else if (passed != static_cast<int>(jobs.size())) {
        exit = cut > 0 ? Interrupted : BatchFailed;
        error = std::to_string(jobs.size() - static_cast<std::size_t>(passed)) + " of " +
                std::to_string(jobs.size()) + " modules did not pass";
    }
    // Saved is set only when the read succeeded, so a failed save writes no file.
    if (command == "save" && jobs.front()->R.Saved) {
        // Written whole or not at all: a file named by a script is never left half written.
        const std::string temporary = fileName + ".part";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ConfigurationJson(*jobs.front()->R.Saved).dump(2) << "\n";
        out.close();
        std::error_code renameError;
        // A failed write or rename removes the .part file and turns the exit into OutputLost.
        if (!out || (std::filesystem::rename(temporary, fileName, renameError), renameError)) {
            std::filesystem::remove(temporary, renameError);
            exit = OutputLost;
            error = fileName + ": cannot be written";
        }
    }
    // A signal overrides any earlier exit code and reason.
    if (SystemEndAsked()) {
        exit = Interrupted;
        error = "ended by a signal; every port is closed";
    }
    if (book) {
        const auto unwritten = Cli::FinishRecords(*book);
        // A record failure sets the exit only when nothing else went wrong, so an earlier failure
        // keeps its code.
        if (!unwritten.empty() && exit == Done) {
            exit = RecordsFailed;
            error =
                "the changes were made but a record was not written: " + unwritten.front().Reason;
        }
    }
    const Json summary = {{"modules", jobs.size()}, {"passed", passed},      {"failed", failed},
                          {"notAnswering", silent}, {"notOpened", unopened}, {"interrupted", cut}};
    if (o.Json) {
        // The summary is the last JSON line, after each module's own line; file and digest are
        // present only when a configuration file was read.
        Json last = {{"schema", CliSchema}, {"command", command}, {"summary", summary}};
        if (setup.File) {
            last["file"] = setup.File->Name;
            last["digest"] = setup.File->Digest;
        }
        last["exit"] = exit;
        if (exit != Done) {
            last["error"] = error;
        }
        printed(last);
    } else {
        // Without --json the table is printed first, and the interrupted count only when one
        // exists.
        std::string text =
            table + std::to_string(jobs.size()) + (jobs.size() == 1 ? " module: " : " modules: ") +
            std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
            std::to_string(silent) + " not answering, " + std::to_string(unopened) + " not opened" +
            (cut > 0 ? ", " + std::to_string(cut) + " interrupted" : "") + "\n";
        if (command == "save" && exit == Done) {
            text += "Saved to " + fileName + "\n";
        }
        std::fputs(text.c_str(), stdout);
    }
    if (exit != Done) {
        // Any failure also goes to stderr, so it is seen even when stdout is read by a script.
        std::fprintf(stderr, "zentrix-cli: %s\n", error.c_str());
    }
    std::string reason;
    // If stdout could not be written, a run that otherwise succeeded still ends with OutputLost.
    if (OutputFailed(reason)) {
        std::fprintf(stderr, "zentrix-cli: the output could not be written: %s\n", reason.c_str());
        return exit != Done ? exit : OutputLost;
    }
    return exit;
}

} // namespace zx
