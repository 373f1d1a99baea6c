/*
 * Reads a hand-held meter through a technician at the terminal: a serial number and each reading
 * are typed in answer to prompts, and every prompt and message goes to standard error. Configure
 * keeps the setting, and Read and Resolution work from it: the unit shown, the 5 % doubt threshold
 * and the reading step. Read keeps asking until a number is taken. A value far from the expected
 * one is held back and taken only when the same value is typed a second time. LeaveSafe reminds
 * the technician to unhook a current loop, but only once a reading was typed.
 */
#include "TerminalMeter.h"

#include "MachineNumber.h"
#include "NumberText.h"
#include "SystemEnd.h"
#include "TerminalSource.h"

#include <cmath>
#include <cstdio>

namespace zx {

std::string TypedReadingDoubt(double typed, double expected, double largest) {
    if (!std::isfinite(typed)) {
        return "that is no number";
    }
    // The tolerance scales with the set range, not the expected value. For example, with largest
    // 10 and expected 5 the limit is 0.5, so 5.4 is taken and 5.6 is doubted.
    if (std::fabs(typed - expected) > 0.05 * std::fabs(largest)) {
        return MachineNumber(typed, 6) + " is far from the " + MachineNumber(expected, 6) +
               " expected";
    }
    return {};
}

bool TerminalMeter::Identify(std::string& identity, std::string& serial, std::string& problem) {
    const auto typed = TypedLine("The serial number of the meter on the module's output: ");
    if (!typed || typed->empty()) {
        // A missing line is told apart by its cause: a signal asked the program to end, or the
        // input simply ended.
        Fault_ = SystemEndAsked() ? SourceFault::Signal : SourceFault::Stopped;
        problem = "no serial number of the meter was given";
        return false;
    }
    identity = "hand-held meter read by the technician";
    serial = *typed;
    return true;
}

bool TerminalMeter::Configure(const MeterSetting& setting, std::string&) {
    Setting_ = setting;
    std::fprintf(stderr, "Set the meter on the module's output to DC %s, a range of at least %s.\n",
                 setting.Current ? "current (mA)" : "volts",
                 MachineNumber(setting.Largest, 6).c_str());
    return true;
}

std::optional<double> TerminalMeter::Read(const MeterAsk& ask, std::string& problem) {
    const char* unit = Setting_.Current ? "mA" : "V";
    const std::string asked =
        "Type what the meter shows (about " + MachineNumber(ask.Expected, 6) + " " + unit + "): ";
    // Holds the last value refused as far. Only a second entry of exactly that value is taken, and
    // a different far value replaces it.
    std::optional<double> doubted;
    for (;;) {
        const auto typed = TypedLine(asked);
        if (!typed) {
            Fault_ = SystemEndAsked() ? SourceFault::Signal : SourceFault::Stopped;
            problem = SystemEndAsked() ? "ended by a signal" : "ended at the terminal";
            return std::nullopt;
        }
        // Set as soon as any line is typed, even one that is not a number. LeaveSafe relies on it.
        Used_ = true;
        const SingleConversion shown = TextToSingle(*typed);
        if (!shown.Ok) {
            std::fprintf(stderr, "%s\n", shown.Message().c_str());
            continue;
        }
        const double value = static_cast<double>(shown.Value);
        const std::string doubt = TypedReadingDoubt(value, ask.Expected, Setting_.Largest);
        // The optional compares equal only when it holds this very value. With expected 5 and
        // largest 10, typing 7 is held, 7 again is taken, and 6.9 instead would be held anew.
        if (doubt.empty() || doubted == value) {
            return value;
        }
        doubted = value;
        std::fprintf(stderr, "Not taken yet: %s; type it again to take it.\n", doubt.c_str());
    }
}

double TerminalMeter::Resolution() const {
    // What a person types is as fine as the meter shows; a hand-held meter shows 4½ digits.
    return Setting_.Largest / 20000.0;
}

bool TerminalMeter::LeaveSafe(std::string&) {
    if (Used_ && Setting_.Current) {
        std::fputs("Take the meter off the loop, or back to volts: the check is over.\n", stderr);
    }
    return true;
}

} // namespace zx
