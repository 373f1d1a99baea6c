#pragma once

#include "Configuration.h"
#include "Meter.h"
#include "ModuleJob.h"
#include "PointDecision.h"
#include "ReferenceRegister.h"
#include "ReferenceSource.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// One test point as measured: the value asked for and applied, the module's readings of it
// (every one kept, a point read again included, with why it was read again), the wait for its
// input to settle, and the decision with its uncertainty.
struct PointResult {
    using Verdict = PointVerdict;
    double Percent = 0; // of the span
    double Nominal = 0; // in the range's unit
    double Applied = 0; // what the reference applied, in the range's unit
    double Mean = 0;
    double Spread = 0; // the highest reading less the lowest, of the readings judged
    int Count = 0;     // readings judged
    double Error = 0;  // (mean - applied) / span, in %
    double Guard = 0;  // taken off the tolerance by the rule, in % of the span
    UncertaintyBudget Uncertainty;
    std::optional<double> Ratio; // tolerance / expanded uncertainty
    Verdict What = Verdict::Fail;
    std::vector<std::vector<double>> Readings; // every series taken, the judged one last
    std::vector<std::string> ReadAgain;        // why each earlier series was not judged
    int SettleReadings = 0;                    // readings taken while the input settled
    std::chrono::milliseconds SettleTime{0};
    bool Settled = true;
};
Json PointJson(const PointResult& point, std::string_view unit);
const char* PointVerdictText(PointResult::Verdict verdict);
// The smallest step of a range's reading, from its number pattern ("0.000" → 0.001).
double ReadingResolution(std::string_view pattern);
// The plan's decision rule in words, as records, output and certificate say it.
std::string DecisionRuleText(const CheckPlan& plan);

// Where the modules of a check and the one source meet: the source's steps (a test point, a
// calibration point) are opened one at a time, each module takes part in those it needs, and
// the next step waits until every module taking part is done with this one.
class Bench {
public:
    // The source (the caller's side).
    void Join(int modules);
    // Opens a step with the value applied, in the range's unit.
    void Open(int step, double applied);
    // Waits until every module that takes part is done with the step, or has left; stop() ends
    // the wait early (a signal). False when stopped.
    bool WaitDone(int step, const std::function<bool(int module)>& takesPart,
                  const std::function<bool()>& stop);
    // No more steps, and why: every module waiting goes on to its end with that outcome. The
    // first reason given stands: the end of the run closes it again without changing why.
    void Close(Outcome why);
    Outcome Closed() const;

    // A module (on its own thread).
    // Waits for the step to open; false once the bench is closed before it.
    bool WaitFor(int step, double& applied);
    void Done(int module, int step);
    void Leave(int module);
    bool Left(int module) const;

private:
    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    int Step_ = -1;
    double Applied_ = 0;
    bool Closed_ = false;
    Outcome Why_;
    std::vector<int> DoneStep_;
    std::vector<bool> Left_;
};

// How the check adjusts a module: only where an as-found point is beyond the adjust limit, or
// always, or never (a test alone).
enum class AdjustPolicy { WhenNeeded, Always, Never };

// What ends a wait of the run from outside it.
enum class StopAsked { No, Technician, Signal };

// An instrument of the bench as it was admitted: on the register and in date, or measured with
// and said to be untraceable, with what the records and the certificate keep of it.
struct AdmittedInstrument {
    ReferenceInstrument Reference;
    std::string Identity; // what it said it is
    Json Record;          // as the records keep it
    bool Traceable = false;
    std::string Untraceable;       // why not, where it is not
    bool UncertaintyKnown = false; // it is on the register, in date or not
};
// The instrument that said it is identity with serial, judged by the register on the day.
AdmittedInstrument JudgeInstrument(const std::optional<ReferenceRegister>& references,
                                   const std::string& serial, const std::string& identity,
                                   const std::string& day);

// Everything the modules of a check share.
struct CheckSetup {
    JobSetup Job; // the configuration file (with its plan), records, run, who
    CheckPlan Plan;
    AdjustPolicy Adjust = AdjustPolicy::WhenNeeded;
    ReferenceInstrument Reference;
    Json ReferenceRecord; // the reference as the records keep it
    int Readings = 5;     // per point
    // Whether the reference is traceable (on the register and in date), and why not; an
    // untraceable run measures and records, and never passes.
    bool Traceable = false;
    std::string Untraceable;
    // Whether the reference's uncertainty is known (it is on the register, in date or not).
    bool UncertaintyKnown = false;
    DecisionDay Day; // the date the reference's due date was judged on, and its zone
    // How long a point's input may take to settle after the source has.
    std::chrono::milliseconds SettleBound{5000};
    // Whether each point is also read at the module's output terminals, by a meter of its own
    // made on the module's thread, where it lives (nullptr with the reason where none can be
    // had), and judged by the register the source was (Registers; Untraceable allows one off
    // it or overdue, never passed).
    bool Output = false;
    std::function<std::unique_ptr<Meter>(int module, std::string& problem)> MakeMeter;
    const std::optional<ReferenceRegister>* Registers = nullptr;
    bool UntraceableAllowed = false;
};

// What the output should carry for an input value: the input's place in its configured span
// carried onto the output's span, reversed where inverted, held within that span.
double ExpectedOutput(const Configuration& c, double input);

// The steps of a check, as the source applies them: the as-found points, the zero and full
// scale of the configured range, then the points again as left.
struct CheckSteps {
    // Every module has its meter admitted and set up: the source may drive.
    static constexpr int Ready = -1;
    static int AsFound(int point) { return point; }
    static int Zero(int points) { return points; }
    static int Full(int points) { return points + 1; }
    static int AsLeft(int points, int point) { return points + 2 + point; }
};

// One module's check, on a thread of its own with its own engine, stepping with the bench:
// as found at every point; adjusted at the range's own zero and full-scale points where it
// needs it; as left at every point again. The verdict is the as-left result with the rules of
// apply (configuration, switches, calibration, mode).
class CheckJob : public ModuleWork {
public:
    CheckJob(const CheckSetup& setup, Bench& bench, int index, int com, std::string tag,
             StepSaid step);
    void Run(const StepSaid& step = nullptr);
    // The record that the check began on this module, written before the source is driven.
    void RecordStart() const;
    // The output's side as records and scripts read it: the meter, the points as found and as
    // left, the trim with every code tried.
    Json OutputJson() const;

    std::vector<PointResult> AsFound, AsLeft;
    // The output at the same points, where it is read.
    std::vector<PointResult> OutputFound, OutputLeft;
    bool Adjusted = false;
    std::string AdjustReason;
    // The output's trim: why (or why not), and every code tried with what the meter read.
    bool Trimmed = false;
    std::string TrimReason;
    Json Trim = nullptr;
    std::optional<AdmittedInstrument> MeterUsed;
    // Whether it takes part in the source's calibration points, and in the points as left.
    bool NeedsInputAdjust() const { return WantsAdjust_; }
    bool NeedsAdjust() const { return WantsAdjust_ || WantsTrim_; }
    // Told each reading of a point as the module sends it (from the job's thread): the bench
    // shows it live.
    std::function<void(double reading)> Reading;

private:
    void Work(Session& session);
    // fromSource: the run ended by the source's side (its fault, the technician, a signal),
    // not by the module.
    void End(const Outcome& o, const std::string& step, bool fromSource = false);
    // What makes the module unusable before anything is adjusted: the configuration, the
    // switches and the mode it holds as found (calibration is what adjusting mends).
    std::vector<Outcome> Unusable(const ModuleState& found) const;
    // Takes the readings of a point; false (the run ended) when the module stops answering.
    bool Measure(Session& session, double percent, double applied, PointResult& point);
    // The point's readings by read (false: the run ended), settled, then judged by in, read
    // again while unstable.
    bool Judge(const std::function<bool(double&)>& read, PointInputs in, double steady,
               PointResult& p);
    bool MeasureOutput(double percent, double applied, PointResult& p);
    // The meter made, admitted and set up for the output range; false (the job ended) if not.
    bool ReadyMeter();
    // The output's zero- and full-scale codes found by measuring and written, in CAL, the
    // module's mode given back whatever ends it; false (the job ended) when it failed.
    bool TrimOutput(Session& session, std::uint8_t mode);
    void LeaveMeterSafe();
    bool Calibrate(Session& session, bool zero, double applied);
    bool Points(Session& session, bool asLeft);
    void RecordRun() const;

    const CheckSetup& S_;
    Bench& Bench_;
    int Index_;
    bool WantsAdjust_ = false;
    bool WantsTrim_ = false;
    std::vector<Outcome> Unusable_; // as found
    OutputRangeStatus FoundOutput_; // the codes it held as found
    std::unique_ptr<Meter> Meter_;
    std::string MeterProblem_; // why the meter was not left safe
    int Range_ = -1;
    double Span_ = 0;
};

} // namespace zx
