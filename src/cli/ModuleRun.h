#pragma once

#include "Arguments.h"
#include "ModuleJob.h"

#include <functional>
#include <string>
#include <vector>

namespace zx {

class RecordBook;

// One module's work in a run of many: run on a thread of its own, interrupted from any thread,
// its result read once it has ended, with what its command adds to the module's line.
struct ModuleTask {
    std::function<void(const ModuleJob::StepSaid&)> Run;
    std::function<void()> Interrupt;
    const ModuleResult* Result = nullptr;
    std::function<void(Json& line)> AddToLine; // the JSON line's members of the command
    std::function<std::string()> Detail;       // lines of text under the module's row
};

// Runs every task at once, each on its own thread, showing their steps; prints each module's
// JSON line as it ends (with --json). alongside runs on this thread meanwhile (a check's
// source), nothing when empty. interrupt is set, while they run, to what stops them all.
// quiet: no steps shown either (save says what it did in its own words).
void RunModules(const std::string& command, bool json, std::vector<ModuleTask>& tasks,
                const std::function<void()>& alongside, std::function<void()>& interrupt,
                bool quiet = false);

// The results, the summary and the exit status of a run of many modules. A change without its
// record outranks every other end but a signal; more says why the run itself failed besides
// its modules (a calibrator left on), and raises the status to it.
struct RunEnd {
    std::string Run;
    const ConfigurationFile* File = nullptr;
    RecordBook* Book = nullptr;
    Outcome Besides;
    std::function<void(Json& summary)> AddToSummary;
};
int FinishModules(const std::string& command, bool json, const std::vector<ModuleTask>& tasks,
                  const RunEnd& end);

// One module's line of the JSON Lines.
Json ModuleLine(const std::string& command, const ModuleResult& r);

} // namespace zx
