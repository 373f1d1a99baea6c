#include "ScpiCalibrator.h"

#include "SystemEnd.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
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
    return "V";
}

ScpiCalibrator::ScpiCalibrator() : Line_(std::make_unique<SerialLine>()) {
    QObject::connect(Line_.get(), &SerialLine::Received, Line_.get(),
                     [this](const QByteArray& bytes) { Received_ += bytes.toStdString(); });
    QObject::connect(Line_.get(), &SerialLine::Lost, Line_.get(),
                     [this](const QString& reason) { LostReason_ = reason.toStdString(); });
}

ScpiCalibrator::~ScpiCalibrator() {
    Line_->Close();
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
        problem = "the calibrator's line was lost: " + LostReason_;
        return false;
    }
    const std::string line = command + "\n";
    Line_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    if (!LostReason_.empty()) {
        problem = "the calibrator's line was lost: " + LostReason_;
        return false;
    }
    return true;
}

std::optional<std::string> ScpiCalibrator::Query(const std::string& command,
                                                 std::chrono::milliseconds bound,
                                                 bool evenAfterSignal, std::string& problem) {
    Received_.clear();
    if (!Send(command, problem)) {
        return std::nullopt;
    }
    QEventLoop loop;
    QTimer poll;
    const auto done = [&] {
        return Received_.find('\n') != std::string::npos || !LostReason_.empty() ||
               (!evenAfterSignal && SystemEndAsked());
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    if (!LostReason_.empty()) {
        problem = "the calibrator's line was lost: " + LostReason_;
        return std::nullopt;
    }
    const std::size_t end = Received_.find('\n');
    if (end == std::string::npos) {
        problem = SystemEndAsked() && !evenAfterSignal ? "ended by a signal"
                                                       : "the calibrator did not answer " + command;
        return std::nullopt;
    }
    std::string answer = Received_.substr(0, end);
    while (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    return answer;
}

bool ScpiCalibrator::Identify(std::string& identity, std::string& serial, std::string& problem) {
    const auto idn = Query("*IDN?", AnswerBound, false, problem);
    if (!idn) {
        return false;
    }
    identity = *idn;
    // Maker, model, serial number, firmware.
    std::istringstream fields(identity);
    std::string field;
    for (int i = 0; i < 3 && std::getline(fields, field, ','); ++i) {
        serial = field;
    }
    if (identity.empty() || std::count(identity.begin(), identity.end(), ',') < 2) {
        problem = "the calibrator's identity is no *IDN? answer: \"" + identity + "\"";
        return false;
    }
    // Known settings, terminals in standby, before anything is driven.
    return Send("*RST", problem) && Send("STBY", problem);
}

std::optional<double> ScpiCalibrator::Apply(double value, SourceUnit unit, std::string& problem) {
    const bool current = unit == SourceUnit::Milliamps;
    // The kind of output changes only in standby.
    if (Operating_ && current != Current_ && !Send("STBY", problem)) {
        return std::nullopt;
    }
    char command[64];
    std::snprintf(command, sizeof command, "OUT %.7g %s", value,
                  unit == SourceUnit::Volts ? "V"
                  : current                 ? "MA"
                                            : "MV");
    if (!Send(command, problem) || !Send("OPER", problem)) {
        return std::nullopt;
    }
    Operating_ = true;
    Current_ = current;
    const auto settled = Query("*OPC?", SettleBound, false, problem);
    if (!settled) {
        return std::nullopt;
    }
    if (*settled != "1") {
        problem = "the calibrator did not settle (*OPC? answered \"" + *settled + "\")";
        return std::nullopt;
    }
    return value;
}

bool ScpiCalibrator::Standby(std::string& problem) {
    // Told even after a signal: the terminals must not stay live on the modules.
    if (!Send("STBY", problem)) {
        return false;
    }
    const auto state = Query("OPER?", AnswerBound, true, problem);
    if (state && *state == "0") {
        Operating_ = false;
        return true;
    }
    if (state) {
        problem = "the calibrator did not go to standby (OPER? answered \"" + *state + "\")";
    }
    return false;
}

} // namespace zx
