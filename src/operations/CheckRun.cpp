/*
 * Runs the source's side of a check and admits what it depends on. Ports are checked for clashes,
 * the calibrator and meters opened, the register read, and the calibrator's identity judged
 * against the register before anything is driven. CheckRun walks the steps CheckSteps numbers:
 * each Step has the source apply a value, opens it on the Bench and waits for the modules taking
 * part, so the source and the module threads move in lockstep. Any failure or stop goes through
 * End, which keeps the first outcome and closes the bench so waiting modules finish with it. Run
 * always closes the bench and tries standby at its end, keeping a failed standby in StandbyEnd,
 * apart from Ended.
 */
#include "CheckRun.h"

#include "Limits.h"
#include "MachineNumber.h"
#include "NumberFormat.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "ScpiCalibrator.h"
#include "ScpiMeter.h"
#include "SystemEnd.h"

#include <algorithm>
#include <cmath>

namespace zx {

// Signal and Stopped become Interrupted, Lost becomes PortFailed, NotSettled and Silent become
// NoAnswer; AnsweredWrongly, None and any other value fall through to ModuleFailed, each carrying
// the reference's problem.
Outcome SourceEnd(SourceFault fault, const std::string& problem) {
    switch (fault) {
    case SourceFault::Signal:
        return {Interrupted, "ended by a signal"};
    case SourceFault::Stopped:
        return {Interrupted, "stopped by the technician"};
    case SourceFault::Lost:
        return {PortFailed, "the reference: " + problem};
    case SourceFault::NotSettled:
    case SourceFault::Silent:
        return {NoAnswer, "the reference: " + problem};
    case SourceFault::AnsweredWrongly:
    case SourceFault::None:
        break;
    }
    return {ModuleFailed, "the reference: " + problem};
}

// Anything but Technician, No included, reads as a signal; every call here comes after stop()
// answered something other than No.
Outcome StopEnd(StopAsked stop) {
    return stop == StopAsked::Technician ? Outcome{Interrupted, "stopped by the technician"}
                                         : Outcome{Interrupted, "ended by a signal"};
}

// Empty when the typed value is accepted, else the reason, tested in order: unknown range, not a
// number, full-scale refusal (only when fullScale), then distance from the value asked. Were
// NearPercent 1 with a span of 16, the window is 0.16, so 12.2 typed against 12 asked is refused.
std::string TypedPointRefusal(int inputRange, double span, bool fullScale, double asked,
                              double typed) {
    const IRange* range = FindInputRange(inputRange);
    if (range == nullptr) {
        return "no input range " + std::to_string(inputRange);
    }
    const std::string unit(range->UnitText);
    const auto shown = [&](double v) { return MachineNumber(v, 6) + " " + unit; };
    if (!std::isfinite(typed)) {
        return "that is no number";
    }
    if (fullScale) {
        if (std::string refused = FullScalePointRefusal(inputRange, static_cast<float>(typed));
            !refused.empty()) {
            return refused;
        }
    }
    // fabs of the span keeps the window positive for a range whose maximum is below its minimum.
    const double near = NearPercent / 100.0 * std::fabs(span);
    if (std::fabs(typed - asked) > near) {
        return shown(typed) + " is more than " + shown(near) + " (" +
               MachineNumber(NearPercent, 3) + " % of the span) from the " + shown(asked) +
               " asked: set the source to the point, then type what it shows";
    }
    return {};
}

std::string CalibratorPortProblem(int calibratorCom, const std::vector<int>& moduleComs) {
    if (std::find(moduleComs.begin(), moduleComs.end(), calibratorCom) != moduleComs.end()) {
        return "COM" + std::to_string(calibratorCom) +
               " is given for a module and for the calibrator: each has a port of its own";
    }
    return {};
}

// The first problem found is returned: the count must equal the modules', then each meter port
// must differ from every module's, the calibrator's and every earlier meter's.
std::string MeterPortsProblem(const std::vector<int>& meterComs, const std::vector<int>& moduleComs,
                              std::optional<int> calibratorCom) {
    if (meterComs.size() != moduleComs.size()) {
        return "each module's output is read by a meter of its own: give --meter with " +
               std::to_string(moduleComs.size()) + " COM number" +
               (moduleComs.size() == 1 ? "" : "s, in the modules' order");
    }
    for (std::size_t i = 0; i < meterComs.size(); ++i) {
        const int com = meterComs[i];
        const std::string name = "COM" + std::to_string(com);
        if (std::find(moduleComs.begin(), moduleComs.end(), com) != moduleComs.end()) {
            return name + " is given for a module and for a meter: each has a port of its own";
        }
        // With no calibrator given the optional is empty and this never matches.
        if (calibratorCom == com) {
            return name +
                   " is given for the calibrator and for a meter: each has a port of its own";
        }
        // Only meters before i are searched, so a duplicate is reported at its second occurrence.
        if (std::find(meterComs.begin(), meterComs.begin() + static_cast<long>(i), com) !=
            meterComs.begin() + static_cast<long>(i)) {
            return name + " is given for two meters: each module's output has a meter of its own";
        }
    }
    return {};
}

// nullptr with problem filled when the port will not open; the meter made is then destroyed.
std::unique_ptr<Meter> OpenMeter(int meterCom, const PortNamespace& ports, std::string& problem) {
    auto meter = std::make_unique<ScpiMeter>();
    if (!meter->Open(meterCom, ports, problem)) {
        return nullptr;
    }
    return meter;
}

// Without a readable register the run is refused unless untraceable runs are allowed; then the
// empty optional is returned and JudgeInstrument marks every instrument untraceable. The advice is
// appended to the problem.
std::optional<ReferenceRegister> CheckRegister(const std::filesystem::path& file, bool untraceable,
                                               const std::string& advice,
                                               std::optional<Outcome>& refused) {
    std::string problem;
    std::optional<ReferenceRegister> references = ReferenceRegister::Read(file, problem);
    if (!references && !untraceable) {
        refused = Outcome{ReferenceRefused, problem + advice};
    }
    return references;
}

// A port clash is a Usage refusal and opens nothing; a port that will not open is PortFailed. Both
// return nullptr with refused set.
std::unique_ptr<ReferenceSource> OpenCheckCalibrator(int calibratorCom,
                                                     const std::vector<int>& moduleComs,
                                                     const PortNamespace& ports,
                                                     std::optional<Outcome>& refused) {
    if (const std::string clash = CalibratorPortProblem(calibratorCom, moduleComs);
        !clash.empty()) {
        refused = Outcome{Usage, clash + "; nothing was written"};
        return nullptr;
    }
    auto calibrator = std::make_unique<ScpiCalibrator>();
    std::string problem;
    if (!calibrator->Open(calibratorCom, ports, problem)) {
        refused = Outcome{PortFailed, problem};
        return nullptr;
    }
    return calibrator;
}

// Run's predicates index Jobs_ by the bench's module number, so the jobs must be in the same order
// as the bench's modules.
CheckRun::CheckRun(const CheckSetup& setup, ReferenceSource& source, Bench& bench,
                   std::vector<CheckJob*> jobs)
    : S_(setup), Source_(source), Bench_(bench), Jobs_(std::move(jobs)) {}

// Ended keeps the first reason; the bench is closed on every call, and its own first reason stands
// too.
void CheckRun::End(Outcome why) {
    if (!Ended) {
        Ended = why;
    }
    Bench_.Close(std::move(why));
}

// False once the run has ended, with Ended set. A stop is looked for before the source is told
// anything, so nothing new reaches the terminals after it.
bool CheckRun::Step(int step, double value, bool fullScale,
                    const std::function<bool(int)>& takesPart,
                    const std::function<StopAsked()>& stop) {
    const Configuration& c = S_.Job.File->Values;
    const std::string_view unit = InputRanges[static_cast<std::size_t>(c.InputRange)].UnitText;
    SourcePoint point;
    point.Value = value;
    // Any unit other than mV or mA is sent as volts.
    point.Unit = unit == "mV"   ? SourceUnit::Millivolts
                 : unit == "mA" ? SourceUnit::Milliamps
                                : SourceUnit::Volts;
    const double span = static_cast<double>(c.InputMax) - c.InputMin;
    // Range, span, full scale and value are captured by value, so the check does not refer to
    // Step's locals whenever the source calls it.
    point.TypedRefusal = [range = c.InputRange, span, fullScale, value](double typed) {
        return TypedPointRefusal(range, span, fullScale, value, typed);
    };
    if (const StopAsked asked = stop(); asked != StopAsked::No) {
        Stopped = true;
        End(StopEnd(asked));
        return false;
    }
    std::string problem;
    const auto applied = Source_.Apply(point, problem);
    if (!applied) {
        SourceFault fault = Source_.Fault();
        // A stop seen after a failed apply is reported as the stop rather than as the source's
        // fault.
        if (const StopAsked asked = stop(); asked != StopAsked::No) {
            fault = asked == StopAsked::Signal ? SourceFault::Signal : SourceFault::Stopped;
        }
        // Stopped marks only a signal or the technician, not a source that failed.
        Stopped = fault == SourceFault::Signal || fault == SourceFault::Stopped;
        End(SourceEnd(fault, problem));
        return false;
    }
    // The bench carries what the source reports it applied, not the value asked; modules judge
    // against that.
    Bench_.Open(step, *applied);
    bool stopped = false;
    StopAsked why = StopAsked::No;
    if (!Bench_.WaitDone(step, takesPart, [&] {
            why = stop();
            stopped = why != StopAsked::No;
            return stopped;
        })) {
        Stopped = true;
        End(StopEnd(why));
        return false;
    }
    return true;
}

// As-found steps go to every module; calibration steps only to modules needing input adjustment;
// as-left steps to those needing adjustment or trim. Each stage runs only while every earlier step
// succeeded.
void CheckRun::Run(const std::function<StopAsked()>& stop) {
    const Configuration& c = S_.Job.File->Values;
    const IRange& range = InputRanges[static_cast<std::size_t>(c.InputRange)];
    const double span = static_cast<double>(c.InputMax) - c.InputMin;
    const int count = static_cast<int>(S_.Plan.Points.size());
    const auto all = [](int) { return true; };
    const auto adjusting = [this](int m) {
        return Jobs_[static_cast<std::size_t>(m)]->NeedsAdjust();
    };
    const auto calibrating = [this](int m) {
        return Jobs_[static_cast<std::size_t>(m)]->NeedsInputAdjust();
    };
    // A plan percent onto the configured input: InputMin 4, InputMax 20 and a 25 % point give 4 +
    // 0.25 × 16 = 8.
    const auto point = [&](int i) {
        return c.InputMin + S_.Plan.Points[static_cast<std::size_t>(i)] / 100.0 * span;
    };
    // That a check began is on the disk before the source drives anything: a run killed
    // outright still leaves its trace beside the calibrator it left on.
    for (CheckJob* job : Jobs_) {
        job->RecordStart();
    }
    if (S_.Job.Book != nullptr) {
        // The flush is bounded and abandoned as soon as a stop is asked.
        S_.Job.Book->Flush(RecordBook::FlushBound, [&] { return stop() != StopAsked::No; });
    }
    bool going = true;
    if (S_.Output) {
        // Each module's meter admitted and set up before anything reaches the terminals; a
        // module whose meter was refused has left, and with none left nothing is driven.
        StopAsked why = StopAsked::No;
        // The Ready step waits for every module's meter; a module refused its meter leaves, which
        // also ends the wait for it.
        if (!Bench_.WaitDone(CheckSteps::Ready, all, [&] {
                why = stop();
                return why != StopAsked::No;
            })) {
            Stopped = true;
            End(StopEnd(why));
            going = false;
        }
        // If every module has left, going is false and no point is driven.
        bool anyStays = false;
        for (std::size_t m = 0; m < Jobs_.size(); ++m) {
            anyStays |= !Bench_.Left(static_cast<int>(m));
        }
        going = going && anyStays;
    }
    for (int i = 0; going && i < count; ++i) {
        going = Step(CheckSteps::AsFound(i), point(i), false, all, stop);
    }
    // Only when the as-found points all went through; otherwise nothing is adjusted or read as
    // left.
    const bool anyAdjust = going && std::any_of(Jobs_.begin(), Jobs_.end(),
                                                [&](CheckJob* j) { return j->NeedsAdjust(); });
    if (anyAdjust) {
        // At exactly the range's own calibration points.
        if (std::any_of(Jobs_.begin(), Jobs_.end(),
                        [](CheckJob* j) { return j->NeedsInputAdjust(); })) {
            // Only the full-scale step passes fullScale true, so the full-scale refusal applies to
            // typed values there alone; && skips the full step once the zero step fails.
            going = Step(CheckSteps::Zero(count), range.CalZero, false, calibrating, stop) &&
                    Step(CheckSteps::Full(count), range.CalFull, true, calibrating, stop);
        }
        for (int i = 0; going && i < count; ++i) {
            going = Step(CheckSteps::AsLeft(count, i), point(i), false, adjusting, stop);
        }
    }
    // Every step applied: a module still waiting (none should) ends without a step.
    Bench_.Close({ModuleFailed, "the source applied no more points"});
    // Whatever ended it: nothing stays on the modules' terminals.
    std::string problem;
    // Standby is tried whatever ended the run; its failure goes to StandbyEnd, leaving Ended as it
    // was.
    if (!Source_.Standby(problem)) {
        const SourceFault fault = Source_.Fault();
        StandbyEnd =
            Outcome{fault == SourceFault::Lost              ? PortFailed
                    : fault == SourceFault::AnsweredWrongly ? ModuleFailed
                                                            : NoAnswer,
                    (fault == SourceFault::Lost ? "the calibrator could not be put in standby: "
                                                : "the calibrator's standby was not confirmed: ") +
                        problem};
    }
}

AdmittedInstrument JudgeInstrument(const std::optional<ReferenceRegister>& references,
                                   const std::string& serial, const std::string& identity,
                                   const std::string& day) {
    AdmittedInstrument a;
    a.Identity = identity;
    // An empty refusal is what makes the instrument traceable; without a register it is always
    // refused.
    a.Untraceable =
        references ? references->Refusal(serial, day) : "no register of references could be read";
    // Off the register, only serial and model are known, the model being the identity the
    // instrument gave.
    const ReferenceInstrument* known = references ? references->Find(serial) : nullptr;
    if (known != nullptr) {
        a.Reference = *known;
    } else {
        a.Reference.Serial = serial;
        a.Reference.Model = identity;
    }
    a.Traceable = a.Untraceable.empty();
    // An overdue instrument's uncertainty is the one its last certificate gave; one off the
    // register has none that anybody stated.
    a.UncertaintyKnown = known != nullptr;
    a.Record = ReferenceJson(a.Reference, identity, a.Traceable,
                             a.Traceable ? "" : "untraceable: " + a.Untraceable);
    return a;
}

// nullopt when the reference is admitted and setup filled; otherwise the outcome that ends the
// run, with the calibrator sent to standby first.
std::optional<Outcome> AdmitReference(CheckSetup& setup, ReferenceSource& source,
                                      const std::optional<ReferenceRegister>& references,
                                      bool untraceable, std::string& identity,
                                      std::string& refusal) {
    std::string serial, problem;
    if (!source.Identify(identity, serial, problem)) {
        const SourceFault fault = source.Fault();
        // Whatever it was told so far, it ends in standby, or that is said.
        std::string standby;
        const bool safe = source.Standby(standby);
        // A signal asked by the system overrides whatever fault the source reported.
        Outcome end = SystemEndAsked() ? Outcome{Interrupted, "ended by a signal"}
                                       : SourceEnd(fault, problem);
        if (!safe) {
            end.Message += "; the calibrator could not be put in standby: " + standby;
        }
        return end;
    }
    // The day is taken once and recorded in setup, so the due date is judged on the same date the
    // records keep.
    setup.Day = DecisionDay::Now();
    AdmittedInstrument admitted = JudgeInstrument(references, serial, identity, setup.Day.Date);
    refusal = admitted.Untraceable;
    if (!refusal.empty() && !untraceable) {
        // Refused before anything is driven: the terminals were never switched on.
        std::string ignored;
        // The standby's own result is not checked here; the refusal says nothing was driven.
        source.Standby(ignored);
        return Outcome{ReferenceRefused, refusal + "; nothing was driven or changed"};
    }
    // Reached for a traceable reference, or an untraceable one when allowed; the setup then
    // carries why it is not traceable.
    setup.Reference = admitted.Reference;
    setup.Traceable = admitted.Traceable;
    setup.Untraceable = admitted.Untraceable;
    setup.UncertaintyKnown = admitted.UncertaintyKnown;
    setup.ReferenceRecord = admitted.Record;
    // Off the register, the record's uncertainty is set to null, since none was stated.
    if (!setup.UncertaintyKnown) {
        setup.ReferenceRecord["uncertainty"] = nullptr;
    }
    return std::nullopt;
}

} // namespace zx
