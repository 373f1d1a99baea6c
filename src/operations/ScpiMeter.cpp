/*
 * Drives a SCPI multimeter through its ScpiLine. Identify resets it and probes, once, whether it
 * answers SYST:ERR? and CONF?, keeping the result in ErrorQueue_ and SettingQuery_; Configure and
 * LeaveSafe then check the meter's acceptance by whichever of those it knows, so Identify must
 * come first. Configure also keeps Current_ and Range_, which Read and Resolution use to scale
 * their results back out of A.
 */
#include "ScpiMeter.h"

#include "MachineNumber.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace zx {

// Quotes are dropped and commas become blanks, so "\"VOLT +1.000000E+01,+1.0E-06\"" gives the
// words VOLT and +1.000000E+01. The part before any ':' must be VOLT or CURR, any rest exactly
// ":DC", and the range positive: "CURR:DC 0.1" gives {true, 0.1}, while "VOLT:AC 10" or a range of
// 0 gives nullopt.
std::optional<MeterSaid> ReadMeterSetting(const std::string& answer) {
    std::string text = answer;
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream words(text);
    std::string function, range;
    words >> function >> range;
    function = UpperText(function);
    const std::string kind = function.substr(0, function.find(':'));
    const auto value = ReadMachineNumber(range);
    if ((kind != "VOLT" && kind != "CURR") || !value || !(*value > 0) ||
        (function.size() > kind.size() && function.substr(kind.size()) != ":DC")) {
        return std::nullopt;
    }
    return MeterSaid{kind == "CURR", *value};
}

bool ScpiMeter::Open(int comNumber, const PortNamespace& ports, std::string& problem) {
    return Line_.Open(comNumber, ports, problem);
}

bool ScpiMeter::Identify(std::string& identity, std::string& serial, std::string& problem) {
    if (!Line_.Identify(identity, serial, problem) || !Line_.Send("*RST", problem)) {
        return false;
    }
    const auto errors = Line_.Probe("SYST:ERR?", problem);
    if (!errors) {
        return false;
    }
    // Probe hands back the lines before the *IDN? marker: one line means the query was answered,
    // none means it was passed over.
    ErrorQueue_ = errors->size() == 1;
    const auto setting = Line_.Probe("CONF?", problem);
    if (!setting) {
        return false;
    }
    // A CONF? answer counts only if it also reads as a DC volt or current setting.
    SettingQuery_ = setting->size() == 1 && ReadMeterSetting(setting->front()).has_value();
    if (!ErrorQueue_ && !SettingQuery_) {
        return Line_.Fail(SourceFault::AnsweredWrongly,
                          "the meter tells neither its errors (SYST:ERR?) nor its setting "
                          "(CONF?): what it took could never be known",
                          problem);
    }
    // The queries it did not know left their errors: nothing of them is taken for a setting's.
    return !ErrorQueue_ || Line_.Errors(problem).has_value();
}

// The span is widened by 5% and, for current, divided by 1000: a Largest of 20 with Current set
// asks for 0.021, and 10 volts asks for 10.5.
bool ScpiMeter::Configure(const MeterSetting& setting, std::string& problem) {
    // Its range in base units, with room for a module a little beyond its span.
    const double wanted = std::fabs(setting.Largest) * 1.05 / (setting.Current ? 1000.0 : 1.0);
    const std::string command =
        std::string(setting.Current ? "CONF:CURR:DC " : "CONF:VOLT:DC ") + MachineNumber(wanted, 6);
    if (!Line_.Send(command, problem)) {
        return false;
    }
    // An empty first error means the command was taken; any error turns into the meter's fault.
    if (ErrorQueue_) {
        const auto error = Line_.Errors(problem);
        if (!error) {
            return false;
        }
        if (!error->empty()) {
            return Line_.Fail(SourceFault::AnsweredWrongly,
                              "the meter refused \"" + command + "\": " + *error, problem);
        }
    }
    // Without a setting query, the range asked for is the one Resolution works from.
    Current_ = setting.Current;
    Range_ = wanted;
    if (SettingQuery_) {
        const auto said = Line_.Query("CONF?", ScpiLine::AnswerBound, false, problem);
        if (!said) {
            return false;
        }
        const auto took = ReadMeterSetting(*said);
        // The meter may choose a larger range than asked, but a smaller one (beyond a 1e-9
        // relative allowance for rounding) or the other function is refused.
        if (!took || took->Current != setting.Current || took->Range < wanted * (1 - 1e-9)) {
            return Line_.Fail(SourceFault::AnsweredWrongly,
                              "the meter did not take \"" + command + "\" (CONF? answered \"" +
                                  *said + "\")",
                              problem);
        }
        // The meter's own range, possibly larger, is what Resolution works from.
        Range_ = took->Range;
    }
    return true;
}

// The ask is not used: every reading is a READ? bounded by ReadBound.
std::optional<double> ScpiMeter::Read(const MeterAsk&, std::string& problem) {
    const auto said = Line_.Query("READ?", ReadBound, false, problem);
    if (!said) {
        return std::nullopt;
    }
    const auto value = ReadMachineNumber(TrimmedText(*said));
    if (!value || !std::isfinite(*value)) {
        Line_.Fail(SourceFault::AnsweredWrongly,
                   "the meter's reading \"" + *said + "\" is no number", problem);
        return std::nullopt;
    }
    // Magnitudes from 9e37 up are taken as the overload the message names rather than as a value.
    if (std::fabs(*value) >= 9e37) {
        Line_.Fail(SourceFault::AnsweredWrongly,
                   "the meter reads an overload: the output is beyond its range", problem);
        return std::nullopt;
    }
    // Current readings are multiplied by 1000, undoing Configure's division.
    return Current_ ? *value * 1000.0 : *value;
}

// A half digit counts a full decade: 6.5 digits gives 10^6 counts, so a 10.5 V range resolves
// 1.05e-5 V; 6 digits gives 10^5 counts.
double ScpiMeter::Resolution() const {
    const double counts =
        std::pow(10.0, std::floor(Digits_)) * (Digits_ > std::floor(Digits_) ? 1 : 0.1);
    return Range_ / counts * (Current_ ? 1000.0 : 1.0);
}

bool ScpiMeter::LeaveSafe(std::string& problem) {
    // Told even after a signal: a current input left on is a short across whatever it touches.
    if (!Line_.Send("*RST", problem)) {
        return false;
    }
    // Without CONF? it has no way to see the function, so *OPC? only confirms the reset finished.
    const std::string query = SettingQuery_ ? "CONF?" : "*OPC?";
    const auto said = Line_.Query(query, ScpiLine::AnswerBound, true, problem);
    if (!said) {
        return false;
    }
    const auto took = ReadMeterSetting(*said);
    // With CONF? the answer must read as a voltage setting; with *OPC? it must be exactly "1" once
    // trimmed.
    if (SettingQuery_ ? (took && !took->Current) : TrimmedText(*said) == "1") {
        return true;
    }
    return Line_.Fail(
        SourceFault::AnsweredWrongly,
        "the meter did not confirm its reset (" + query + " answered \"" + *said + "\")", problem);
}

} // namespace zx
