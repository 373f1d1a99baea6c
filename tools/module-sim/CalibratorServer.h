#pragma once

#include "ScpiServer.h"
#include "SourceState.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zx::sim {

struct CalibratorOptions {
    ScpiLineOptions Line;
    std::string Serial = "VC-1001";
    std::chrono::milliseconds Settle{300}; // until a new output holds within its accuracy
    bool DocumentedOnly = false;           // no error queue, no OPER?
    std::string OpcAnswer = "1";
};

// A programmable calibrator on a pseudo-terminal, named COMn like a module: a small SCPI set,
// lines ending in LF, 9600 8N1. *IDN? answers "Zentrix Instruments,VC-5502,<serial>,1.0";
// *RST goes to 0 V in standby; OUT <value> <V|MV|MA> sets the output ("." the decimal point:
// "2,5" is refused, as a real calibrator's parser refuses it); OPER and STBY switch the
// terminals; *OPC? answers 1 once the output has settled; OUT? tells the output set; OPER?
// tells whether it operates; SYST:ERR? the first error since it was last asked. What it puts on
// its terminals is published for the modules wired to it (SourceState).
class CalibratorServer final : public ScpiServer {
public:
    explicit CalibratorServer(CalibratorOptions options);
    ~CalibratorServer() override;

private:
    void OnCommand(const std::string& line) override;
    void Started() override;
    void Ending() override;
    void Publish();

    CalibratorOptions Options_;
    std::filesystem::path Published_;
    // The output as set, and when it last changed (settling runs from then).
    double Value_ = 0.0;
    std::string Unit_ = "V";
    bool Operating_ = false;
    Clock::time_point Changed_ = Clock::now();
    std::string LastError_ = "0,\"No error\"";
};

} // namespace zx::sim
