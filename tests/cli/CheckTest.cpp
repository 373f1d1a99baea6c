// zentrix-cli check end to end against virtual modules wired to a virtual calibrator: what the
// modules and the calibrator received, what a script reads, what the records keep, and that
// the calibrator's terminals end in standby however the run ends.
#include "Catalogue.h"
#include "CheckRun.h"
#include "CliHome.h"
#include "TerminalMeter.h"
#include "TerminalSource.h"

#include <QJsonArray>

#include <csignal>
#include <iostream>
#include <thread>

namespace zx::test {
namespace {

const char* const Check = R"({"schema": 1,
  "input": {"range": "±10 V", "min": -10, "max": 10},
  "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
  "check": {"points": [0, 50, 100], "tolerance": 0.1}})";

class Checks : public ModulesHome {
protected:
    // Every test starts with reference VC-1001 on the register and not yet due.
    void SetUp() override { Register("2027-06-30"); }
    // Rewrites references.json with one reference, its certificate, the given due date and its
    // uncertainty. A second call replaces the first register entirely.
    void Register(const std::string& due) {
        fs::create_directories(Home() / ".config" / "zentrix");
        std::ofstream(Home() / ".config" / "zentrix" / "references.json")
            << R"({"schema": 1, "references": [{"serial": "VC-1001", "model": "VC-5502",
                "certificate": "DKD-2026-0412", "due": ")"
            << due << R"(", "uncertainty": {"percent": 0.005, "volts": 0.00002}}]})";
    }
    SimProcess& Calibrator(int com, std::vector<std::string> more = {}) {
        // The calibrator options go first, so any extra options for a test come after them. A 50
        // ms settle time keeps the tests quick.
        more.insert(more.begin(), {"--calibrator", "--settle-ms", "50"});
        return Module(com, more);
    }
    SimProcess& Wired(int com, int to, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--wired-to", std::to_string(to)});
        return Module(com, more);
    }
    // Writes check.json again on each call and runs the check with the calibrator on COM45,
    // untagged and as JSON; the extra arguments are appended.
    Ran Run(const QString& ports, QStringList more = {}) {
        const fs::path file = File("check.json", Check);
        return Cli(QStringList{"--com", ports, "check", QString::fromStdString(file.string()),
                               "--calibrator", "45", "--untagged", "--json"} +
                   more);
    }
    // The calibrator's commands, in order.
    std::vector<std::string> Commands(SimProcess& calibrator) {
        std::vector<std::string> said;
        std::istringstream lines(calibrator.ErrorOutput());
        for (std::string line; std::getline(lines, line);) {
            if (const auto at = line.find("] rx "); at != std::string::npos) {
                said.push_back(line.substr(at + 5));
            }
        }
        return said;
    }
    std::string Terminals(int com) {
        // The simulator writes the state of its terminals to this port file as value, unit and
        // state. Only the third word, such as "OPER" or "STBY", is returned, and an empty string
        // if the file is missing.
        std::ifstream in(Home() / ".zentrix" / "ports" / ("com" + std::to_string(com) + ".output"));
        std::string value, unit, state;
        in >> value >> unit >> state;
        return state;
    }
};

TEST_F(Checks, OutOfToleranceIsAdjustedAtTheRangesPointsAndPassesAsLeft) {
    SimProcess& calibrator = Calibrator(45);
    Wired(44, 45);
    const Ran run = Run("44");
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString() << run.Out.toStdString();
    const Json line = Lines(run).front();
    EXPECT_EQ(line["verdict"], "passed");
    EXPECT_EQ(line["adjusted"], true);
    // Index 2 is the 100 % point, which a freshly started module reads outside the 0.1 %
    // tolerance.
    EXPECT_EQ(line["asFoundPoints"][2]["verdict"], "fail") << "a fresh module reads high";
    for (const Json& p : line["asLeftPoints"]) {
        EXPECT_EQ(p["verdict"], "pass") << p.dump();
        EXPECT_EQ(p["readings"], 5);
    }
    EXPECT_EQ(line["reference"]["certificate"], "DKD-2026-0412");
    EXPECT_EQ(Lines(run).back()["rule"], "simple acceptance");
    // The source at exactly the range's zero and full-scale points when they were calibrated.
    const auto said = Commands(calibrator);
    std::vector<std::string> outputs;
    for (const std::string& c : said) {
        if (c.rfind("OUT ", 0) == 0) {
            outputs.push_back(c);
        }
    }
    // Eight outputs in three groups: the three as-found points, then 0 V and 10 V for calibrating
    // zero and full scale, then the three as-left points.
    EXPECT_EQ(outputs, (std::vector<std::string>{"OUT -10 V", "OUT 0 V", "OUT 10 V", "OUT 0 V",
                                                 "OUT 10 V", "OUT -10 V", "OUT 0 V", "OUT 10 V"}));
    EXPECT_EQ(said.back(), "OPER?") << "standby asked and confirmed last";
    EXPECT_EQ(Terminals(45), "STBY");
    const std::vector<Json> records = Read(Records());
    // Adds one for each calibration record, since each comparison yields a bool.
    int calibrations = 0;
    for (const Json& r : records) {
        calibrations +=
            r["change"] == "calibrate input zero" || r["change"] == "calibrate input full scale";
    }
    EXPECT_EQ(calibrations, 2);
    EXPECT_EQ(records.back()["change"], "check at test points");
    EXPECT_EQ(records.back()["asLeftPoints"].size(), 3u);

    // Its calibration certificate, read back from the page, has every element a laboratory's
    // certificate needs, or says it is missing.
    const fs::path out = Home() / "certificates";
    fs::create_directories(out);
    ASSERT_EQ(Cli({"certificate", "--last", "--pdf", QString::fromStdString(out.string())}).Exit,
              0);
    // The output folder was created empty just above, so the first entry is the only certificate.
    const std::string pdf = fs::directory_iterator(out)->path().string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r"), pclose);
    std::string text(1 << 16, '\0');
    text.resize(fread(text.data(), 1, text.size(), pipe.get()));
    for (const char* element :
         {"Calibration certificate", "not given in the laboratory file", "page 1 of 1", "Customer",
          "Method", "Date of calibration", "Date of issue", "U (k = 2)", "Decision rule",
          "DKD-2026-0412", "Traceability", "Ambient conditions", "not recorded",
          "relate only to the item calibrated", "Performed by", "not yet authorised"}) {
        EXPECT_NE(text.find(element), std::string::npos) << element << "\n" << text;
    }

    // Checked again: within tolerance as found, it is not touched.
    const Ran again = Run("44");
    EXPECT_EQ(again.Exit, 0);
    EXPECT_EQ(Lines(again).front()["adjusted"], false);
    // Within tolerance as found, the second check adds only two records.
    EXPECT_EQ(Read(Records()).size(), records.size() + 2) << "no calibration: its start, its run";
}

TEST_F(Checks, AModuleThatCannotBeAdjustedOrReadsUnsteadilyFails) {
    Calibrator(45);
    // "--ignore 1,2" makes the module acknowledge calibrations without changing anything, so it
    // still fails as left.
    Wired(41, 45, {"--ignore", "1,2"});        // acknowledges calibrations, changes nothing
    Wired(42, 45, {"--reading-noise", "0.5"}); // readings too unsteady to judge
    Wired(43, 45);
    const Ran run = Run("41-43");
    EXPECT_EQ(run.Exit, 8);
    std::map<std::string, Json> by;
    for (const Json& line : Lines(run)) {
        // Skips the summary line, which has no port.
        if (line.contains("port")) {
            by[line["port"].get<std::string>()] = line;
        }
    }
    EXPECT_EQ(by["COM41"]["exit"], 11) << by["COM41"].dump();
    // Exit 11 means points as left are out of tolerance. The span is 20 V, so 0.1 % is 20 mV.
    EXPECT_EQ(by["COM41"]["error"], "2 of 3 points as left are out of tolerance (0.1 % of span)");
    EXPECT_EQ(by["COM42"]["asFoundPoints"][0]["verdict"], "unstable");
    // Every series kept: the settling one, then three of five, each earlier one with its why.
    EXPECT_EQ(by["COM42"]["asFoundPoints"][0]["series"].size(), 4u);
    EXPECT_EQ(by["COM42"]["asFoundPoints"][0]["series"].back().size(), 5u);
    // One read-again reason for each of the three judged series after the settling series.
    EXPECT_EQ(by["COM42"]["asFoundPoints"][0]["readAgain"].size(), 3u);
    EXPECT_EQ(by["COM42"]["exit"], 11);
    EXPECT_EQ(by["COM43"]["verdict"], "passed") << "one source, each module its own";
    EXPECT_EQ(Terminals(45), "STBY");
}

TEST_F(Checks, AReferenceNotOnTheRegisterOrOverdueDrivesNothing) {
    SimProcess& unknown = Calibrator(45, {"--serial", "VC-9999"});
    SimProcess& module = Wired(44, 45);
    const Ran refused = Run("44");
    // Exit 12 refuses a reference that is not on the register, before any module is opened.
    EXPECT_EQ(refused.Exit, 12);
    EXPECT_TRUE(refused.Err.contains("VC-9999 is not on the register"))
        << refused.Err.toStdString();
    // Registers VC-1001 again, now overdue. The next calibrator carries that serial because it is
    // started without "--serial".
    Register("2026-01-31");
    unknown.Stop();
    // The next calibrator on COM45 takes the place of this one: what it heard is read first.
    std::vector<std::string> heard = Commands(unknown);
    SimProcess& overdue = Calibrator(45);
    const Ran late = Run("44");
    EXPECT_EQ(late.Exit, 12);
    EXPECT_TRUE(late.Err.contains("was due for calibration on 2026-01-31"));
    // Both calibrators may only have been queried. Nothing may start with "OUT", and the only
    // command allowed to contain "OPER" is the query "OPER?" at its start. "OPER?" passes because
    // both finds give 0; a bare "OPER" fails because rfind gives npos while find gives 0.
    for (const std::vector<std::string>& said : {heard, Commands(overdue)}) {
        for (const std::string& command : said) {
            EXPECT_NE(command.rfind("OUT ", 0), 0u) << command;
            EXPECT_EQ(command.find("OPER"), command.rfind("OPER?", 0) == 0 ? 0 : std::string::npos);
        }
    }
    EXPECT_TRUE(Received(module).empty()) << "no module was opened";
    // Run untraceable on purpose: measured and recorded, never a pass.
    const Ran untraced = Run("44", {"--untraceable"});
    EXPECT_EQ(untraced.Exit, 12) << untraced.Err.toStdString();
    const Json line = Lines(untraced).front();
    EXPECT_EQ(line["reference"]["traceable"], false);
    EXPECT_NE(line["verdict"], "passed");
    EXPECT_TRUE(line["error"].get<std::string>().starts_with("the reference is not traceable"))
        << line.dump();
}

TEST_F(Checks, ACurrentRangeIsSourcedInMilliamps) {
    SimProcess& calibrator = Calibrator(45);
    Wired(44, 45, {"--sw1", "101000"});
    const fs::path file = File("current.json", R"({"schema": 1,
      "input": {"range": "±20 mA", "min": 4, "max": 20},
      "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
      "check": {"points": [0, 100], "tolerance": 0.2}})");
    // ±20 mA is not calibrated on a fresh module: applied, it fails for that; checked, it is
    // calibrated at the source's current.
    EXPECT_EQ(
        Cli({"--com", "44", "apply", QString::fromStdString(file.string()), "--untagged"}).Exit,
        10);
    const Ran run = Cli({"--com", "44", "check", QString::fromStdString(file.string()),
                         "--calibrator", "45", "--untagged", "--json"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString() << run.Out.toStdString();
    bool milliamps = false;
    for (const std::string& c : Commands(calibrator)) {
        // The 0 % point of a 4 to 20 mA input is sourced as 4 MA.
        milliamps |= c == "OUT 4 MA";
    }
    EXPECT_TRUE(milliamps);
}

TEST_F(Checks, TheCalibratorEndsInStandbyWhateverEndsTheRun) {
    // A signal in the middle of the points.
    SimProcess& calibrator = Calibrator(45);
    // A 200 ms delay per answer keeps the run busy long enough for the signal to land while the
    // points are being measured.
    Wired(44, 45, {"--delay", "200"});
    const fs::path file = File("check.json", Check);
    std::unique_ptr<QProcess> run(
        Start({"--com", "44", "check", QString::fromStdString(file.string()), "--calibrator", "45",
               "--untagged"}));
    // Waits up to 500 × 10 ms for the calibrator's terminals to show OPER, so the signal arrives
    // while the source is live.
    for (int i = 0; i < 500 && Terminals(45) != "OPER"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(static_cast<pid_t>(run->processId()), SIGINT);
    ASSERT_TRUE(run->waitForFinished(10000));
    EXPECT_EQ(run->exitCode(), 130);
    EXPECT_EQ(Terminals(45), "STBY");
    // The last command the calibrator received is the standby query.
    EXPECT_EQ(Commands(calibrator).back(), "OPER?");

    // The module's line lost in the middle.
    Sims.erase(44);
    // The replacement module is given "--unplug-after 12".
    Wired(44, 45, {"--unplug-after", "12"});
    const Ran lost = Run("44");
    // Exit 3 for a lost line. The message keeps the port name along with the words the window
    // shows.
    EXPECT_EQ(lost.Exit, 3) << lost.Err.toStdString();
    EXPECT_TRUE(lost.Err.contains("No COM port ! COM44")) << "the window's words, and the port";
    EXPECT_EQ(Terminals(45), "STBY");

    // The calibrator's own line lost: it cannot be told, and that is said.
    Sims.erase(45);
    // The calibrator is given "--unplug-after 14". The module is replaced by a fresh one on COM44.
    Calibrator(45, {"--unplug-after", "14"});
    Sims.erase(44);
    Wired(44, 45);
    const Ran gone = Run("44");
    EXPECT_EQ(gone.Exit, 3);
    // When the calibrator's own line is lost, the standby command cannot reach it, and stderr says
    // so.
    EXPECT_TRUE(gone.Err.contains("could not be put in standby")) << gone.Err.toStdString();
}

TEST_F(Checks, AGermanDesktopSendsTheSameNumbersAndGetsTheSamePass) {
    // A point off the whole volts: under de_DE, printf would write "-2,5".
    const fs::path file = File("half.json", R"({"schema": 1,
      "input": {"range": "±10 V", "min": -10, "max": 10},
      "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
      "check": {"points": [0, 37.5, 100], "tolerance": 0.1}})");
    // One calibrator with an error queue that refuses a comma, one that knows only the set
    // every calibrator here must know (no SYST:ERR?, no OPER?) and passes over what it cannot
    // read.
    for (const bool documented : {false, true}) {
        // Starts each pass with no simulators left from the pass before.
        Sims.clear();
        SimProcess& calibrator =
            documented ? Calibrator(45, {"--documented-only"}) : Calibrator(45);
        Wired(44, 45);
        const Ran run = Cli({"--com", "44", "check", QString::fromStdString(file.string()),
                             "--calibrator", "45", "--untagged", "--json"},
                            "de_DE.UTF-8");
        ASSERT_EQ(run.Exit, 0) << documented << run.Err.toStdString() << run.Out.toStdString();
        const Json line = Lines(run).front();
        // 37.5 % of the -10 to 10 V span is -10 + 0.375 × 20 = -2.5 V.
        EXPECT_EQ(line["asLeftPoints"][1]["applied"], -2.5);
        EXPECT_EQ(line["asLeftPoints"][1]["verdict"], "pass");
        const auto said = Commands(calibrator);
        EXPECT_NE(std::find(said.begin(), said.end(), "OUT -2.5 V"), said.end());
        // The calibrator that knows only the documented commands confirms standby with "*OPC?"
        // because it has no OPER?.
        EXPECT_EQ(said.back(), documented ? "*OPC?" : "OPER?") << "standby confirmed";
        EXPECT_EQ(Terminals(45), "STBY");
    }
}

TEST_F(Checks, EachEndOfTheCalibratorHasItsOwnReason) {
    struct Case {
        std::vector<std::string> fault;
        int exit;
        const char* reason;
    };
    // Three ways the calibrator can fail and the exit code each one gives: 4 for a source that
    // does not settle or stops answering, 3 for a lost line.
    for (const Case& c : {Case{{"--opc-answer", "0"}, 4, "did not settle"},
                          Case{{"--silent-after", "13"}, 4, "did not answer"},
                          Case{{"--unplug-after", "13"}, 3, "could not be put in standby"}}) {
        Sims.clear();
        Calibrator(45, c.fault);
        Wired(44, 45);
        const Ran run = Run("44");
        EXPECT_EQ(run.Exit, c.exit) << c.reason << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.reason)) << run.Err.toStdString();
        // None of these endings is a signal, so neither stderr nor the record may give one as the
        // reason.
        EXPECT_FALSE(run.Err.contains("signal")) << run.Err.toStdString();
        const Json record = Read(Records()).back();
        EXPECT_EQ(record["change"], "check at test points");
        EXPECT_EQ(record["reason"].get<std::string>().find("signal"), std::string::npos)
            << record.dump();
    }
}

TEST_F(Checks, AModuleSetUpWrongIsMeasuredButNeverCalibrated) {
    Calibrator(45);
    // SW1 set for a current range with a voltage configuration: exit 5, nothing calibrated, but
    // the module is still measured as found.
    SimProcess& module = Wired(44, 45, {"--sw1", "101000"}); // set for a current range
    const Ran run = Run("44");
    EXPECT_EQ(run.Exit, 5) << run.Err.toStdString();
    const Json line = Lines(run).front();
    EXPECT_EQ(line["adjusted"], false);
    EXPECT_EQ(line["asFoundPoints"].size(), 3u) << "measured as found all the same";
    // A frame with fewer than two bytes carries no command; for any other, the second byte must
    // not be a calibration command.
    for (const auto& frame : Received(module)) {
        ASSERT_TRUE(frame.size() < 2 ||
                    (frame[1] != cmdCalInputZero && frame[1] != cmdCalInputFull))
            << "a calibration went to a module switched for another range";
    }
    // The records say a check began before the calibrator was driven.
    const std::vector<Json> records = Read(Records());
    ASSERT_GE(records.size(), 2u);
    // The first record, written before the calibrator is driven, notes that the check started with
    // a traceable reference and a decision date.
    EXPECT_EQ(records.front()["change"], "check started");
    EXPECT_EQ(records.front()["traceable"], true);
    EXPECT_FALSE(records.front()["decided"]["date"].get<std::string>().empty());
}

TEST_F(Checks, TheUncertaintyOfEachPointDecidesAndARatioBelowFourIsSaid) {
    // A reference whose uncertainty at full scale exceeds the tolerance: guard-banded, full
    // scale cannot pass; zero, where only its floor counts, can.
    fs::create_directories(Home() / ".config" / "zentrix");
    // Replaces the register with a reference whose 0.2 % + 1 mV uncertainty is large compared with
    // a 0.1 % tolerance.
    std::ofstream(Home() / ".config" / "zentrix" / "references.json")
        << R"({"schema": 1, "references": [{"serial": "VC-1001", "model": "VC-5502",
            "certificate": "DKD-2026-0412", "due": "2027-06-30",
            "uncertainty": {"percent": 0.2, "volts": 0.001}}]})";
    Calibrator(45);
    Wired(44, 45, {"--reading-noise", "0.01"});
    const fs::path file = File("guarded.json", R"({"schema": 1,
      "input": {"range": "±10 V", "min": -10, "max": 10},
      "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
      "check": {"points": [50, 100], "tolerance": 0.1, "rule": "guard-banded"}})");
    const Ran run = Cli({"--com", "44", "check", QString::fromStdString(file.string()),
                         "--calibrator", "45", "--untagged", "--json"});
    EXPECT_EQ(run.Exit, 11) << run.Err.toStdString();
    const Json line = Lines(run).front();
    const Json& full = line["asLeftPoints"][1];
    const Json& u = full["uncertainty"];
    // 0.2 % of 10 V + 1 mV = 21 mV expanded, 10.5 mV standard: 0.0525 % of the 20 V span.
    EXPECT_NEAR(u["reference"].get<double>(), 0.0525, 1e-6);
    EXPECT_GT(u["repeatability"].get<double>(), 0.0);
    // A 1 mV resolution over √12 is about 0.289 mV. As a percent of the 20 V span that is ×100 /
    // 20 = ×5, about 0.00144 %.
    EXPECT_NEAR(u["resolution"].get<double>(), 0.001 / std::sqrt(12.0) * 5, 1e-6);
    // Twice the standard 0.0525 % is already 0.105 %, and repeatability is above zero, so the
    // expanded uncertainty must be larger.
    EXPECT_GT(u["expanded"].get<double>(), 0.105);
    EXPECT_NEAR(full["guard"].get<double>(), u["expanded"].get<double>(), 1e-5);
    EXPECT_EQ(full["verdict"], "fail") << "an error within the tolerance, but not its guard band";
    // The ratio is below 1 because the expanded uncertainty is larger than the 0.1 % tolerance.
    EXPECT_LT(full["ratio"].get<double>(), 1.0);
    // At 0 V only the 1 mV floor counts, so the 50 % point can still pass.
    EXPECT_EQ(line["asLeftPoints"][0]["verdict"], "pass");
    EXPECT_EQ(Lines(run).back()["lowRatio"], true);
    // Every reading kept: the settling series, then the five judged.
    EXPECT_GE(full["series"].size(), 2u);
    EXPECT_EQ(full["series"].back().size(), 5u);
    // Each series except the last has one read-again reason.
    EXPECT_EQ(full["readAgain"].size(), full["series"].size() - 1);
}

TEST_F(Checks, UsageErrorsWriteNothing) {
    SimProcess& module = Wired(44, 45);
    // The same port given for module and calibrator is refused with exit 2, before anything is
    // opened.
    const Ran same =
        Cli({"--com", "44", "check", QString::fromStdString(File("check.json", Check).string()),
             "--calibrator", "44", "--untagged"});
    EXPECT_EQ(same.Exit, 2);
    EXPECT_TRUE(same.Err.contains("for a module and for the calibrator")) << same.Err.toStdString();
    // "check.adjust" is named as the rejected member of the file.
    const Ran limit = Cli({"--com", "44", "check",
                           QString::fromStdString(File("limit.json", R"({"schema": 1,
      "input": {"range": "±10 V", "min": -10, "max": 10},
      "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
      "check": {"tolerance": 0.1, "adjust": 0.5}})")
                                                      .string()),
                           "--calibrator", "45", "--untagged"});
    EXPECT_EQ(limit.Exit, 2);
    EXPECT_TRUE(limit.Err.contains("check.adjust")) << limit.Err.toStdString();
    EXPECT_TRUE(Received(module).empty());
    // Refused usages write no records: the file is either absent or empty.
    EXPECT_FALSE(fs::exists(Records()) && !fs::is_empty(Records()));
}

TEST(HandHeldSource, ATypedSlipIsAskedAgainWithItsReasonNeverTaken) {
    // 100 typed at the ±10 V full-scale point, then what the source shows.
    std::istringstream typed("100\n9.998\n");
    std::streambuf* const keyboard = std::cin.rdbuf(typed.rdbuf());
    TerminalSource source("FLK-7734");
    SourcePoint point;
    point.Value = 10;
    // The refusal check decides whether a typed value is taken; "100" is refused with its reason
    // and asked for again.
    point.TypedRefusal = [](double value) { return TypedPointRefusal(5, 20, true, 10, value); };
    std::string problem;
    testing::internal::CaptureStderr();
    const auto applied = source.Apply(point, problem);
    const std::string said = testing::internal::GetCapturedStderr();
    std::cin.rdbuf(keyboard);
    ASSERT_TRUE(applied) << problem;
    // The value taken is the one typed second, 9.998, and not the nominal 10.
    EXPECT_NEAR(*applied, 9.998, 1e-5);
    EXPECT_NE(said.find("Not taken: the full-scale value for \u00B110 V must be above"),
              std::string::npos)
        << said;
    // Counts each prompt: one before the slip and one after it.
    std::size_t asked = 0;
    for (auto at = said.find("Set the source to 10 V"); at != std::string::npos;
         at = said.find("Set the source to 10 V", at + 1)) {
        ++asked;
    }
    EXPECT_EQ(asked, 2u) << "asked again after the slip";
}

TEST(HandHeldMeter, AReadingFarFromTheExpectedIsTakenOnlyWhenTypedAgain) {
    // "5,001" is no number; 50.01 a slipped point, taken when typed again; 5.001 at once.
    std::istringstream typed("5,001\n50.01\n50.01\n5.001\n");
    std::streambuf* const keyboard = std::cin.rdbuf(typed.rdbuf());
    TerminalMeter meter;
    std::string problem;
    testing::internal::CaptureStderr();
    // The meter must be configured before it is read.
    ASSERT_TRUE(meter.Configure({false, 10}, problem));
    // This first read uses up "5,001", which is not a number, then "50.01", which is far from 5,
    // then "50.01" again, which is taken. The second read takes "5.001" at once.
    const auto slipped = meter.Read({5.0, nullptr}, problem);
    const auto right = meter.Read({5.0, nullptr}, problem);
    const std::string said = testing::internal::GetCapturedStderr();
    std::cin.rdbuf(keyboard);
    ASSERT_TRUE(slipped && right) << problem;
    EXPECT_NEAR(*slipped, 50.01, 1e-4) << "a person may confirm what the meter really shows";
    EXPECT_NEAR(*right, 5.001, 1e-5);
    EXPECT_NE(said.find("Not taken yet: 50.01 is far from the 5 expected; type it again"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Type what the meter shows (about 5 V)"), std::string::npos) << said;
}

} // namespace
} // namespace zx::test
