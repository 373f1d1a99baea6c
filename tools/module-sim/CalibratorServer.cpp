#include "CalibratorServer.h"

#include "MachineNumber.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace zx::sim {
namespace {

volatile std::sig_atomic_t StopRequested = 0;

void OnSignal(int) {
    StopRequested = 1;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

CalibratorServer::CalibratorServer(CalibratorOptions options)
    : Options_(std::move(options)), Link_(Options_.LinkFolder, Options_.ComNumber) {}

CalibratorServer::~CalibratorServer() {
    if (Master_ >= 0) {
        close(Master_);
    }
    if (Slave_ >= 0) {
        close(Slave_);
    }
    if (!Published_.empty()) {
        std::error_code error;
        std::filesystem::remove(Published_, error);
    }
}

bool CalibratorServer::Start() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&blocked, s);
    }
    sigprocmask(SIG_BLOCK, &blocked, &WaitMask_);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&WaitMask_, s);
    }
    char name[256] = {};
    if (openpty(&Master_, &Slave_, name, nullptr, nullptr) != 0) {
        Error_ = std::string("cannot open a pseudo-terminal (/dev/ptmx): ") + std::strerror(errno);
        return false;
    }
    termios raw{};
    tcgetattr(Slave_, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    tcsetattr(Slave_, TCSANOW, &raw);
    fcntl(Master_, F_SETFL, fcntl(Master_, F_GETFL) | O_NONBLOCK);
    fcntl(Master_, F_SETFD, FD_CLOEXEC);
    fcntl(Slave_, F_SETFD, FD_CLOEXEC);
    DevicePath_ = name;
    if (!Link_.Claim(DevicePath_)) {
        Error_ = Link_.Error();
        return false;
    }
    Published_ = SourceFile(Link_.LinkPath().parent_path(), Options_.ComNumber);
    Publish();
    return true;
}

void CalibratorServer::Trace(const std::string& what, const std::string& line) const {
    if (Options_.Trace) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - Start_).count();
        std::fprintf(stderr, "[%10.3f ms] %s %s\n", ms, what.c_str(), line.c_str());
    }
}

void CalibratorServer::Publish() {
    SourceState s;
    s.Operating = Operating_;
    s.Current = Unit_ == "MA";
    s.Value = Unit_ == "MV" ? Value_ / 1000.0 : Value_;
    PublishSource(Published_, s);
}

void CalibratorServer::Reply(const std::string& text) {
    Trace("tx", text);
    const std::string line = text + "\n";
    (void)!write(Master_, line.data(), line.size());
}

void CalibratorServer::OnLine(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    if (line.empty()) {
        return;
    }
    Trace("rx", line);
    if (Options_.UnplugAfter && ++Commands_ >= *Options_.UnplugAfter) {
        Trace("--", "unplugged after " + std::to_string(Commands_) + " commands");
        Link_.Release();
        close(Master_);
        close(Slave_);
        Master_ = Slave_ = -1;
        Unplugged_ = true;
        return;
    }
    ++Heard_;
    if (Options_.SilentAfter && Heard_ >= *Options_.SilentAfter) {
        Trace("--", "silent");
        return;
    }
    std::istringstream words(line);
    std::string command;
    words >> command;
    command = Upper(command);
    const bool documented = command == "*IDN?" || command == "*RST" || command == "OUT" ||
                            command == "OUT?" || command == "OPER" || command == "STBY" ||
                            command == "*OPC?";
    if (Options_.DocumentedOnly && !documented) {
        return; // no queue to put the error in: passed over without a word
    }
    const auto refuse = [this](const std::string& error) {
        if (!Options_.DocumentedOnly) {
            LastError_ = error;
        }
    };
    if (command == "*IDN?") {
        Reply("Zentrix Instruments,VC-5502," + Options_.Serial + ",1.0");
    } else if (command == "*RST") {
        Value_ = 0.0;
        Unit_ = "V";
        Operating_ = false;
        Changed_ = Clock::now();
        Publish();
    } else if (command == "OUT") {
        std::string number, unit, more;
        words >> number >> unit >> more;
        const auto value = ReadMachineNumber(number);
        unit = Upper(unit);
        if (!value || !more.empty() || (unit != "V" && unit != "MV" && unit != "MA")) {
            refuse("-101,\"Invalid character in data\"");
            return;
        }
        // The terminals follow a change of value while operating; the kind of output (volts or
        // amperes) changes only in standby, as on a real calibrator.
        if (Operating_ && (unit == "MA") != (Unit_ == "MA")) {
            refuse("-221,\"Settings conflict: STBY before changing the output's kind\"");
            return;
        }
        Value_ = *value;
        Unit_ = unit;
        Changed_ = Clock::now();
        Publish();
    } else if (command == "OPER" || command == "STBY") {
        Operating_ = command == "OPER";
        Changed_ = Clock::now();
        Publish();
    } else if (command == "*OPC?") {
        OpcDue_.push_back(std::max(Clock::now(), Changed_ + Options_.Settle));
    } else if (command == "OUT?") {
        Reply(MachineNumber(Value_) + " " + Unit_);
    } else if (command == "OPER?") {
        Reply(Operating_ ? "1" : "0");
    } else if (command == "SYST:ERR?") {
        Reply(std::exchange(LastError_, "0,\"No error\""));
    } else {
        refuse("-113,\"Undefined header\"");
    }
}

void CalibratorServer::Run() {
    sigset_t waitMask = WaitMask_;
    char buffer[1024];
    while (StopRequested == 0 && !Unplugged_) {
        while (!OpcDue_.empty() && OpcDue_.front() <= Clock::now()) {
            OpcDue_.pop_front();
            Reply(Options_.OpcAnswer);
        }
        pollfd p{Master_, POLLIN, 0};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (!OpcDue_.empty()) {
            const auto left = std::max(Clock::duration::zero(), OpcDue_.front() - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(&p, 1, timeoutPtr, &waitMask);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = read(Master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n && !Unplugged_; ++i) {
                if (buffer[i] == '\n') {
                    OnLine(std::exchange(Pending_, {}));
                } else if (Pending_.size() < 256) {
                    Pending_ += buffer[i];
                }
            }
        }
    }
    sigprocmask(SIG_SETMASK, &waitMask, nullptr);
    // Whatever ends it, nothing is left on the terminals of the modules wired to it.
    Operating_ = false;
    Publish();
    Link_.Release();
}

} // namespace zx::sim
