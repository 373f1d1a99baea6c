#pragma once

#include "LinkClaim.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace zx::sim {

// What every virtual instrument on a pseudo-terminal shares: named COMn like a module, lines
// ending in LF at 9600 8N1, a trace of every line, and the line's own faults (it goes dead on
// its Nth command, or answers nothing from its Nth on).
struct ScpiLineOptions {
    int ComNumber = 45;
    std::filesystem::path LinkFolder; // empty: ~/.zentrix/ports
    std::optional<int> UnplugAfter;
    std::optional<int> SilentAfter;
    bool Trace = true;
};

// The line of a virtual SCPI instrument; the instrument itself answers each command line.
class ScpiServer {
public:
    explicit ScpiServer(ScpiLineOptions line);
    virtual ~ScpiServer();
    ScpiServer(const ScpiServer&) = delete;
    ScpiServer& operator=(const ScpiServer&) = delete;

    bool Start();
    // Until a signal or the line's fault ends it; the instrument is then left safe.
    void Run();

    const std::string& DevicePath() const { return DevicePath_; }
    const std::filesystem::path& LinkPath() const { return Link_.LinkPath(); }
    const std::string& Error() const { return Error_; }
    bool NumberTaken() const { return Link_.Taken(); }

protected:
    using Clock = std::chrono::steady_clock;
    // One command line, without its end, after the line's faults.
    virtual void OnCommand(const std::string& line) = 0;
    virtual void Started() {}
    virtual void Ending() {}
    void Reply(const std::string& text);
    // An answer held back until the time given (a calibrator settling).
    void ReplyAt(Clock::time_point when, std::string text);
    void Trace(const std::string& what, const std::string& line) const;
    std::filesystem::path Folder() const { return Link_.LinkPath().parent_path(); }
    const ScpiLineOptions& LineOptions() const { return Line_; }

private:
    void OnLine(const std::string& line);

    ScpiLineOptions Line_;
    int Master_ = -1;
    int Slave_ = -1;
    std::string DevicePath_;
    LinkClaim Link_;
    std::string Error_;
    Clock::time_point Start_ = Clock::now();
    std::string Pending_; // bytes of a line not yet ended
    int Commands_ = 0;
    int Heard_ = 0;
    bool Unplugged_ = false;
    std::deque<std::pair<Clock::time_point, std::string>> Held_;
    sigset_t WaitMask_{};
};

// A command's words in capitals, as SCPI headers are matched.
std::string Upper(std::string text);

} // namespace zx::sim
