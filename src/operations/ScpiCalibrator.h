#pragma once

#include "PortNamespace.h"
#include "ReferenceSource.h"
#include "ScpiLine.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace zx {

// A programmable calibrator on a serial line of its own (a COM number, as modules are named),
// 9600 8N1, driven with SCPI lines ending in LF. It must know *IDN?, *RST, OUT <value>
// <V|MV|MA>, OUT?, OPER, STBY and *OPC?; where it also has an error queue (SYST:ERR?) and a
// state query (OPER?), they are used: what it knows is asked once, when it is identified.
// Numbers go to it with "." whatever the locale, and what it read back decides what was
// applied. It lives on the thread that made it, and waits for its answers in an event loop of
// that thread; a signal ends a wait, never the standby at the end.
class ScpiCalibrator final : public ReferenceSource {
public:
    ScpiCalibrator();
    ~ScpiCalibrator() override;

    // Opens COM number with the port rules the modules' ports follow; false with the reason.
    bool Open(int comNumber, const PortNamespace& ports, std::string& problem);

    bool Identify(std::string& identity, std::string& serial, std::string& problem) override;
    std::optional<double> Apply(const SourcePoint& point, std::string& problem) override;
    bool Standby(std::string& problem) override;
    bool Programmable() const override { return true; }

    // How long an answer is waited for; settling is waited for up to SettleBound.
    static constexpr std::chrono::milliseconds AnswerBound = ScpiLine::AnswerBound;
    static constexpr std::chrono::milliseconds SettleBound{15000};

private:
    ScpiLine Line_{"the calibrator", Fault_};
    bool ErrorQueue_ = false;
    bool StateQuery_ = false;
    bool Operating_ = false;
    bool Current_ = false;
};

// What a calibrator's OUT? answer says it is set to ("2.500000E+00,V" or "2.5 V"), in the unit
// asked (an answer in base units, "2.5E-03,A", is taken for mA); nullopt where it says nothing
// of that kind.
std::optional<double> ReadBackOutput(const std::string& answer, SourceUnit unit);

} // namespace zx
