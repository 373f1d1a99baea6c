// zentrix-cli check: the modules measured at the file's test points against a traceable
// reference, as found, adjusted where needed, as left.
#include "CheckCommand.h"

#include "CheckRun.h"
#include "ModuleRun.h"
#include "NumberFormat.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "Report.h"
#include "Signature.h"
#include "SingleCommand.h"
#include "SystemEnd.h"
#include "TagList.h"
#include "Terminal.h"
#include "TerminalMeter.h"
#include "TerminalSource.h"

#include <QUuid>

#include <cstdio>
#include <memory>

namespace zx {
namespace {

// The sign is always printed, so Signed(0.0123, 3) gives "+0.012" and Signed(-0.5, 1) gives
// "-0.5".
std::string Signed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", decimals, value);
    return text;
}

// An unknown expanded uncertainty prints as "U unknown"; otherwise it prints as, for example, "U
// 0.0123 %", followed by "  TUR 3.2:1 (below 4:1)" when a ratio exists and is under
// RecommendedRatio.
std::string Uncertainty(const PointResult& p) {
    if (!p.Uncertainty.Expanded) {
        return "U unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "U %.4f %%", *p.Uncertainty.Expanded);
    std::string said = text;
    if (p.Ratio) {
        std::snprintf(text, sizeof text, "  TUR %.1f:1%s", *p.Ratio,
                      *p.Ratio < RecommendedRatio ? " (below 4:1)" : "");
        said += text;
    }
    return said;
}

// The points of one side as lines for people.
template <typename Range>
std::string PointLines(const char* side, const std::vector<PointResult>& points,
                       const Range& range) {
    // Each point becomes one line: the applied value in the range's display format, the mean read
    // to four decimals, the error with its sign, the uncertainty and the verdict. A point with
    // more than two readings is marked "(read again)".
    std::string text;
    for (const PointResult& p : points) {
        char line[300];
        std::snprintf(
            line, sizeof line, "    %-12s %5.1f %%  %14s  read %14s  error %s %%  %s  %s%s\n", side,
            p.Percent,
            FormatWithUnit(static_cast<float>(p.Applied), range.DisplayFormat, range.UnitText)
                .c_str(),
            FormatWithUnit(static_cast<float>(p.Mean), "0.0000", range.UnitText).c_str(),
            Signed(p.Error, 3).c_str(), Uncertainty(p).c_str(), PointVerdictText(p.What),
            p.Readings.size() > 2 ? "  (read again)" : "");
        text += line;
    }
    return text;
}

} // namespace

// Every refusal is returned through the usage report before anything is driven; the register is
// checked before the source is opened, and the source is admitted before any job exists.
int RunCheck(const Arguments& a, std::function<void()>& interrupt) {
    Report usage(a.Json);
    usage.Object()["command"] = "check";
    const auto refuse = [&usage](int code, const std::string& why) {
        return usage.Print(code, why);
    };
    std::string problem;
    const auto com = a.Value("com");
    if (!com) {
        return refuse(Usage,
                      "give the modules' ports as --com N, a list (17,18) or a span (17-24)");
    }
    const auto ports = ParsePortList(*com, problem);
    if (!ports) {
        return refuse(Usage, problem);
    }
    CheckSetup setup;
    setup.Job.Command = "check";
    setup.Job.Trace = a.Flag("trace");
    setup.Job.File = ReadConfiguration(a.Word(0), problem);
    if (!setup.Job.File) {
        return refuse(Usage, problem);
    }
    // A file without a check plan is checked with a default CheckPlan.
    setup.Plan = setup.Job.File->Values.Check.value_or(CheckPlan{});
    const std::string adjust = a.Value("adjust").value_or("auto");
    if (adjust != "auto" && adjust != "always" && adjust != "never") {
        return refuse(Usage, "--adjust takes auto, always or never");
    }
    // Any value other than "always" or "never" here can only be "auto", the default, which maps to
    // WhenNeeded.
    setup.Adjust = adjust == "always"  ? AdjustPolicy::Always
                   : adjust == "never" ? AdjustPolicy::Never
                                       : AdjustPolicy::WhenNeeded;
    // A terminal means both input and error are terminals, since the prompts are written to the
    // error stream and answered on the input.
    const bool terminal = IsTerminal(Stream::Input) && IsTerminal(Stream::Error);
    const auto calibratorCom = a.Value("calibrator");
    if (!calibratorCom && !terminal) {
        return refuse(Usage, "give --calibrator N: without a terminal nobody can set a source");
    }
    if (calibratorCom && a.Value("reference")) {
        return refuse(Usage, "--reference names a hand-held source; a calibrator names itself");
    }
    if (calibratorCom) {
        const int n = ComNumberOf(*calibratorCom);
        // ComNumberOf gives 0 for a port it cannot read, which is refused here before anything is
        // opened.
        if (n == 0) {
            return refuse(Usage, "give the calibrator's port as --calibrator N or COMN");
        }
    }
    // The output read at every point: by a meter on a line of its own per module, or by a
    // technician reading a hand-held one when a single module is checked at a terminal.
    setup.Output = a.Flag("output") || setup.Plan.Output || a.Value("meter").has_value();
    std::vector<int> meters;
    if (const auto given = a.Value("meter")) {
        const auto list = ParsePortList(*given, problem);
        if (!list) {
            return refuse(Usage, "--meter: " + problem);
        }
        meters = *list;
        // The calibrator's port is passed to MeterPortsProblem so that a meter on the calibrator's
        // line is also caught.
        const std::optional<int> calibrator =
            calibratorCom ? std::optional(ComNumberOf(*calibratorCom)) : std::nullopt;
        if (const std::string clash = MeterPortsProblem(meters, *ports, calibrator);
            !clash.empty()) {
            return refuse(Usage, clash + "; nothing was written");
        }
    } else if (setup.Output && (!terminal || ports->size() != 1)) {
        return refuse(Usage, terminal ? "a hand-held meter serves one module: give --meter with "
                                        "one COM number per module"
                                      : "give --meter N: without a terminal nobody can read a "
                                        "hand-held meter");
    }
    const bool untraceable = a.Flag("untraceable");
    // The register first: nothing is driven for a reference that is not on it.
    std::optional<Outcome> unusable;
    // An empty --references falls back to the default register file; a register that cannot be
    // used sets unusable, whose message gains the hint passed here.
    std::optional<ReferenceRegister> references = CheckRegister(
        a.Value("references").value_or(ReferenceRegister::DefaultFile().string()), untraceable,
        "; give --references FILE, or --untraceable to measure without a traceable reference",
        unusable);
    if (unusable) {
        return refuse(unusable->Code, unusable->Message);
    }
    const bool ask = IsTerminal(Stream::Input) && IsTerminal(Stream::Error);
    if (!ask && !a.Value("tag") && !a.Value("tags") && !a.Flag("untagged")) {
        return refuse(Usage, "check records each module by its tag: give --tag, --tags FILE, or "
                             "--untagged to check without tags");
    }
    // Tags may be asked for at the terminal; an ending signal during the asking turns the refusal
    // into Interrupted.
    const auto tags = TagsForPorts(*ports, a.Value("tag"), a.Value("tags"), ask, problem);
    if (!tags) {
        return refuse(SystemEndAsked() ? Interrupted : Usage, problem);
    }
    for (const char* option : {"operator", "order", "customer", "ambient"}) {
        // Free text for the record is checked with TagProblem; --operator is checked once more
        // below with OperatorProblem.
        if (const auto given = a.Value(option); given && !TagProblem(*given).empty()) {
            return refuse(Usage, "--" + std::string(option) + " " + TagProblem(*given));
        }
    }

    // The source, and whether it may be used.
    std::unique_ptr<ReferenceSource> source;
    if (calibratorCom) {
        // The calibrator's line is opened knowing the modules' ports and the job's lines; on
        // failure, unusable carries the code and message.
        source =
            OpenCheckCalibrator(ComNumberOf(*calibratorCom), *ports, setup.Job.Ports, unusable);
        if (!source) {
            return refuse(unusable->Code, unusable->Message);
        }
    } else {
        // Without a calibrator, the technician sets a hand-held source named by --reference, or
        // unnamed when that option is absent.
        source = std::make_unique<TerminalSource>(a.Value("reference").value_or(""));
    }
    std::string identity, refusal;
    // AdmitReference fills in the identity and, when the reference is untraceable, the refusal
    // text; it returns an outcome only when the run must stop.
    if (const auto refused =
            AdmitReference(setup, *source, references, untraceable, identity, refusal)) {
        return refuse(refused->Code, refused->Message);
    }
    const std::string serial = setup.Reference.Serial;

    if (const auto given = a.Value("operator"); given && !OperatorProblem(*given).empty()) {
        return refuse(Usage, "--operator " + OperatorProblem(*given));
    }
    setup.Job.Operator = a.Value("operator").value_or(SystemUserName());
    setup.Job.Order = a.Value("order").value_or("");
    setup.Job.Customer = a.Value("customer").value_or("");
    setup.Job.Ambient = a.Value("ambient").value_or("");
    // Each run gets a fresh identifier without braces, written into every record it makes.
    setup.Job.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::unique_ptr<RecordBook> book;
    // With --no-record the book stays null, so setup.Job.Book is left null as well.
    if (!a.Flag("no-record")) {
        book = std::make_unique<RecordBook>(RecordBook::DefaultFolder(), "zentrix-cli");
        setup.Job.Book = book.get();
    }
    // The setup points at locals of this function, so the jobs and the run must finish before it
    // returns, which they do in FinishModules.
    setup.Registers = &references;
    setup.UntraceableAllowed = untraceable;
    // A module's meter is chosen by its index, the position of its port in --com; an empty meter
    // list means a hand-held meter read at the terminal.
    setup.MakeMeter =
        [meters, lines = setup.Job.Ports](int module, std::string& why) -> std::unique_ptr<Meter> {
        if (meters.empty()) {
            return std::make_unique<TerminalMeter>();
        }
        return OpenMeter(meters[static_cast<std::size_t>(module)], lines, why);
    };
    Bench bench;
    bench.Join(static_cast<int>(ports->size()));
    std::vector<std::unique_ptr<CheckJob>> jobs;
    std::vector<ModuleTask> tasks;
    for (std::size_t i = 0; i < ports->size(); ++i) {
        // Each job shares the setup and the bench, and gets its index, port and tag at the same
        // position.
        jobs.push_back(std::make_unique<CheckJob>(setup, bench, static_cast<int>(i), (*ports)[i],
                                                  (*tags)[i], nullptr));
    }
    // The configured ranges index the range tables, giving the units and display formats used in
    // the lines and JSON below.
    const IRange& range = InputRanges[static_cast<std::size_t>(setup.Job.File->Values.InputRange)];
    const ORange& outRange =
        OutputRanges[static_cast<std::size_t>(setup.Job.File->Values.OutputRange)];
    for (auto& job : jobs) {
        CheckJob* j = job.get();
        // A task bundles running, interrupting, the result, the JSON record and the text lines;
        // each lambda holds the job's raw pointer, which stays valid while jobs lives.
        tasks.push_back(
            {[j](const ModuleJob::StepSaid& step) { j->Run(step); }, [j] { j->Interrupt(); }, &j->R,
             [j, &setup, &range](Json& line) {
                 Json found = Json::array(), left = Json::array();
                 for (const PointResult& p : j->AsFound) {
                     found.push_back(PointJson(p, range.UnitText));
                 }
                 for (const PointResult& p : j->AsLeft) {
                     left.push_back(PointJson(p, range.UnitText));
                 }
                 line["asFoundPoints"] = found;
                 line["adjusted"] = j->Adjusted;
                 line["adjustment"] = j->AdjustReason;
                 line["asLeftPoints"] = left;
                 line["reference"] = setup.ReferenceRecord;
                 if (setup.Output) {
                     line["output"] = j->OutputJson();
                 }
             },
             [j, &range, &outRange] {
                 // As-left points appear only after an adjustment; the output block follows only
                 // when output points were found.
                 std::string text =
                     PointLines("as found", j->AsFound, range) +
                     (j->Adjusted ? PointLines("as left", j->AsLeft, range) : std::string()) +
                     (j->AdjustReason.empty() ? "" : "    adjustment " + j->AdjustReason + "\n");
                 if (j->MeterUsed) {
                     const AdmittedInstrument& m = *j->MeterUsed;
                     text += "    meter " + SafeText(m.Identity) + " (" +
                             SafeText(m.Reference.Serial) + ")" +
                             (m.Traceable ? ", on the register and in date"
                                          : ", NOT TRACEABLE: " + m.Untraceable) +
                             "\n";
                 }
                 if (!j->OutputFound.empty()) {
                     text +=
                         PointLines("output found", j->OutputFound, outRange) +
                         (j->Trimmed ? PointLines("output left", j->OutputLeft, outRange)
                                     : std::string()) +
                         (j->TrimReason.empty() ? "" : "    output trim " + j->TrimReason + "\n");
                 }
                 return text;
             }});
    }
    // The run gets every job as a raw pointer, gathered by a lambda that is called at once.
    CheckRun run(setup, *source, bench, [&jobs] {
        std::vector<CheckJob*> all;
        for (auto& j : jobs) {
            all.push_back(j.get());
        }
        return all;
    }());
    const auto measure = [&] {
        // The stop question is asked during the run, so a signal ends the measurement as soon as
        // it is seen.
        run.Run([] { return SystemEndAsked() ? StopAsked::Signal : StopAsked::No; });
    };
    RunModules("check", a.Json, tasks, measure, interrupt);

    const std::string rule = DecisionRuleText(setup.Plan);
    // lowRatio is true if any point, as found or as left, has a ratio under RecommendedRatio.
    bool lowRatio = false;
    for (const auto& job : jobs) {
        for (const auto* side : {&job->AsFound, &job->AsLeft}) {
            for (const PointResult& p : *side) {
                lowRatio |= p.Ratio && *p.Ratio < RecommendedRatio;
            }
        }
    }
    // The reference and decision-rule lines are printed only for people; JSON output carries them
    // in the summary instead.
    if (!a.Json) {
        std::printf("Reference: %s (%s)%s\nDecision rule: %s; tolerance %.3g %% of span, adjust "
                    "beyond %.3g %%\n",
                    SafeText(identity).c_str(), SafeText(serial).c_str(),
                    refusal.empty()
                        ? ", on the register and in date"
                        : (", NOT TRACEABLE: " + refusal + "; this run is never a pass").c_str(),
                    rule.c_str(), setup.Plan.Tolerance, setup.Plan.Adjust);
        if (lowRatio) {
            std::printf("Test uncertainty ratio below 4:1 at some points: the measurement's "
                        "uncertainty is large against the tolerance.\n");
        }
    }
    RunEnd end;
    end.Run = setup.Job.Run;
    end.File = &*setup.Job.File;
    end.Book = book.get();
    // A standby end takes precedence; then an end reported by a run that was not stopped; then,
    // for a batch of more than one module, a single untraceable-reference note.
    if (run.StandbyEnd) {
        end.Besides = *run.StandbyEnd;
    } else if (run.Ended && !run.Stopped) {
        end.Besides = *run.Ended;
    } else if (!setup.Traceable && !run.Stopped && jobs.size() > 1) {
        // One module says it in its own reasons; a batch says it once for all.
        end.Besides = {ReferenceRefused, "the reference is not traceable (" + setup.Untraceable +
                                             "): nothing of this run passes"};
    }
    end.AddToSummary = [&](Json& summary) {
        summary["reference"] = setup.ReferenceRecord;
        summary["rule"] = rule;
        summary["plan"] = CheckPlanJson(setup.Plan);
        summary["standby"] = !run.StandbyEnd.has_value();
        summary["traceable"] = setup.Traceable;
        summary["decided"] = {{"date", setup.Day.Date}, {"zone", setup.Day.Zone}};
        summary["lowRatio"] = lowRatio;
    };
    // FinishModules writes each task's lines and records and the summary, and gives the exit
    // status.
    return FinishModules("check", a.Json, tasks, end);
}

} // namespace zx
