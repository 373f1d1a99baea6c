/*
 * Runs one module's save, verify or apply on its own port and records what came of it. Run opens a
 * Session through ModuleWork::InSession. Work reads the module as found, then saves it as a
 * configuration, verifies it against the file, or programs both ranges and the mode and verifies
 * the state read as left. Each early end goes through End with the step that failed, filling R;
 * after the session RecordRun writes R to the record book for every command but save. ModuleWork
 * publishes the live session under a mutex, so Interrupt from another thread can reach it.
 */
#include "ModuleJob.h"

#include "Audit.h"
#include "ChangeRecord.h"
#include "RangeNames.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "SystemDriverClock.h"
#include "SystemEnd.h"

#include <cmath>

namespace zx {

// A value outside the listed ones is told as "failed".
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
    case Verdict::Lost:
        return "lost";
    case Verdict::Interrupted:
        return "interrupted";
    }
    return "failed";
}

// Collects every reason the module cannot be used as the file says. The order is all differences
// as one outcome, then the switches' outcome, then an uncalibrated input and an uncalibrated
// output range; the list is empty when the module is usable. differ also keeps the differences for
// the record.
std::vector<Outcome> UsabilityOf(const ConfigurationFile& file, const ModuleState& s,
                                 Differences& differ) {
    const Configuration& c = file.Values;
    std::vector<Outcome> reasons;
    differ.InputRange("input.range", c.InputRange, s.In.RangeCode);
    differ.Compare("input.min", JsonNumber(c.InputMin), JsonNumber(s.In.MinValue));
    differ.Compare("input.max", JsonNumber(c.InputMax), JsonNumber(s.In.MaxValue));
    differ.OutputRange("output.range", c.OutputRange, s.Out.RangeCode);
    differ.Compare("output.min", JsonNumber(c.OutputMin), JsonNumber(s.Out.MinValue));
    differ.Compare("output.max", JsonNumber(c.OutputMax), JsonNumber(s.Out.MaxValue));
    differ.Compare("output.invert", c.Invert, s.Out.Invert != 0);
    differ.Compare("mode", ModeText(c.CalMode), ModeText(s.CalMode != 0));
    if (differ.Any()) {
        reasons.push_back({ModuleFailed, "differs from " + file.Name + ": " + differ.Text()});
    }
    // The switches' outcome counts as a reason whenever its code is anything but Done.
    if (const Outcome set = SwitchesOf(&s.In, &s.Out); set.Code != Done) {
        reasons.push_back(set);
    }
    // A range that is not calibrated measures or drives nothing true, whatever it holds.
    const auto uncal = [](const char* side, std::string_view caption, unsigned zero, unsigned full,
                          int range) -> std::string {
        // Bit number range of each mask tells whether that range's zero or full scale is
        // calibrated. Example: range 2, zero flags 0b0101, full flags 0b0001: zero's bit is set
        // and full's is not, so the result is "full scale UNCAL".
        const bool z = (zero >> range & 1u) != 0, f = (full >> range & 1u) != 0;
        if (z && f) {
            return {};
        }
        return std::string("its ") + side + " range " + std::string(caption) +
               " is not calibrated (" +
               (!z && !f ? "zero and full scale UNCAL"
                : !z     ? "zero UNCAL"
                         : "full scale UNCAL") +
               ")";
    };
    // Only a valid code is used to index the caption table and to shift the flags.
    if (IsInputRangeCode(c.InputRange)) {
        if (auto why = uncal("input", InputRanges[static_cast<std::size_t>(c.InputRange)].Caption,
                             s.In.ZeroCalFlags, s.In.FullCalFlags, c.InputRange);
            !why.empty()) {
            reasons.push_back({Uncalibrated, why});
        }
    }
    if (IsOutputRangeCode(c.OutputRange)) {
        if (auto why =
                uncal("output", OutputRanges[static_cast<std::size_t>(c.OutputRange)].Caption,
                      s.Out.ZeroCalFlags, s.Out.FullCalFlags, c.OutputRange);
            !why.empty()) {
            reasons.push_back({Uncalibrated, why});
        }
    }
    return reasons;
}

ModuleWork::ModuleWork(const JobSetup& setup, int com, std::string tag, StepSaid step)
    : Job_(setup), Step_(std::move(step)) {
    // R starts with the port and the tag; the rest of it is filled as the work goes on.
    R.Com = com;
    R.Tag = std::move(tag);
}

void ModuleWork::InSession(RecordBook* book, const StepSaid& step,
                           const std::function<void(Session&)>& work) {
    // A step callback given here replaces the one from construction; when there is none at all, a
    // no-op keeps every Step_ call valid.
    if (step) {
        Step_ = step;
    }
    if (!Step_) {
        Step_ = [](const std::string&) {};
    }
    SystemDriverClock clock;
    Session session(clock, Job_.Ports, book, Job_.Trace);
    {
        // Live_ is set under Mutex_, so Interrupt on another thread sees either this session or
        // nothing. It is cleared under the same lock before the session on this frame is
        // destroyed, so Interrupt cannot reach a destroyed session.
        const std::lock_guard lock(Mutex_);
        Live_ = &session;
    }
    work(session);
    const std::lock_guard lock(Mutex_);
    Live_ = nullptr;
}

// Does nothing when no session is live; otherwise it only asks the session to stop soon, and the
// work ends on its own thread.
void ModuleWork::Interrupt() {
    const std::lock_guard lock(Mutex_);
    if (Live_ != nullptr) {
        Live_->InterruptSoon();
    }
}

void ModuleWork::EndWith(const Outcome& o, const std::string& step, bool fromSource) {
    // Replaces whatever was told before: the run keeps one reason and one failed step.
    R.Exit = o.Code;
    R.Reason = o.Message;
    R.Reasons = {o.Message};
    R.FailedStep = step;
    // The module's own line decides "not answering" and "lost"; a source that failed ends a
    // module that answered as failed, with the source's reason.
    R.What = o.Code == Interrupted  ? Verdict::Interrupted
             : fromSource           ? Verdict::Failed
             : o.Code == NoAnswer   ? Verdict::NotAnswering
             : o.Code == PortFailed ? Verdict::Lost
                                    : Verdict::Failed;
}

Json ModuleWork::Context() const {
    // run and operator are always present; tag, order, customer and ambient only when given. The
    // file's name and digest are always read, so File must be set.
    Json context = {{"run", Job_.Run}, {"operator", Job_.Operator}};
    if (!R.Tag.empty()) {
        context["tag"] = R.Tag;
    }
    if (!Job_.Order.empty()) {
        context["order"] = Job_.Order;
    }
    // The customer given with the work, or else the file's.
    if (const std::string& customer =
            Job_.Customer.empty() ? Job_.File->Values.Customer : Job_.Customer;
        !customer.empty()) {
        context["customer"] = customer;
    }
    if (!Job_.Ambient.empty()) {
        context["ambient"] = Job_.Ambient;
    }
    context["configurationFile"] = Job_.File->Name;
    context["configurationDigest"] = Job_.File->Digest;
    return context;
}

void ModuleWork::Audit(RecordBook* book) {
    // Only with a book and a tag: ChangedOutside takes AuditFound's answer for this tag and the
    // state found.
    if (book != nullptr && !R.Tag.empty()) {
        R.ChangedOutside = AuditFound(*book, Place(), R.Tag, R.AsFound);
    }
}

RecordPlace ModuleWork::Place() const {
    RecordPlace place;
    // The port is named by its COM number, for example "COM3" for com 3.
    place.Port = "COM" + std::to_string(R.Com);
    place.Device = R.Device;
    place.Version = R.Version;
    place.Context = Context();
    return place;
}

ModuleJob::ModuleJob(const JobSetup& setup, int com, std::string tag, StepSaid step)
    : ModuleWork(setup, com, std::move(tag), std::move(step)), S_(setup) {}

void ModuleJob::Run(const StepSaid& step) {
    // save records nothing: it changes nothing on the module.
    InSession(S_.Command == "save" ? nullptr : S_.Book, step,
              [this](Session& session) { Work(session); });
    // The record is written after the session has ended, with whatever R holds at that point,
    // whether the work passed or ended early.
    if (S_.Command != "save" && S_.Book != nullptr) {
        RecordRun();
    }
}

bool ModuleJob::Read(Session& session, ModuleState& state, Json& into, const char* step) {
    // On failure End tells the step, the result is false, and into is left as it was.
    if (auto failed = ReadState(session, state)) {
        End(*failed, step);
        return false;
    }
    into = StateJson(state);
    return true;
}

std::optional<Outcome> ModuleJob::Program(Session& session, bool input) {
    const Configuration& c = S_.File->Values;
    Session::Answer chosen, programmed;
    const std::string side = input ? "input." : "output.";
    Differences differ("file", "module");
    // The range is chosen first, and its limits are programmed only when choosing succeeded.
    // Differences found in either step are kept in R.Differ even when the step fails, replacing
    // those kept before.
    auto failed = input ? ChooseInput(session, c.InputRange, chosen, differ, side + "range")
                        : ChooseOutput(session, c.OutputRange, chosen, differ, side + "range");
    if (!failed) {
        failed = input ? ProgramInput(session, c.InputRange, c.InputMin, c.InputMax, programmed,
                                      differ, side)
                       : ProgramOutput(session, c.OutputRange, c.OutputMin, c.OutputMax, c.Invert,
                                       programmed, differ, side);
    }
    if (differ.Any()) {
        R.Differ = differ;
    }
    return failed;
}

std::optional<Outcome> ModuleJob::SetMode(Session& session, const ModuleState& found) {
    const Configuration& c = S_.File->Values;
    // Skipped when the module is already in the mode asked for and reports 0 or 1. Any other raw
    // value is set anew. Example: a CalMode of 2 with CAL asked counts as CAL but is still set.
    if ((found.CalMode != 0) == c.CalMode && found.CalMode <= 1) {
        return std::nullopt; // the module is in the mode asked for: nothing to change
    }
    Session::Answer a;
    if (auto failed = Ask(session, {.Code = cmdSetCalMode, .Value = std::uint8_t(c.CalMode)}, a)) {
        return failed;
    }
    Differences differ("file", "module");
    // The mode in the module's answer is compared with the one asked; a mismatch becomes the
    // outcome.
    differ.Compare("mode", ModeText(c.CalMode), ModeText(a.CalMode != 0));
    if (differ.Any()) {
        R.Differ = differ;
        return differ.Contradiction();
    }
    return std::nullopt;
}

void ModuleJob::Verify(const ModuleState& s) {
    // R.Differ starts afresh, so it holds only this state's differences.
    R.Differ = Differences("file", "module");
    const std::vector<Outcome> reasons = UsabilityOf(*S_.File, s, R.Differ);
    if (reasons.empty()) {
        R.What = Verdict::Passed;
        return;
    }
    // End takes the first reason's code and the step; the reason texts are then rebuilt from all
    // of them. Example: reasons "a" and "b" give Reason "a; b" and Reasons {"a", "b"}.
    End(reasons.front(), "verify");
    R.Reasons.clear();
    R.Reason.clear();
    for (const Outcome& why : reasons) {
        R.Reasons.push_back(why.Message);
        R.Reason += (R.Reason.empty() ? "" : "; ") + why.Message;
    }
}

void ModuleJob::Save(const ModuleState& found) {
    // A value the module reports that no file can hold (not a number, beyond a single) makes no
    // file: the tool would refuse to read it back.
    for (auto [value, field] :
         {std::pair{found.In.MinValue, "input.min"}, std::pair{found.In.MaxValue, "input.max"},
          std::pair{found.Out.MinValue, "output.min"},
          std::pair{found.Out.MaxValue, "output.max"}}) {
        if (!std::isfinite(value)) {
            R.SaveProblem =
                std::string("the module reports ") + field + " as no number: nothing to save";
            End({ModuleFailed, R.SaveProblem}, "read as found");
            return;
        }
    }
    // A range code outside the tables has no name that a file could carry.
    if (!IsInputRangeCode(found.In.RangeCode) || !IsOutputRangeCode(found.Out.RangeCode)) {
        End({ModuleFailed, "the module reports a range the tool does not know: nothing to save"},
            "read as found");
        return;
    }
    // The configuration saved is the module's as found, always in RUN mode and without a version
    // prefix. Its comment tells the port, the version text and the UTC time of saving.
    R.Saved = Configuration{.InputRange = found.In.RangeCode,
                            .InputMin = found.In.MinValue,
                            .InputMax = found.In.MaxValue,
                            .OutputRange = found.Out.RangeCode,
                            .OutputMin = found.Out.MinValue,
                            .OutputMax = found.Out.MaxValue,
                            .Invert = found.Out.Invert != 0,
                            .CalMode = false,
                            .Version = std::nullopt,
                            .Name = {},
                            .Comment = "saved from the module on COM" + std::to_string(R.Com) +
                                       " (version text \"" + Latin1ToUtf8(found.Version) +
                                       "\") at " + UtcNow(),
                            .Customer = {},
                            .Check = std::nullopt};
    R.What = Verdict::Passed;
}

void ModuleJob::Work(Session& session) {
    Step_("opening");
    // A signal that came before opening ends the work without touching the port.
    if (SystemEndAsked()) {
        End({Interrupted, "ended by a signal before the port was opened"}, "open");
        return;
    }
    try {
        session.Open(static_cast<std::uint16_t>(R.Com));
    } catch (const ComPortError& e) {
        End({PortFailed, e.what()}, "open");
        // Set after End, so this verdict replaces the one End chose.
        R.What = Verdict::NotOpened;
        return;
    }
    R.Device = session.Port().DevicePath().toStdString();
    // save writes no records, so it needs no record context.
    if (S_.Command != "save") {
        session.SetRecordContext(Context());
    }
    Step_("reading as found");
    ModuleState found;
    if (!Read(session, found, R.AsFound, "read as found")) {
        return;
    }
    // The version is kept for the record's place before any branch can end the work.
    R.Version = found.Version;
    if (S_.Command == "save") {
        Save(found);
        return;
    }
    // The audit runs on the state found, before anything on the module is changed.
    Audit(S_.Book);
    const Configuration& c = S_.File->Values;
    // rfind from position 0 matches only at the start, so the version text must begin with the
    // prefix. Example: "2.1" matches "2.14" but not "12.1".
    if (c.Version && found.Version.rfind(*c.Version, 0) != 0) {
        // Another kind of module: nothing of the file goes to it.
        R.Differ.Compare("version", *c.Version, Latin1ToUtf8(found.Version));
        End({ModuleFailed, "its version text \"" + SafeText(found.Version) +
                               "\" does not begin with \"" + *c.Version +
                               "\": nothing was changed"},
            "read as found");
        // Nothing was changed, so the state as left is the state as found.
        R.AsLeft = R.AsFound;
        return;
    }
    if (S_.Command == "verify") {
        Verify(found);
        return;
    }
    // The input is programmed before the output; a failure on the input leaves the output
    // untouched.
    for (const bool input : {true, false}) {
        Step_(input ? "programming the input range" : "programming the output range");
        if (auto failed = Program(session, input)) {
            End(*failed, input ? "program the input range" : "program the output range");
            // What a refusing or contradicting module holds now is still worth its record.
            ModuleState left;
            // ReadState gives no outcome on success, so the state is recorded only when this
            // re-read worked, and only after a ModuleFailed end; a silent or lost line is not read
            // again.
            if (failed->Code == ModuleFailed && !ReadState(session, left)) {
                R.AsLeft = StateJson(left);
            }
            return;
        }
    }
    Step_("setting the mode");
    // The mode is set after both ranges, and is compared against the mode read as found at the
    // start.
    if (auto failed = SetMode(session, found)) {
        End(*failed, "set the mode");
        return;
    }
    Step_("reading as left");
    ModuleState left;
    if (!Read(session, left, R.AsLeft, "read as left")) {
        return;
    }
    Step_("verifying");
    // The state read as left is what is verified, so anything the module did not take is reported.
    Verify(left);
}

void ModuleJob::RecordRun() const {
    // change is "apply configuration" for apply and "verify configuration" for any other command
    // that reaches here. reason, reasons and failedStep are written only when the module did not
    // pass, and asLeft only for apply.
    Json body = {{"change", S_.Command == "apply" ? "apply configuration" : "verify configuration"},
                 {"outcome", VerdictText(R.What)},
                 {"exit", R.Exit}};
    if (R.What != Verdict::Passed) {
        body["reason"] = R.Reason;
        body["reasons"] = R.Reasons;
        body["failedStep"] = R.FailedStep;
    }
    body["asked"] = ConfigurationJson(S_.File->Values);
    body["asFound"] = R.AsFound;
    if (S_.Command == "apply") {
        body["asLeft"] = R.AsLeft;
    }
    body["differences"] = R.Differ.List();
    S_.Book->WriteRun(Place(), body);
}

} // namespace zx
