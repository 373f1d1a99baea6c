#pragma once

#include "Meter.h"
#include "PortNamespace.h"
#include "ScpiLine.h"

namespace zx {

// A programmable multimeter on a serial line of its own, 9600 8N1, SCPI lines ending in LF. It
// must know *IDN?, *RST, CONF:VOLT:DC <range>, CONF:CURR:DC <range> and READ?, and tell what it
// took by its error queue (SYST:ERR?), its setting (CONF?) or both: what it knows is asked
// once, when it is identified. Ranges go to it in V or A with "." whatever the locale; its
// readings are taken in its own words (an overload is no reading). Left safe on DC volts. It
// lives on the thread that made it.
class ScpiMeter final : public Meter {
public:
    // digits: its resolution, 6.5 for a meter whose last step is a millionth of its range.
    explicit ScpiMeter(double digits = 6.5) : Digits_(digits) {}

    bool Open(int comNumber, const PortNamespace& ports, std::string& problem);

    bool Identify(std::string& identity, std::string& serial, std::string& problem) override;
    bool Configure(const MeterSetting& setting, std::string& problem) override;
    std::optional<double> Read(const MeterAsk& ask, std::string& problem) override;
    double Resolution() const override;
    bool LeaveSafe(std::string& problem) override;
    bool Programmable() const override { return true; }

    static constexpr std::chrono::milliseconds ReadBound{10000};

private:
    ScpiLine Line_{"the meter", Fault_};
    double Digits_;
    bool ErrorQueue_ = false;
    bool SettingQuery_ = false;
    bool Current_ = false;
    double Range_ = 0; // as it says it took it, in V or A
};

// What a meter's CONF? answer says it is set to ("\"VOLT +1.000000E+01,+1.0E-06\"" or
// "CURR:DC 0.1"): whether it reads current, and its range in V or A; nullopt where it says
// nothing of that kind.
struct MeterSaid {
    bool Current = false;
    double Range = 0;
};
std::optional<MeterSaid> ReadMeterSetting(const std::string& answer);

} // namespace zx
