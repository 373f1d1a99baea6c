/*
 * Carries line-based SCPI exchanges over a SerialLine. Received bytes arrive through its Received
 * signal into a bounded buffer, and Send, Query and NextLine write commands and take answers one
 * LF-ended line at a time, waiting in a local event loop. Each failure here goes through Fail,
 * which records the kind of fault in the SourceFault shared with the owner and the reason in
 * problem. Probe tells whether an instrument knows a query by following it with *IDN? and stopping
 * at the identity that Identify stored, so Identify must run before Probe.
 */
#include "ScpiLine.h"

#include "MachineNumber.h"
#include "SystemEnd.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace zx {

std::string TrimmedText(std::string text) {
    // Trailing blanks go first, then leading ones; the unsigned char casts keep bytes above 127
    // valid for isspace.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const auto first = std::find_if_not(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isspace(c) != 0; });
    return {first, text.end()};
}

std::string UpperText(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

ScpiLine::ScpiLine(std::string who, SourceFault& fault)
    : Who_(std::move(who)), Fault_(fault), Line_(std::make_unique<SerialLine>()) {
    // Bytes arriving once the buffer holds 64 KiB are dropped, not appended.
    QObject::connect(Line_.get(), &SerialLine::Received, Line_.get(),
                     [this](const QByteArray& bytes) {
                         // An instrument's answers are short lines: a chattering line is bounded.
                         if (Received_.size() < 64 * 1024) {
                             Received_ += bytes.toStdString();
                         }
                     });
    // A non-empty LostReason_ makes each later Send, Query and NextLine fail as Lost.
    QObject::connect(Line_.get(), &SerialLine::Lost, Line_.get(),
                     [this](const QString& reason) { LostReason_ = reason.toStdString(); });
}

ScpiLine::~ScpiLine() {
    Line_->Close();
}

bool ScpiLine::Fail(SourceFault fault, const std::string& why, std::string& problem) {
    Fault_ = fault;
    problem = why;
    return false;
}

bool ScpiLine::Open(int comNumber, const PortNamespace& ports, std::string& problem) {
    const std::string device = ports.DevicePath(comNumber);
    try {
        Line_->Open(device, 9600, ports.LockFolder().string());
    } catch (const SerialLineRefusal& e) {
        problem =
            Who_ + "'s port COM" + std::to_string(comNumber) + " (" + e.Device + "): " + e.what();
        return false;
    }
    Line_->SetModemLines(true, true);
    // Input received before the first command is discarded, so it cannot be taken for an answer.
    Line_->DiscardInput();
    return true;
}

bool ScpiLine::Send(const std::string& command, std::string& problem) {
    if (!LostReason_.empty() || !Line_->IsOpen()) {
        return Fail(SourceFault::Lost, Who_ + "'s line was lost: " + LostReason_, problem);
    }
    const std::string line = command + "\n";
    // The write's outcome is judged only by whether a loss was reported meanwhile.
    Line_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    if (!LostReason_.empty()) {
        return Fail(SourceFault::Lost, Who_ + "'s line was lost: " + LostReason_, problem);
    }
    return true;
}

std::optional<std::string> ScpiLine::NextLine(const std::string& asked,
                                              std::chrono::milliseconds bound, bool evenAfterSignal,
                                              std::string& problem) {
    // A wait ends on a complete line, on loss, or on a system end unless evenAfterSignal asks to
    // keep waiting.
    const auto done = [&] {
        return Received_.find('\n') != std::string::npos || !LostReason_.empty() ||
               (!evenAfterSignal && SystemEndAsked());
    };
    // The condition is polled every 10 ms, and the single-shot timer ends the loop at the bound
    // whether or not it holds.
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
        Fail(SourceFault::Lost, Who_ + "'s line was lost: " + LostReason_, problem);
        return std::nullopt;
    }
    const std::size_t end = Received_.find('\n');
    if (end == std::string::npos) {
        // An unanswered wait is told apart as a signal or as silence, so the owner's fault says
        // which.
        if (SystemEndAsked() && !evenAfterSignal) {
            Fail(SourceFault::Signal, "ended by a signal", problem);
        } else {
            Fail(SourceFault::Silent, Who_ + " did not answer " + asked, problem);
        }
        return std::nullopt;
    }
    // Only the first line is taken; the rest stays buffered for the next call, which Probe relies
    // on.
    std::string answer = Received_.substr(0, end);
    Received_.erase(0, end + 1);
    // Trailing CRs are dropped, so CRLF answers compare equal to LF ones.
    while (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    return answer;
}

std::optional<std::string> ScpiLine::Query(const std::string& command,
                                           std::chrono::milliseconds bound, bool evenAfterSignal,
                                           std::string& problem) {
    // The buffer is cleared so that leftovers from an earlier exchange are not taken for this
    // answer.
    Received_.clear();
    if (!Send(command, problem)) {
        return std::nullopt;
    }
    return NextLine(command, bound, evenAfterSignal, problem);
}

bool ScpiLine::Identify(std::string& identity, std::string& serial, std::string& problem) {
    const auto idn = Query("*IDN?", AnswerBound, false, problem);
    if (!idn) {
        return false;
    }
    identity = *idn;
    Identity_ = *idn;
    // At least two commas means at least three fields, so the loop below always reaches the third.
    if (identity.empty() || std::count(identity.begin(), identity.end(), ',') < 2) {
        return Fail(SourceFault::AnsweredWrongly,
                    Who_ + "'s identity is no *IDN? answer: \"" + identity + "\"", problem);
    }
    // Maker, model, serial number, firmware.
    std::istringstream fields(identity);
    std::string field;
    // Each pass overwrites serial, leaving the third field: the serial number.
    for (int i = 0; i < 3 && std::getline(fields, field, ','); ++i) {
        serial = TrimmedText(field);
    }
    return true;
}

std::optional<std::vector<std::string>> ScpiLine::Probe(const std::string& query,
                                                        std::string& problem) {
    Received_.clear();
    if (!Send(query, problem) || !Send("*IDN?", problem)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // A known query gives its line and then the identity, returning one line; an unknown one gives
    // the identity first, returning none. A fourth line before the identity is refused.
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
    Fail(SourceFault::AnsweredWrongly, Who_ + " answered " + query + " with more lines than one",
         problem);
    return std::nullopt;
}

std::optional<std::string> ScpiLine::Errors(std::string& problem) {
    std::string first;
    // A queue holds a bounded number of errors; one that never says "0" answers wrongly.
    for (int i = 0; i < 32; ++i) {
        const auto error = Query("SYST:ERR?", AnswerBound, false, problem);
        if (!error) {
            return std::nullopt;
        }
        // The code is the text before the first comma: "-113,\"Undefined header\"" gives -113.
        const std::string code = TrimmedText(error->substr(0, error->find(',')));
        if (!ReadMachineNumber(code)) {
            Fail(SourceFault::AnsweredWrongly,
                 Who_ + "'s SYST:ERR? answer \"" + *error + "\" is no error", problem);
            return std::nullopt;
        }
        // Code 0 ends the queue; what is returned is the first non-zero error, or an empty text if
        // the queue was already empty.
        if (*ReadMachineNumber(code) == 0) {
            return first;
        }
        if (first.empty()) {
            first = *error;
        }
    }
    Fail(SourceFault::AnsweredWrongly, Who_ + "'s error queue does not empty", problem);
    return std::nullopt;
}

} // namespace zx
