// zentrix-cli check of the whole loop against virtual modules, a virtual calibrator on their
// inputs and a virtual meter on each module's output: the output judged at every point, its DAC
// codes trimmed by measurement, and what the module, the meter and a script see afterwards.
#include "CliHome.h"

#include <csignal>
#include <thread>

namespace zx::test {
namespace {

// Points are percents of the input range: 0 is the input minimum (-10 V) and 100 its maximum.
// "output": true has the check also measure the module's output with a meter.
const char* const Loop = R"({"schema": 1,
  "input": {"range": "±10 V", "min": -10, "max": 10},
  "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
  "check": {"points": [0, 50, 100], "tolerance": 0.1, "output": true}})";

// SetUp writes a reference register with a calibrator, a meter in date and a meter whose due date
// has passed. It also writes a laboratory file and starts the calibrator on COM45 with a 50 ms
// settle. Every test drives module inputs from COM45.
class Loops : public ModulesHome {
protected:
    void SetUp() override {
        fs::create_directories(Home() / ".config" / "zentrix");
        std::ofstream(Home() / ".config" / "zentrix" / "references.json")
            << R"({"schema": 1, "references": [
                {"serial": "VC-1001", "model": "VC-5502", "certificate": "DKD-2026-0412",
                 "due": "2027-06-30", "uncertainty": {"percent": 0.005, "volts": 0.00002}},
                {"serial": "VM-2001", "model": "VM-6510", "certificate": "DKD-2026-0977",
                 "due": "2027-03-31",
                 "uncertainty": {"percent": 0.003, "volts": 0.00001, "milliamps": 0.0002}},
                {"serial": "VM-2002", "model": "VM-6510", "certificate": "DKD-2025-0101",
                 "due": "2026-01-31", "uncertainty": {"percent": 0.003, "volts": 0.00001}}]})";
        File(".config/zentrix/laboratory.json",
             R"({"schema": 1, "name": "Zentrix Lab", "address": "Musterstadt", "country": "DE",
                 "method": {"id": "ZX-7", "title": "Loop check"}})");
        Module(45, {"--calibrator", "--settle-ms", "50"});
    }
    // Prepends "--wired-to 45" so the module's input is driven by the calibrator; options passed
    // by the caller follow it.
    SimProcess& Wired(int com, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--wired-to", "45"});
        return Module(com, more);
    }
    // Starts a simulated meter on COM com that reads the output of the module on COM module.
    SimProcess& Meter(int com, int module, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--meter", "--wired-to", std::to_string(module)});
        return Module(com, more);
    }
    // Builds the check arguments. ports and meters are COM lists such as "41-44" and "46-49",
    // matched in order, with the calibrator fixed at 45. Each call rewrites loop.json with text.
    QStringList Check(const QString& ports, const QString& meters, const char* text = Loop,
                      bool json = true) {
        const fs::path file = File("loop.json", text);
        QStringList check{
            "--com",        ports,        "check",         QString::fromStdString(file.string()),
            "--calibrator", "45",         "--meter",       meters,
            "--untagged",   "--customer", "Acme Pumps Ltd"};
        // << appends to check and returns a reference to it, so the list is returned by copy with
        // --json at its end.
        return json ? check << "--json" : check;
    }
    // What an instrument's trace says it was told, in order.
    static std::vector<std::string> Commands(SimProcess& instrument) {
        std::vector<std::string> said;
        std::istringstream lines(instrument.ErrorOutput());
        for (std::string line; std::getline(lines, line);) {
            // Trace lines carry a prefix ending in "] rx "; skipping its 5 characters leaves the
            // command exactly as the instrument received it.
            if (const auto at = line.find("] rx "); at != std::string::npos) {
                said.push_back(line.substr(at + 5));
            }
        }
        return said;
    }
    // The modes the module was told (request 32), in order.
    std::vector<int> ModesTold(SimProcess& module) {
        std::vector<int> modes;
        for (const auto& frame : Received(module)) {
            // The size test guards frame[2], the mode value. As the tests use it, 1 is CAL and 0
            // is RUN.
            if (frame.size() > 2 && frame[1] == 0x20) {
                modes.push_back(frame[2]);
            }
        }
        return modes;
    }
    Json State(int com) {
        // --no-record keeps this reading out of the records, so records.back() in a test is still
        // the check's own record.
        const Ran read = Cli({"--com", QString::number(com), "read", "--json", "--no-record"});
        EXPECT_EQ(read.Exit, 0) << read.Err.toStdString();
        return Lines(read).front();
    }
};

// A fresh module's output reads high at 100 % and fails as found. The trim then searches at most
// 12 codes per end, each within 0..65535. The last code tried must measure within tolerance of its
// target. Every as-left point passes, with an expanded uncertainty, because both the meter and the
// calibrator are on the register.
TEST_F(Loops, AnOutputOutOfToleranceIsTrimmedByTheMeterAndPassesAsLeft) {
    SimProcess& module = Wired(44);
    SimProcess& meter = Meter(46, 44);
    const Ran run = Cli(Check("44", "46"));
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString() << run.Out.toStdString();
    const Json line = Lines(run).front();
    const Json& out = line["output"];
    EXPECT_EQ(out["meter"]["certificate"], "DKD-2026-0977");
    EXPECT_EQ(out["asFoundPoints"][2]["verdict"], "fail") << "a fresh output reads high";
    EXPECT_EQ(out["asFoundPoints"][2]["unit"], "V");
    for (const Json& p : out["asLeftPoints"]) {
        EXPECT_EQ(p["verdict"], "pass") << p.dump();
        EXPECT_TRUE(p["uncertainty"]["expanded"].is_number()) << "meter and calibrator known";
    }
    EXPECT_EQ(out["trimmed"], true);
    for (const char* end : {"zero", "full"}) {
        const Json& trim = out["trim"][end];
        EXPECT_LE(trim["tried"].size(), 12u) << trim.dump();
        for (const Json& t : trim["tried"]) {
            EXPECT_TRUE(t["code"] >= 0 && t["code"] <= 65535) << t.dump();
        }
        // end[0] tells "zero" from "full": the zero end must measure about -10 V and the full end
        // about +10 V.
        EXPECT_NEAR(trim["tried"].back()["measured"].get<double>(), end[0] == 'z' ? -10 : 10,
                    trim["tolerance"].get<double>());
    }
    // The module: into CAL and back to RUN, the found codes written once each, and kept.
    EXPECT_EQ(ModesTold(module), (std::vector<int>{1, 0}));
    // The codes read back after the check equal those the trim reported, which shows they were
    // written and kept.
    const Json left = State(44);
    EXPECT_EQ(left["mode"], "RUN") << left.dump();
    EXPECT_EQ(left["output"]["zeroCode"], out["trim"]["zero"]["code"]);
    EXPECT_EQ(left["output"]["fullCode"], out["trim"]["full"]["code"]);
    // The meter: set for volts, read, and left reset.
    const auto told = Commands(meter);
    EXPECT_NE(std::find(told.begin(), told.end(), "CONF:VOLT:DC 10.5"), told.end());
    // The reset must be the command second from the end of the meter's trace.
    EXPECT_EQ(told[told.size() - 2], "*RST");
    // The records keep every code tried; a person reads the output's lines too.
    const std::vector<Json> records = Read(Records());
    EXPECT_EQ(records.back()["change"], "check at test points");
    EXPECT_EQ(records.back()["output"]["trim"], out["trim"]);
    // One certificate for the loop: the trimmed run's input and output, the meter beside the
    // calibrator, and a DCC the schema takes.
    const fs::path folder = Home() / "certificates";
    fs::create_directories(folder);
    // One call writes both the PDF and the DCC into the same folder; its JSON gives their paths
    // under "pdf" and "xml".
    const Ran made = Cli({"certificate", "--last", "--pdf", QString::fromStdString(folder.string()),
                          "--dcc", QString::fromStdString(folder.string()), "--json"});
    ASSERT_EQ(made.Exit, 0) << made.Err.toStdString();
    const Json first = Json::parse(made.Out.toStdString())["certificates"].front();
    // pdftotext writes the page text to stdout, and pclose closes the pipe when pipe goes out of
    // scope. At most 65536 bytes (1 << 16) are read, and resize trims the buffer to the count
    // actually read.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("pdftotext -layout '" + JsonString(first, "pdf") + "' -").c_str(), "r"), pclose);
    std::string page(1 << 16, '\0');
    page.resize(fread(page.data(), 1, page.size(), pipe.get()));
    for (const char* element : {"Output as found", "Output as left", "Expected", "DKD-2026-0977",
                                "DKD-2026-0412", "found among", "codes driven and measured"}) {
        EXPECT_NE(page.find(element), std::string::npos) << element << "\n" << page;
    }
    // The published schema takes it, where it sits beside the tree.
    if (const std::string schema = ZX_DCC_SCHEMA_DIR "/dcc.xsd"; fs::exists(schema)) {
        const std::string xmllint = "xmllint --noout --nonet --schema '" + schema + "' '" +
                                    JsonString(first, "xml") + "' 2>&1";
        EXPECT_EQ(std::system(xmllint.c_str()), 0) << xmllint;
    }
    // This second check runs after the trim, so every output point is already within tolerance as
    // found. The text output must report that no trim was needed and identify the meter as
    // registered and in date.
    const Ran text = Cli(Check("44", "46", Loop, false));
    EXPECT_EQ(text.Exit, 0) << text.Err.toStdString();
    EXPECT_TRUE(text.Out.contains("output found")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("meter Zentrix Instruments,VM-6510,VM-2001,1.0 (VM-2001), on "
                                  "the register and in date"));
    EXPECT_TRUE(text.Out.contains("output trim none: every output point as found was within"));
}

// apply configures the module's output for current before the check, with jumper 6 set to mA.
// Because the output is inverted, point 0 (-10 V in) expects 20 mA and point 100 expects 4 mA.
// Point 50 must read about 12 mA, the middle of 4 to 20, within 0.016.
TEST_F(Loops, AnInvertedFourToTwentyMilliampOutputOnAVoltageInput) {
    const char* const Current = R"({"schema": 1,
      "input": {"range": "±10 V", "min": -10, "max": 10},
      "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": true},
      "check": {"points": [0, 50, 100], "tolerance": 0.1}})";
    Wired(44, {"--jp6", "mA"});
    SimProcess& meter = Meter(46, 44);
    const fs::path file = File("current.json", Current);
    ASSERT_EQ(
        Cli({"--com", "44", "apply", QString::fromStdString(file.string()), "--untagged"}).Exit, 0);
    const Ran run = Cli(Check("44", "46", Current));
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString() << run.Out.toStdString();
    const Json line = Lines(run).front();
    const Json& out = line["output"];
    EXPECT_EQ(out["unit"], "mA");
    // -10 V in, inverted: the top of the loop.
    EXPECT_EQ(out["asLeftPoints"][0]["applied"], 20.0);
    EXPECT_EQ(out["asLeftPoints"][2]["applied"], 4.0);
    EXPECT_NEAR(out["asLeftPoints"][1]["mean"].get<double>(), 12.0, 0.016);
    const auto told = Commands(meter);
    EXPECT_NE(std::find(told.begin(), told.end(), "CONF:CURR:DC 0.021"), told.end());
}

// Four modules are each paired by order with their own meter: one unplugged among the readings,
// one refusing volts, one overdue and one working. Each failure must end only its own module's
// result, with its own exit code, while COM44 still passes.
TEST_F(Loops, AMeterLostRefusingOrOverdueEndsOnlyItsOwnModule) {
    SimProcess& refusedModule = Wired(42);
    SimProcess& overdueModule = Wired(43);
    Wired(41);
    Wired(44);
    Meter(46, 41, {"--unplug-after", "16"});  // gone among the readings
    Meter(47, 42, {"--refuse", "CONF:VOLT"}); // will not be set for volts
    Meter(48, 43, {"--serial", "VM-2002"});   // its calibration ran out
    Meter(49, 44);
    const Ran run = Cli(Check("41-44", "46-49"));
    // Keys each result line by its port, such as "COM41"; lines without a "port" member are
    // skipped.
    std::map<std::string, Json> by;
    for (const Json& line : Lines(run)) {
        if (line.contains("port")) {
            by[line["port"].get<std::string>()] = line;
        }
    }
    EXPECT_EQ(by["COM41"]["exit"], 3) << by["COM41"].dump();
    EXPECT_EQ(by["COM41"]["verdict"], "failed") << "the module answered; its meter was lost";
    EXPECT_TRUE(by["COM41"]["error"].get<std::string>().starts_with(
        "the meter: the meter's line was lost"));
    EXPECT_EQ(by["COM42"]["error"],
              "the meter: the meter refused \"CONF:VOLT:DC 10.5\": -221,\"Settings conflict\"");
    EXPECT_EQ(by["COM43"]["exit"], 12);
    EXPECT_NE(by["COM43"]["error"].get<std::string>().find(
                  "VM-2002 was due for calibration on 2026-01-31 (certificate DKD-2025-0101); "
                  "nothing was measured or changed"),
              std::string::npos)
        << by["COM43"].dump();
    EXPECT_EQ(by["COM44"]["verdict"], "passed") << by["COM44"].dump();
    // A module whose meter was refused was never put in CAL, nor driven.
    for (SimProcess* module : {&refusedModule, &overdueModule}) {
        EXPECT_TRUE(ModesTold(*module).empty());
    }
    // --untraceable measures with the overdue meter, and never passes.
    const Ran untraced = Cli(QStringList(Check("43", "48")) << "--untraceable");
    EXPECT_EQ(untraced.Exit, 12);
    const Json line = Lines(untraced).front();
    EXPECT_EQ(line["output"]["meter"]["traceable"], false);
    EXPECT_EQ(line["output"]["asFoundPoints"].size(), 3u);
    // A meter list that does not fit the modules is refused before anything is opened.
    const Ran clash = Cli(Check("41-44", "46,47"));
    EXPECT_EQ(clash.Exit, 2);
    EXPECT_TRUE(clash.Err.contains("give --meter with 4 COM numbers, in the modules' order"));
    EXPECT_EQ(Cli(Check("41", "45")).Exit, 2) << "the calibrator's port is not a meter's";
}

TEST_F(Loops, ASignalDuringTheTrimLeavesTheModuleInRunWithItsEarlierCodes) {
    // --delay 150 slows the module's answers so that the trim stays in progress long enough to be
    // interrupted.
    SimProcess& module = Wired(44, {"--delay", "150"});
    SimProcess& meter = Meter(46, 44);
    std::unique_ptr<QProcess> run(Start(Check("44", "46", Loop, false)));
    // The first code driven: the trim is under way.
    bool trimming = false;
    // Polls the module's trace every 10 ms, for at most 3000 tries (about 30 s), until the first
    // output code has been driven.
    for (int i = 0; i < 3000 && !trimming; ++i) {
        trimming = module.ErrorOutput().find("cmdSetOutputCode") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(trimming) << module.ErrorOutput();
    kill(static_cast<pid_t>(run->processId()), SIGINT);
    ASSERT_TRUE(run->waitForFinished(20000));
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(run->exitCode(), 130) << run->readAllStandardError().toStdString();
    // Even when interrupted, the module was put back into RUN (mode 0) after CAL (mode 1), and its
    // output codes are unchanged.
    EXPECT_EQ(ModesTold(module), (std::vector<int>{1, 0}));
    const Json left = State(44);
    EXPECT_EQ(left["mode"], "RUN");
    EXPECT_EQ(left["output"]["zeroCode"], 3277) << "the earlier codes stay";
    EXPECT_EQ(left["output"]["fullCode"], 62258);
    // The calibrator's output file holds three whitespace-separated fields, a value, a unit and a
    // state; the state must be standby.
    std::ifstream terminals(Home() / ".zentrix" / "ports" / "com45.output");
    std::string value, unit, state;
    terminals >> value >> unit >> state;
    EXPECT_EQ(state, "STBY");
    EXPECT_EQ(Commands(meter)[Commands(meter).size() - 2], "*RST");
    const std::vector<Json> records = Read(Records());
    // The record shows that no trim code was written and that the mode was restored.
    EXPECT_EQ(records.back()["output"]["trim"]["written"], false);
    EXPECT_EQ(records.back()["output"]["trim"]["modeRestored"], true) << records.back().dump();
}

} // namespace
} // namespace zx::test
