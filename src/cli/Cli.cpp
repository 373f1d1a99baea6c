#include "Cli.h"

#include "BatchCommand.h"
#include "CheckCommand.h"
#include "PortState.h"

#include <cstdio>

namespace zx {

void Cli::Interrupt() {
    if (Single_) {
        Single_->Interrupt();
    }
    if (InterruptBatch_) {
        InterruptBatch_();
    }
}

int Cli::Run() {
    const std::string& command = A_.Command;
    if (command == "records") {
        return RunRecords(A_); // JSON lines or CSV, printed as they are read
    }
    if (command == "certificate") {
        return RunCertificate(A_); // a line per certificate made
    }
    if (command == "sign" || command == "approve") {
        return RunSign(A_); // one signature, its line in the records
    }
    if (command == "due") {
        return RunDue(A_); // the tags due, soonest first
    }
    if (command == "impact") {
        return RunImpact(A_); // the checks whose verdicts a reference's error turns
    }
    if (command == "check") {
        return RunCheck(A_, InterruptBatch_); // a result per module as it ends, then the summary
    }
    if (command == "save" || command == "apply" || command == "verify") {
        return RunBatch(A_, InterruptBatch_); // a result per module as it ends, then the summary
    }
    Out_.Object()["command"] = command;
    Outcome outcome;
    if (command == "ports") {
        outcome = Ports();
    } else {
        Single_ = std::make_unique<SingleCommand>(A_, Out_);
        outcome = Single_->Run();
    }
    return Out_.Print(outcome.Code, outcome.Message);
}

Outcome Cli::Ports() {
    const PortNamespace ports = PortNamespace::ForCurrentUser();
    if (const std::string refused = RefusedLinkFolderText(ports); !refused.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", refused.c_str());
    }
    Json list = Json::array();
    for (int n = 1; n <= PortNamespace::HighestComNumber; ++n) {
        if (!PortAvailable(ports, n)) {
            continue;
        }
        const PortState state = LookAtPort(ports, n);
        const char* kind = state.What == PortState::Kind::Free   ? "free"
                           : state.What == PortState::Kind::Busy ? "busy"
                                                                 : "not permitted";
        Json port = {{"com", n},
                     {"name", "COM" + std::to_string(n)},
                     {"device", ports.DevicePath(n)},
                     {"state", kind}};
        if (!state.Holder.empty()) {
            port["holder"] = state.Holder;
        }
        list.push_back(port);
        Out_.Line("COM" + std::to_string(n),
                  SafeText(ports.DevicePath(n)) + "  " + kind +
                      (state.Holder.empty() ? "" : " (" + SafeText(state.Holder) + ")"));
    }
    Out_.Object()["ports"] = list;
    return {};
}

} // namespace zx
