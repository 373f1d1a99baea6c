#pragma once

#include "PortNamespace.h"
#include "ReferenceSource.h"
#include "SerialLine.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace zx {

// A programmable calibrator on a serial line of its own (a COM number, as modules are named),
// 9600 8N1, driven with a small SCPI set in lines ending in LF: *IDN?, *RST, OUT <value>
// <V|MV|MA>, OPER, STBY, *OPC?. It lives on the thread that made it, and waits for its answers
// in an event loop of that thread; a signal ends a wait, never the standby at the end.
class ScpiCalibrator final : public ReferenceSource {
public:
    ScpiCalibrator();
    ~ScpiCalibrator() override;

    // Opens COM number with the port rules the modules' ports follow; false with the reason.
    bool Open(int comNumber, const PortNamespace& ports, std::string& problem);

    bool Identify(std::string& identity, std::string& serial, std::string& problem) override;
    std::optional<double> Apply(double value, SourceUnit unit, std::string& problem) override;
    bool Standby(std::string& problem) override;
    bool Programmable() const override { return true; }

    // How long an answer is waited for; settling is waited for up to SettleBound.
    static constexpr std::chrono::milliseconds AnswerBound{3000};
    static constexpr std::chrono::milliseconds SettleBound{15000};

private:
    bool Send(const std::string& command, std::string& problem);
    // Sends a query and waits for its line; an interrupt ends the wait unless it is the
    // standby's own.
    std::optional<std::string> Query(const std::string& command, std::chrono::milliseconds bound,
                                     bool evenAfterSignal, std::string& problem);

    std::unique_ptr<SerialLine> Line_;
    std::string Device_;
    std::string Received_;
    std::string LostReason_;
    bool Operating_ = false;
    bool Current_ = false;
};

} // namespace zx
