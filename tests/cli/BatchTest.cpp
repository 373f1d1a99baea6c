// A batch of modules from one configuration file: what a production engineer reads on the
// terminal, what a script reads (exit status, JSON Lines), what the modules received and what
// the records say of each module.
#include "Catalogue.h"
#include "CliHome.h"
#include "RecordBook.h"

#include <QImage>
#include <QJsonArray>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <thread>

namespace zx::test {
namespace {

class Batch : public ModulesHome {};

// Starts eight simulated modules on COM17 to COM24 and runs one apply over all of them. Four
// configure normally and each of the others ends in its own way, so a single run covers every
// verdict that the JSON lines, the summary, the records and the CSV reader must show.
TEST_F(Batch, EightModulesAtOnceEachTracedByItsTagAsFoundAndAsLeft) {
    for (const int com : {17, 18, 19, 24}) {
        Module(com, SetForLineThree);
    }
    // Puts the fault options first and SetForLineThree after them, so a faulty module keeps the
    // same setup as the ones that pass.
    auto with = [](std::vector<std::string> more) {
        more.insert(more.end(), SetForLineThree.begin(), SetForLineThree.end());
        return more;
    };
    Module(20, with({"--fail", "7"}));     // refuses the input programming
    Module(21, with({"--silent", "all"})); // powered off
    Module(22, {"--jp6", "mA"});           // SW1 left for ±10 V
    // COM23: no module plugged in.
    const fs::path file = File("line3.json", LineThree);
    // The tags file accepts a port as "COM17" or as a bare number, and skips a line that starts
    // with "#". COM23 gets a tag even though nothing is plugged in, so its failure to open can
    // still be traced by tag.
    File("tags", "# fixture 2\nCOM17 A-1001\n18 A-1002\n19 A-1003\n20 A-1004\n21 A-1005\n"
                 "22 A-1006\n23 A-1007\n24 A-1008\n");
    const Ran run =
        Cli({"--com", "17-24", "apply", QString::fromStdString(file.string()), "--json", "--tags",
             QString::fromStdString((Home() / "tags").string()), "--order", "WO-77"});
    // Any module that did not pass makes the batch exit 8, even though four passed; stderr is
    // printed if the code differs.
    EXPECT_EQ(run.Exit, 8) << run.Err.toStdString();
    const std::vector<Json> lines = Lines(run);
    // One JSON line per port in the 17-24 range, 8 in all, followed by one summary line.
    ASSERT_EQ(lines.size(), 9u) << run.Out.toStdString();
    std::map<std::string, Json> byPort;
    // Stops at i + 1 < size so that the final summary line, which has no port, stays out of the
    // map.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        byPort[lines[i]["port"].get<std::string>()] = lines[i];
    }
    for (const char* port : {"COM17", "COM18", "COM19", "COM24"}) {
        EXPECT_EQ(byPort[port]["verdict"], "passed") << port;
        // The as-left values come from the file (0-20 mA, inverted), while the as-found input
        // still shows the ±10 V that the simulator starts with.
        EXPECT_EQ(byPort[port]["asLeft"]["output"]["range"], "0-20 mA");
        EXPECT_EQ(byPort[port]["asLeft"]["output"]["invert"], true);
        EXPECT_EQ(byPort[port]["asFound"]["input"]["range"], "±10 V");
    }
    EXPECT_EQ(byPort["COM20"]["verdict"], "failed");
    EXPECT_EQ(byPort["COM20"]["exit"], 1);
    // Exit 1 and this message come from the module refusing the input programming that "--fail 7"
    // sets up.
    EXPECT_EQ(byPort["COM20"]["error"], "Failed. (to make input range permanent)");
    EXPECT_EQ(byPort["COM21"]["verdict"], "not answering");
    EXPECT_EQ(byPort["COM22"]["verdict"], "failed");
    EXPECT_EQ(byPort["COM22"]["exit"], 5);
    EXPECT_EQ(byPort["COM22"]["error"], "SW1 is not set for ±5 V: set its levers 1 down, 2 up, "
                                        "3 down, 4 up, 5 down, 6 down");
    // A port that could not be opened still gets a line and keeps the tag given to it in the tags
    // file.
    EXPECT_EQ(byPort["COM23"]["verdict"], "not opened");
    EXPECT_EQ(byPort["COM23"]["tag"], "A-1007");
    // The summary counts add up to all 8 ports: 4 + 2 + 1 + 1.
    const Json& summary = lines.back()["summary"];
    EXPECT_EQ(summary["passed"], 4);
    EXPECT_EQ(summary["failed"], 2);
    EXPECT_EQ(summary["notAnswering"], 1);
    EXPECT_EQ(summary["notOpened"], 1);

    // The module that passed received the file's values; the refusing one nothing after its
    // refusal but the reads as left.
    const Ran verified = Cli({"--com", "17", "verify", QString::fromStdString(file.string())});
    // Exit 0 from verify shows that COM17 now holds exactly the file's values.
    EXPECT_EQ(verified.Exit, 0) << verified.Out.toStdString();

    // The records: each module by its tag, its run line with as found, as left and the verdict;
    // each change line with the tag, the order and the file's digest.
    const std::vector<Json> records = Read(Records());
    std::map<std::string, Json> runs;
    for (const Json& r : records) {
        if (r["change"] == "apply configuration") {
            runs[r["tag"].get<std::string>()] = r;
        } else if (r["change"] != "verify configuration") {
            EXPECT_EQ(r["order"], "WO-77");
            EXPECT_EQ(r["operator"], SystemUserName()) << "the account that ran it";
            EXPECT_EQ(JsonString(r, "configurationDigest").substr(0, 7), "sha256:");
        }
    }
    // Eight runs, one per tagged port, including COM23, which never opened and still gets a run
    // record under its tag.
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs["A-1001"]["outcome"], "passed");
    EXPECT_EQ(runs["A-1001"]["port"], "COM17");
    EXPECT_EQ(runs["A-1001"]["asFound"]["output"]["range"], "±10 V");
    EXPECT_EQ(runs["A-1001"]["asLeft"]["output"]["min"], 4.0);
    EXPECT_EQ(runs["A-1004"]["failedStep"], "program the input range");
    // Read after the refusal: this module stored the range it said it refused.
    EXPECT_EQ(runs["A-1004"]["asLeft"]["input"]["range"], "±5 V");
    EXPECT_EQ(runs["A-1005"]["outcome"], "not answering");
    EXPECT_EQ(runs["A-1007"]["outcome"], "not opened");

    // A reader finds one module by its tag; the CSV has its values as found and as left.
    const Ran one = Cli({"records", "--tag", "A-1001", "--csv"});
    const QList<QByteArray> rows = one.Out.split('\n');
    // split('\n') on output that ends with a newline leaves an empty last element, which makes 6
    // rows.
    ASSERT_EQ(rows.size(), 6) << one.Out.toStdString(); // header, 3 changes, the run, ""
    EXPECT_TRUE(rows[0].contains("foundInputRange,foundInputMin"));
    // Row 4 is the run row, after the header and the three change rows. The as-found input and
    // output values come first and the as-left ones follow, each group ending with invert and the
    // mode.
    EXPECT_TRUE(rows[4].contains(
        QString::fromUtf8("±10 V,-10.0,10.0,±10 V,-10.0,10.0,no,RUN,±5 V,0.0,5.0,0-20 mA,4.0,"
                          "20.0,yes,RUN,")
            .toUtf8()))
        << rows[4].toStdString();
    // Listing the records by order prints 8 + 4·3 + 2 + 3 = 25 lines. The 8 matches the eight
    // runs, and 4·3 matches three changes for each of the four passing modules, as A-1001's CSV
    // shows.
    EXPECT_EQ(Cli({"records", "--order", "WO-77"}).Out.count('\n'), 8 + 4 * 3 + 2 + 3);
}

// Two modules start alike; only COM30 is configured. Verify lists every difference on the other
// one, then the saved configuration of the first is carried over to the second.
TEST_F(Batch, VerifyListsTheDifferencesAndSaveRoundTrips) {
    // The reference is kept so the test can check at the end that this simulator exits with status
    // 0.
    SimProcess& source = Module(30, SetForLineThree);
    Module(31, SetForLineThree);
    const fs::path file = File("line3.json", LineThree);
    ASSERT_EQ(
        Cli({"--com", "30", "apply", QString::fromStdString(file.string()), "--tag", "T-30"}).Exit,
        0);

    // A module as it came from the factory differs in every field; each is listed as field,
    // file, module.
    const Ran differs = Cli({"--com", "31", "verify", QString::fromStdString(file.string())});
    EXPECT_EQ(differs.Exit, 1);
    EXPECT_TRUE(differs.Out.contains(
        QString::fromUtf8("differs from " + file.string() +
                          ": input.range file ±5 V, module ±10 V; input.min file 0.0, module "
                          "-10.0; input.max file 5.0, module 10.0; output.range file 0-20 mA, "
                          "module ±10 V; output.min file 4.0, module -10.0; output.max file "
                          "20.0, module 10.0; output.invert file true, module false")
            .toUtf8()))
        << differs.Out.toStdString();

    // Saved from the configured module, applied to the other, which then verifies.
    const fs::path saved = Home() / "saved.json";
    const Ran save = Cli({"--com", "30", "save", QString::fromStdString(saved.string())});
    ASSERT_EQ(save.Exit, 0) << save.Err.toStdString();
    EXPECT_TRUE(save.Out.startsWith("Saved"))
        << "what a person reads, no JSON before it: " << save.Out.toStdString();
    EXPECT_FALSE(save.Out.contains('{'));
    // The second save to the same path is refused with exit 2 and leaves the first saved file in
    // place.
    EXPECT_EQ(Cli({"--com", "30", "save", QString::fromStdString(saved.string())}).Exit, 2)
        << "never over another file";
    // "--untagged" lets apply go ahead without a tag being asked for or given.
    EXPECT_EQ(
        Cli({"--com", "31", "apply", QString::fromStdString(saved.string()), "--untagged"}).Exit,
        0);
    EXPECT_EQ(Cli({"--com", "31", "verify", QString::fromStdString(file.string())}).Exit, 0);
    EXPECT_EQ(source.Stop(), 0);
}

// A tagged module reconfigured by another tool between two runs: the next run says how it
// differs from what the tool left, and records it once; an unchanged module says nothing.
TEST_F(Batch, AModuleChangedOutsideTheToolIsSaidAndRecordedOnce) {
    Module(32, SetForLineThree);
    const QString file = QString::fromStdString(File("line3.json", LineThree).string());
    ASSERT_EQ(Cli({"--com", "32", "apply", file, "--tag", "T-32"}).Exit, 0);
    // Runs a tagged verify as JSON and returns its first line together with stderr, the two places
    // a difference is reported.
    const auto verify = [&] {
        const Ran ran = Cli({"--com", "32", "verify", file, "--tag", "T-32", "--json"});
        return std::pair{Lines(ran).front(), ran.Err.toStdString()};
    };
    // Right after the tool's own apply, nothing counts as changed outside.
    EXPECT_FALSE(verify().first.contains("changedOutside")) << "as the tool left it";
    // Another tool (no tag, no file): the input's upper limit made 4 V.
    ASSERT_EQ(
        Cli({"--com", "32", "input", "--range", "5 V", "--min", "0", "--max", "4", "--program"})
            .Exit,
        0);
    for (int connect = 0; connect < 2; ++connect) {
        const auto [line, said] = verify();
        ASSERT_TRUE(line.contains("changedOutside")) << line.dump();
        ASSERT_EQ(line["changedOutside"].size(), 1u) << line.dump();
        EXPECT_EQ(line["changedOutside"][0]["field"], "input.max");
        EXPECT_EQ(line["changedOutside"][0]["now"], 4.0);
        EXPECT_EQ(line["changedOutside"][0]["leftBy"]["user"], SystemUserName());
        EXPECT_NE(said.find("changed outside the tool: input.max 5.0 -> 4.0 (left so by"),
                  std::string::npos)
            << said;
    }
    int recorded = 0;
    for (const Json& r : Read(Records())) {
        // The comparison yields a bool, which adds 1 or 0.
        recorded += r["change"] == "changed outside the tool";
    }
    EXPECT_EQ(recorded, 1) << "the same difference is recorded once";
}

TEST_F(Batch, AFileWithAnErrorSendsNothingAndSaysWhere) {
    SimProcess& module = Module(40);
    // Writes the text to bad.json and applies it. Exit 2 is expected, with stderr giving the file
    // path, the line number and the message, in that order.
    const auto refused = [this](const std::string& text, const char* message) {
        const fs::path file = File("bad.json", text);
        const Ran run = Cli({"--com", "40", "apply", QString::fromStdString(file.string())});
        EXPECT_EQ(run.Exit, 2) << text;
        EXPECT_TRUE(run.Err.contains(QString::fromStdString(file.string() + message)))
            << run.Err.toStdString();
    };
    std::string misspelt = LineThree;
    // Replaces all 8 characters of "\"invert\"", so only the key's name changes and the JSON stays
    // valid.
    misspelt.replace(misspelt.find("\"invert\""), 8, "\"inverted\"");
    refused(misspelt, ":6: output.inverted: not a member of a configuration");
    std::string wide = LineThree;
    wide.replace(wide.find("\"max\": 20"), 9, "\"max\": 21");
    refused(wide, ":6: output.min: Invalid output range. Valid range must be between");
    refused("{\"schema\": 1,\n  \"input\": {\"range\": \"±5 V\" \"min\": 0}}", ":2: not JSON");
    refused("{\"schema\": 1, \"input\": {\"range\": \"±7 V\", \"min\": 0, \"max\": 5}, \"output\": "
            "{}}",
            ":1: input.range: unknown input range \"±7 V\"");
    // Each port list here is refused with exit 2: a range that runs backwards, a repeated port,
    // "51" and a prefix with no number. x.json is never written, so only the exit code is checked.
    for (const char* ports : {"17-15", "17,17", "51", "COM"}) {
        EXPECT_EQ(Cli({"--com", ports, "verify", "x.json"}).Exit, 2) << ports;
    }
    EXPECT_TRUE(Received(module).empty());
}

TEST_F(Batch, ProgressOnATerminalAndWithout) {
    Module(41, SetForLineThree);
    Module(42, SetForLineThree);
    const fs::path file = File("line3.json", LineThree);
    // Without a terminal: a line per step.
    const Ran piped = Cli({"--com", "41,42", "verify", QString::fromStdString(file.string())});
    EXPECT_TRUE(piped.Out.contains("COM41: reading as found\n")) << piped.Out.toStdString();
    // COM42 was never applied either, so its verify fails with the list of differences.
    EXPECT_TRUE(piped.Out.contains("COM42: failed: differs from"));

    // On a terminal: the tags asked per module (a scanner types a line), then one line per
    // module redrawn in place, and the summary.
    const std::string session = "zx-batch-" + std::to_string(getpid());
    // HOME and XDG_DATA_HOME point the command at the fixture's home. The trailing sleep keeps the
    // pane alive after the command exits, so the final screen can still be captured.
    const std::string command = "env HOME=" + Home().string() +
                                " XDG_DATA_HOME=" + (Home() / "data").string() + " " + ZX_CLI_PATH +
                                " --com 41,42 apply " + file.string() + "; sleep 60";
    // A detached session 120 columns wide and 20 rows high gives the command a real terminal.
    ASSERT_EQ(
        std::system(
            ("tmux new-session -d -x 120 -y 20 -s " + session + " '" + command + "'").c_str()),
        0);
    // Returns up to 4096 bytes of the pane's current text. fread's count trims the buffer to what
    // was actually read.
    const auto screen = [&session] {
        std::unique_ptr<FILE, int (*)(FILE*)> pane(
            popen(("tmux capture-pane -p -t " + session).c_str(), "r"), pclose);
        std::string text(4096, '\0');
        text.resize(fread(text.data(), 1, text.size(), pane.get()));
        return text;
    };
    // Polls every 50 ms, at most 200 times (about 10 s). It returns the last screen whether or not
    // the text appeared, so a later check fails on the screen that was really shown.
    const auto waitFor = [&screen](const std::string& text) {
        for (int i = 0; i < 200 && screen().find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return screen();
    };
    waitFor("COM41 (Enter for none):");
    // send-keys types the tag and presses Enter, the way a barcode scanner types a line.
    std::system(("tmux send-keys -t " + session + " T-41 Enter").c_str());
    waitFor("COM42 (Enter for none):");
    std::system(("tmux send-keys -t " + session + " T-42 Enter").c_str());
    const std::string done = waitFor("2 modules: 2 passed");
    // The session is killed before the checks, so it does not keep running after the test.
    std::system(("tmux kill-session -t " + session).c_str());
    // One line per module with fixed-width columns for port, tag and verdict, followed by the
    // summary.
    EXPECT_NE(done.find("COM41  T-41             passed\nCOM42  T-42             passed\n"
                        "2 modules: 2 passed, 0 failed, 0 not answering, 0 not opened"),
              std::string::npos)
        << done;
    // If progress were scrolled instead of redrawn, the step text would still be visible on the
    // screen.
    EXPECT_EQ(done.find("reading as found"), std::string::npos) << "redrawn, not scrolled";
}

TEST_F(Batch, ASignalStopsEveryModuleAndRecordsWhatReachedTheWire) {
    // COM43 is given "--late 7", so one of its requests stays unanswered long enough for the
    // signal to arrive during it.
    Module(43, {"--late", "7", "--sw1", "010100", "--jp6", "mA"});
    SimProcess& quick = Module(44, SetForLineThree);
    const fs::path file = File("line3.json", LineThree);
    std::unique_ptr<QProcess> run(
        Start({"--com", "43,44", "apply", QString::fromStdString(file.string()), "--json",
               "--untagged"}));
    // COM43's input programming is on the line, unanswered, when the signal comes.
    const auto programmed = [this] {
        for (const auto& frame : Received(*Sims[43])) {
            if (frame.size() > 1 && frame[1] == cmdProgramInputRange) {
                return true;
            }
        }
        return false;
    };
    // Waits up to 100 × 50 ms for that frame before signalling, so the interrupt falls during the
    // unanswered request.
    for (int i = 0; i < 100 && !programmed(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(static_cast<pid_t>(run->processId()), SIGINT);
    ASSERT_TRUE(run->waitForFinished(5000));
    // 130 is 128 plus SIGINT's number 2, the usual status for a run ended by Ctrl+C.
    EXPECT_EQ(run->exitCode(), 130);
    std::vector<Json> cut;
    for (const Json& r : Read(Records())) {
        if (r["port"] == "COM43") {
            cut.push_back(r);
        }
    }
    // COM43 leaves exactly two records. One is the change whose request reached the wire but got
    // no answer, so its outcome is unknown. The other is the run, marked interrupted.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0]["outcome"], "unknown");
    EXPECT_EQ(cut[0]["request"]["request"], "cmdProgramInputRange");
    EXPECT_EQ(cut[1]["outcome"], "interrupted");
    std::size_t outputs = 0;
    for (const auto& frame : Received(*Sims[43])) {
        outputs += frame.size() > 1 && frame[1] == cmdProgramOutputRange ? 1 : 0;
    }
    EXPECT_EQ(outputs, 0u) << "no change not yet started is sent";
    // 6 = the two COM43 records above plus COM44's three changes and its run. COM44 finished
    // before the signal arrived.
    EXPECT_EQ(Read(Records()).size(), 6u) << "COM44's three changes and its run";
    EXPECT_EQ(quick.Stop(), 0);
}

// The red parts of a drawing of SW1 and JP6 (levers and pins, pure red), left to right, and
// what they show: each lever up or down, and the jumper over the mA or the V pins.
struct Switches {
    std::vector<std::string> Levers;
    std::string Jumper;
};
// Finds the connected pure-red regions of a rendered page and reads from them the lever positions
// and the jumper. It returns empty fields when it does not find exactly nine regions.
Switches SwitchesDrawn(const QImage& image) {
    const auto red = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        // A colour counts as red only if red is above 220 and green and blue are both below 50, so
        // anti-aliased edges and darker reds are left out.
        return c.red() > 220 && c.green() < 50 && c.blue() < 50;
    };
    std::vector<QRect> blobs;
    // One flag per pixel, indexed y × width + x, so that each pixel joins at most one region.
    std::vector<bool> seen(static_cast<std::size_t>(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[static_cast<std::size_t>(y * image.width() + x)] || !red(x, y)) {
                continue;
            }
            QRect box(x, y, 1, 1);
            // The fill uses an explicit stack of points instead of recursion. A large region
            // therefore cannot exhaust the call stack.
            std::vector<QPoint> todo{{x, y}};
            seen[static_cast<std::size_t>(y * image.width() + x)] = true;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                box |= QRect(p, QSize(1, 1));
                // Only the four side neighbours count, so regions that touch only at a corner stay
                // separate.
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    const auto at = static_cast<std::size_t>(q.y() * image.width() + q.x());
                    if (image.rect().contains(q) && !seen[at] && red(q.x(), q.y())) {
                        seen[at] = true;
                        todo.push_back(q);
                    }
                }
            }
            // Drops regions no more than 3 pixels wide or high, such as specks of red in text or
            // at edges.
            if (box.width() > 3 && box.height() > 3) {
                blobs.push_back(box);
            }
        }
    }
    // Sorting by left edge puts the six levers first and the three pins after them, as the drawing
    // lays them out from left to right.
    std::sort(blobs.begin(), blobs.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    Switches drawn;
    if (blobs.size() != 9) {
        return drawn; // six levers and three pins, or not the picture
    }
    // Takes the smallest and largest top edge among the six levers. Image y grows downward, so a
    // smaller top means higher up.
    int highest = blobs[0].top(), lowest = blobs[0].top();
    for (int k = 0; k < 6; ++k) {
        highest = std::min(highest, blobs[static_cast<std::size_t>(k)].top());
        lowest = std::max(lowest, blobs[static_cast<std::size_t>(k)].top());
    }
    for (int k = 0; k < 6; ++k) {
        // A lever above the midpoint is up. With tops of 100 and 140 the midpoint is 120, so a
        // lever at 100 reads up and one at 140 reads down.
        drawn.Levers.push_back(
            blobs[static_cast<std::size_t>(k)].top() < (highest + lowest) / 2 ? "up" : "down");
    }
    // The black bar lies between the centres of the two pins it joins.
    const auto dark = [&image](QPoint a, QPoint b) {
        // Reads the pixel halfway between two pin centres. Lightness below 60 means the black bar
        // covers that gap.
        return image.pixelColor((a + b) / 2).lightness() < 60;
    };
    const QPoint p1 = blobs[6].center(), p2 = blobs[7].center(), p3 = blobs[8].center();
    // mA when only the gap between pins 1 and 2 is bridged, V when only the gap between pins 2 and
    // 3 is. Any other pattern leaves the jumper empty.
    drawn.Jumper = dark(p1, p2) && !dark(p2, p3) ? "mA" : !dark(p1, p2) && dark(p2, p3) ? "V" : "";
    return drawn;
}

// Three modules that reach the end of an apply, one that never opens, and a certificate for each
// in PDF, HTML and DCC form. Each certificate is then checked for its signature, its printed
// content and the switch drawing.
TEST_F(Batch, ACertificatePerModuleThatAPersonReads) {
    Module(45, SetForLineThree);
    Module(46, {"--fail", "23", "--sw1", "010100", "--jp6", "mA"}); // refuses the output
    Module(47);                                                     // switches left as shipped
    const fs::path file = File("line3.json", LineThree);
    File("tags", "45 P-45\n46 F-46\n47 S-47\n48 M-48\n"); // COM48: nothing plugged in
    // Who performed it is the account it runs under, never a name typed for another.
    EXPECT_EQ(Cli({"--com", "45-48", "apply", QString::fromStdString(file.string()), "--tags",
                   QString::fromStdString((Home() / "tags").string()), "--operator", "Q. Smith"})
                  .Exit,
              2);
    ASSERT_EQ(Cli({"--com", "45-48", "apply", QString::fromStdString(file.string()), "--tags",
                   QString::fromStdString((Home() / "tags").string()), "--order", "WO-12",
                   "--customer", "Acme Pumps Ltd"})
                  .Exit,
              8);
    // The laboratory signs its DCCs with a key of its own.
    const fs::path config = Home() / ".config" / "zentrix";
    fs::create_directories(config);
    // Creates the key and a self-signed certificate in the config folder, under the names that
    // laboratory.json gives for signing.
    ASSERT_EQ(
        std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" +
                     (config / "lab.key").string() + "' -out '" + (config / "lab.pem").string() +
                     "' -subj '/CN=Zentrix Lab' -days 2 2>/dev/null")
                        .c_str()),
        0);
    File(".config/zentrix/laboratory.json",
         R"({"schema": 1, "name": "Zentrix Lab", "address": "Musterstadt", "country": "DE",
             "method": {"id": "ZX-1", "title": "Configuration"},
             "signing": {"key": "lab.key", "certificate": "lab.pem"}})");
    const fs::path out = Home() / "certificates";
    fs::create_directories(out);
    const QString folder = QString::fromStdString(out.string());
    const Ran made = Cli({"certificate", "--order", "WO-12", "--pdf", folder, "--html", folder,
                          "--dcc", folder, "--json"},
                         "de_DE.UTF-8");
    // Exit 9 reports a refused certificate. COM48's apply read nothing, so it is listed under
    // "refused" instead of being made.
    EXPECT_EQ(made.Exit, 9) << "COM48's apply read nothing: no certificate for it";
    const Json said = Json::parse(made.Out.toStdString());
    ASSERT_EQ(said["certificates"].size(), 3u) << made.Out.toStdString();
    EXPECT_EQ(said["refused"][0]["tag"], "M-48");

    // Runs a shell command and returns up to 64 KiB of its standard output.
    const auto run = [](const std::string& command) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string text(1 << 16, '\0');
        text.resize(fread(text.data(), 1, text.size(), pipe.get()));
        return text;
    };
    std::map<std::string, std::string> verdicts = {
        {"P-45", "PASS"}, {"F-46", "FAIL"}, {"S-47", "FAIL"}};
    for (const Json& c : said["certificates"]) {
        const std::string tag = JsonString(c, "tag"), pdf = JsonString(c, "pdf"),
                          html = JsonString(c, "html");
        EXPECT_EQ(c["verdict"], verdicts[tag]);
        // The DCC is whole, signed and valid, and a value changed in it is found.
        const QString xml = QString::fromStdString(JsonString(c, "xml"));
        const QString schema = QStringLiteral(ZX_DCC_SCHEMA_DIR "/dcc.xsd");
        QStringList verify{"certificate", "--verify", xml};
        // The schema is passed only if that file exists at the configured path; otherwise verify
        // runs without it.
        if (QFile::exists(schema)) {
            verify << "--schema" << schema; // the published schema, where it sits beside the tree
        }
        EXPECT_EQ(Cli(verify).Exit, 0) << tag;
        QFile dcc(xml);
        ASSERT_TRUE(dcc.open(QIODevice::ReadOnly));
        QByteArray bytes = dcc.readAll();
        dcc.close();
        ASSERT_TRUE(bytes.contains("Acme Pumps Ltd"));
        // Changes one value in the signed XML and writes it to a new file. Verifying that copy
        // must fail with exit 14 and say that a value was changed.
        bytes.replace("Acme Pumps Ltd", "Acme Pumps Inc");
        QFile altered(xml + ".altered.xml");
        ASSERT_TRUE(altered.open(QIODevice::WriteOnly));
        altered.write(bytes);
        altered.close();
        const Ran refused = Cli({"certificate", "--verify", xml + ".altered.xml", "--json"});
        EXPECT_EQ(refused.Exit, 14);
        EXPECT_NE(refused.Out.toStdString().find("a value was changed"), std::string::npos)
            << refused.Out.toStdString();
        // pdfinfo pads its field names, so the whole padded text matches only a single-page
        // document.
        EXPECT_NE(run("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
        const std::string text = run("pdftotext -layout '" + pdf + "' -");
        for (const std::string& seen :
             {verdicts[tag], tag, SystemUserName(), std::string("WO-12"),
              std::string("Zentrix Lab"), std::string("Acme Pumps Ltd"),
              std::string("Zentrix virtual module"), std::string("-10.000 V"),
              std::string("5.000 V"), std::string("20.000 mA")}) {
            EXPECT_NE(text.find(seen), std::string::npos) << tag << " lacks " << seen << text;
        }
        // The drawing says what the configured ranges need, on paper and in a browser.
        run("pdftoppm -r 150 -png -singlefile '" + pdf + "' '" + pdf + "'");
        const Switches paper = SwitchesDrawn(QImage(QString::fromStdString(pdf + ".png")));
        // The same lever pattern and mA jumper are expected for every module, including S-47 whose
        // switches are wrong. The drawing shows what the file's ranges need, not what the module
        // has.
        const std::vector<std::string> needed = {"down", "up", "down", "up", "down", "down"};
        EXPECT_EQ(paper.Levers, needed) << tag;
        EXPECT_EQ(paper.Jumper, "mA") << tag;
        if (tag == "F-46") {
            EXPECT_NE(text.find("refused (Status 0)"), std::string::npos) << text;
            // Captures the HTML certificate in a headless browser at 800×1200, with its own
            // profile folder under the fixture home, so that the same drawing reader can check
            // what a browser shows.
            run("chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                "--disable-background-networking --disable-component-update --disable-sync "
                "--user-data-dir='" +
                (Home() / "chromium").string() +
                "' --window-size=800,1200 --hide-scrollbars --screenshot='" + html +
                ".png' 'file://" + html + "' 2>/dev/null");
            const Switches browser = SwitchesDrawn(QImage(QString::fromStdString(html + ".png")));
            EXPECT_EQ(browser.Levers, needed);
            EXPECT_EQ(browser.Jumper, "mA");
        }
        if (tag == "S-47") {
            EXPECT_NE(text.find("SW1 is not set for ±5 V"), std::string::npos) << text;
        }
    }
    // A tag with no records also ends with exit 9.
    EXPECT_EQ(Cli({"certificate", "--tag", "nobody", "--pdf", folder}).Exit, 9);
}

} // namespace
} // namespace zx::test
