#pragma once

#include "Instrument.h"
#include "PortNamespace.h"
#include "SerialLine.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// An SCPI instrument's serial line of its own (a COM number, as modules are named), 9600 8N1,
// lines ending in LF: a command sent, an answer waited for in an event loop of the thread that
// made it, a query it may not know probed, its error queue emptied. Every failure sets the
// instrument's fault and says which instrument ("the calibrator", "the meter") in its words.
class ScpiLine {
public:
    ScpiLine(std::string who, SourceFault& fault);
    ~ScpiLine();
    ScpiLine(const ScpiLine&) = delete;
    ScpiLine& operator=(const ScpiLine&) = delete;

    // Opens COM number with the port rules the modules' ports follow; false with the reason.
    bool Open(int comNumber, const PortNamespace& ports, std::string& problem);
    bool Send(const std::string& command, std::string& problem);
    // The next line it answers, waited for up to bound; an interrupt ends the wait unless it is
    // the leaving safe's own. nullopt with the reason (and the fault).
    std::optional<std::string> NextLine(const std::string& asked, std::chrono::milliseconds bound,
                                        bool evenAfterSignal, std::string& problem);
    // Sends a query and waits for its line, whatever came before dropped.
    std::optional<std::string> Query(const std::string& command, std::chrono::milliseconds bound,
                                     bool evenAfterSignal, std::string& problem);
    // Its *IDN? answer, checked to be one (maker, model, serial, firmware), and the serial.
    bool Identify(std::string& identity, std::string& serial, std::string& problem);
    // Whether it knows a query: the query, then *IDN? as a marker; the lines before the
    // identity are the query's answer (none where it passed it over). nullopt on a fault.
    std::optional<std::vector<std::string>> Probe(const std::string& query, std::string& problem);
    // Empties the error queue; the first error found, or empty.
    std::optional<std::string> Errors(std::string& problem);
    bool Fail(SourceFault fault, const std::string& why, std::string& problem);
    const std::string& Who() const { return Who_; }

    static constexpr std::chrono::milliseconds AnswerBound{3000};

private:
    std::string Who_;
    SourceFault& Fault_;
    std::unique_ptr<SerialLine> Line_;
    std::string Received_;
    std::string LostReason_;
    std::string Identity_;
};

// Text without the blanks around it.
std::string TrimmedText(std::string text);
// Text in capitals, as SCPI headers, units and functions are compared.
std::string UpperText(std::string text);

} // namespace zx
