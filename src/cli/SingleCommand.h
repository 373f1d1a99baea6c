#pragma once

#include "Arguments.h"
#include "ModuleOperation.h"
#include "RecordBook.h"
#include "Report.h"
#include "Session.h"
#include "SystemDriverClock.h"

#include <memory>
#include <optional>
#include <string>

namespace zx {

// One command on one module, on the window's engine: read, input, output, and in full mode
// mode, calibrate, dac and clear-flags. Every change is the module's answer checked against the
// request, with the same operation the configuration file's commands use.
class SingleCommand {
public:
    SingleCommand(const Arguments& arguments, Report& out);
    // The exit status; the report is filled.
    Outcome Run();
    void Interrupt();

private:
    // The options and words of the command, checked; an outcome when they are refused.
    std::optional<Outcome> Check();
    Outcome Connected();
    std::optional<Outcome> Disconnect();
    Outcome Read();
    Outcome Input();
    Outcome Output();
    Outcome Mode();
    Outcome Calibrate();
    Outcome Dac();
    Outcome ClearFlags();

    const Arguments& A_;
    Report& Out_;
    SystemDriverClock Clock_; // outlives the session, which lets the module settle at its end
    std::unique_ptr<RecordBook> Book_;
    std::unique_ptr<Session> Session_;
    int Com_ = 0;
    int Range_ = -1;
    std::optional<float> Min_, Max_;
    float Value_ = 0.0f;
    int DacCode_ = 0;
};

// "41", "COM41": the COM number, or 0 when the text names none.
int ComNumberOf(std::string text);

} // namespace zx
