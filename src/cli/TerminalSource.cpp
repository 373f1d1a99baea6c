/*
 * TypedLine writes a prompt to standard error and reads one line from std::cin. TerminalSource
 * uses it for its serial number and for each point. A serial number given at construction is used
 * as it is; otherwise it is asked once and kept. Apply keeps asking until it takes a line: Enter
 * alone takes the point's own value, and a typed number must pass the point's check. Standby gives
 * its reminder only after Apply has read a line.
 */
#include "TerminalSource.h"

#include "MachineNumber.h"
#include "NumberText.h"
#include "SystemEnd.h"

#include <cstdio>
#include <iostream>

namespace zx {
std::optional<std::string> TypedLine(const std::string& prompt) {
    std::fputs(prompt.c_str(), stderr);
    // Flushed so that the prompt is out before getline waits.
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    // Only trailing carriage returns and spaces go, so "5 \r" becomes "5". Leading spaces stay.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

bool TerminalSource::Identify(std::string& identity, std::string& serial, std::string& problem) {
    if (Serial_.empty()) {
        const auto typed = TypedLine("The serial number of the reference you use: ");
        // Nothing is stored here, so a later Identify asks again.
        if (!typed || typed->empty()) {
            problem = "no serial number of the reference was given";
            return false;
        }
        Serial_ = *typed;
    }
    identity = "hand-held reference set by the technician";
    serial = Serial_;
    return true;
}

std::optional<double> TerminalSource::Apply(const SourcePoint& point, std::string& problem) {
    const std::string asked = "Set the source to " + MachineNumber(point.Value, 6) + " " +
                              SourceUnitText(point.Unit) + ", then Enter, or type what it shows: ";
    for (;;) {
        const auto typed = TypedLine(asked);
        if (!typed) {
            Fault_ = SystemEndAsked() ? SourceFault::Signal : SourceFault::Stopped;
            problem = SystemEndAsked() ? "ended by a signal" : "ended at the terminal";
            return std::nullopt;
        }
        Applied_ = true;
        // Enter alone says the source shows exactly the asked value.
        if (typed->empty()) {
            return point.Value;
        }
        const SingleConversion shown = TextToSingle(*typed);
        if (!shown.Ok) {
            std::fprintf(stderr, "%s\n", shown.Message().c_str());
            continue;
        }
        const double value = static_cast<double>(shown.Value);
        // A point without a check takes any number that converts.
        const std::string refused = point.TypedRefusal ? point.TypedRefusal(value) : "";
        if (refused.empty()) {
            return value;
        }
        std::fprintf(stderr, "Not taken: %s.\n", refused.c_str());
    }
}

bool TerminalSource::Standby(std::string&) {
    if (Applied_) {
        std::fputs("Put the source in standby now: the check is over.\n", stderr);
    }
    return true;
}

} // namespace zx
