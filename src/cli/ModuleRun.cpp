/*
 * Serves many modules at once and reports on them. RunModules gives each ModuleTask its own thread
 * and forwards each step's text to the caller's thread through queued calls on a local object. It
 * prints each module's result line as that module's thread finishes, and runs a local event loop
 * until every thread has finished. While it runs, the interrupt callback stops every task; it is
 * cleared before RunModules returns. FinishModules then tallies the verdicts, picks one exit
 * status, finishes the records and prints the summary. It reads the Results that RunModules filled
 * in, so it is called after RunModules.
 */
#include "ModuleRun.h"

#include "Audit.h"
#include "Progress.h"
#include "RecordBook.h"
#include "Report.h"
#include "SystemEnd.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <cstdio>
#include <memory>

namespace zx {
namespace {

// The port of a record line not written, for the summary.
std::string PortOf(const std::string& line) {
    // Parsing does not throw. If the line does not parse or has no port, the summary shows "?" for
    // it.
    const Json record = Json::parse(line, nullptr, false);
    return JsonString(record, "port", "?");
}

struct Counts {
    int Passed = 0, Failed = 0, Silent = 0, Unopened = 0, Lost = 0, Cut = 0;
    // Passed and the four failures of reach (silent, not opened, lost, interrupted) have their own
    // counters. Every other verdict counts as Failed.
    void Add(Verdict v) {
        (v == Verdict::Passed         ? Passed
         : v == Verdict::NotAnswering ? Silent
         : v == Verdict::NotOpened    ? Unopened
         : v == Verdict::Lost         ? Lost
         : v == Verdict::Interrupted  ? Cut
                                      : Failed)++;
    }
};

void Printed(bool json, const Json& line) {
    if (json) {
        std::fputs((JsonText(line) + "\n").c_str(), stdout);
        // The flush makes each module's line appear as that module ends, even when standard output
        // is a pipe.
        std::fflush(stdout);
    }
}

} // namespace

Json ModuleLine(const std::string& command, const ModuleResult& r) {
    Json line = {{"schema", CliSchema},
                 {"command", command},
                 {"port", "COM" + std::to_string(r.Com)},
                 {"device", r.Device},
                 {"tag", r.Tag.empty() ? Json(nullptr) : Json(r.Tag)},
                 {"verdict", VerdictText(r.What)},
                 {"exit", r.Exit}};
    // error, reasons and failedStep appear only on modules that did not pass.
    if (r.What != Verdict::Passed) {
        line["error"] = r.Reason;
        line["reasons"] = r.Reasons;
        line["failedStep"] = r.FailedStep;
    }
    // asFound is present only when the module was read before any change.
    if (!r.AsFound.is_null()) {
        line["version"] = r.AsFound["version"];
        line["asFound"] = r.AsFound;
    }
    // verify changes nothing, so it has no as-left state to report.
    if (command != "verify") {
        line["asLeft"] = r.AsLeft;
    }
    line["differences"] = r.Differ.List();
    if (!r.ChangedOutside.empty()) {
        line["changedOutside"] = r.ChangedOutside;
    }
    return line;
}

void RunModules(const std::string& command, bool json, std::vector<ModuleTask>& tasks,
                const std::function<void()>& alongside, std::function<void()>& interrupt,
                bool quiet) {
    // One engine per module, each on its own thread; the steps come back here to be shown.
    QObject here;
    QEventLoop loop;
    Progress progress(IsTerminal(Stream::Output), json || quiet);
    std::vector<std::unique_ptr<QThread>> threads;
    // Counts threads not yet finished. It is changed only in the queued finished handlers, all on
    // this thread, so it needs no lock.
    std::size_t running = tasks.size();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const ModuleResult& r = *tasks[i].Result;
        progress.Add("COM" + std::to_string(r.Com), r.Tag);
        // Runs on the module's thread. The step text is copied into a call queued to this thread,
        // so progress is only ever touched here.
        const ModuleJob::StepSaid step = [&here, &progress, i](const std::string& said) {
            QMetaObject::invokeMethod(
                &here, [&progress, i, said] { progress.Step(i, said); }, Qt::QueuedConnection);
        };
        // The threads hold pointers into tasks, so tasks must not grow or shrink until every
        // thread has been waited for.
        ModuleTask* task = &tasks[i];
        threads.emplace_back(QThread::create([task, step] { task->Run(step); }));
        QObject::connect(
            threads.back().get(), &QThread::finished, &here,
            [&, i] {
                // Runs on this thread once the module's thread has finished, so its Result is
                // complete and can be read without a lock.
                const ModuleTask& t = tasks[i];
                Json line = ModuleLine(command, *t.Result);
                if (t.AddToLine) {
                    t.AddToLine(line);
                }
                Printed(json && !quiet, line); // as each module ends
                for (const Json& d : t.Result->ChangedOutside) {
                    std::fprintf(stderr, "zentrix-cli: COM%d %s: changed outside the tool: %s\n",
                                 t.Result->Com, t.Result->Tag.c_str(),
                                 OutsideChangeText(d).c_str());
                }
                progress.Step(i, t.Result->What == Verdict::Passed
                                     ? "passed"
                                     : std::string(VerdictText(t.Result->What)) + ": " +
                                           t.Result->Reason);
                // The last module to finish ends the loop.
                if (--running == 0) {
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    }
    // A signal: every module stops where it is; nothing not yet started is sent.
    interrupt = [&tasks] {
        for (auto& t : tasks) {
            t.Interrupt();
        }
    };
    for (auto& thread : threads) {
        thread->start();
    }
    if (alongside) {
        // This runs on this thread before the loop. Threads that finish meanwhile leave their
        // finished calls queued, and the loop delivers them later.
        alongside();
    }
    // With no tasks, nothing would ever call quit, so the loop is skipped.
    if (running > 0) {
        loop.exec();
    }
    for (auto& thread : threads) {
        // finished can arrive before a thread has fully ended. Waiting ensures no thread is still
        // running when threads and tasks are destroyed.
        thread->wait();
    }
    interrupt = nullptr;
    progress.Close();
}

int FinishModules(const std::string& command, bool json, const std::vector<ModuleTask>& tasks,
                  const RunEnd& end) {
    // The statuses take precedence in this order: a record not written, then a signal, then
    // end.Besides, then the modules. The one exception is that a signal stays in force even when a
    // record is missing.
    Counts counts;
    std::string table;
    for (const ModuleTask& t : tasks) {
        const ModuleResult& r = *t.Result;
        counts.Add(r.What);
        char row[96];
        // A long tag is cut to fit the 96-byte row rather than overflowing it.
        std::snprintf(row, sizeof row, "%-6s %-16s ", ("COM" + std::to_string(r.Com)).c_str(),
                      r.Tag.c_str());
        table += row + std::string(VerdictText(r.What)) +
                 (r.What == Verdict::Passed ? "" : ": " + r.Reason) + "\n";
        if (t.Detail) {
            table += t.Detail();
        }
    }
    int exit = Done;
    std::string error;
    if (tasks.size() == 1) {
        // A single module's own status and reason become the run's, whether or not it passed.
        exit = tasks.front().Result->Exit;
        error = tasks.front().Result->Reason;
    } else if (counts.Passed != static_cast<int>(tasks.size())) {
        // Example: of 3 modules, 2 passed and none was cut, which gives BatchFailed and "1 of 3
        // modules did not pass". If any module was interrupted, the status is Interrupted instead.
        exit = counts.Cut > 0 ? Interrupted : BatchFailed;
        error = std::to_string(tasks.size() - static_cast<std::size_t>(counts.Passed)) + " of " +
                std::to_string(tasks.size()) + " modules did not pass";
    }
    if (end.Besides.Code != Done) {
        // A failure outside the modules replaces their status, but keeps their reason after ";
        // and".
        error = end.Besides.Message + (exit == Done ? "" : "; and " + error);
        exit = end.Besides.Code;
    }
    if (SystemEndAsked()) {
        // A signal overrides the status and message set so far, but still mentions end.Besides.
        exit = Interrupted;
        error = "ended by a signal; every port is closed" +
                (end.Besides.Code != Done ? "; " + end.Besides.Message : std::string());
    }
    // A change without its record outranks every other end: a missing record is never hidden
    // behind a module's failure.
    Json recordProblems = Json::array();
    if (end.Book != nullptr) {
        // The records are finished for every run that has a book. Every line not written is
        // listed, but only the first reason is put into the error.
        for (const auto& u : FinishRecords(*end.Book, "zentrix-cli")) {
            recordProblems.push_back({{"port", PortOf(u.Line)}, {"reason", u.Reason}});
        }
        // A missing record outranks every status except Interrupted.
        if (!recordProblems.empty() && exit != Interrupted) {
            error = "a record was not written: " + recordProblems[0]["reason"].get<std::string>() +
                    (exit == Done ? "" : "; and " + error);
            exit = RecordsFailed;
        }
    }
    Json summary = {{"modules", tasks.size()},      {"passed", counts.Passed},
                    {"failed", counts.Failed},      {"notAnswering", counts.Silent},
                    {"notOpened", counts.Unopened}, {"lost", counts.Lost},
                    {"interrupted", counts.Cut}};
    if (json) {
        // In JSON mode, this object is the last line printed, after the per-module lines.
        Json last = {{"schema", CliSchema}, {"command", command}, {"run", end.Run}};
        if (end.AddToSummary) {
            end.AddToSummary(last);
        }
        last["summary"] = summary;
        if (end.File != nullptr) {
            last["file"] = end.File->Name;
            last["digest"] = end.File->Digest;
        }
        if (!recordProblems.empty()) {
            last["recordProblem"] = recordProblems[0]["reason"];
            last["recordProblems"] = recordProblems;
        }
        last["exit"] = exit;
        if (exit != Done) {
            last["error"] = error;
        }
        Printed(true, last);
    } else {
        const auto count = [](int n, const char* what) { return std::to_string(n) + " " + what; };
        std::string text = table + std::to_string(tasks.size()) +
                           (tasks.size() == 1 ? " module: " : " modules: ") +
                           count(counts.Passed, "passed") + ", " + count(counts.Failed, "failed") +
                           ", " + count(counts.Silent, "not answering") + ", " +
                           count(counts.Unopened, "not opened") +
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
        // An output failure sets its own status only when everything else was Done.
        return exit != Done ? exit : OutputLost;
    }
    return exit;
}

} // namespace zx
