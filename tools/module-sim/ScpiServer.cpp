/*
 * Carries the line of a virtual SCPI instrument over a raw pseudo-terminal and leaves the answers
 * to a subclass. Start sets up end-signal handling before it opens the terminal and claims the
 * COMn link, then calls Started. Run waits in ppoll, sends held answers as they fall due and
 * gathers bytes into LF-ended lines. OnLine trims each line and applies the unplug and silent
 * faults before OnCommand sees it; when Run ends, Ending runs before the link is released.
 */
#include "ScpiServer.h"

#include "SimLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace zx::sim {
namespace {

// Set only by OnSignal. Run checks it after every wake-up, and ppoll returns early when a signal
// arrives during its wait.
volatile std::sig_atomic_t StopRequested = 0;

void OnSignal(int) {
    StopRequested = 1;
}

} // namespace

std::string Upper(std::string text) {
    for (char& c : text) {
        // The char goes through unsigned char because toupper on a negative char value is
        // undefined.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

ScpiServer::ScpiServer(ScpiLineOptions line)
    : Line_(std::move(line)), Link_(Line_.LinkFolder, Line_.ComNumber) {}

ScpiServer::~ScpiServer() {
    if (Master_ >= 0) {
        close(Master_);
    }
    if (Slave_ >= 0) {
        close(Slave_);
    }
}

bool ScpiServer::Start() {
    WaitMask_ = HoldEndSignals(OnSignal);
    if (!OpenRawPty(Master_, Slave_, DevicePath_, Error_)) {
        return false;
    }
    if (!Link_.Claim(DevicePath_)) {
        Error_ = Link_.Error();
        return false;
    }
    Started();
    return true;
}

void ScpiServer::Trace(const std::string& what, const std::string& line) const {
    if (Line_.Trace) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - Start_).count();
        std::fprintf(stderr, "[%10.3f ms] %s %s\n", ms, what.c_str(), line.c_str());
    }
}

void ScpiServer::Reply(const std::string& text) {
    Trace("tx", text);
    const std::string line = text + "\n";
    (void)!write(Master_, line.data(), line.size());
}

void ScpiServer::ReplyAt(Clock::time_point when, std::string text) {
    Held_.emplace_back(when, std::move(text));
}

void ScpiServer::OnLine(const std::string& raw) {
    std::string line = raw;
    // Trailing CR and spaces are stripped, so "OUT?" followed by CR arrives as "OUT?"; a line made
    // only of these is ignored and counts as no command.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    if (line.empty()) {
        return;
    }
    Trace("rx", line);
    // Commands_ counts only when UnplugAfter is set. With 3, the third line closes both ends and
    // releases the link without an answer, and Run's loop then ends.
    if (Line_.UnplugAfter && ++Commands_ >= *Line_.UnplugAfter) {
        Trace("--", "unplugged after " + std::to_string(Commands_) + " commands");
        Link_.Release();
        close(Master_);
        close(Slave_);
        Master_ = Slave_ = -1;
        Unplugged_ = true;
        return;
    }
    ++Heard_;
    // With SilentAfter 2, the first line is answered and every later one is only traced.
    if (Line_.SilentAfter && Heard_ >= *Line_.SilentAfter) {
        Trace("--", "silent");
        return;
    }
    OnCommand(line);
}

void ScpiServer::Run() {
    sigset_t waitMask = WaitMask_;
    char buffer[1024];
    while (StopRequested == 0 && !Unplugged_) {
        while (!Held_.empty() && Held_.front().first <= Clock::now()) {
            Reply(Held_.front().second);
            Held_.pop_front();
        }
        pollfd p{Master_, POLLIN, 0};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (!Held_.empty()) {
            // The wait ends when the front held answer is due. With nothing held there is no
            // timeout, and only input or a signal ends the wait.
            const auto left = std::max(Clock::duration::zero(), Held_.front().first - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(&p, 1, timeoutPtr, &waitMask);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = read(Master_, buffer, sizeof buffer);
            // A failed non-blocking read gives n below 1 and skips the loop. Bytes after an
            // unplugging line are dropped, and a line keeps only its first 256 bytes.
            for (ssize_t i = 0; i < n && !Unplugged_; ++i) {
                if (buffer[i] == '\n') {
                    OnLine(std::exchange(Pending_, {}));
                } else if (Pending_.size() < 256) {
                    Pending_ += buffer[i];
                }
            }
        }
    }
    // Restores the mask with the end signals open, so one held back since the last wait is handled
    // now.
    sigprocmask(SIG_SETMASK, &waitMask, nullptr);
    Ending();
    Link_.Release();
}

} // namespace zx::sim
