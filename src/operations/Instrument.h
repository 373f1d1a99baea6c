#pragma once

#include <string>

namespace zx {

// Why an instrument could not do what it was asked: each end of a run has its own reason.
enum class SourceFault {
    None,
    NotSettled,      // a calibrator that answered *OPC? with anything but 1
    AnsweredWrongly, // a setting refused or read back other than asked, or an answer of no sense
    Silent,          // no answer within its bound
    Lost,            // its line is gone
    Stopped,         // the technician stopped the check
    Signal,          // the program was asked to end
};

// An instrument of the bench, each kind with the same life: identified, configured, used, and
// left safe whatever ended the run. Another model of a kind is one more class.
class Instrument {
public:
    virtual ~Instrument() = default;
    // Its identity (an *IDN? answer) and serial number; false with the reason.
    virtual bool Identify(std::string& identity, std::string& serial, std::string& problem) = 0;
    // Leaves it so that nothing it does can harm a module or a person: a source's terminals in
    // standby, a meter back on its volts (a current input is a short across a loop). False
    // with the reason where that could not be confirmed.
    virtual bool LeaveSafe(std::string& problem) = 0;
    // Whether it is driven by the program rather than by a person reading or setting it.
    virtual bool Programmable() const = 0;
    SourceFault Fault() const { return Fault_; }

protected:
    SourceFault Fault_ = SourceFault::None;
};

} // namespace zx
