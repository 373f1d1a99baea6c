/*
 * Runs one module's check at the plan's test points. It opens the port and reads the module as
 * found, audits it, and refuses a version mismatch. It then measures the input (and the output
 * through a meter, when asked) at each point in step with the other modules through Bench. Where
 * wanted, it calibrates input zero and full scale, trims the output DAC codes and measures again
 * as left. The as-left state is judged for traceability, usability, tolerance and test uncertainty
 * ratio, and the run is recorded. Judge serves input and output alike: it waits for the reading to
 * settle, then reads up to three batches.
 */
#include "CheckJob.h"

#include "CheckRun.h"

#include "ChangeRecord.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "SystemDriverClock.h"
#include "SystemEnd.h"

#include "MachineNumber.h"
#include "OutputTrim.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zx {
namespace {

// How a meter's fault ends a module's check, in its words.
Outcome MeterEnd(const Meter& meter, const std::string& problem) {
    // A pending end request is taken as a Signal fault whatever the meter reports. Signal and
    // Stopped keep the words SourceEnd gives; any other fault is prefixed "the meter: " so the
    // record names the instrument that failed.
    const SourceFault fault = SystemEndAsked() ? SourceFault::Signal : meter.Fault();
    Outcome end = SourceEnd(fault, problem);
    if (fault != SourceFault::Signal && fault != SourceFault::Stopped) {
        end.Message = "the meter: " + problem;
    }
    return end;
}

} // namespace

// Counts the characters after the first '.' in the display pattern: "0.000" has point at 1 and
// size 5, so 3 decimals and a resolution of 0.001; a pattern without a point gives 1.
double ReadingResolution(std::string_view pattern) {
    const std::size_t point = pattern.find('.');
    const std::size_t decimals = point == std::string_view::npos ? 0 : pattern.size() - point - 1;
    return std::pow(10.0, -static_cast<double>(decimals));
}

std::string DecisionRuleText(const CheckPlan& plan) {
    return plan.GuardBanded ? "guard-banded by the expanded uncertainty of the measurement "
                              "(ILAC-G8), k = 2"
                            : "simple acceptance";
}

// Every enumerator returns inside the switch; the trailing "fail" is only reached for a value
// outside the four.
const char* PointVerdictText(PointResult::Verdict v) {
    switch (v) {
    case PointResult::Verdict::Pass:
        return "pass";
    case PointResult::Verdict::Fail:
        return "fail";
    case PointResult::Verdict::Unstable:
        return "unstable";
    case PointResult::Verdict::Undecided:
        return "undecided";
    }
    return "fail";
}

// Each value is snapped to its own grid: a mean of 4.0000004 with step 1e-6 becomes
// round(4000000.4) * 1e-6 = 4.0. Raw readings use 1e-7, error and guard 1e-5, ratio 0.01. Empty
// optionals become null. The series holds one array per batch Judge read: the settling readings
// first, then each attempt.
Json PointJson(const PointResult& p, std::string_view unit) {
    const auto round = [](double v, double step) { return std::round(v / step) * step; };
    const auto known = [&](const std::optional<double>& v, double step) {
        return v ? Json(round(*v, step)) : Json(nullptr);
    };
    Json series = Json::array();
    for (const auto& readings : p.Readings) {
        Json one = Json::array();
        for (const double r : readings) {
            one.push_back(round(r, 1e-7));
        }
        series.push_back(one);
    }
    const UncertaintyBudget& u = p.Uncertainty;
    return {{"percent", p.Percent},
            {"nominal", round(p.Nominal, 1e-6)},
            {"applied", round(p.Applied, 1e-6)},
            {"unit", std::string(unit)},
            {"mean", round(p.Mean, 1e-6)},
            {"spread", round(p.Spread, 1e-6)},
            {"readings", p.Count},
            {"error", round(p.Error, 1e-5)},
            {"guard", round(p.Guard, 1e-5)},
            // Each component a standard uncertainty in % of the span; null where unknown.
            {"uncertainty",
             {{"reference", known(u.Reference, 1e-6)},
              {"repeatability", round(u.Repeatability, 1e-6)},
              {"resolution", round(u.Resolution, 1e-6)},
              {"expanded", known(u.Expanded, 1e-6)},
              {"coverage", u.Coverage}}},
            {"ratio", known(p.Ratio, 0.01)},
            {"verdict", PointVerdictText(p.What)},
            {"series", series},
            {"readAgain", p.ReadAgain},
            {"settle",
             {{"readings", p.SettleReadings},
              {"ms", static_cast<long long>(p.SettleTime.count())},
              {"settled", p.Settled}}}};
}

// Sizes the per-module arrays; every index later passed to Done, Leave, Left or WaitDone must be
// below modules. DoneStep starts one below Ready, so no module counts as ready until it says so.
void Bench::Join(int modules) {
    const std::lock_guard lock(Mutex_);
    DoneStep_.assign(static_cast<std::size_t>(modules), CheckSteps::Ready - 1);
    Left_.assign(static_cast<std::size_t>(modules), false);
}

// Step and applied value change together under the lock, so a WaitFor that sees the new step also
// reads the matching applied value; waiters are woken after the lock is released.
void Bench::Open(int step, double applied) {
    {
        const std::lock_guard lock(Mutex_);
        Step_ = step;
        Applied_ = applied;
    }
    Changed_.notify_all();
}

// True once each module has left, reported this step or a later one, or does not take part; for 3
// modules with DoneStep {2,1,2}, step 2 and module 1 left, it returns true. False only when stop()
// answers true while some module is still pending; the wait is in 50 ms slices so stop() is polled
// even without a notify.
bool Bench::WaitDone(int step, const std::function<bool(int)>& takesPart,
                     const std::function<bool()>& stop) {
    std::unique_lock lock(Mutex_);
    for (;;) {
        bool all = true;
        for (std::size_t m = 0; m < DoneStep_.size(); ++m) {
            all &= Left_[m] || DoneStep_[m] >= step || !takesPart(static_cast<int>(m));
        }
        if (all) {
            return true;
        }
        if (stop()) {
            return false;
        }
        // Short steps, so that a signal is seen within a moment.
        Changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

// The first reason given is kept; later calls only set Closed_ again. Waking all waiters lets each
// blocked WaitFor return.
void Bench::Close(Outcome why) {
    {
        const std::lock_guard lock(Mutex_);
        if (!Closed_) {
            Why_ = std::move(why);
        }
        Closed_ = true;
    }
    Changed_.notify_all();
}

// Before any Close this is a default-constructed Outcome.
Outcome Bench::Closed() const {
    const std::lock_guard lock(Mutex_);
    return Why_;
}

// Waits without a timeout until the step reaches this one or the bench closes. It returns true,
// with the applied value, only when the current step is exactly this one; a closed bench whose
// step still equals this one also returns true.
bool Bench::WaitFor(int step, double& applied) {
    std::unique_lock lock(Mutex_);
    Changed_.wait(lock, [&] { return Closed_ || Step_ >= step; });
    if (Step_ != step) {
        return false; // closed, or the step passed by without this module (never: it waits)
    }
    applied = Applied_;
    return true;
}

// The done step is overwritten, not raised to a maximum, so callers report steps in increasing
// order.
void Bench::Done(int module, int step) {
    {
        const std::lock_guard lock(Mutex_);
        DoneStep_[static_cast<std::size_t>(module)] = step;
    }
    Changed_.notify_all();
}

// A left module is treated by WaitDone as done with every step; calling it again changes nothing.
void Bench::Leave(int module) {
    {
        const std::lock_guard lock(Mutex_);
        Left_[static_cast<std::size_t>(module)] = true;
    }
    Changed_.notify_all();
}

bool Bench::Left(int module) const {
    const std::lock_guard lock(Mutex_);
    return Left_[static_cast<std::size_t>(module)];
}

// Range and span are cached from the file's configuration. The span is formed in double, so with
// input min 0 and max 10 it is 10.0 and the nominal at 25 % is 2.5.
CheckJob::CheckJob(const CheckSetup& setup, Bench& bench, int index, int com, std::string tag,
                   StepSaid step)
    : ModuleWork(setup.Job, com, std::move(tag), std::move(step)), S_(setup), Bench_(bench),
      Index_(index) {
    const Configuration& c = S_.Job.File->Values;
    Range_ = c.InputRange;
    Span_ = static_cast<double>(c.InputMax) - static_cast<double>(c.InputMin);
}

// Order matters: the session ends first, then the bench is released, then the meter is reset. A
// failed reset turns a pass into a failure (PortFailed when the meter's link was lost, else
// ModuleFailed); an already failed run only gains the words. The run is recorded last, and only
// where there is a book.
void CheckJob::Run(const StepSaid& step) {
    InSession(S_.Job.Book, step, [this](Session& session) { Work(session); });
    Bench_.Leave(Index_); // whatever ended it, the source waits for it no longer
    LeaveMeterSafe();
    if (!MeterProblem_.empty()) {
        const std::string words = "the meter was not left safe: " + MeterProblem_;
        if (R.What == Verdict::Passed) {
            EndWith({Meter_->Fault() == SourceFault::Lost ? PortFailed : ModuleFailed, words},
                    "leave the meter safe", true);
        } else {
            R.Reasons.push_back(words);
            R.Reason += "; " + words;
        }
    }
    if (S_.Job.Book != nullptr) {
        RecordRun();
    }
}

// Every failure both ends the job and leaves the bench, so the source never waits on a module that
// has stopped.
void CheckJob::End(const Outcome& o, const std::string& step, bool fromSource) {
    EndWith(o, step, fromSource);
    Bench_.Leave(Index_);
}

// Uncalibrated is dropped from the reasons, so a module lacking calibration still counts as usable
// and may be adjusted; Points only adjusts when this list is empty.
std::vector<Outcome> CheckJob::Unusable(const ModuleState& found) const {
    std::vector<Outcome> reasons;
    Differences differ("file", "module");
    for (Outcome& why : UsabilityOf(*S_.Job.File, found, differ)) {
        if (why.Code != Uncalibrated) {
            reasons.push_back(std::move(why));
        }
    }
    return reasons;
}

// The reference's uncertainty is asked in its own units: on a mV range, 50 mV is asked as 0.05 V
// and the answer divided by 0.001 back to mV. The settling band is half the tolerance of the span:
// 0.1 % of a 10 V span gives 0.005 V.
bool CheckJob::Measure(Session& session, double percent, double applied, PointResult& p) {
    const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
    const Configuration& c = S_.Job.File->Values;
    p.Percent = percent;
    p.Nominal = c.InputMin + percent / 100.0 * Span_;
    p.Applied = applied;
    const bool current = range.UnitText == "mA";
    const double toSource = range.UnitText == "mV" ? 0.001 : 1.0; // the reference's V or mA
    PointInputs in;
    in.Applied = applied;
    in.Span = Span_;
    in.Tolerance = S_.Plan.Tolerance;
    in.GuardBanded = S_.Plan.GuardBanded;
    if (S_.UncertaintyKnown) {
        in.ReferenceExpanded = S_.Reference.UncertaintyAt(applied * toSource, current) / toSource;
    }
    in.Resolution = ReadingResolution(range.DisplayFormat);
    const std::string where = "measure at " + std::to_string(static_cast<int>(percent)) + " %";
    const auto read = [&](double& value) {
        Session::Answer a;
        if (auto failed =
                Ask(session,
                    {.Code = cmdReadActiveInput, .Range = static_cast<std::uint8_t>(Range_)}, a)) {
            End(*failed, where);
            return false;
        }
        value = a.Input.Reading;
        if (Reading) {
            Reading(value);
        }
        return true;
    };
    // The source has settled; the module's input filter may not have yet. Readings count once
    // two in a row agree within the spread the point is judged by, within a bound.
    return Judge(read, in, S_.Plan.Tolerance / 2 / 100.0 * Span_, p);
}

// Returns false only when a read fails, and the read has already ended the job by then. Otherwise
// the point is judged even if it never settled or stayed unstable; after three unstable batches
// the verdict stays Unstable.
bool CheckJob::Judge(const std::function<bool(double&)>& read, PointInputs in, double steady,
                     PointResult& p) {
    const auto began = std::chrono::steady_clock::now();
    std::vector<double> settling;
    for (;;) {
        double value = 0;
        if (!read(value)) {
            return false;
        }
        settling.push_back(value);
        const std::size_t n = settling.size();
        // A single reading can never settle. For readings 4.001, 4.010 and 4.012 with a band of
        // 0.005, the second pair differs by 0.002 and the loop stops at three readings.
        if (n >= 2 && std::fabs(settling[n - 1] - settling[n - 2]) <= steady) {
            break;
        }
        // Bounded by both the setup's time bound and 50 readings, so a drifting signal cannot keep
        // the point waiting indefinitely.
        if (std::chrono::steady_clock::now() - began > S_.SettleBound || n >= 50) {
            p.Settled = false; // judged all the same: the spread says whether it can be
            break;
        }
    }
    p.SettleReadings = static_cast<int>(settling.size());
    p.SettleTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    p.Readings.push_back(settling);
    p.ReadAgain.push_back(p.Settled ? "read while the signal settled"
                                    : "the signal had not settled within the bound");
    // A point whose readings disagree by more than half the tolerance cannot be judged: it is
    // read again twice, then failed as unstable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt overwrites every result field, so the stored result is that of the last
        // batch read, while p.Readings keeps all of them.
        in.Readings.clear();
        for (int i = 0; i < S_.Readings; ++i) {
            double value = 0;
            if (!read(value)) {
                return false;
            }
            in.Readings.push_back(value);
        }
        const PointDecision d = Decide(in);
        p.Readings.push_back(in.Readings);
        p.Count = static_cast<int>(in.Readings.size());
        p.Mean = d.Mean;
        p.Spread = d.Spread;
        p.Error = d.Error;
        p.Guard = d.Guard;
        p.Uncertainty = d.Uncertainty;
        p.Ratio = d.Ratio;
        p.What = d.Verdict;
        if (d.Verdict != PointResult::Verdict::Unstable) {
            return true;
        }
        // Only the first two unstable batches note why they were read again; the third leaves its
        // Unstable verdict as the result.
        if (attempt < 2) {
            p.ReadAgain.push_back("spread " + MachineNumber(d.Spread / in.Span * 100.0, 3) +
                                  " % of span, beyond half the tolerance");
        }
    }
    return true;
}

// Linear map from the input span onto the output span, clamped to the ends. For input 0..10 and
// output 4..20, 2.5 gives fraction 0.25 and 4 + 0.25 * 16 = 8; inverted, 0.75 gives 16. A zero
// input span gives fraction 0, so OutputMin (OutputMax when inverted).
double ExpectedOutput(const Configuration& c, double input) {
    const double span = static_cast<double>(c.InputMax) - c.InputMin;
    double fraction = span != 0 ? (input - c.InputMin) / span : 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (c.Invert) {
        fraction = 1.0 - fraction;
    }
    return c.OutputMin + fraction * (static_cast<double>(c.OutputMax) - c.OutputMin);
}

// Makes, identifies, admits and configures the meter, in that order, and ends the job at the first
// refusal. Configuration picks current or voltage and the larger magnitude of the range's ends:
// scale -10..10 gives 10.
bool CheckJob::ReadyMeter() {
    std::string problem;
    Meter_ = S_.MakeMeter ? S_.MakeMeter(Index_, problem) : nullptr;
    if (!Meter_) {
        End({PortFailed, problem.empty() ? "no meter for the output" : problem}, "meter", true);
        return false;
    }
    std::string identity, serial;
    if (!Meter_->Identify(identity, serial, problem)) {
        End(MeterEnd(*Meter_, problem), "meter", true);
        return false;
    }
    // Bound when the setup has no registers, so JudgeInstrument always receives a reference to an
    // optional.
    static const std::optional<ReferenceRegister> none;
    AdmittedInstrument meter = JudgeInstrument(S_.Registers != nullptr ? *S_.Registers : none,
                                               serial, identity, S_.Day.Date);
    // An untraceable meter is refused before anything is measured, unless the setup allows it; it
    // is then kept and later makes the run fail as not traceable.
    if (!meter.Traceable && !S_.UntraceableAllowed) {
        End({ReferenceRefused,
             "the meter: " + meter.Untraceable + "; nothing was measured or changed"},
            "meter", true);
        return false;
    }
    MeterUsed = std::move(meter);
    const Configuration& c = S_.Job.File->Values;
    const ORange& out = OutputRanges[static_cast<std::size_t>(c.OutputRange)];
    const MeterSetting setting{out.UnitText == "mA",
                               std::max(std::fabs(out.ScaleLow), std::fabs(out.ScaleHigh))};
    if (!Meter_->Configure(setting, problem)) {
        End(MeterEnd(*Meter_, problem), "meter", true);
        return false;
    }
    return true;
}

// Does nothing without a meter; a reset reported as failed without words still leaves a problem,
// which Run turns into a failure.
void CheckJob::LeaveMeterSafe() {
    if (Meter_ && !Meter_->LeaveSafe(MeterProblem_) && MeterProblem_.empty()) {
        MeterProblem_ = "its reset was not confirmed";
    }
}

// The expected value follows the input actually applied, while the nominal follows the plan
// point's ideal input, so both are in output units. The source's uncertainty is carried through
// the gain (output span over the absolute input span) and combined with the meter's in quadrature:
// 0.002 V over 10 V into a 16 mA span is 0.0032 mA, and with a meter's 0.004 mA this gives about
// 0.0051 mA.
bool CheckJob::MeasureOutput(double percent, double applied, PointResult& p) {
    const Configuration& c = S_.Job.File->Values;
    const ORange& out = OutputRanges[static_cast<std::size_t>(c.OutputRange)];
    const double span = std::fabs(static_cast<double>(c.OutputMax) - c.OutputMin);
    const double expected = ExpectedOutput(c, applied);
    p.Percent = percent;
    p.Nominal = ExpectedOutput(c, c.InputMin + percent / 100.0 * Span_);
    p.Applied = expected;
    PointInputs in;
    in.Applied = expected;
    in.Span = span;
    in.Tolerance = S_.Plan.Tolerance;
    in.GuardBanded = S_.Plan.GuardBanded;
    in.Resolution = Meter_->Resolution();
    if (S_.UncertaintyKnown && MeterUsed && MeterUsed->UncertaintyKnown) {
        // The meter's own, and the source's carried through the module's gain.
        const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
        const double toSource = range.UnitText == "mV" ? 0.001 : 1.0;
        const double source =
            S_.Reference.UncertaintyAt(applied * toSource, range.UnitText == "mA") / toSource *
            span / std::fabs(Span_);
        const double meter = MeterUsed->Reference.UncertaintyAt(expected, out.UnitText == "mA");
        in.ReferenceExpanded = std::hypot(source, meter);
    }
    const auto read = [&](double& value) {
        std::string problem;
        const auto got = Meter_->Read({expected, nullptr}, problem);
        if (!got) {
            End(MeterEnd(*Meter_, problem),
                "measure the output at " + std::to_string(static_cast<int>(percent)) + " %", true);
            return false;
        }
        value = *got;
        return true;
    };
    return Judge(read, in, S_.Plan.Tolerance / 2 / 100.0 * span, p);
}

// Switches to CAL, searches the zero then the full-scale DAC code from the codes found, writes
// both, and always asks for the found mode back. Trim collects what was tried and written for the
// record. Any failure is held in failed until the mode has been restored, and only then does the
// job end.
bool CheckJob::TrimOutput(Session& session, std::uint8_t mode) {
    const Configuration& c = S_.Job.File->Values;
    const int range = c.OutputRange;
    const ORange& out = OutputRanges[static_cast<std::size_t>(range)];
    const double span = std::fabs(static_cast<double>(c.OutputMax) - c.OutputMin);
    Step_("trimming the output");
    Trim = {{"target", {{"zero", out.ScaleLow}, {"full", out.ScaleHigh}}},
            {"unit", std::string(out.UnitText)}};
    std::optional<Outcome> failed;
    std::string failedStep = "trim the output";
    Session::Answer a;
    if (auto refused = Ask(session, {.Code = cmdSetCalMode, .Value = 1}, a)) {
        End(*refused, "switch to CAL");
        return false;
    }
    // A wrong mode echo is a failure, but the loops below then do nothing and the mode restore
    // still runs.
    if (a.CalMode != 1) {
        failed = Outcome{ModuleFailed, "the module did not switch to CAL (it answered mode " +
                                           std::to_string(a.CalMode) + ")"};
    }
    std::array<int, 2> codes{};
    for (const bool zero : {true, false}) {
        if (failed) {
            break;
        }
        TrimAsk ask;
        ask.Target = zero ? out.ScaleLow : out.ScaleHigh;
        // A tenth of the tolerance, never finer than the meter can tell.
        ask.Tolerance = std::max(S_.Plan.Tolerance / 10.0 / 100.0 * span, 4 * Meter_->Resolution());
        ask.Start = zero ? FoundOutput_.ZeroCode : FoundOutput_.FullCode;
        const TrimResult found =
            FindCode(ask, [&](int code, std::string& problem) -> std::optional<double> {
                if (auto cut = Ask(session,
                                   {.Code = cmdSetOutputCode,
                                    .Range = static_cast<std::uint8_t>(range),
                                    .DacCode = static_cast<std::uint16_t>(code)},
                                   a)) {
                    failed = *cut;
                    problem = cut->Message;
                    return std::nullopt;
                }
                return Meter_->Read({ask.Target, nullptr}, problem);
            });
        Json tried = Json::array();
        for (const TrimTry& t : found.Tried) {
            tried.push_back({{"code", t.Code}, {"measured", std::round(t.Measured * 1e7) / 1e7}});
        }
        Trim[zero ? "zero" : "full"] = {{"tried", tried},
                                        {"code", found.Code ? Json(*found.Code) : Json(nullptr)},
                                        {"tolerance", ask.Tolerance}};
        // When no code is found and the port did not fail, a meter with no fault or a wrong answer
        // means the search itself failed, so the module is blamed. Any other meter fault ends the
        // job as the meter's.
        if (!found.Code) {
            if (!failed) {
                const SourceFault fault = Meter_->Fault();
                failed = fault == SourceFault::None || fault == SourceFault::AnsweredWrongly
                             ? Outcome{ModuleFailed, std::string("the output's ") +
                                                         (zero ? "zero" : "full-scale") +
                                                         " code was not found: " + found.Problem +
                                                         "; the earlier codes stay"}
                             : MeterEnd(*Meter_, found.Problem);
            }
            break;
        }
        codes[zero ? 0 : 1] = *found.Code;
    }
    // Nothing is written unless both codes were found. Each write must echo its code with the
    // range's bit set in the flags: range 2 needs flags & 4.
    for (const bool zero : {true, false}) {
        if (failed) {
            break;
        }
        const std::uint16_t code = static_cast<std::uint16_t>(codes[zero ? 0 : 1]);
        const Request write{.Code = zero ? cmdWriteOutputZero : cmdWriteOutputFull,
                            .Range = static_cast<std::uint8_t>(range),
                            .DacCode = code,
                            .Minimum = c.OutputMin,
                            .Maximum = c.OutputMax,
                            .Invert = c.Invert};
        if (auto refused = Ask(session, write, a)) {
            failed = *refused;
            failedStep = zero ? "write the zero-scale code" : "write the full-scale code";
            break;
        }
        const unsigned flags = zero ? a.Output.ZeroCalFlags : a.Output.FullCalFlags;
        if ((zero ? a.Output.ZeroCode : a.Output.FullCode) != code || (flags >> range & 1u) == 0) {
            failed = Outcome{ModuleFailed, std::string("the module's answer does not show the ") +
                                               (zero ? "zero" : "full-scale") + " code " +
                                               std::to_string(code) + " written"};
            failedStep = zero ? "write the zero-scale code" : "write the full-scale code";
        }
    }
    // Whatever ended the trim, the module goes back to the mode it was found in.
    const Session::Answer back = session.AskToLeaveSafe({.Code = cmdSetCalMode, .Value = mode});
    // Restored only when the module answered without failure, echoed the mode command and reports
    // the mode asked for.
    const bool restored = back.What == Session::Outcome::Answered && !back.Failed &&
                          back.Code == cmdSetCalMode && back.CalMode == mode;
    Trim["written"] = !failed;
    Trim["modeRestored"] = restored;
    // A failed restore is the failure itself when nothing failed before; otherwise its words are
    // added to the earlier failure, which keeps its code and step.
    if (!restored) {
        const std::string words = std::string("the module could not be put back in ") +
                                  (mode != 0 ? "CAL" : "RUN") + " (" + back.Said + ")";
        if (!failed) {
            failed = Outcome{back.What == Session::Outcome::Lost         ? PortFailed
                             : back.What == Session::Outcome::NoResponse ? NoAnswer
                                                                         : ModuleFailed,
                             words};
        } else {
            failed->Message += "; " + words;
        }
    }
    // TrimReason, set earlier by Points to say why a trim was made, is replaced by the failure.
    if (failed) {
        TrimReason = "failed: " + failed->Message;
        End(*failed, failedStep);
        return false;
    }
    Trimmed = true;
    return true;
}

// Each point waits for its bench step, measures the input and then the output, and reports the
// step done. A result is stored before Done, so a job that ends in a later point still keeps the
// earlier ones.
bool CheckJob::Points(Session& session, bool asLeft) {
    const int count = static_cast<int>(S_.Plan.Points.size());
    std::vector<PointResult>& into = asLeft ? AsLeft : AsFound;
    for (int i = 0; i < count; ++i) {
        const int step = asLeft ? CheckSteps::AsLeft(count, i) : CheckSteps::AsFound(i);
        double applied = 0;
        Step_(std::string(asLeft ? "as left" : "as found") + " at " +
              std::to_string(static_cast<int>(S_.Plan.Points[static_cast<std::size_t>(i)])) + " %");
        if (!Bench_.WaitFor(step, applied)) {
            End(Bench_.Closed(), asLeft ? "measure as left" : "measure as found", true);
            return false;
        }
        PointResult p;
        if (!Measure(session, S_.Plan.Points[static_cast<std::size_t>(i)], applied, p)) {
            return false;
        }
        into.push_back(p);
        if (Meter_) {
            PointResult o;
            if (!MeasureOutput(S_.Plan.Points[static_cast<std::size_t>(i)], applied, o)) {
                return false;
            }
            (asLeft ? OutputLeft : OutputFound).push_back(o);
        }
        // A point counts as beyond when it is unstable or its error passes the adjust limit less
        // its guard: limit 0.05 with guard 0.01 puts an error of 0.045 beyond.
        if (!asLeft && i == count - 1) {
            // Whether it needs adjusting, known before the source is told its last as-found
            // point is done.
            const auto beyond = [&](const std::vector<PointResult>& points) {
                return std::any_of(points.begin(), points.end(), [&](const auto& q) {
                    return q.What == PointResult::Verdict::Unstable ||
                           std::fabs(q.Error) > S_.Plan.Adjust - q.Guard;
                });
            };
            // Nothing is wanted for a module unusable as found; Always wants it regardless,
            // WhenNeeded only when a point was beyond, and any other policy never.
            const auto wanted = [&](bool found) {
                return Unusable_.empty() && (S_.Adjust == AdjustPolicy::Always ||
                                             (S_.Adjust == AdjustPolicy::WhenNeeded && found));
            };
            WantsAdjust_ = wanted(beyond(AsFound));
            WantsTrim_ = Meter_ != nullptr && wanted(beyond(OutputFound));
            // A module set up wrong is never calibrated: its input stage may be switched for
            // another range, and the calibration would be made through it.
            const auto reason = [&](bool wants, const char* what) {
                // The first matching case wins: unusable, then Always, then wanted, then Never,
                // else the within-limit text.
                return !Unusable_.empty()
                           ? "none: not usable as found (" + Unusable_.front().Message + ")"
                       : S_.Adjust == AdjustPolicy::Always
                           ? std::string("made, as asked (--adjust always)")
                       : wants ? std::string("made: a point as found was beyond the adjust limit")
                       : S_.Adjust == AdjustPolicy::Never
                           ? std::string("none (--adjust never)")
                           : std::string("none: every ") + what +
                                 "point as found was within the adjust limit";
            };
            AdjustReason = reason(WantsAdjust_, "");
            if (Meter_) {
                TrimReason = reason(WantsTrim_, "output ");
            }
        }
        // Done comes last, after any adjust decision, so the source moves on only when this
        // module's point is complete.
        Bench_.Done(Index_, step);
    }
    return true;
}

// The full-scale request carries the applied value as a float. Success needs this range's bit in
// the returned flags and the range echoed: range 3 needs flags & 8 and RangeCode 3.
bool CheckJob::Calibrate(Session& session, bool zero, double applied) {
    const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
    Session::Answer a;
    const auto request =
        zero ? Request{.Code = cmdCalInputZero, .Range = static_cast<std::uint8_t>(Range_)}
             : Request{.Code = cmdCalInputFull,
                       .Range = static_cast<std::uint8_t>(Range_),
                       .FullScale = static_cast<float>(applied)};
    if (auto failed = Ask(session, request, a)) {
        End(*failed, zero ? "calibrate zero" : "calibrate full scale");
        return false;
    }
    const unsigned flags = zero ? a.Input.ZeroCalFlags : a.Input.FullCalFlags;
    if ((flags >> Range_ & 1u) == 0 || a.Input.RangeCode != Range_) {
        End({ModuleFailed, std::string("the module's answer does not show ") +
                               range.Caption.data() + (zero ? " zero" : " full scale") +
                               " calibrated"},
            zero ? "calibrate zero" : "calibrate full scale");
        return false;
    }
    return true;
}

void CheckJob::Work(Session& session) {
    Step_("opening");
    // A signal before opening ends the job without touching the port.
    if (SystemEndAsked()) {
        End({Interrupted, "ended by a signal before the port was opened"}, "open");
        return;
    }
    try {
        session.Open(static_cast<std::uint16_t>(R.Com));
    } catch (const ComPortError& e) {
        End({PortFailed, e.what()}, "open");
        // Set after End, so NotOpened replaces whatever verdict End left.
        R.What = Verdict::NotOpened;
        return;
    }
    R.Device = session.Port().DevicePath().toStdString();
    session.SetRecordContext(Context());
    Step_("reading as found");
    ModuleState found;
    if (auto failed = ReadState(session, found)) {
        End(*failed, "read as found");
        return;
    }
    R.AsFound = StateJson(found);
    R.Version = found.Version;
    // The audit runs on every module read, before the version check can end the job.
    Audit(S_.Job.Book);
    const Configuration& c = S_.Job.File->Values;
    // rfind at position 0 tests a prefix: a file version "2.1" accepts a module answering "2.10".
    if (c.Version && found.Version.rfind(*c.Version, 0) != 0) {
        End({ModuleFailed, "its version text \"" + SafeText(found.Version) +
                               "\" does not begin with \"" + *c.Version +
                               "\": nothing was measured or changed"},
            "read as found");
        return;
    }
    Unusable_ = Unusable(found);
    FoundOutput_ = found.Out;
    if (S_.Output) {
        if (!ReadyMeter()) {
            return;
        }
        // Ready is reported only once the meter is configured; without an output check this step
        // is never reported.
        Bench_.Done(Index_, CheckSteps::Ready);
    }
    if (!Points(session, false)) {
        return;
    }
    // Zero before full scale, each waiting for its own bench step and the applied value the source
    // gives it.
    if (WantsAdjust_) {
        const int count = static_cast<int>(S_.Plan.Points.size());
        for (const bool zero : {true, false}) {
            double applied = 0;
            Step_(zero ? "calibrating zero" : "calibrating full scale");
            if (!Bench_.WaitFor(zero ? CheckSteps::Zero(count) : CheckSteps::Full(count),
                                applied)) {
                End(Bench_.Closed(), "adjust", true);
                return;
            }
            if (!Calibrate(session, zero, applied)) {
                return;
            }
            Bench_.Done(Index_, zero ? CheckSteps::Zero(count) : CheckSteps::Full(count));
        }
        Adjusted = true;
    }
    // The trim hands back the CalMode found, so the module ends in the mode it was read in.
    if (WantsTrim_ && !TrimOutput(session, found.CalMode)) {
        return;
    }
    if (WantsAdjust_ || WantsTrim_) {
        if (!Points(session, true)) {
            return;
        }
    } else {
        // Without adjust or trim no as-left points are measured; the as-found results stand for
        // both.
        AsLeft = AsFound; // untouched: as left is as found
        OutputLeft = OutputFound;
    }
    // Released before the as-left read, which needs no source.
    Bench_.Leave(Index_); // the source needs it no more
    Step_("reading as left");
    ModuleState left;
    if (auto failed = ReadState(session, left)) {
        End(*failed, "read as left");
        return;
    }
    R.AsLeft = StateJson(left);
    // The as-left result, and the rules of apply.
    std::vector<Outcome> reasons;
    // Reasons are gathered in order, and the first becomes the run's outcome: reference
    // traceability, then usability when unusable as found, meter traceability, point judgments,
    // and usability last when usable as found.
    if (!S_.Traceable) {
        reasons.push_back({ReferenceRefused, "the reference is not traceable (" + S_.Untraceable +
                                                 "): what was measured is recorded, never "
                                                 "passed"});
    }
    // A module set up wrong fails first for that: its points were read through it.
    R.Differ = Differences("file", "module");
    const std::vector<Outcome> usability = UsabilityOf(*S_.Job.File, left, R.Differ);
    if (!Unusable_.empty()) {
        reasons.insert(reasons.end(), usability.begin(), usability.end());
    }
    if (MeterUsed && !MeterUsed->Traceable) {
        reasons.push_back({ReferenceRefused, "the meter is not traceable (" +
                                                 MeterUsed->Untraceable +
                                                 "): what was measured is recorded, never "
                                                 "passed"});
    }
    // Counts failed or unstable points as out of tolerance and undecided points separately. A low
    // test uncertainty ratio is reported once per side, at the first point below the plan's
    // minimum.
    const auto judged = [&](const std::vector<PointResult>& points, const std::string& side) {
        int out = 0, undecided = 0;
        for (const PointResult& p : points) {
            out += p.What == PointResult::Verdict::Fail || p.What == PointResult::Verdict::Unstable;
            undecided += p.What == PointResult::Verdict::Undecided;
        }
        const std::string of = " of " + std::to_string(points.size()) + side;
        if (out > 0) {
            reasons.push_back({OutOfTolerance,
                               std::to_string(out) + of + " points as left are out of tolerance (" +
                                   MachineNumber(S_.Plan.Tolerance, 6) + " % of span)"});
        }
        if (undecided > 0) {
            reasons.push_back(
                {ReferenceRefused, std::to_string(undecided) + of +
                                       " points as left could not be decided: the guard band "
                                       "needs the reference's uncertainty, which is unknown"});
        }
        if (S_.Plan.MinimumRatio) {
            for (const PointResult& p : points) {
                if (p.Ratio && *p.Ratio < *S_.Plan.MinimumRatio) {
                    reasons.push_back(
                        {OutOfTolerance, "the test uncertainty ratio at" + side + " " +
                                             MachineNumber(p.Percent, 6) + " % is " +
                                             MachineNumber(*p.Ratio, 2) + ":1, below the plan's " +
                                             MachineNumber(*S_.Plan.MinimumRatio, 3) + ":1"});
                    break;
                }
            }
        }
    };
    judged(AsLeft, "");
    if (Meter_) {
        judged(OutputLeft, " output");
    }
    if (Unusable_.empty()) {
        reasons.insert(reasons.end(), usability.begin(), usability.end());
    }
    if (reasons.empty()) {
        R.What = Verdict::Passed;
        return;
    }
    // End sets the outcome from the first reason; the reason lists are then rebuilt from every
    // reason, joined with "; ".
    End(reasons.front(), "verify");
    R.Reasons.clear();
    R.Reason.clear();
    for (const Outcome& why : reasons) {
        R.Reasons.push_back(why.Message);
        R.Reason += (R.Reason.empty() ? "" : "; ") + why.Message;
    }
}

// Does nothing without a book; the context is taken before the port is opened, so it carries no
// device or version.
void CheckJob::RecordStart() const {
    if (S_.Job.Book == nullptr) {
        return;
    }
    RecordPlace place;
    place.Port = "COM" + std::to_string(R.Com);
    place.Context = Context(); // the module is not read yet: no device or version
    Json body = {{"change", "check started"},
                 {"plan", CheckPlanJson(S_.Plan)},
                 {"rule", DecisionRuleText(S_.Plan)},
                 {"reference", S_.ReferenceRecord},
                 {"traceable", S_.Traceable},
                 {"decided", {{"date", S_.Day.Date}, {"zone", S_.Day.Zone}}}};
    S_.Job.Book->WriteRun(place, body);
}

// Called by Run only where a book exists. Reason, reasons and failed step are written only for a
// run that did not pass.
void CheckJob::RecordRun() const {
    const std::string unit(InputRanges[static_cast<std::size_t>(Range_)].UnitText);
    Json found = Json::array(), left = Json::array();
    for (const PointResult& p : AsFound) {
        found.push_back(PointJson(p, unit));
    }
    for (const PointResult& p : AsLeft) {
        left.push_back(PointJson(p, unit));
    }
    Json body = {
        {"change", "check at test points"}, {"outcome", VerdictText(R.What)}, {"exit", R.Exit}};
    if (R.What != Verdict::Passed) {
        body["reason"] = R.Reason;
        body["reasons"] = R.Reasons;
        body["failedStep"] = R.FailedStep;
    }
    body["asked"] = ConfigurationJson(S_.Job.File->Values);
    body["plan"] = CheckPlanJson(S_.Plan);
    body["rule"] = DecisionRuleText(S_.Plan);
    body["reference"] = S_.ReferenceRecord;
    body["traceable"] = S_.Traceable;
    body["decided"] = {{"date", S_.Day.Date}, {"zone", S_.Day.Zone}};
    body["asFound"] = R.AsFound;
    body["asFoundPoints"] = found;
    body["adjusted"] = Adjusted;
    body["adjustment"] = AdjustReason;
    body["asLeftPoints"] = left;
    body["asLeft"] = R.AsLeft;
    body["differences"] = R.Differ.List();
    if (S_.Output) {
        body["output"] = OutputJson();
    }
    S_.Job.Book->WriteRun(Place(), body);
}

// The meter's record is copied, and its uncertainty nulled when the meter's uncertainty is not
// known. leftSafe is true exactly when no meter reset problem was kept.
Json CheckJob::OutputJson() const {
    const Configuration& c = S_.Job.File->Values;
    const std::string unit(OutputRanges[static_cast<std::size_t>(c.OutputRange)].UnitText);
    Json found = Json::array(), left = Json::array();
    for (const PointResult& p : OutputFound) {
        found.push_back(PointJson(p, unit));
    }
    for (const PointResult& p : OutputLeft) {
        left.push_back(PointJson(p, unit));
    }
    Json meter = MeterUsed ? MeterUsed->Record : Json(nullptr);
    if (MeterUsed && !MeterUsed->UncertaintyKnown) {
        meter["uncertainty"] = nullptr;
    }
    return {{"unit", unit},           {"meter", meter},
            {"asFoundPoints", found}, {"trimmed", Trimmed},
            {"trimming", TrimReason}, {"trim", Trim},
            {"asLeftPoints", left},   {"leftSafe", MeterProblem_.empty()}};
}

} // namespace zx
