#include "ScpiCalibrator.h"

#include "MachineNumber.h"
#include "SystemEnd.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace zx {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const auto first = std::find_if_not(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isspace(c) != 0; });
    return {first, text.end()};
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

const char* SourceUnitText(SourceUnit unit) {
    switch (unit) {
    case SourceUnit::Volts:
        return "V";
    case SourceUnit::Millivolts:
        return "mV";
    case SourceUnit::Milliamps:
        return "mA";
    }
    return "V";
}

std::optional<double> ReadBackOutput(const std::string& answer, SourceUnit unit) {
    std::string text = answer;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream fields(text);
    std::string number, said;
    fields >> number >> said;
    const auto value = ReadMachineNumber(number);
    if (!value) {
        return std::nullopt;
    }
    said = Upper(said);
    // The answer's unit in the unit asked.
    const bool current = unit == SourceUnit::Milliamps;
    const double scale = unit == SourceUnit::Volts ? 1.0 : 1000.0;
    if (said == (current ? "A" : "V")) {
        return *value * scale;
    }
    if (said == (current ? "MA" : "MV")) {
        return *value * scale / 1000.0;
    }
    return std::nullopt;
}

ScpiCalibrator::ScpiCalibrator() : Line_(std::make_unique<SerialLine>()) {
    QObject::connect(Line_.get(), &SerialLine::Received, Line_.get(),
                     [this](const QByteArray& bytes) {
                         // A calibrator's answers are short lines: a chattering line is bounded.
                         if (Received_.size() < 64 * 1024) {
                             Received_ += bytes.toStdString();
                         }
                     });
    QObject::connect(Line_.get(), &SerialLine::Lost, Line_.get(),
                     [this](const QString& reason) { LostReason_ = reason.toStdString(); });
}

ScpiCalibrator::~ScpiCalibrator() {
    Line_->Close();
}

bool ScpiCalibrator::Fail(SourceFault fault, const std::string& why, std::string& problem) {
    Fault_ = fault;
    problem = why;
    return false;
}

bool ScpiCalibrator::Open(int comNumber, const PortNamespace& ports, std::string& problem) {
    Device_ = ports.DevicePath(comNumber);
    try {
        Line_->Open(Device_, 9600, ports.LockFolder().string());
    } catch (const SerialLineRefusal& e) {
        problem = "the calibrator's port COM" + std::to_string(comNumber) + " (" + e.Device +
                  "): " + e.what();
        return false;
    }
    Line_->SetModemLines(true, true);
    Line_->DiscardInput();
    return true;
}

bool ScpiCalibrator::Send(const std::string& command, std::string& problem) {
    if (!LostReason_.empty() || !Line_->IsOpen()) {
        return Fail(SourceFault::Lost, "the calibrator's line was lost: " + LostReason_, problem);
    }
    const std::string line = command + "\n";
    Line_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    if (!LostReason_.empty()) {
        return Fail(SourceFault::Lost, "the calibrator's line was lost: " + LostReason_, problem);
    }
    return true;
}

std::optional<std::string> ScpiCalibrator::NextLine(const std::string& asked,
                                                    std::chrono::milliseconds bound,
                                                    bool evenAfterSignal, std::string& problem) {
    const auto done = [&] {
        return Received_.find('\n') != std::string::npos || !LostReason_.empty() ||
               (!evenAfterSignal && SystemEndAsked());
    };
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        poll.start(10);
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!LostReason_.empty()) {
        Fail(SourceFault::Lost, "the calibrator's line was lost: " + LostReason_, problem);
        return std::nullopt;
    }
    const std::size_t end = Received_.find('\n');
    if (end == std::string::npos) {
        if (SystemEndAsked() && !evenAfterSignal) {
            Fail(SourceFault::Signal, "ended by a signal", problem);
        } else {
            Fail(SourceFault::Silent, "the calibrator did not answer " + asked, problem);
        }
        return std::nullopt;
    }
    std::string answer = Received_.substr(0, end);
    Received_.erase(0, end + 1);
    while (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    return answer;
}

std::optional<std::string> ScpiCalibrator::Query(const std::string& command,
                                                 std::chrono::milliseconds bound,
                                                 bool evenAfterSignal, std::string& problem) {
    Received_.clear();
    if (!Send(command, problem)) {
        return std::nullopt;
    }
    return NextLine(command, bound, evenAfterSignal, problem);
}

std::optional<std::vector<std::string>> ScpiCalibrator::Probe(const std::string& query,
                                                              std::string& problem) {
    Received_.clear();
    if (!Send(query, problem) || !Send("*IDN?", problem)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        auto line = NextLine(query + " and *IDN?", AnswerBound, false, problem);
        if (!line) {
            return std::nullopt;
        }
        if (*line == Identity_) {
            return lines;
        }
        lines.push_back(*line);
    }
    Fail(SourceFault::AnsweredWrongly,
         "the calibrator answered " + query + " with more lines than one", problem);
    return std::nullopt;
}

std::optional<std::string> ScpiCalibrator::Errors(std::string& problem) {
    std::string first;
    // A queue holds a bounded number of errors; one that never says "0" answers wrongly.
    for (int i = 0; i < 32; ++i) {
        const auto error = Query("SYST:ERR?", AnswerBound, false, problem);
        if (!error) {
            return std::nullopt;
        }
        const std::string code = Trimmed(error->substr(0, error->find(',')));
        if (!ReadMachineNumber(code)) {
            Fail(SourceFault::AnsweredWrongly,
                 "the calibrator's SYST:ERR? answer \"" + *error + "\" is no error", problem);
            return std::nullopt;
        }
        if (*ReadMachineNumber(code) == 0) {
            return first;
        }
        if (first.empty()) {
            first = *error;
        }
    }
    Fail(SourceFault::AnsweredWrongly, "the calibrator's error queue does not empty", problem);
    return std::nullopt;
}

bool ScpiCalibrator::Identify(std::string& identity, std::string& serial, std::string& problem) {
    const auto idn = Query("*IDN?", AnswerBound, false, problem);
    if (!idn) {
        return false;
    }
    identity = *idn;
    Identity_ = *idn;
    if (identity.empty() || std::count(identity.begin(), identity.end(), ',') < 2) {
        return Fail(SourceFault::AnsweredWrongly,
                    "the calibrator's identity is no *IDN? answer: \"" + identity + "\"", problem);
    }
    // Maker, model, serial number, firmware.
    std::istringstream fields(identity);
    std::string field;
    for (int i = 0; i < 3 && std::getline(fields, field, ','); ++i) {
        serial = Trimmed(field);
    }
    // Known settings, terminals in standby, before anything is driven.
    if (!Send("*RST", problem) || !Send("STBY", problem)) {
        return false;
    }
    // What it knows beyond the set every calibrator here must know.
    const auto errors = Probe("SYST:ERR?", problem);
    if (!errors) {
        return false;
    }
    ErrorQueue_ = errors->size() == 1;
    const auto out = Probe("OUT?", problem);
    if (!out) {
        return false;
    }
    if (out->empty()) {
        return Fail(SourceFault::AnsweredWrongly,
                    "the calibrator does not answer OUT?: what it applies could not be read back",
                    problem);
    }
    const auto state = Probe("OPER?", problem);
    if (!state) {
        return false;
    }
    StateQuery_ = state->size() == 1;
    if (StateQuery_ && Trimmed(state->front()) != "0") {
        return Fail(SourceFault::AnsweredWrongly,
                    "the calibrator is not in standby after STBY (OPER? answered \"" +
                        state->front() + "\")",
                    problem);
    }
    // The queries it did not know left their errors: nothing of them is taken for a setting's.
    return !ErrorQueue_ || Errors(problem).has_value();
}

std::optional<double> ScpiCalibrator::Apply(const SourcePoint& point, std::string& problem) {
    const bool current = point.Unit == SourceUnit::Milliamps;
    // The kind of output changes only in standby.
    if (Operating_ && current != Current_ && !Send("STBY", problem)) {
        return std::nullopt;
    }
    const std::string unit = point.Unit == SourceUnit::Volts ? "V" : current ? "MA" : "MV";
    const std::string command = "OUT " + MachineNumber(point.Value) + " " + unit;
    if (!Send(command, problem)) {
        return std::nullopt;
    }
    // What it took, in its own words, before its terminals carry it.
    if (ErrorQueue_) {
        const auto error = Errors(problem);
        if (!error) {
            return std::nullopt;
        }
        if (!error->empty()) {
            Fail(SourceFault::AnsweredWrongly,
                 "the calibrator refused \"" + command + "\": " + *error, problem);
            return std::nullopt;
        }
    }
    const auto said = Query("OUT?", AnswerBound, false, problem);
    if (!said) {
        return std::nullopt;
    }
    const auto applied = ReadBackOutput(*said, point.Unit);
    const double asked = point.Value;
    if (!applied || std::fabs(*applied - asked) > 1e-5 * std::fabs(asked) + 1e-9) {
        Fail(SourceFault::AnsweredWrongly,
             "the calibrator did not take \"" + command + "\" (OUT? answered \"" + *said + "\")",
             problem);
        return std::nullopt;
    }
    if (!Send("OPER", problem)) {
        return std::nullopt;
    }
    Operating_ = true;
    Current_ = current;
    const auto settled = Query("*OPC?", SettleBound, false, problem);
    if (!settled) {
        return std::nullopt;
    }
    if (Trimmed(*settled) != "1") {
        Fail(SourceFault::NotSettled,
             "the calibrator did not settle (*OPC? answered \"" + *settled + "\")", problem);
        return std::nullopt;
    }
    return applied;
}

bool ScpiCalibrator::Standby(std::string& problem) {
    // Told even after a signal: the terminals must not stay live on the modules.
    if (!Send("STBY", problem)) {
        return false;
    }
    // Confirmed by its state where it tells it, else by its having done all it was told.
    const std::string query = StateQuery_ ? "OPER?" : "*OPC?";
    const auto said = Query(query, AnswerBound, true, problem);
    if (!said) {
        return false;
    }
    if (Trimmed(*said) == (StateQuery_ ? "0" : "1")) {
        Operating_ = false;
        return true;
    }
    return Fail(SourceFault::AnsweredWrongly,
                "the calibrator did not confirm standby (" + query + " answered \"" + *said + "\")",
                problem);
}

} // namespace zx
