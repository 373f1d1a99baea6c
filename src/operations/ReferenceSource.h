#pragma once

#include <optional>
#include <string>

namespace zx {

// The kind of signal a test point is applied as, and the unit it is set in.
enum class SourceUnit { Volts, Millivolts, Milliamps };
const char* SourceUnitText(SourceUnit unit); // "V", "mV", "mA"

// What applies the test points to the modules' inputs: a programmable calibrator on a line of
// its own, or a technician setting a hand-held one when asked.
class ReferenceSource {
public:
    virtual ~ReferenceSource() = default;
    // Its identity (a calibrator's *IDN? answer) and serial number; false with the reason.
    virtual bool Identify(std::string& identity, std::string& serial, std::string& problem) = 0;
    // Applies the value and waits until it holds; the value applied (a technician may type
    // what the source shows). nullopt with the reason.
    virtual std::optional<double> Apply(double value, SourceUnit unit, std::string& problem) = 0;
    // Puts the terminals in standby, whatever ended the run; false with the reason where it
    // could not be told (its line is gone).
    virtual bool Standby(std::string& problem) = 0;
    // Whether it is driven by the program (a calibrator) rather than by a person.
    virtual bool Programmable() const = 0;
};

} // namespace zx
