#include "BatchCommand.h"

#include "ChangeRecord.h"
#include "Files.h"
#include "ModuleJob.h"
#include "Progress.h"
#include "RecordBook.h"
#include "Report.h"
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

// One module's line of the JSON Lines.
Json ResultJson(const std::string& command, const ModuleResult& r) {
    Json line = {{"schema", CliSchema},
                 {"command", command},
                 {"port", "COM" + std::to_string(r.Com)},
                 {"device", r.Device},
                 {"tag", r.Tag.empty() ? Json(nullptr) : Json(r.Tag)},
                 {"verdict", VerdictText(r.What)},
                 {"exit", r.Exit}};
    if (r.What != Verdict::Passed) {
        line["error"] = r.Reason;
        line["reasons"] = r.Reasons;
        line["failedStep"] = r.FailedStep;
    }
    if (!r.AsFound.is_null()) {
        line["version"] = r.AsFound["version"];
        line["asFound"] = r.AsFound;
    }
    if (command == "apply") {
        line["asLeft"] = r.AsLeft;
    }
    line["differences"] = r.Differ.List();
    return line;
}

// The port of a record line not written, for the summary.
std::string PortOf(const std::string& line) {
    const Json record = Json::parse(line, nullptr, false);
    return JsonString(record, "port", "?");
}

struct Counts {
    int Passed = 0, Failed = 0, Silent = 0, Unopened = 0, Lost = 0, Cut = 0;
    void Add(Verdict v) {
        (v == Verdict::Passed         ? Passed
         : v == Verdict::NotAnswering ? Silent
         : v == Verdict::NotOpened    ? Unopened
         : v == Verdict::Lost         ? Lost
         : v == Verdict::Interrupted  ? Cut
                                      : Failed)++;
    }
};

// save: one module's configuration into a new file, said in its own words.
int FinishSave(const Arguments& a, const ModuleResult& r) {
    Report out(a.Json);
    out.Object()["command"] = "save";
    out.Object()["port"] = "COM" + std::to_string(r.Com);
    out.Object()["device"] = r.Device;
    const std::string file = a.Word(0);
    out.Object()["file"] = file;
    if (SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; nothing was saved");
    }
    if (!r.Saved) {
        return out.Print(r.Exit != Done ? r.Exit : ModuleFailed, r.Reason);
    }
    const Json configuration = ConfigurationJson(*r.Saved);
    std::string problem;
    bool exists = false;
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
        if (std::filesystem::exists(fileName, error) || std::filesystem::is_symlink(fileName)) {
            return refuse(fileName + " exists: save writes a new file, never over another");
        }
    } else {
        setup.File = ReadConfiguration(fileName, problem);
        if (!setup.File) {
            return refuse(problem); // nothing is sent for a file with an error
        }
    }
    const bool ask = command == "apply" && IsTerminal(Stream::Input) && IsTerminal(Stream::Error);
    if (command == "apply" && !ask && !a.Value("tag") && !a.Value("tags") && !a.Flag("untagged")) {
        return refuse("apply records each module by its tag: give --tag, --tags FILE, or "
                      "--untagged to apply without tags");
    }
    const auto tags = TagsForPorts(*ports, a.Value("tag"), a.Value("tags"), ask, problem);
    if (!tags && SystemEndAsked()) {
        return usage.Print(Interrupted, "ended by a signal before any module was opened");
    }
    if (!tags) {
        return refuse(problem);
    }
    for (const char* option : {"operator", "order"}) {
        if (const auto given = a.Value(option); given && !TagProblem(*given).empty()) {
            return refuse("--" + std::string(option) + " " + TagProblem(*given));
        }
    }
    setup.Operator = a.Value("operator").value_or(SystemUserName());
    setup.Order = a.Value("order").value_or("");
    setup.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (const std::string refused = RefusedLinkFolderText(setup.Ports); !refused.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", refused.c_str());
    }
    std::unique_ptr<RecordBook> book;
    if (command != "save" && !a.Flag("no-record")) {
        book = std::make_unique<RecordBook>(RecordBook::DefaultFolder(), "zentrix-cli");
        setup.Book = book.get();
    }

    // One engine per module, each on its own thread; the steps come back here to be shown.
    QObject here;
    QEventLoop loop;
    Progress progress(IsTerminal(Stream::Output), a.Json || command == "save");
    std::vector<std::unique_ptr<ModuleJob>> jobs;
    std::vector<std::unique_ptr<QThread>> threads;
    std::size_t running = ports->size();
    const auto printed = [&a](const Json& line) {
        if (a.Json) {
            std::fputs((JsonText(line) + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
    };
    for (std::size_t i = 0; i < ports->size(); ++i) {
        progress.Add("COM" + std::to_string((*ports)[i]), (*tags)[i]);
        jobs.push_back(std::make_unique<ModuleJob>(
            setup, (*ports)[i], (*tags)[i], [&here, &progress, i](const std::string& step) {
                QMetaObject::invokeMethod(
                    &here, [&progress, i, step] { progress.Step(i, step); }, Qt::QueuedConnection);
            }));
        ModuleJob* job = jobs.back().get();
        threads.emplace_back(QThread::create([job] { job->Run(); }));
        QObject::connect(
            threads.back().get(), &QThread::finished, &here,
            [&, i] {
                const ModuleResult& r = jobs[i]->R;
                if (command != "save") {
                    printed(ResultJson(command, r)); // as each module ends
                }
                progress.Step(i, r.What == Verdict::Passed
                                     ? "passed"
                                     : std::string(VerdictText(r.What)) + ": " + r.Reason);
                if (--running == 0) {
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    }
    // A signal: every module stops where it is; nothing not yet started is sent.
    interrupt = [&jobs] {
        for (auto& job : jobs) {
            job->Interrupt();
        }
    };
    for (auto& thread : threads) {
        thread->start();
    }
    loop.exec();
    for (auto& thread : threads) {
        thread->wait();
    }
    interrupt = nullptr;
    progress.Close();
    if (command == "save") {
        return FinishSave(a, jobs.front()->R);
    }

    // Each module's result, then the summary.
    Counts counts;
    std::string table;
    for (const auto& job : jobs) {
        const ModuleResult& r = job->R;
        counts.Add(r.What);
        char row[96];
        std::snprintf(row, sizeof row, "%-6s %-16s ", ("COM" + std::to_string(r.Com)).c_str(),
                      r.Tag.c_str());
        table += row + std::string(VerdictText(r.What)) +
                 (r.What == Verdict::Passed ? "" : ": " + r.Reason) + "\n";
    }
    int exit = Done;
    std::string error;
    if (ports->size() == 1) {
        const ModuleResult& r = jobs.front()->R;
        exit = r.Exit;
        error = r.Reason;
    } else if (counts.Passed != static_cast<int>(jobs.size())) {
        exit = counts.Cut > 0 ? Interrupted : BatchFailed;
        error = std::to_string(jobs.size() - static_cast<std::size_t>(counts.Passed)) + " of " +
                std::to_string(jobs.size()) + " modules did not pass";
    }
    if (SystemEndAsked()) {
        exit = Interrupted;
        error = "ended by a signal; every port is closed";
    }
    // A change without its record outranks every other end: a missing record is never hidden
    // behind a module's failure.
    Json recordProblems = Json::array();
    if (book) {
        for (const auto& u : FinishRecords(*book, "zentrix-cli")) {
            recordProblems.push_back({{"port", PortOf(u.Line)}, {"reason", u.Reason}});
        }
        if (!recordProblems.empty() && exit != Interrupted) {
            error = "a record was not written: " + recordProblems[0]["reason"].get<std::string>() +
                    (exit == Done ? "" : "; and " + error);
            exit = RecordsFailed;
        }
    }
    const Json summary = {{"modules", jobs.size()},       {"passed", counts.Passed},
                          {"failed", counts.Failed},      {"notAnswering", counts.Silent},
                          {"notOpened", counts.Unopened}, {"lost", counts.Lost},
                          {"interrupted", counts.Cut}};
    if (a.Json) {
        Json last = {
            {"schema", CliSchema}, {"command", command}, {"run", setup.Run}, {"summary", summary}};
        last["file"] = setup.File->Name;
        last["digest"] = setup.File->Digest;
        if (!recordProblems.empty()) {
            last["recordProblem"] = recordProblems[0]["reason"];
            last["recordProblems"] = recordProblems;
        }
        last["exit"] = exit;
        if (exit != Done) {
            last["error"] = error;
        }
        printed(last);
    } else {
        const auto count = [](int n, const char* what) { return std::to_string(n) + " " + what; };
        std::string text =
            table + std::to_string(jobs.size()) + (jobs.size() == 1 ? " module: " : " modules: ") +
            count(counts.Passed, "passed") + ", " + count(counts.Failed, "failed") + ", " +
            count(counts.Silent, "not answering") + ", " + count(counts.Unopened, "not opened") +
            (counts.Lost > 0 ? ", " + count(counts.Lost, "lost") : "") +
            (counts.Cut > 0 ? ", " + count(counts.Cut, "interrupted") : "") + "\n";
        for (const Json& p : recordProblems) {
            text += "Record NOT WRITTEN for " + p["port"].get<std::string>() + ": " +
                    p["reason"].get<std::string>() + "\n";
        }
        std::fputs(text.c_str(), stdout);
    }
    if (exit != Done) {
        std::fprintf(stderr, "zentrix-cli: %s\n", error.c_str());
    }
    std::string reason;
    if (OutputFailed(reason)) {
        std::fprintf(stderr, "zentrix-cli: the output could not be written: %s\n", reason.c_str());
        return exit != Done ? exit : OutputLost;
    }
    return exit;
}

} // namespace zx
