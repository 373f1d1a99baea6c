/*
 * Drives a SCPI calibrator through its ScpiLine. Identify resets it to standby and learns once
 * whether it has an error queue and a state query; Apply and Standby then rely on those flags.
 * Apply sets the value, checks the calibrator's own read-back against what was asked before
 * switching the terminals on, and waits for settling; the read-back is what it returns. Operating_
 * and Current_ track the output, so a change between voltage and current goes through standby
 * first.
 */
#include "ScpiCalibrator.h"

#include "MachineNumber.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace zx {

const char* SourceUnitText(SourceUnit unit) {
    switch (unit) {
    case SourceUnit::Volts:
        return "V";
    case SourceUnit::Millivolts:
        return "mV";
    case SourceUnit::Milliamps:
        return "mA";
    }
    // Reached only for a value outside the enumerators; it falls back to volts.
    return "V";
}

std::optional<double> ReadBackOutput(const std::string& answer, SourceUnit unit) {
    std::string text = answer;
    // Commas become blanks, so both "2.500000E+00,V" and "2.5 V" split into a number and a unit.
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream fields(text);
    std::string number, said;
    fields >> number >> said;
    const auto value = ReadMachineNumber(number);
    if (!value) {
        return std::nullopt;
    }
    said = UpperText(said);
    // The answer's unit in the unit asked.
    const bool current = unit == SourceUnit::Milliamps;
    // The scale goes from the base unit to the unit asked: "2.5E-03,A" asked in mA gives 2.5, and
    // "2500 MV" asked in V gives 2.5.
    const double scale = unit == SourceUnit::Volts ? 1.0 : 1000.0;
    if (said == (current ? "A" : "V")) {
        return *value * scale;
    }
    if (said == (current ? "MA" : "MV")) {
        return *value * scale / 1000.0;
    }
    // A unit of the other kind, such as an A answer to a voltage asked, gives nothing.
    return std::nullopt;
}

ScpiCalibrator::ScpiCalibrator() = default;
ScpiCalibrator::~ScpiCalibrator() = default;

bool ScpiCalibrator::Open(int comNumber, const PortNamespace& ports, std::string& problem) {
    return Line_.Open(comNumber, ports, problem);
}

bool ScpiCalibrator::Identify(std::string& identity, std::string& serial, std::string& problem) {
    if (!Line_.Identify(identity, serial, problem)) {
        return false;
    }
    // Known settings, terminals in standby, before anything is driven.
    if (!Line_.Send("*RST", problem) || !Line_.Send("STBY", problem)) {
        return false;
    }
    // What it knows beyond the set every calibrator here must know.
    const auto errors = Line_.Probe("SYST:ERR?", problem);
    if (!errors) {
        return false;
    }
    // Probe returns the lines that came before the *IDN? identity: one line means the query was
    // understood, and none means it was not.
    ErrorQueue_ = errors->size() == 1;
    const auto out = Line_.Probe("OUT?", problem);
    if (!out) {
        return false;
    }
    if (out->empty()) {
        return Line_.Fail(
            SourceFault::AnsweredWrongly,
            "the calibrator does not answer OUT?: what it applies could not be read back", problem);
    }
    const auto state = Line_.Probe("OPER?", problem);
    if (!state) {
        return false;
    }
    StateQuery_ = state->size() == 1;
    // "0" is taken to mean standby; without a state query this check is skipped.
    if (StateQuery_ && TrimmedText(state->front()) != "0") {
        return Line_.Fail(SourceFault::AnsweredWrongly,
                          "the calibrator is not in standby after STBY (OPER? answered \"" +
                              state->front() + "\")",
                          problem);
    }
    // The queries it did not know left their errors: nothing of them is taken for a setting's.
    return !ErrorQueue_ || Line_.Errors(problem).has_value();
}

std::optional<double> ScpiCalibrator::Apply(const SourcePoint& point, std::string& problem) {
    const bool current = point.Unit == SourceUnit::Milliamps;
    // The kind of output changes only in standby.
    if (Operating_ && current != Current_ && !Line_.Send("STBY", problem)) {
        return std::nullopt;
    }
    const std::string unit = point.Unit == SourceUnit::Volts ? "V" : current ? "MA" : "MV";
    const std::string command = "OUT " + MachineNumber(point.Value) + " " + unit;
    if (!Line_.Send(command, problem)) {
        return std::nullopt;
    }
    // What it took, in its own words, before its terminals carry it.
    if (ErrorQueue_) {
        // Errors drains the queue and gives the first error text, or an empty text when there was
        // none.
        const auto error = Line_.Errors(problem);
        if (!error) {
            return std::nullopt;
        }
        if (!error->empty()) {
            Line_.Fail(SourceFault::AnsweredWrongly,
                       "the calibrator refused \"" + command + "\": " + *error, problem);
            return std::nullopt;
        }
    }
    const auto said = Line_.Query("OUT?", AnswerBound, false, problem);
    if (!said) {
        return std::nullopt;
    }
    const auto applied = ReadBackOutput(*said, point.Unit);
    const double asked = point.Value;
    // The tolerance is 10 ppm of the asked value plus 1e-9, so a zero value can still match; at 10
    // V, anything from 9.9999 to 10.0001 is accepted.
    if (!applied || std::fabs(*applied - asked) > 1e-5 * std::fabs(asked) + 1e-9) {
        Line_.Fail(SourceFault::AnsweredWrongly,
                   "the calibrator did not take \"" + command + "\" (OUT? answered \"" + *said +
                       "\")",
                   problem);
        return std::nullopt;
    }
    if (!Line_.Send("OPER", problem)) {
        return std::nullopt;
    }
    // This is recorded as soon as OPER is sent, so the next Apply to another kind of output still
    // goes through standby even if settling fails.
    Operating_ = true;
    Current_ = current;
    const auto settled = Line_.Query("*OPC?", SettleBound, false, problem);
    if (!settled) {
        return std::nullopt;
    }
    if (TrimmedText(*settled) != "1") {
        Line_.Fail(SourceFault::NotSettled,
                   "the calibrator did not settle (*OPC? answered \"" + *settled + "\")", problem);
        return std::nullopt;
    }
    return applied;
}

bool ScpiCalibrator::Standby(std::string& problem) {
    // Told even after a signal: the terminals must not stay live on the modules.
    if (!Line_.Send("STBY", problem)) {
        return false;
    }
    // Confirmed by its state where it tells it, else by its having done all it was told.
    const std::string query = StateQuery_ ? "OPER?" : "*OPC?";
    // The confirmation is waited for even after a signal, since Standby runs at the end of the
    // run.
    const auto said = Line_.Query(query, AnswerBound, true, problem);
    if (!said) {
        return false;
    }
    // Operating_ is cleared only on confirmation; on a wrong answer, Apply will still send STBY
    // before changing the kind of output.
    if (TrimmedText(*said) == (StateQuery_ ? "0" : "1")) {
        Operating_ = false;
        return true;
    }
    return Line_.Fail(SourceFault::AnsweredWrongly,
                      "the calibrator did not confirm standby (" + query + " answered \"" + *said +
                          "\")",
                      problem);
}

} // namespace zx
