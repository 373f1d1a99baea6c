/*
 * Runs save, apply and verify across one or more modules, and every refusal comes before any
 * module is opened: first the ports, then the file, the tags and the record fields. One ModuleJob
 * is made per port, all sharing one JobSetup. Each job is wrapped as a ModuleTask whose run and
 * interrupt calls reach that job. RunModules serves them all at once, then FinishModules prints
 * each result against the shared run identifier, file and record book. save takes exactly one
 * port, keeps no book, and its result is printed by FinishSave from that single job.
 */
#include "BatchCommand.h"

#include "ChangeRecord.h"
#include "Files.h"
#include "ModuleJob.h"
#include "ModuleRun.h"
#include "RecordBook.h"
#include "Report.h"
#include "Signature.h"
#include "SystemEnd.h"
#include "TagList.h"
#include "Terminal.h"

#include <QEventLoop>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace zx {
namespace {

// save: one module's configuration into a new file, said in its own words.
int FinishSave(const Arguments& a, const ModuleResult& r) {
    // The command, port, device and file are set before any outcome, so the JSON answer names them
    // whichever Print ends the function.
    Report out(a.Json);
    out.Object()["command"] = "save";
    out.Object()["port"] = "COM" + std::to_string(r.Com);
    out.Object()["device"] = r.Device;
    const std::string file = a.Word(0);
    out.Object()["file"] = file;
    // A signal comes first: even a configuration already read is not written.
    if (SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; nothing was saved");
    }
    if (!r.Saved) {
        // The module's own exit status is passed on, except that Done becomes ModuleFailed, since
        // no configuration came back.
        return out.Print(r.Exit != Done ? r.Exit : ModuleFailed, r.Reason);
    }
    const Json configuration = ConfigurationJson(*r.Saved);
    std::string problem;
    bool exists = false;
    // NewOnly refuses an existing file; exists tells that case (Usage) apart from a failed write
    // (OutputLost). The file holds the configuration as JSON indented by two, with a final
    // newline.
    if (!WriteNewFile(file, configuration.dump(2) + "\n", Taking::NewOnly, problem, &exists)) {
        return out.Print(exists ? Usage : OutputLost, problem);
    }
    out.Object()["configuration"] = configuration;
    out.Line("Saved",
             "the configuration of the module on COM" + std::to_string(r.Com) + " to " + file);
    return out.Print(Done, {});
}

} // namespace

int RunBatch(const Arguments& a, std::function<void()>& interrupt) {
    const std::string& command = a.Command;
    Report usage(a.Json);
    usage.Object()["command"] = command;
    const auto refuse = [&usage](const std::string& why) { return usage.Print(Usage, why); };
    std::string problem;
    const auto com = a.Value("com");
    if (!com) {
        return refuse("give the modules' ports as --com N, a list (17,18) or a span (17-24)");
    }
    // --com 17-19 gives 17, 18 and 19 in that order; tags and jobs follow the same index.
    const auto ports = ParsePortList(*com, problem);
    if (!ports) {
        return refuse(problem);
    }
    JobSetup setup;
    setup.Command = command;
    setup.Trace = a.Flag("trace");
    const std::string fileName = a.Word(0);
    if (command == "save") {
        if (ports->size() != 1) {
            return refuse("save reads one module: give one port");
        }
        std::error_code error;
        // The name is checked before any module is read; is_symlink also catches a dangling link,
        // which exists does not see.
        if (std::filesystem::exists(fileName, error) || std::filesystem::is_symlink(fileName)) {
            return refuse(fileName + " exists: save writes a new file, never over another");
        }
    } else {
        // apply and verify parse the file first, so a bad file stops the run before any port is
        // opened.
        setup.File = ReadConfiguration(fileName, problem);
        if (!setup.File) {
            return refuse(problem); // nothing is sent for a file with an error
        }
    }
    // Tags are asked for only when both input and error are terminals; otherwise apply needs
    // --tag, --tags or --untagged.
    const bool ask = command == "apply" && IsTerminal(Stream::Input) && IsTerminal(Stream::Error);
    if (command == "apply" && !ask && !a.Value("tag") && !a.Value("tags") && !a.Flag("untagged")) {
        return refuse("apply records each module by its tag: give --tag, --tags FILE, or "
                      "--untagged to apply without tags");
    }
    // One tag per port, indexed like ports. A failure while asking may come from a signal, told
    // apart by SystemEndAsked.
    const auto tags = TagsForPorts(*ports, a.Value("tag"), a.Value("tags"), ask, problem);
    if (!tags && SystemEndAsked()) {
        return usage.Print(Interrupted, "ended by a signal before any module was opened");
    }
    if (!tags) {
        return refuse(problem);
    }
    // The four free-text record fields obey the tag rules; the operator must also pass
    // OperatorProblem.
    for (const char* option : {"operator", "order", "customer", "ambient"}) {
        if (const auto given = a.Value(option); given && !TagProblem(*given).empty()) {
            return refuse("--" + std::string(option) + " " + TagProblem(*given));
        }
    }
    if (const auto given = a.Value("operator"); given && !OperatorProblem(*given).empty()) {
        return refuse("--operator " + OperatorProblem(*given));
    }
    setup.Operator = a.Value("operator").value_or(SystemUserName());
    setup.Order = a.Value("order").value_or("");
    setup.Customer = a.Value("customer").value_or("");
    setup.Ambient = a.Value("ambient").value_or("");
    setup.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (const std::string refused = RefusedLinkFolderText(setup.Ports); !refused.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", refused.c_str());
    }
    // The book is owned here and outlives the jobs that hold its raw pointer; save and --no-record
    // leave Book unset.
    std::unique_ptr<RecordBook> book;
    if (command != "save" && !a.Flag("no-record")) {
        book = std::make_unique<RecordBook>(RecordBook::DefaultFolder(), "zentrix-cli");
        setup.Book = book.get();
    }

    // Jobs are held by unique_ptr so each keeps its address while the tasks below capture raw
    // pointers to it.
    std::vector<std::unique_ptr<ModuleJob>> jobs;
    std::vector<ModuleTask> tasks;
    for (std::size_t i = 0; i < ports->size(); ++i) {
        jobs.push_back(std::make_unique<ModuleJob>(setup, (*ports)[i], (*tags)[i], nullptr));
    }
    for (auto& job : jobs) {
        ModuleJob* j = job.get();
        tasks.push_back({[j](const ModuleJob::StepSaid& step) { j->Run(step); },
                         [j] { j->Interrupt(); }, &j->R, nullptr, nullptr});
    }
    // save prints its own result: never a module line beside it.
    RunModules(command, a.Json, tasks, nullptr, interrupt, command == "save");
    // save was checked to one port, so front() is its only job.
    if (command == "save") {
        return FinishSave(a, jobs.front()->R);
    }
    RunEnd end;
    end.Run = setup.Run;
    end.File = setup.File ? &*setup.File : nullptr;
    end.Book = book.get();
    return FinishModules(command, a.Json, tasks, end);
}

} // namespace zx
