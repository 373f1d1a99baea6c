/*
 * Serves a ModuleModel over a raw pseudo-terminal as a serial module would. Start opens the
 * terminal and claims the link name; Run then loops, writing due answers through Pump and feeding
 * the bytes it reads to OnBytes. OnBytes gathers STX..ETX frames, and OnRequest decodes each into
 * a Request, lets the model answer and reshapes the answer by the configured faults. Queue then
 * stores the encoded bytes with a due time, and Pump writes them at the 9600-baud pace unless Fast
 * is set. A signal or RequestStop ends the loop through StopRequested, and Unplug ends it by
 * closing the terminal.
 */
#include "ModuleServer.h"

#include "SimLine.h"

#include "Catalogue.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace zx::sim {
namespace {

// This is written from the signal handler, hence volatile sig_atomic_t, and is shared by every
// server in the process.
volatile std::sig_atomic_t StopRequested = 0;

void OnSignal(int) {
    StopRequested = 1;
}

// 10 bits a byte (start, 8 data, stop) at 9600 baud.
constexpr std::chrono::nanoseconds ByteTime{10'000'000'000LL / 9600};

} // namespace

ModuleServer::ModuleServer(ServerOptions options, ModuleModel& model)
    : Options_(std::move(options)), Model_(model), Link_(Options_.LinkFolder, Options_.ComNumber),
      Schedule_(Options_.Faults.Schedule) {}

// Unplug closes both descriptors and sets them to -1, so they are not closed a second time here.
ModuleServer::~ModuleServer() {
    if (Master_ >= 0) {
        close(Master_);
    }
    if (Slave_ >= 0) {
        close(Slave_);
    }
}

void ModuleServer::RequestStop() {
    // Run tests this flag before each wait, and a signal also interrupts the wait itself.
    StopRequested = 1;
}

bool ModuleServer::Start() {
    // The returned mask is the one ppoll installs in Run while waiting, so end signals reach
    // OnSignal only there.
    WaitMask_ = HoldEndSignals(OnSignal);
    if (!OpenRawPty(Master_, Slave_, DevicePath_, Error_)) {
        return false;
    }

    if (!Link_.Claim(DevicePath_)) {
        Error_ = Link_.Error();
        return false;
    }
    for (const std::string& note : Link_.Notes()) {
        std::fprintf(stderr, "zentrix-module-sim: %s\n", note.c_str());
    }
    return true;
}

// This counts seconds since Start_, which is also the clock the model answers by.
double ModuleServer::Seconds() const {
    return std::chrono::duration<double>(Clock::now() - Start_).count();
}

void ModuleServer::Trace(const std::string& line) const {
    if (Options_.Trace) {
        std::fprintf(stderr, "[%10.3f ms] -- %s\n", Seconds() * 1000.0, line.c_str());
    }
}

void ModuleServer::TraceFrame(const char* direction, std::span<const std::uint8_t> frame,
                              std::uint8_t code) {
    if (!Options_.Trace) {
        return;
    }
    // Each byte is shown as two hex digits and a space, and the code names the request or says it
    // is not one.
    std::string hex;
    char byte[4];
    for (std::uint8_t b : frame) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        hex += byte;
    }
    const std::string_view name = CommandName(code);
    std::fprintf(stderr, "[%10.3f ms] %s %s %s\n", Seconds() * 1000.0, direction, hex.c_str(),
                 name.empty() ? "(not a request code)" : std::string(name).c_str());
}

void ModuleServer::Run() {
    sigset_t waitMask = WaitMask_;

    std::uint8_t buffer[4096];
    while (StopRequested == 0 && !Unplugged_) {
        Pump();
        if (Unplugged_) {
            break;
        }
        // With answers waiting, wake when the next one is due, or, while the tool does not
        // read, when the pseudo-terminal takes bytes again. Idle, wait for input alone.
        pollfd p{Master_, POLLIN, 0};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        // While Blocked_ is set, only write readiness or input can wake the wait. Otherwise it
        // wakes at the later of the front answer's due time and the moment the line is free, so
        // 2.5 ms left becomes tv_sec 0 and tv_nsec 2500000.
        if (!Out_.empty() && Blocked_) {
            p.events |= POLLOUT;
        } else if (!Out_.empty()) {
            const auto wake = std::max(Out_.front().Due, LineFree_);
            const auto left = std::max(Clock::duration::zero(), wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        // Signals are let through only while waiting here, so none is lost between the check
        // of StopRequested and the wait.
        const int ready = ppoll(&p, 1, timeoutPtr, &waitMask);
        // Write readiness means the tool is reading again, so Pump may carry on.
        if (ready > 0 && (p.revents & POLLOUT) != 0) {
            Blocked_ = false;
        }
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            // A failed or empty read is dropped and the loop carries on.
            const ssize_t n = read(Master_, buffer, sizeof buffer);
            if (n > 0) {
                OnBytes(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // Leaves the process with the mask used while waiting, then frees the link name.
    sigprocmask(SIG_SETMASK, &waitMask, nullptr);
    Link_.Release();
}

void ModuleServer::OnBytes(const std::uint8_t* data, std::size_t size) {
    // The loop stops mid-buffer once a request has unplugged the module.
    for (std::size_t i = 0; i < size && !Unplugged_; ++i) {
        const std::uint8_t b = data[i];
        if (b == STX) {
            // A new STX always starts over: a frame broken off by the tool is forgotten.
            Collecting_ = true;
            Raw_.clear();
            continue;
        }
        if (!Collecting_) {
            continue; // garbage between frames
        }
        if (b != ETX) {
            // Bytes beyond 1024 are dropped, but the frame is still answered at its ETX.
            if (Raw_.size() < 1024) {
                Raw_.push_back(b);
            }
            continue;
        }
        Collecting_ = false;
        // Every request of the catalogue lies within the first bytes of the receive buffer;
        // whatever a longer frame carries behind them is never read.
        FrameCodec in;
        const std::size_t stored = std::min(Raw_.size(), in.RxRaw.size());
        in.StoreRxRaw(Raw_.data(), stored);
        in.Unescape(stored);
        if (Options_.Trace) {
            std::vector<std::uint8_t> frame{STX};
            frame.insert(frame.end(), Raw_.begin(), Raw_.end());
            frame.push_back(ETX);
            // The trace shows the frame as received, before unescaping, named by its first
            // unescaped byte.
            TraceFrame("rx", frame, in.RxBuffer[0]);
        }
        OnRequest(in);
    }
}

// Turns a change into a read of what it would have changed, so an ignored request gets a
// well-formed answer about the unchanged state. The clear-flags codes carry no range, so the
// active range stands in for them; other kinds pass through as they are.
Request ModuleServer::AsRead(const Request& change) const {
    switch (DispatchKind(change.Code)) {
    case ResponseKind::ActiveInput:
    case ResponseKind::ProgramInput:
        return {.Code = cmdReadActiveInput,
                .Range = change.Code == cmdClearInputCalFlags
                             ? static_cast<std::uint8_t>(Model_.ActiveInput)
                             : change.Range};
    case ResponseKind::ActiveOutput:
        return {.Code = cmdReadActiveOutput,
                .Range = change.Code == cmdClearOutputCalFlags
                             ? static_cast<std::uint8_t>(Model_.ActiveOutput)
                             : change.Range};
    case ResponseKind::CalMode:
        return {.Code = cmdQueryCalMode};
    default:
        return change;
    }
}

void ModuleServer::OnRequest(FrameCodec& in) {
    ++Requests_;
    const Faults& f = Options_.Faults;
    // The request that reaches the count gets no answer: the module disappears at that point.
    if (f.UnplugAfter && Requests_ >= *f.UnplugAfter) {
        Unplug();
        return;
    }
    const Request request = ReadRequest(in);
    const std::uint8_t code = request.Code;
    unsigned once = 0;
    // Each code's schedule is a queue of one-shot fault flags. Every request with that code takes
    // the next entry, and an empty or absent queue means no extra fault.
    if (auto next = Schedule_.find(code); next != Schedule_.end() && !next->second.empty()) {
        once = next->second.front();
        next->second.pop_front();
    }
    if (f.Silent.Contains(code) || (once & Faults::OnceSilent) != 0) {
        Trace("silent on purpose");
        return;
    }
    // An ignored change is answered as a read of what it would have changed: the module says
    // "done" with its state as it was, which only a check of the answer against the request
    // can catch.
    const bool ignored = f.Ignore.Contains(code) && ChangesModule(code);
    // An empty body gets no answer. An ignored change has its request's code restored on the
    // answer, so only the contents give it away.
    std::optional<Answer> answer =
        in.RxLength == 0 ? std::nullopt
                         : Model_.Handle(ignored ? AsRead(request) : request, Seconds());
    if (answer && ignored) {
        answer->Code = code;
    }
    if (!answer) {
        Trace("no answer: not a request of the catalogue");
        return;
    }
    // Faults change the record, or the frame once it is encoded: never bytes at counted places.
    if (f.Fail.Contains(code) || (once & Faults::OnceFail) != 0) {
        // Fail zeroes every status byte the answer carries, whether input, output or toolkit
        // acknowledgement.
        for (auto* status : {answer->Input ? &answer->Input->Status : nullptr,
                             answer->Output ? &answer->Output->Status : nullptr,
                             answer->ToolkitAck ? &*answer->ToolkitAck : nullptr}) {
            if (status != nullptr) {
                *status = 0;
            }
        }
    }
    // BadRange leaves an answer without a status record untouched.
    if (f.BadRange.Contains(code)) {
        if (answer->Input) {
            answer->Input->RangeCode = 255;
        }
        if (answer->Output) {
            answer->Output->RangeCode = 255;
        }
    }
    if (f.CalModeTwo) {
        for (auto* mode : {answer->Input ? &answer->Input->CalMode : nullptr,
                           answer->Output ? &answer->Output->CalMode : nullptr,
                           answer->CalMode ? &*answer->CalMode : nullptr}) {
            if (mode != nullptr) {
                *mode = 2;
            }
        }
    }
    if (f.UnknownCode.Contains(code) || (once & Faults::OnceUnknown) != 0) {
        // Only the code is replaced; the record stays as built for the original request.
        answer->Code = 9;
    }
    FrameCodec out;
    answer->Encode(out);
    out.PutRaw(ETX);
    std::span<const std::uint8_t> frame(out.TxBuffer.data(), out.TxLength);
    std::vector<std::uint8_t> oversize;
    // Oversize pads the body with 'A' so the frame, with STX and ETX, is OversizeBody + 2 bytes; a
    // frame already that long goes out as it is. The vector lasts until the function ends, past
    // Queue, which copies the bytes.
    if (f.Oversize.Contains(code) && frame.size() < OversizeBody + 2) {
        oversize.assign(frame.begin(), frame.end() - 1);
        oversize.resize(OversizeBody + 1, 'A');
        oversize.push_back(ETX);
        frame = oversize;
    }
    const auto delay =
        std::chrono::milliseconds(f.Late.Contains(code) || (once & Faults::OnceLate) != 0
                                      ? f.LateMs
                                      : (Options_.Fast ? 0 : Options_.DelayMs));
    Queue(frame, code, delay);
    // Twice sends a second, identical frame with the same delay.
    if (f.Twice.Contains(code) || (once & Faults::OnceTwice) != 0) {
        Queue(frame, code, delay);
    }
}

void ModuleServer::Queue(std::span<const std::uint8_t> frame, std::uint8_t requestCode,
                         std::chrono::milliseconds delay) {
    const Faults& f = Options_.Faults;
    const std::size_t size = static_cast<std::size_t>(f.NoiseBytes) + frame.size();
    // The first answer into an empty queue is always taken, however large; later ones are dropped
    // whole while the tool lags.
    if (!Out_.empty() && QueuedBytes_ + size > MaxQueuedBytes) {
        if (Options_.Trace) {
            Trace("answer to " + std::string(CommandName(requestCode)) + " dropped: " +
                  std::to_string(QueuedBytes_) + " bytes already wait for the tool to read them");
        }
        return;
    }
    if (f.Broken.Contains(requestCode)) {
        // At least two bytes are kept, so even a three-byte frame still keeps its STX and code.
        frame = frame.first(std::max<std::size_t>(2, frame.size() / 2)); // no ETX
    }
    Outgoing out{Clock::now() + delay, {}};
    out.Bytes.reserve(static_cast<std::size_t>(f.NoiseBytes) + frame.size());
    for (int i = 0; i < f.NoiseBytes; ++i) {
        std::uint8_t b = static_cast<std::uint8_t>(Random_() & 0xFF);
        // An STX in the noise is replaced, so noise can never open a frame at the tool.
        out.Bytes.push_back(b == STX ? 0x55 : b);
    }
    TraceFrame("tx", frame, requestCode);
    out.Bytes.insert(out.Bytes.end(), frame.begin(), frame.end());
    // The count includes the noise, matching what Pump subtracts as it writes.
    QueuedBytes_ += out.Bytes.size();
    Out_.push_back(std::move(out));
}

void ModuleServer::Pump() {
    while (!Out_.empty() && !Blocked_) {
        Outgoing& out = Out_.front();
        const auto now = Clock::now();
        if (out.Due > now) {
            return;
        }
        std::size_t chunk = out.Bytes.size();
        if (!Options_.Fast) {
            // A pseudo-terminal does not pace bytes: the module's line rate is ours to keep.
            LineFree_ = std::max(LineFree_, out.Due);
            if (LineFree_ + ByteTime < now) {
                // Without this reset, a line that had been idle for a while would owe a burst of
                // bytes all at once.
                LineFree_ = now; // the line was idle: start pacing from now
            }
            if (LineFree_ > now) {
                return;
            }
            // One byte goes out per ByteTime, about 1.04 ms, so a 20-byte answer takes about 21
            // ms.
            chunk = 1;
        }
        const ssize_t n = write(Master_, out.Bytes.data(), chunk);
        if (n <= 0) {
            // A write that takes nothing marks the tool as not reading, and Run then waits for
            // POLLOUT.
            Blocked_ = true; // the tool is not reading: wait until it does
            return;
        }
        // After a partial write, the rest of this answer stays at the front.
        out.Bytes.erase(out.Bytes.begin(), out.Bytes.begin() + n);
        QueuedBytes_ -= static_cast<std::size_t>(n);
        if (!Options_.Fast) {
            LineFree_ += std::chrono::duration_cast<Clock::duration>(ByteTime);
        }
        if (out.Bytes.empty()) {
            Out_.pop_front();
        }
    }
}

void ModuleServer::Unplug() {
    Trace("unplugged after " + std::to_string(Requests_) + " requests");
    // Run stops at its next loop test and OnBytes drops the rest of its buffer; the destructor
    // then sees -1 and closes nothing.
    Link_.Release();
    close(Master_);
    close(Slave_);
    Master_ = -1;
    Slave_ = -1;
    Unplugged_ = true;
}

} // namespace zx::sim
