// What a quality engineer ships on: a PASS only for a module that can be used as it stands,
// one certificate per module under a name of its own, no record missing in silence, and files
// and inputs that a careless line or another user cannot bend.
#include "Catalogue.h"
#include "CliHome.h"
#include "RecordBook.h"

#include <QJsonArray>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zx::test {
namespace {

class Verdict : public ModulesHome {
protected:
    Ran Apply(int com, const fs::path& file, QStringList more = {}) {
        return Cli(QStringList{"--com", QString::number(com), "apply",
                               QString::fromStdString(file.string()), "--json"} +
                   more);
    }
    static std::string Text(const std::string& pdf) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r"), pclose);
        std::string text(1 << 16, '\0');
        text.resize(fread(text.data(), 1, text.size(), pipe.get()));
        return text;
    }
    fs::path Folder(const std::string& name) {
        fs::create_directories(Home() / name);
        return Home() / name;
    }
};

const char* const TenVolts = R"({"schema": 1,
  "input": {"range": "±10 V", "min": -10, "max": 10},
  "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false}})";

TEST_F(Verdict, APassNeedsTheConfiguredRangesCalibratedAndTheModeAsked) {
    Module(25);
    const fs::path file = File("ten.json", TenVolts);
    // Its input calibration cleared: it holds the configuration, but measures nothing true.
    ASSERT_EQ(Cli({"--com", "25", "--full", "clear-flags", "input"}).Exit, 0);
    const Ran uncal = Apply(25, file, {"--tag", "U-1"});
    EXPECT_EQ(uncal.Exit, 10) << uncal.Out.toStdString();
    const Json result = Lines(uncal).front();
    EXPECT_EQ(result["verdict"], "failed");
    EXPECT_EQ(result["reasons"][0],
              "its input range ±10 V is not calibrated (zero and full scale UNCAL)");
    const Ran text = Cli({"--com", "25", "verify", QString::fromStdString(file.string())});
    EXPECT_TRUE(text.Out.contains("not calibrated")) << text.Out.toStdString();
    const fs::path pdf = Folder("uncal");
    ASSERT_EQ(
        Cli({"certificate", "--tag", "U-1", "--pdf", QString::fromStdString(pdf.string())}).Exit,
        0);
    const std::string page = Text(fs::directory_iterator(pdf)->path().string());
    EXPECT_NE(page.find("FAIL"), std::string::npos);
    EXPECT_NE(page.find("is not calibrated (zero and full scale UNCAL)"), std::string::npos)
        << "the banner says why: " << page;

    // A module left in CAL: apply puts it in the file's mode, RUN unless the file says CAL.
    Module(26);
    ASSERT_EQ(Cli({"--com", "26", "--full", "mode", "cal"}).Exit, 0);
    const Ran verified = Cli({"--com", "26", "verify", QString::fromStdString(file.string())});
    EXPECT_EQ(verified.Exit, 1);
    EXPECT_TRUE(verified.Out.contains("mode file RUN, module CAL")) << verified.Out.toStdString();
    const Ran applied = Apply(26, file, {"--tag", "C-1"});
    EXPECT_EQ(applied.Exit, 0) << applied.Out.toStdString();
    EXPECT_EQ(Lines(applied).front()["asFound"]["mode"], "CAL");
    EXPECT_EQ(Lines(applied).front()["asLeft"]["mode"], "RUN");
    std::string cal = TenVolts;
    cal.insert(1, "\"mode\": \"CAL\", ");
    EXPECT_EQ(Apply(26, File("cal.json", cal), {"--tag", "C-1"}).Exit, 0);
    EXPECT_EQ(Object(Cli({"--com", "26", "read", "--json"}))["mode"].toString(), "CAL");
}

TEST_F(Verdict, ATagNamesOneModuleAndNoTwoCertificatesMeetOnAName) {
    for (const int com : {17, 18, 19, 20, 21}) {
        Module(com);
    }
    const fs::path file = File("ten.json", TenVolts);
    const QString tags = QString::fromStdString((Home() / "tags").string());
    // The same barcode scanned twice: refused before anything is sent, both ports named.
    File("tags", "17 A-1\n18 A-2\n19 A-1\n");
    const Ran twice =
        Cli({"--com", "17-19", "apply", QString::fromStdString(file.string()), "--tags", tags});
    EXPECT_EQ(twice.Exit, 2);
    EXPECT_TRUE(twice.Err.contains("the tag A-1 is given to COM17 and COM19"))
        << twice.Err.toStdString();
    EXPECT_TRUE(Received(*Sims[17]).empty());
    // Tags that a careless file name would fold into one: four certificates, four files; an
    // untagged module beside a module tagged with its port's name.
    File("tags", "\xEF\xBB\xBF# a BOM and comments\n17 X/1\n18 X_1   # scanned at 9:02\n"
                 "19 X*1\n20 X:1\n21 COM19\n");
    ASSERT_EQ(Cli({"--com", "17-21", "apply", QString::fromStdString(file.string()), "--tags", tags,
                   "--order", "WO-T"})
                  .Exit,
              0);
    EXPECT_EQ(Cli({"--com", "19", "apply", QString::fromStdString(file.string()), "--untagged",
                   "--order", "WO-T"})
                  .Exit,
              0);
    const fs::path out = Folder("certificates");
    const Ran made = Cli({"certificate", "--order", "WO-T", "--pdf",
                          QString::fromStdString(out.string()), "--json"});
    EXPECT_EQ(made.Exit, 0) << made.Err.toStdString();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), 6u) << "five tags and one untagged module, each its own file";
    EXPECT_EQ(Object(made)["certificates"].toArray().size(), 6);
    // Without a terminal and without tags, apply runs untagged only when told so.
    const Ran untold = Cli({"--com", "17", "apply", QString::fromStdString(file.string())});
    EXPECT_EQ(untold.Exit, 2);
    EXPECT_TRUE(untold.Err.contains("--untagged")) << untold.Err.toStdString();
    // A tag is text a person reads on paper: characters counted, controls and marks that turn
    // the text around refused.
    for (const auto& [tag, ok] :
         std::vector<std::pair<std::string, bool>>{{std::string(22 * 3, '\0'), true},
                                                   {"\u202E"
                                                    "1001-A",
                                                    false},
                                                   {"A\u0085B", false}}) {
        std::string t = tag;
        if (t[0] == '\0') {
            t.clear();
            for (int i = 0; i < 22; ++i) {
                t += "\u20AC"; // 22 euro signs, 66 bytes
            }
        }
        const Ran run = Cli({"--com", "17", "verify", QString::fromStdString(file.string()),
                             "--tag", QString::fromStdString(t)});
        EXPECT_EQ(run.Exit == 2, !ok) << t << ": " << run.Err.toStdString();
    }
}

TEST_F(Verdict, AMissingRecordIsNeverHiddenNorAnOlderPassCertified) {
    Module(22);
    const fs::path good = File("ten.json", TenVolts);
    ASSERT_EQ(Apply(22, good, {"--tag", "LK-1"}).Exit, 0);
    // Then a file for ±5 V, which SW1 is not set for: the module fails.
    const fs::path failing = File("other.json", R"({"schema": 1,
      "input": {"range": "±5 V", "min": 0, "max": 5},
      "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false}})");
    // Another program holds the month's lock all through the next apply.
    fs::path month;
    for (const auto& entry : fs::directory_iterator(Records())) {
        if (entry.path().extension() == ".jsonl") {
            month = entry.path();
        }
    }
    const int lock = open(month.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const Ran failed = Apply(22, failing, {"--tag", "LK-1"});
    close(lock);
    EXPECT_EQ(failed.Exit, 6) << "the missing record outranks the module's failure";
    const Json summary = Lines(failed).back();
    EXPECT_NE(JsonString(summary, "recordProblem").find("another program holds the lock"),
              std::string::npos)
        << summary.dump();
    EXPECT_EQ(Lines(failed).front()["verdict"], "failed");
    const fs::path out = Folder("lk");
    const Ran cert = Cli(
        {"certificate", "--tag", "LK-1", "--pdf", QString::fromStdString(out.string()), "--json"});
    const QJsonArray made = Object(cert)["certificates"].toArray();
    for (const auto& c : made) {
        EXPECT_EQ(c.toObject()["verdict"].toString(), "FAIL") << "never the older PASS";
    }
    EXPECT_TRUE(cert.Exit == 9 || made.size() == 1) << cert.Out.toStdString();
}

TEST_F(Verdict, FilesAreNeverFollowedNorWrittenOver) {
    Module(23, {"--delay", "300"});
    const fs::path file = File("ten.json", TenVolts);
    ASSERT_EQ(Apply(23, file, {"--tag", "P-1"}).Exit, 0);
    // The certificate's name, learnt in a private folder; then planted as a link in a shared
    // one, by another user, pointing at a file of root's.
    const fs::path mine = Folder("mine");
    ASSERT_EQ(
        Cli({"certificate", "--tag", "P-1", "--pdf", QString::fromStdString(mine.string())}).Exit,
        0);
    const std::string name = fs::directory_iterator(mine)->path().filename().string();
    const fs::path shared = Folder("shared");
    fs::permissions(shared, fs::perms::all);
    fs::permissions(Home(), fs::perms::others_exec, fs::perm_options::add); // to reach it
    const fs::path victim = Home() / "victim";
    std::ofstream(victim) << "precious";
    const std::string plant = "ln -s '" + victim.string() + "' '" + (shared / name).string() + "'";
    ASSERT_EQ(std::system((geteuid() == 0 ? "runuser -u nobody -- " + plant : plant).c_str()), 0);
    const Ran refused =
        Cli({"certificate", "--tag", "P-1", "--pdf", QString::fromStdString(shared.string())});
    EXPECT_NE(refused.Exit, 0);
    std::ifstream in(victim);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "precious") << "the link was not followed";

    // save: a file made while it reads the module is never written over.
    const fs::path saved = Home() / "saved.json";
    const std::size_t heard = Received(*Sims[23]).size();
    std::unique_ptr<QProcess> first(
        Start({"--com", "23", "save", QString::fromStdString(saved.string())}));
    for (int i = 0; i < 500 && Received(*Sims[23]).size() == heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(saved) << "made meanwhile";
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 2) << first->readAllStandardError().toStdString();
    std::ifstream made(saved);
    std::getline(made, content);
    EXPECT_EQ(content, "made meanwhile");
}

TEST_F(Verdict, InputsAreBoundedAndSaid) {
    Module(24);
    const fs::path file = File("ten.json", TenVolts);
    const QString path = QString::fromStdString(file.string());
    // /dev/zero and a FIFO as tags files: refused at once, never read without end.
    const fs::path fifo = Home() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& tags : {std::string("/dev/zero"), fifo.string()}) {
        const auto began = std::chrono::steady_clock::now();
        const Ran run = Cli({"--com", "24", "apply", path, "--tags", QString::fromStdString(tags)});
        EXPECT_EQ(run.Exit, 2) << tags;
        EXPECT_TRUE(run.Err.contains("not a regular file")) << run.Err.toStdString();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    }
    File("big.tags", std::string(70 * 1024, '#'));
    EXPECT_EQ(Cli({"--com", "24", "apply", path, "--tags",
                   QString::fromStdString((Home() / "big.tags").string())})
                  .Exit,
              2);
    // Numbers beyond a double, a member given twice, a misspelt member: exit 2 with the line,
    // nothing sent.
    for (const auto& [text, said] : std::vector<std::pair<std::string, std::string>>{
             {"{\"schema\": 1,\n\"comment\": 1e309}", ":2: comment: a number too large"},
             {std::string(TenVolts).insert(1, "\"verison\": \"Z\",\n"),
              ":1: verison: not a member of a configuration"},
             {std::string(TenVolts).insert(1, "\"input\": {},\n"), ":3: input: given twice"}}) {
        const fs::path bad = File("bad.json", text);
        const Ran run = Cli({"--com", "24", "verify", QString::fromStdString(bad.string())});
        EXPECT_EQ(run.Exit, 2) << text;
        EXPECT_TRUE(run.Err.contains(QString::fromStdString(bad.string() + said)))
            << run.Err.toStdString();
    }
    EXPECT_TRUE(Received(*Sims[24]).empty());
}

TEST_F(Verdict, ASignalEndsACertificateRunWithinASecondLeavingNoPartialFile) {
    // A work order of 48 modules in the records.
    {
        RecordBook book(Records(), "zentrix-cli");
        for (int i = 0; i < 48; ++i) {
            RecordPlace place;
            place.Port = "COM" + std::to_string(i % 50 + 1);
            place.Context = {{"run", "r" + std::to_string(i)},
                             {"tag", "S-" + std::to_string(i)},
                             {"order", "WO-48"}};
            book.WriteRun(place, {{"change", "apply configuration"},
                                  {"outcome", "passed"},
                                  {"asked", Json::parse(TenVolts)},
                                  {"asFound", {{"version", "V"}, {"mode", "RUN"}}},
                                  {"asLeft", {{"version", "V"}, {"mode", "RUN"}}}});
        }
        ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    }
    const fs::path out = Folder("many");
    std::unique_ptr<QProcess> run(
        Start({"certificate", "--order", "WO-48", "--pdf", QString::fromStdString(out.string()),
               "--html", QString::fromStdString(out.string())}));
    for (int i = 0; i < 500 && fs::is_empty(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto signalled = std::chrono::steady_clock::now();
    kill(static_cast<pid_t>(run->processId()), SIGINT);
    ASSERT_TRUE(run->waitForFinished(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1500));
    EXPECT_EQ(run->exitCode(), 130);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
        if (entry.path().extension() == ".pdf") {
            EXPECT_NE(Text(entry.path().string()).find("PASS"), std::string::npos)
                << entry.path() << " is whole";
        }
    }
    EXPECT_LT(files, 96) << "the run stopped";
}

} // namespace
} // namespace zx::test
