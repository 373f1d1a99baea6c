#pragma once

#include "Instrument.h"

#include <functional>
#include <optional>
#include <string>

namespace zx {

// What a meter is set to read: volts or milliamperes, up to the largest value expected.
struct MeterSetting {
    bool Current = false;
    double Largest = 10; // V, or mA where Current
};

// One reading asked for: the value expected there (a person is told it), and for a person who
// types what the meter shows, the rule the typed value must meet (empty: it may be taken).
struct MeterAsk {
    double Expected = 0;
    std::function<std::string(double typed)> TypedRefusal;
};

// What reads a module's output terminals: a programmable multimeter on a line of its own, or
// a technician reading a hand-held one when asked.
class Meter : public Instrument {
public:
    // Sets it up for the readings; what it says it applied decides. False with the reason.
    virtual bool Configure(const MeterSetting& setting, std::string& problem) = 0;
    // One reading, in V or mA as configured; nullopt with the reason, and Fault() tells which
    // kind of end it is.
    virtual std::optional<double> Read(const MeterAsk& ask, std::string& problem) = 0;
    // The smallest step of its readings as configured, in V or mA.
    virtual double Resolution() const = 0;
};

} // namespace zx
