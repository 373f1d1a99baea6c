#pragma once

#include "CheckJob.h"
#include "ReferenceRegister.h"
#include "ReferenceSource.h"

#include <functional>
#include <string>
#include <vector>

namespace zx {

// The source's side of a check, on the caller's thread while the modules' jobs run on theirs:
// each test point applied and held until every module has read it, the configured range's zero
// and full-scale points for the modules that need adjusting, the points again as left. The
// source is left in standby whatever ends the run: the points done, a module's or the
// source's line lost, a signal.
class CheckRun {
public:
    CheckRun(const CheckSetup& setup, ReferenceSource& source, Bench& bench,
             std::vector<CheckJob*> jobs);
    // stop() is asked while a step waits: true ends the run (a signal).
    void Run(const std::function<bool()>& stop);

    std::string SourceProblem;  // why the source stopped the run; empty when it did not
    std::string StandbyProblem; // why the source could not be put in standby; empty when it was
    bool Stopped = false;

private:
    // Applies a value in the range's unit; false (the run ends) when the source cannot.
    bool Step(int step, double value, const std::function<bool(int)>& takesPart,
              const std::function<bool()>& stop);

    const CheckSetup& S_;
    ReferenceSource& Source_;
    Bench& Bench_;
    std::vector<CheckJob*> Jobs_;
};

// Identifies the source and decides whether it may be used: on the register and in date, or,
// where untraceable is allowed, measured with and said to be untraceable. Fills the setup's
// reference; the outcome that refuses it, after which the source is in standby and nothing was
// driven. identity: what the source said it is.
std::optional<Outcome> AdmitReference(CheckSetup& setup, ReferenceSource& source,
                                      const std::optional<ReferenceRegister>& references,
                                      bool untraceable, std::string& identity,
                                      std::string& refusal);

} // namespace zx
