// Single behaviours of the commands that a script relies on, each seen as the script sees it:
// exit status, JSON, what the module received and what the records hold.
#include "Catalogue.h"
#include "CliHome.h"

#include <QJsonArray>

#include <chrono>
#include <ctime>

namespace zx::test {
namespace {

class Commands : public ModulesHome {};

// A ±10 V configuration for both input and output, with no inversion. Each test writes it to a
// file and passes that file's path to apply or verify.
const char* const TenVolts = R"({"schema": 1,
  "input": {"range": "±10 V", "min": -10, "max": 10},
  "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false}})";

// The module is started with a version text that the file's "version" does not match. Both apply
// and verify must then exit 1 and name the mismatch. None of the frames the module received may be
// one that ChangesModule counts as a change, so reading the module is allowed but nothing may be
// written to it.
TEST_F(Commands, AVersionTextThatOnlyContainsTheFilesIsAnotherKindOfModule) {
    Module(27, {"--version-text", "OEM Zentrix virtual module"});
    std::string text = TenVolts;
    // Inserting at index 1 puts the member right after the opening brace, so the JSON stays valid:
    // {"version": "Zentrix", "schema": 1, ...}.
    text.insert(1, "\"version\": \"Zentrix\", ");
    const fs::path file = File("ten.json", text);
    for (const char* command : {"apply", "verify"}) {
        const Ran run = Cli({"--com", "27", command, QString::fromStdString(file.string()),
                             "--untagged", "--json"});
        EXPECT_EQ(run.Exit, 1) << command;
        EXPECT_TRUE(run.Err.contains("does not begin with \"Zentrix\"")) << run.Err.toStdString();
    }
    // Byte 1 of each frame is the request, the same position ModesTold checks for request 32.
    for (const auto& frame : Received(*Sims[27])) {
        EXPECT_FALSE(ChangesModule(frame[1])) << "nothing was changed";
    }
}

// The silent module's apply exits 4. "certificate --last" must then cover only that run, tagged
// L-2, and report it as FAIL rather than PASS. The same verdict must show in the text output when
// the certificate is asked for by tag.
TEST_F(Commands, CertificatesOfTheLastRunAndOfAModuleThatStoppedAnswering) {
    Module(28);
    Module(29, {"--schedule", "7:silent"}); // stops answering at the input programming
    const fs::path file = File("ten.json", TenVolts);
    ASSERT_EQ(
        Cli({"--com", "28", "apply", QString::fromStdString(file.string()), "--tag", "L-1"}).Exit,
        0);
    const Ran silent =
        Cli({"--com", "29", "apply", QString::fromStdString(file.string()), "--tag", "L-2"});
    EXPECT_EQ(silent.Exit, 4);
    // The folder is created first, so --pdf is always given a folder that exists.
    fs::create_directories(Home() / "out");
    const Ran last = Cli({"certificate", "--last", "--pdf",
                          QString::fromStdString((Home() / "out").string()), "--json"});
    EXPECT_EQ(last.Exit, 0) << last.Err.toStdString();
    const QJsonArray made = Object(last)["certificates"].toArray();
    ASSERT_EQ(made.size(), 1) << "the last run's module only";
    EXPECT_EQ(made[0].toObject()["tag"].toString(), "L-2");
    EXPECT_EQ(made[0].toObject()["verdict"].toString(), "FAIL") << "not answering is no PASS";
    const Ran text = Cli({"certificate", "--tag", "L-2", "--pdf",
                          QString::fromStdString((Home() / "out").string())});
    EXPECT_TRUE(text.Out.contains("FAIL")) << text.Out.toStdString();
}

// The two tags are chosen so that one is a prefix of the other, and the two orders the same. An
// exact filter counts one record each, while a prefix or substring match would count two. Both
// --since and --until given today's date must include today's two records.
TEST_F(Commands, RecordFiltersAreExactAndADayIncludesItself) {
    Module(30);
    const fs::path file = File("ten.json", TenVolts);
    for (const auto& [tag, order] : {std::pair{"A-10", "WO-1"}, std::pair{"A-100", "WO-10"}}) {
        ASSERT_EQ(Cli({"--com", "30", "verify", QString::fromStdString(file.string()), "--tag", tag,
                       "--order", order})
                      .Exit,
                  0);
    }
    const auto count = [this](const QStringList& filter) {
        // Counts newlines, on the basis that records prints one line per record.
        return Cli(QStringList{"records"} + filter).Out.count('\n');
    };
    EXPECT_EQ(count({"--tag", "A-10"}), 1);
    EXPECT_EQ(count({"--order", "WO-1"}), 1);
    // 16 bytes hold "YYYY-MM-DD" plus its terminator (11 bytes). localtime makes this the local
    // calendar day, not the UTC one.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(count({"--until", today}), 2) << "today's records are in today";
    EXPECT_EQ(count({"--since", today}), 2);
}

// The module is made to refuse the toolkit-version write. The message must name that step in plain
// words. It must not contain "cmd", the prefix of the request names that appear in module traces.
TEST_F(Commands, ARefusedToolkitVersionFailsTheProgrammingAndIsNamed) {
    Module(31, {"--fail", "51"});
    const Ran run = Cli({"--com", "31", "input", "--range", "10 V", "--program", "--json"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains("to write toolkit version")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("cmd")) << "no internal names in messages";
}

} // namespace
} // namespace zx::test

namespace zx::test {
namespace {

// With "signing.reasons" set in the station file, a change without --reason exits 2 before any
// frame reaches the module. A read needs no reason. The reason given with the change ends up in
// the last record.
TEST_F(Commands, WhereTheStationAsksReasonsAChangeWithoutOneSendsNothing) {
    SimProcess& module = Module(26);
    fs::create_directories(Home() / ".config" / "zentrix");
    const fs::path station = Home() / ".config" / "zentrix" / "station.json";
    std::ofstream(station) << R"({"signing": {"reasons": true}})";
    // The file is narrowed to its owner because a station file that others may write is not used.
    fs::permissions(station, fs::perms::owner_read | fs::perms::owner_write);
    const Ran refused = Cli({"--com", "26", "--full", "clear-flags", "input"});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.toStdString().find("asks a reason"), std::string::npos);
    EXPECT_TRUE(Received(module).empty()) << "nothing was sent";
    EXPECT_EQ(Cli({"--com", "26", "read"}).Exit, 0) << "a reading needs no reason";
    ASSERT_EQ(
        Cli({"--com", "26", "--full", "clear-flags", "input", "--reason", "After repair"}).Exit, 0);
    const std::vector<Json> records = Read(Records());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(JsonString(records.back(), "reason"), "After repair") << records.back().dump();
}

} // namespace
} // namespace zx::test
