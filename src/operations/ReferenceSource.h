#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zx {

// The kind of signal a test point is applied as, and the unit it is set in.
enum class SourceUnit { Volts, Millivolts, Milliamps };
const char* SourceUnitText(SourceUnit unit); // "V", "mV", "mA"

// Why a source could not apply a value: each end of a run has its own reason.
enum class SourceFault {
    None,
    NotSettled,      // a calibrator that answered *OPC? with anything but 1
    AnsweredWrongly, // a setting refused or read back other than asked, or an answer of no sense
    Silent,          // no answer within its bound
    Lost,            // its line is gone
    Stopped,         // the technician stopped the check
    Signal,          // the program was asked to end
};

// One value to apply: what is asked, and, for a person who types what the source shows, the
// rule the typed value must meet (empty text: it may be taken; else why not).
struct SourcePoint {
    double Value = 0;
    SourceUnit Unit = SourceUnit::Volts;
    std::function<std::string(double typed)> TypedRefusal;
};

// What applies the test points to the modules' inputs: a programmable calibrator on a line of
// its own, or a technician setting a hand-held one when asked.
class ReferenceSource {
public:
    virtual ~ReferenceSource() = default;
    // Its identity (a calibrator's *IDN? answer) and serial number; false with the reason.
    virtual bool Identify(std::string& identity, std::string& serial, std::string& problem) = 0;
    // Applies the value and waits until it holds; the value applied as the source itself says
    // (a calibrator's read-back, a technician's typed value). nullopt with the reason, and
    // Fault() tells which kind of end it is.
    virtual std::optional<double> Apply(const SourcePoint& point, std::string& problem) = 0;
    // Puts the terminals in standby, whatever ended the run; false with the reason where it
    // could not be confirmed. Fault() is Lost where its line is gone.
    virtual bool Standby(std::string& problem) = 0;
    // Whether it is driven by the program (a calibrator) rather than by a person.
    virtual bool Programmable() const = 0;
    SourceFault Fault() const { return Fault_; }

protected:
    SourceFault Fault_ = SourceFault::None;
};

} // namespace zx
