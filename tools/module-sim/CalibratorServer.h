#pragma once

#include "LinkClaim.h"
#include "SourceState.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace zx::sim {

struct CalibratorOptions {
    int ComNumber = 45;
    std::filesystem::path LinkFolder; // empty: ~/.zentrix/ports
    std::string Serial = "VC-1001";
    std::chrono::milliseconds Settle{300}; // until a new output holds within its accuracy
    std::optional<int> UnplugAfter;        // the line goes dead on this command
    std::optional<int> SilentAfter;        // from this command on nothing is answered
    bool DocumentedOnly = false;           // no error queue, no OPER?
    std::string OpcAnswer = "1";
    bool Trace = true;
};

// A programmable calibrator on a pseudo-terminal, named COMn like a module: a small SCPI set,
// lines ending in LF, 9600 8N1. *IDN? answers "Zentrix Instruments,VC-5502,<serial>,1.0";
// *RST goes to 0 V in standby; OUT <value> <V|MV|MA> sets the output ("." the decimal point:
// "2,5" is refused, as a real calibrator's parser refuses it); OPER and STBY switch the
// terminals; *OPC? answers 1 once the output has settled; OUT? tells the output set; OPER?
// tells whether it operates; SYST:ERR? the first error since it was last asked. What it puts on
// its terminals is published for the modules wired to it (SourceState).
class CalibratorServer {
public:
    explicit CalibratorServer(CalibratorOptions options);
    ~CalibratorServer();

    bool Start();
    void Run();

    const std::string& DevicePath() const { return DevicePath_; }
    const std::filesystem::path& LinkPath() const { return Link_.LinkPath(); }
    const std::string& Error() const { return Error_; }
    bool NumberTaken() const { return Link_.Taken(); }

private:
    using Clock = std::chrono::steady_clock;
    void OnLine(const std::string& line);
    void Reply(const std::string& text);
    void Publish();
    void Trace(const std::string& what, const std::string& line) const;

    CalibratorOptions Options_;
    int Master_ = -1;
    int Slave_ = -1;
    std::string DevicePath_;
    LinkClaim Link_;
    std::string Error_;
    std::filesystem::path Published_;
    Clock::time_point Start_ = Clock::now();
    std::string Pending_; // bytes of a line not yet ended
    int Commands_ = 0;
    int Heard_ = 0;
    bool Unplugged_ = false;
    // The output as set, and when it last changed (settling runs from then).
    double Value_ = 0.0;
    std::string Unit_ = "V";
    bool Operating_ = false;
    Clock::time_point Changed_ = Clock::now();
    std::deque<Clock::time_point> OpcDue_; // *OPC? answers waiting for the output to settle
    std::string LastError_ = "0,\"No error\"";
    sigset_t WaitMask_{};
};

} // namespace zx::sim
