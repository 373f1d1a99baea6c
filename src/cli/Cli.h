#pragma once

#include "Arguments.h"
#include "CertificateRecords.h"
#include "Report.h"
#include "SingleCommand.h"

#include <functional>
#include <memory>

namespace zx {

// One run of zentrix-cli: the command named in the arguments, and its exit status.
class Cli {
public:
    explicit Cli(Arguments arguments) : A_(std::move(arguments)), Out_(A_.Json) {}
    int Run();
    // The system asked the program to end: the wait under way ends, nothing more is sent.
    void Interrupt();

private:
    Outcome Ports();

    Arguments A_;
    Report Out_;
    std::unique_ptr<SingleCommand> Single_;
    std::function<void()> InterruptBatch_; // set while a batch serves its modules
};

// zentrix-cli records and certificate; each prints its own output and returns its status.
int RunRecords(const Arguments& arguments);
int RunCertificate(const Arguments& arguments);
int RunSign(const Arguments& arguments);
// The records a command reads: the station's own, or the plant's with --db. nullopt and why
// (its exit status in exit) where the plant's database is asked for and not named.
std::optional<RecordSource> AskedRecords(const Arguments& arguments, std::string& why, int& exit);
int RunDue(const Arguments& arguments);
int RunImpact(const Arguments& arguments);

} // namespace zx
