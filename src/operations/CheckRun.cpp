#include "CheckRun.h"

#include "RangeTables.h"
#include "SystemEnd.h"

#include <algorithm>

namespace zx {

CheckRun::CheckRun(const CheckSetup& setup, ReferenceSource& source, Bench& bench,
                   std::vector<CheckJob*> jobs)
    : S_(setup), Source_(source), Bench_(bench), Jobs_(std::move(jobs)) {}

bool CheckRun::Step(int step, double value, const std::function<bool(int)>& takesPart,
                    const std::function<bool()>& stop) {
    const Configuration& c = S_.Job.File->Values;
    const std::string_view unit = InputRanges[static_cast<std::size_t>(c.InputRange)].UnitText;
    const SourceUnit as = unit == "mV"   ? SourceUnit::Millivolts
                          : unit == "mA" ? SourceUnit::Milliamps
                                         : SourceUnit::Volts;
    std::string problem;
    const auto applied = Source_.Apply(value, as, problem);
    if (!applied) {
        SourceProblem = problem;
        Stopped = stop();
        Bench_.Close({Stopped                                     ? Interrupted
                      : problem.find("lost") != std::string::npos ? PortFailed
                                                                  : NoAnswer,
                      Stopped ? "ended by a signal" : "the reference: " + problem});
        return false;
    }
    Bench_.Open(step, *applied);
    if (!Bench_.WaitDone(step, takesPart, stop)) {
        Stopped = true;
        Bench_.Close({Interrupted, "ended by a signal"});
        return false;
    }
    return true;
}

void CheckRun::Run(const std::function<bool()>& stop) {
    const Configuration& c = S_.Job.File->Values;
    const IRange& range = InputRanges[static_cast<std::size_t>(c.InputRange)];
    const double span = static_cast<double>(c.InputMax) - c.InputMin;
    const int count = static_cast<int>(S_.Plan.Points.size());
    const auto all = [](int) { return true; };
    const auto adjusting = [this](int m) {
        return Jobs_[static_cast<std::size_t>(m)]->NeedsAdjust();
    };
    const auto point = [&](int i) {
        return c.InputMin + S_.Plan.Points[static_cast<std::size_t>(i)] / 100.0 * span;
    };
    bool going = true;
    for (int i = 0; going && i < count; ++i) {
        going = Step(CheckSteps::AsFound(i), point(i), all, stop);
    }
    const bool anyAdjust = going && std::any_of(Jobs_.begin(), Jobs_.end(),
                                                [&](CheckJob* j) { return j->NeedsAdjust(); });
    if (anyAdjust) {
        // At exactly the range's own calibration points.
        going = Step(CheckSteps::Zero(count), range.CalZero, adjusting, stop) &&
                Step(CheckSteps::Full(count), range.CalFull, adjusting, stop);
        for (int i = 0; going && i < count; ++i) {
            going = Step(CheckSteps::AsLeft(count, i), point(i), adjusting, stop);
        }
    }
    Bench_.Close({Interrupted, "ended by a signal"});
    // Whatever ended it: nothing stays on the modules' terminals.
    std::string problem;
    if (!Source_.Standby(problem)) {
        StandbyProblem = problem;
    }
}

std::optional<Outcome> AdmitReference(CheckSetup& setup, ReferenceSource& source,
                                      const std::optional<ReferenceRegister>& references,
                                      bool untraceable, std::string& identity,
                                      std::string& refusal) {
    std::string serial, problem;
    if (!source.Identify(identity, serial, problem)) {
        return Outcome{SystemEndAsked() ? Interrupted : NoAnswer, problem};
    }
    refusal = references ? references->Refusal(serial, LocalDate())
                         : "no register of references could be read";
    if (!refusal.empty() && !untraceable) {
        // Refused before anything is driven: the terminals were never switched on.
        std::string ignored;
        source.Standby(ignored);
        return Outcome{ReferenceRefused, refusal + "; nothing was driven or changed"};
    }
    const ReferenceInstrument* known = references ? references->Find(serial) : nullptr;
    setup.Reference = known != nullptr ? *known : ReferenceInstrument{serial, identity, "", "", 0};
    setup.ReferenceRecord = ReferenceJson(setup.Reference, identity, refusal.empty(),
                                          refusal.empty() ? "" : "untraceable: " + refusal);
    return std::nullopt;
}

} // namespace zx
