/*
 * Runs the command-line tool's requests through a LinkEngine on a ComPort, blocking on a private
 * QEventLoop. Write hands one request to the engine, Wait spins Loop_ until Done_, and the
 * engine's callbacks or the port's loss call Finish, which stores Last_ and quits the loop.
 * Interrupt ends the wait under way unless LeavingSafe_ is set, and later Asks are refused once
 * Interrupted_ is set. Everything runs on the thread that owns Loop_; InterruptSoon queues the
 * interrupt onto it.
 */
#include "Session.h"

#include "RangeTables.h"
#include "SystemEnd.h"

#include <QElapsedTimer>

#include <cstdio>
#include <utility>

namespace zx {

// Port_, Collector_ and Engine_ are built in that order because each takes the one before it,
// which the member order keeps.
Session::Session(DriverClock& clock, PortNamespace ports, RecordBook* records, bool trace)
    : Port_(std::make_unique<ComPort>(clock, std::move(ports))),
      Collector_(std::make_unique<DataPacket>(*Port_)),
      Engine_(std::make_unique<LinkEngine>(*Port_, *Collector_, Codec_, *this)) {
    Engine_->SetRecords(records);
    if (trace) {
        // Shared so that the trace callback's copy keeps the timer alive; each frame prints
        // elapsed milliseconds and its bytes, {0x01, 0xff} as " 01 ff".
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        Engine_->SetTrace([started](const char* way, const std::vector<std::uint8_t>& frame) {
            std::string hex;
            for (const std::uint8_t b : frame) {
                char text[4];
                std::snprintf(text, sizeof text, " %02x", b);
                hex += text;
            }
            std::fprintf(stderr, "%8.3f ms %s%s\n",
                         static_cast<double>(started->nsecsElapsed()) / 1e6, way, hex.c_str());
        });
    }
    // Loop_ is the context object, so these run on its thread and stop once it is gone.
    QObject::connect(Collector_.get(), &DataPacket::OnPacket, &Loop_,
                     [this](const quint8* data, int size) { Engine_->OnPacket(data, size); });
    QObject::connect(Port_.get(), &ComPort::OnTriggerTimer, &Loop_,
                     [this](quint16 handle) { Engine_->OnTrigger(handle); });
    QObject::connect(Port_.get(), &ComPort::DeviceLost, &Loop_, [this](const QString& reason) {
        LossReason_ = reason.toStdString();
        // The system's reason is kept for LostWords; the outcome itself carries only LineGone.
        Finish(Answer::Of(Outcome::Lost, 0, LineGone));
    });
}

// The engine closes the line while the port and collector it uses still exist.
Session::~Session() {
    Engine_->Close();
}

void Session::Open(std::uint16_t number) {
    // A fresh process has held no line: the wait after the previous close was that run's own.
    Engine_->Open(number, false);
}

// Done_ is checked first, because an outcome set during Write must not be waited for again.
void Session::Wait() {
    while (!Done_) {
        Loop_.exec();
    }
}

void Session::Finish(Answer answer) {
    Last_ = std::move(answer);
    Done_ = true;
    Loop_.quit();
}

void Session::Interrupt() {
    Interrupted_ = true;
    if (LeavingSafe_) {
        return; // that wait runs to its answer
    }
    Finish(Answer::Of(Outcome::Interrupted, 0, "interrupted"));
}

// Done_ is cleared before sending, since the engine may reach Finish during Send itself (a full
// transmit queue); the check below keeps that outcome.
bool Session::Write(const Request& request) {
    Done_ = false;
    BuildRequest(Codec_, request);
    if (Engine_->Send(RequestQueue::Sets::Nothing)) {
        return true;
    }
    if (!Done_) {
        // A port still open means the request was refused; a closed one means the line is gone.
        Finish(Answer::Of(Port_->Open() ? Outcome::NotSent : Outcome::Lost, 0,
                          Port_->Open() ? "not sent" : LineGone));
    }
    return false;
}

// An earlier interrupt is taken aside so that this wait is not cut short, then merged back at the
// end so requests after it stay refused.
Session::Answer Session::AskToLeaveSafe(const Request& request) {
    const bool interrupted = std::exchange(Interrupted_, false);
    LeavingSafe_ = true;
    Engine_->SetLeavingSafe(true);
    if (Write(request)) {
        // The outcome of a request cut short before may arrive first: it is not this one's.
        for (int waits = 0; waits < 4; ++waits) {
            Wait();
            if (Last_.What == Outcome::Lost || Last_.What == Outcome::NotSent ||
                Last_.Code == request.Code) {
                break;
            }
            Done_ = false;
        }
    }
    LeavingSafe_ = false;
    Engine_->SetLeavingSafe(false);
    Interrupted_ = Interrupted_ || interrupted;
    return Last_;
}

// Queued on Loop_, the interrupt runs on the session's thread between its events.
void Session::InterruptSoon() {
    const auto interrupt = [this] { Interrupt(); };
    QMetaObject::invokeMethod(&Loop_, interrupt, Qt::QueuedConnection);
}

// An interrupt or a system end refuses every later request without writing it.
Session::Answer Session::Ask(const Request& request) {
    if (Interrupted_ || SystemEndAsked()) {
        return Answer::Of(Outcome::Interrupted, 0, "interrupted");
    }
    if (!Write(request)) {
        return Last_;
    }
    Wait();
    Answer answer = Last_;
    // The programming's own answer is returned; the second wait puts the toolkit version's answer
    // into Toolkit_.
    if (answer.What == Outcome::Answered &&
        DispatchKind(request.Code) == ResponseKind::ProgramInput &&
        Engine_->Requests().Awaiting()) {
        // The engine has written the toolkit version behind the programming.
        Done_ = false;
        Wait();
        Toolkit_ = Last_;
    }
    return answer;
}

// Only an answer finishes the wait; the body is decoded from Codec_ according to the code's kind.
// A status of 0 or an unknown range code marks it Failed.
void Session::Answered(std::uint8_t code, RequestQueue::Arrival how) {
    if (how != RequestQueue::Arrival::Answer) {
        return; // the command stopped at the request that had no answer
    }
    Answer a = Answer::Of(Outcome::Answered, code, "Success.");
    const auto failed = [&a](bool refused) {
        if (refused) {
            a.Failed = true;
            a.Said = "Failed.";
        }
    };
    switch (DispatchKind(code)) {
    case ResponseKind::ActiveInput:
    case ResponseKind::ProgrammedInput:
    case ResponseKind::ProgramInput:
        a.Input = ReadInputRangeStatus(Codec_);
        failed(a.Input.Status == 0 || !IsInputRangeCode(a.Input.RangeCode));
        break;
    case ResponseKind::ActiveOutput:
    case ResponseKind::ProgrammedOutput:
        a.Output = ReadOutputRangeStatus(Codec_);
        failed(a.Output.Status == 0 || !IsOutputRangeCode(a.Output.RangeCode));
        break;
    case ResponseKind::CalMode:
        a.CalMode = ReadCalMode(Codec_);
        break;
    case ResponseKind::Version:
        a.Version = ReadVersionText(Codec_);
        break;
    case ResponseKind::ToolkitAck:
        a.ToolkitAck = ReadToolkitAck(Codec_);
        if (a.ToolkitAck == 0) {
            a.Failed = true;
            a.Said = "Error occured while performing the operation !";
        }
        break;
    case ResponseKind::CodeOnlySuccess:
        break;
    case ResponseKind::Unknown:
        a.Failed = true;
        a.Said = "Unknown response.";
        break;
    }
    Finish(a);
}

void Session::NoResponse(const RequestQueue::Request& request) {
    Finish(Answer::Of(Outcome::NoResponse, request.Code, "No response !"));
}

void Session::TransmitQueueFull() {
    Finish(Answer::Of(Outcome::NotSent, 0, "Transmit queue full !"));
}

} // namespace zx
