/*
 * Simulates a calibrator answering SCPI lines. OnCommand takes each line's first word, matched
 * without regard to case, and either replies, keeps an error for SYST:ERR?, or changes the output
 * and republishes it. Started fixes the published path from the folder and COM number and
 * publishes once; Ending switches the output off and publishes again; the destructor removes that
 * file. Value_, Unit_, Operating_ and Changed_ are shared by every command and by Publish.
 */
#include "CalibratorServer.h"

#include "MachineNumber.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace zx::sim {

CalibratorServer::CalibratorServer(CalibratorOptions options)
    : ScpiServer(options.Line), Options_(std::move(options)) {}

CalibratorServer::~CalibratorServer() {
    if (!Published_.empty()) {
        std::error_code error;
        std::filesystem::remove(Published_, error);
    }
}

void CalibratorServer::Started() {
    Published_ = SourceFile(Folder(), Options_.Line.ComNumber);
    Publish();
}

void CalibratorServer::Ending() {
    // Whatever ends it, nothing is left on the terminals of the modules wired to it.
    Operating_ = false;
    Publish();
}

void CalibratorServer::Publish() {
    SourceState s;
    s.Operating = Operating_;
    s.Current = Unit_ == "MA";
    // Millivolts go out in volts, so OUT 2500 MV publishes 2.5; V and MA values go out as set.
    s.Value = Unit_ == "MV" ? Value_ / 1000.0 : Value_;
    PublishSource(Published_, s);
}

void CalibratorServer::OnCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    command = Upper(command);
    const bool documented = command == "*IDN?" || command == "*RST" || command == "OUT" ||
                            command == "OUT?" || command == "OPER" || command == "STBY" ||
                            command == "*OPC?";
    // With DocumentedOnly, OPER?, SYST:ERR? and any unknown header get no reply and change
    // nothing.
    if (Options_.DocumentedOnly && !documented) {
        return; // no queue to put the error in: passed over without a word
    }
    // Each refusal replaces LastError_, and in DocumentedOnly mode none is kept.
    const auto refuse = [this](const std::string& error) {
        if (!Options_.DocumentedOnly) {
            LastError_ = error;
        }
    };
    if (command == "*IDN?") {
        Reply("Zentrix Instruments,VC-5502," + Options_.Serial + ",1.0");
    } else if (command == "*RST") {
        Value_ = 0.0;
        Unit_ = "V";
        Operating_ = false;
        Changed_ = Clock::now();
        Publish();
    } else if (command == "OUT") {
        std::string number, unit, more;
        words >> number >> unit >> more;
        const auto value = ReadMachineNumber(number);
        unit = Upper(unit);
        // The unit is uppercased first, so "OUT 1.5 mv" is taken as MV, while a third word, as in
        // "OUT 1.5 V X", is refused.
        if (!value || !more.empty() || (unit != "V" && unit != "MV" && unit != "MA")) {
            refuse("-101,\"Invalid character in data\"");
            return;
        }
        // The terminals follow a change of value while operating; the kind of output (volts or
        // amperes) changes only in standby, as on a real calibrator.
        if (Operating_ && (unit == "MA") != (Unit_ == "MA")) {
            refuse("-221,\"Settings conflict: STBY before changing the output's kind\"");
            return;
        }
        // Changed_ restarts the settling time that *OPC? waits out.
        Value_ = *value;
        Unit_ = unit;
        Changed_ = Clock::now();
        Publish();
    } else if (command == "OPER" || command == "STBY") {
        Operating_ = command == "OPER";
        Changed_ = Clock::now();
        Publish();
    } else if (command == "*OPC?") {
        // The answer is held until Changed_ plus Settle: with Settle 300 ms, an OUT at t and *OPC?
        // at t+100 ms gets its answer at t+300 ms; after that it answers at once.
        ReplyAt(std::max(Clock::now(), Changed_ + Options_.Settle), Options_.OpcAnswer);
    } else if (command == "OUT?") {
        Reply(MachineNumber(Value_) + " " + Unit_);
    } else if (command == "OPER?") {
        Reply(Operating_ ? "1" : "0");
    } else if (command == "SYST:ERR?") {
        // Replies with the held error and resets it, so asking again gives "0,\"No error\"".
        Reply(std::exchange(LastError_, "0,\"No error\""));
    } else {
        refuse("-113,\"Undefined header\"");
    }
}

} // namespace zx::sim
