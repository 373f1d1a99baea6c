#pragma once

#include "CheckJob.h"
#include "ReferenceRegister.h"
#include "ReferenceSource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// The source's side of a check, on the caller's thread while the modules' jobs run on theirs:
// each test point applied and held until every module has read it, the configured range's zero
// and full-scale points for the modules that need adjusting, the points again as left. The
// source is left in standby whatever ends the run: the points done, a module's or the
// source's line lost, the technician, a signal. Each end has its own reason.
class CheckRun {
public:
    CheckRun(const CheckSetup& setup, ReferenceSource& source, Bench& bench,
             std::vector<CheckJob*> jobs);
    // stop() is asked while a step waits: anything but No ends the run, with its reason. The
    // "check started" records are written, and waited for, before the source is driven.
    void Run(const std::function<StopAsked()>& stop);

    // Why the source's standby was not confirmed, as the run's end says it: a line that is
    // gone is a port's failure (exit 3), a calibrator that answered otherwise failed in its
    // own way; empty when it was confirmed.
    std::optional<Outcome> StandbyEnd;
    // Why the run ended early: the source's fault, the technician or a signal; empty when the
    // points were all applied.
    std::optional<Outcome> Ended;
    bool Stopped = false; // by the technician or a signal

private:
    // Applies a value in the range's unit; false (the run ends) when the source cannot.
    bool Step(int step, double value, bool fullScale, const std::function<bool(int)>& takesPart,
              const std::function<StopAsked()>& stop);
    void End(Outcome why);

    const CheckSetup& S_;
    ReferenceSource& Source_;
    Bench& Bench_;
    std::vector<CheckJob*> Jobs_;
};

// The outcome a source's fault ends a run with, and its words.
Outcome SourceEnd(SourceFault fault, const std::string& problem);
// The outcome a stop from outside ends a run with.
Outcome StopEnd(StopAsked stop);

// Whether a value a technician typed may be taken as applied at a point asked: near the point
// (within NearPercent of the span) and, for the full-scale calibration point, within the full
// scale's window. Empty when it may; else the reason, to be said before asking again.
inline constexpr double NearPercent = 2.0;
std::string TypedPointRefusal(int inputRange, double span, bool fullScale, double asked,
                              double typed);

// Why the meters' COM numbers cannot serve a check of those modules (one meter per module, in
// their order, each on a port of its own); empty when they can.
std::string MeterPortsProblem(const std::vector<int>& meterComs, const std::vector<int>& moduleComs,
                              std::optional<int> calibratorCom);
// A programmable meter opened on its own port; nullptr with the reason.
std::unique_ptr<Meter> OpenMeter(int meterCom, const PortNamespace& ports, std::string& problem);

// Why a calibrator's COM number cannot serve a check of those modules (it is one of them);
// empty when it can.
std::string CalibratorPortProblem(int calibratorCom, const std::vector<int>& moduleComs);

// The register a check judges its reference by, read before anything is driven. Without one,
// an untraceable check goes on (nullopt, no refusal); otherwise the refusal says why and what
// to do (advice: how this program takes another register).
std::optional<ReferenceRegister> CheckRegister(const std::filesystem::path& file, bool untraceable,
                                               const std::string& advice,
                                               std::optional<Outcome>& refused);

// A programmable calibrator for a check of those modules, opened on its own port; nullptr with
// the outcome that refuses it (its port is a module's: usage; it cannot be opened: the port's).
std::unique_ptr<ReferenceSource> OpenCheckCalibrator(int calibratorCom,
                                                     const std::vector<int>& moduleComs,
                                                     const PortNamespace& ports,
                                                     std::optional<Outcome>& refused);

// Identifies the source and decides whether it may be used: on the register and in date, or,
// where untraceable is allowed, measured with and said to be untraceable. Fills the setup's
// reference, its traceability and the day it was judged on; the outcome that refuses it, after
// which the source is in standby and nothing was driven. identity: what the source said it is.
std::optional<Outcome> AdmitReference(CheckSetup& setup, ReferenceSource& source,
                                      const std::optional<ReferenceRegister>& references,
                                      bool untraceable, std::string& identity,
                                      std::string& refusal);

} // namespace zx
