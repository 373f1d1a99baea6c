#pragma once

#include "Instrument.h"

#include <functional>
#include <optional>
#include <string>

namespace zx {

// The kind of signal a test point is applied as, and the unit it is set in.
enum class SourceUnit { Volts, Millivolts, Milliamps };
const char* SourceUnitText(SourceUnit unit); // "V", "mV", "mA"

// One value to apply: what is asked, and, for a person who types what the source shows, the
// rule the typed value must meet (empty text: it may be taken; else why not).
struct SourcePoint {
    double Value = 0;
    SourceUnit Unit = SourceUnit::Volts;
    std::function<std::string(double typed)> TypedRefusal;
};

// What applies the test points to the modules' inputs: a programmable calibrator on a line of
// its own, or a technician setting a hand-held one when asked.
class ReferenceSource : public Instrument {
public:
    // Applies the value and waits until it holds; the value applied as the source itself says
    // (a calibrator's read-back, a technician's typed value). nullopt with the reason, and
    // Fault() tells which kind of end it is.
    virtual std::optional<double> Apply(const SourcePoint& point, std::string& problem) = 0;
    // Puts the terminals in standby, whatever ended the run; false with the reason where it
    // could not be confirmed. Fault() is Lost where its line is gone.
    virtual bool Standby(std::string& problem) = 0;
    bool LeaveSafe(std::string& problem) final { return Standby(problem); }
};

} // namespace zx
