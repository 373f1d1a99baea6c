#pragma once

#include "Configuration.h"
#include "ModuleOperation.h"
#include "PortNamespace.h"
#include "RecordBook.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// What became of one module, in one word for scripts.
enum class Verdict { Passed, Failed, NotAnswering, NotOpened, Lost, Interrupted };
const char* VerdictText(Verdict verdict);

// Everything the modules of a run share.
struct JobSetup {
    std::string Command; // "save", "apply", "verify"
    std::optional<ConfigurationFile> File;
    RecordBook* Book = nullptr; // apply and verify record here; none when null
    PortNamespace Ports = PortNamespace::ForCurrentUser();
    bool Trace = false;
    std::string Program = "zentrix-cli"; // who says what on standard error
    std::string Operator;
    std::string Order;
    std::string Customer; // whose the module is, as the certificate names them
    std::string Ambient;  // the ambient conditions as entered ("23 °C, 45 %RH")
    std::string Run;      // names the run in its records: the modules served together
};

// What became of one module.
struct ModuleResult {
    int Com = 0;
    std::string Tag;
    std::string Device;
    Verdict What = Verdict::Failed;
    int Exit = Done;
    std::string Reason;               // every reason, in words, "; " between them
    std::vector<std::string> Reasons; // each reason the module is not usable as it stands
    std::string FailedStep;
    std::string Version; // as the module sent it
    Differences Differ{"file", "module"};
    Json AsFound, AsLeft; // null when not read
    // How the module found differs from what the tool last left it as (its tag's records):
    // [{"field", "was", "now", "leftBy"}], each recorded once as changed outside the tool.
    Json ChangedOutside = Json::array();
    std::optional<Configuration> Saved;
    std::string SaveProblem; // save: why the module's configuration makes no file
};

// What every job on one module shares: its result, the steps it tells as they begin, the
// session its port is open in (so that a signal ends the wait under way), how its end is said
// and how its records name it.
class ModuleWork {
public:
    using StepSaid = std::function<void(const std::string&)>;
    // From any thread, on a signal: the wait under way ends, nothing more is sent.
    void Interrupt();

    ModuleResult R;

protected:
    ModuleWork(const JobSetup& setup, int com, std::string tag, StepSaid step);
    // Opens the module's port in a session of its own (recording into book, where given) and
    // runs work in it; the port is closed when this returns, so that a change cut off by a
    // signal is recorded before the run's own line. step replaces the one given at
    // construction where set.
    void InSession(RecordBook* book, const StepSaid& step,
                   const std::function<void(Session&)>& work);
    // The job ends with o at step. fromSource: ended by the source's side (its fault, the
    // technician, a signal), not by the module, so a module that answered is failed, not lost.
    void EndWith(const Outcome& o, const std::string& step, bool fromSource = false);
    // The run, who, tag, order and the configuration file, as every record of the job says.
    Json Context() const;
    RecordPlace Place() const;
    // The module as found against its tag's last as left, where records are kept.
    void Audit(RecordBook* book);

    const JobSetup& Job_;
    StepSaid Step_;

private:
    std::mutex Mutex_;
    Session* Live_ = nullptr;
};

// One module's save, apply or verify, on a thread of its own with its own engine: the module
// answers at its pace and nothing of it waits for another module. A module passes only when it
// can be used as it stands: it holds the file's configuration and mode, its switches are set
// for its ranges, and the zero and full scale of both configured ranges are calibrated.
class ModuleJob : public ModuleWork {
public:
    ModuleJob(const JobSetup& setup, int com, std::string tag, StepSaid step);

    // step: told each step as it begins (from the job's own thread); replaces the one given
    // at construction where set.
    void Run(const StepSaid& step = nullptr);

private:
    void Work(Session& session);
    void End(const Outcome& o, const std::string& step) { EndWith(o, step); }
    bool Read(Session& session, ModuleState& state, Json& into, const char* step);
    std::optional<Outcome> Program(Session& session, bool input);
    std::optional<Outcome> SetMode(Session& session, const ModuleState& found);
    void Verify(const ModuleState& s);
    void Save(const ModuleState& found);
    void RecordRun() const;

    const JobSetup& S_;
};

// The run record's and the JSON's reasons a module that answered is not usable as it stands:
// the file's fields it does not hold, the switches, the calibration of the configured ranges.
std::vector<Outcome> UsabilityOf(const ConfigurationFile& file, const ModuleState& s,
                                 Differences& differ);

} // namespace zx
