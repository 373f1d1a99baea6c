#pragma once

#include "Catalogue.h"
#include "ComPort.h"
#include "DataPacket.h"
#include "LinkEngine.h"

#include <QEventLoop>

#include <memory>
#include <optional>
#include <string>

namespace zx {

class RecordBook;

// One connection of the command-line tool: the window's engine on the same driver, asked one
// request at a time, each waited for to its outcome.
class Session final : public LinkEngine::Client {
public:
    enum class Outcome { Answered, NoResponse, Lost, NotSent, Interrupted };
    // What the module answered to one request.
    struct Answer {
        Outcome What = Outcome::NotSent;
        std::uint8_t Code = 0;
        InputRangeStatus Input;
        OutputRangeStatus Output;
        std::uint8_t CalMode = 0;
        std::string Version;
        std::uint8_t ToolkitAck = 0;
        // The window would say "Failed." (a status of 0, a range it does not know) or its error.
        bool Failed = false;
        std::string Said; // what the window's status line would say

        static Answer Of(Outcome what, std::uint8_t code, std::string said) {
            Answer a;
            a.What = what;
            a.Code = code;
            a.Said = std::move(said);
            return a;
        }
    };

    Session(DriverClock& clock, PortNamespace ports, RecordBook* records, bool trace);
    ~Session();

    // Opens COM number as the window does; ComPortError says why not.
    void Open(std::uint16_t number);
    // Writes the request and waits for its answer, its time-out or the line's loss. After an
    // input programming, also waits for the toolkit version the engine writes behind it; its
    // answer is in ToolkitAnswer().
    Answer Ask(const Request& request);
    // The request that leaves the module safe (its mode back after an output trim): sent even
    // after an interrupt or a signal, and waited for to its own answer, its time-out or the
    // line's loss, which no interrupt cuts short. Requests after it stay refused if one came.
    Answer AskToLeaveSafe(const Request& request);
    // Ends the wait for the request under way; no request leaves after it.
    void Interrupt();
    // The same, asked from another thread: carried out on the session's own.
    void InterruptSoon();
    // Members every record of this connection carries (a batch's tag, operator, order, file).
    void SetRecordContext(Json context) { Engine_->SetRecordContext(std::move(context)); }
    const std::string& VersionText() const { return Engine_->VersionText(); }
    const Answer& ToolkitAnswer() const { return Toolkit_; }
    // The window's own words for a line gone, then the system's reason (COMn (device): …).
    static constexpr const char* LineGone = "No COM port !";
    std::string LostWords() const { return std::string(LineGone) + " " + LossReason_; }
    const std::string& RecordProblem() const { return RecordProblem_; }
    ComPort& Port() { return *Port_; }

    void Answered(std::uint8_t code, RequestQueue::Arrival how) override;
    void Leaving(const RequestQueue::Request&) override {}
    void NoResponse(const RequestQueue::Request& request) override;
    void TransmitQueueFull() override;
    void RecordFailed(const std::string& problem) override { RecordProblem_ = problem; }

private:
    // Hands the request to the engine; false (with Last_ its outcome) where it was not sent.
    bool Write(const Request& request);
    void Wait();
    void Finish(Answer answer);

    FrameCodec Codec_;
    std::unique_ptr<ComPort> Port_;
    std::unique_ptr<DataPacket> Collector_;
    std::unique_ptr<LinkEngine> Engine_;
    QEventLoop Loop_;
    // The outcome of the request waited for, once it has one (a flag beside it rather than an
    // optional: gcc 14 misreads copies out of an optional of this size).
    Answer Last_;
    bool Done_ = false;
    Answer Toolkit_;
    std::string LossReason_;
    std::string RecordProblem_;
    bool Interrupted_ = false;
    bool LeavingSafe_ = false;
};

} // namespace zx
