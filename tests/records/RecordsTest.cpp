// The records on their own: what a writer leaves in the month files and what a reader of them
// gets back, with writers that died half-way, other programs holding the lock, other users'
// files and a comma locale.
#include "ChangeRecord.h"
#include "CommaLocale.h"
#include "RecordBook.h"
#include "RecordReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {
// A records disk that takes its time over the next sync: this program's own fdatasync stands
// before the system's.
std::atomic<int> SlowSyncs{0};
std::atomic<int> Syncs{0};
constexpr auto SlowSync = std::chrono::milliseconds(4000);
} // namespace

extern "C" int fdatasync(int fd) {
    ++Syncs;
    if (SlowSyncs.load() > 0 && SlowSyncs.fetch_sub(1) > 0) {
        std::this_thread::sleep_for(SlowSync);
    }
    static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return system(fd);
}

namespace zx::test {
namespace {

namespace fs = std::filesystem;

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/zx-records-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        Root = name;
        Folder = Root / "records";
    }
    void TearDown() override { fs::remove_all(Root); }

    std::vector<Json> Read(std::vector<std::string>* broken = nullptr) {
        std::vector<Json> records;
        const std::string problem = RecordReader::Read(
            Folder, {},
            [&](const std::string&, const Json& r) { return records.push_back(r), true; },
            [&](const std::string& line) {
                if (broken != nullptr) {
                    broken->push_back(line);
                }
            });
        EXPECT_EQ(problem, "");
        return records;
    }
    static std::string Line(const std::string& time, int n) {
        return R"({"time":")" + time + R"(","n":)" + std::to_string(n) + "}";
    }

    fs::path Root, Folder;
};

TEST_F(Records, AChangeIsReadBackWholeFromTheMonthOfItsTime) {
    RecordBook book(Folder, "zentrix-cli");
    RecordPlace place;
    place.Port = "COM49";
    place.Context = {{"tag", "A-1001"}};
    const Json answer = {{"Status", 1}, {"RangeCode", 4}, {"MinValue", -5.0}, {"MaxValue", 5.0}};
    book.Write(place, {.Code = cmdProgramInputRange, .Range = 4, .Minimum = -5, .Maximum = 5},
               RecordOutcome::Of(answer, false));
    book.WriteRun(place, {{"change", "apply configuration"}, {"outcome", "passed"}});
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    const std::vector<Json> records = Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["change"], "make input range permanent");
    EXPECT_EQ(records[0]["request"]["Minimum"], -5.0);
    EXPECT_EQ(records[0]["tag"], "A-1001");
    EXPECT_EQ(records[0]["program"], "zentrix-cli");
    EXPECT_EQ(records[1]["outcome"], "passed");
    EXPECT_TRUE(fs::exists(Folder / (JsonString(records[0], "time").substr(0, 7) + ".jsonl")));
    EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the folder is made private";
}

// The chain runs across months: two months verify untouched, and a deleted earlier month is
// found by the later month's first line, which names the line before it.
TEST_F(Records, TheChainRunsAcrossMonthsAndADeletedMonthIsFound) {
    {
        RecordBook book(Folder, "zentrix-cli");
        std::string problem;
        for (const char* time : {"2026-10-30T08:00:00.000Z", "2026-10-31T08:00:00.000Z",
                                 "2026-11-01T08:00:00.000Z", "2026-11-02T08:00:00.000Z"}) {
            ASSERT_TRUE(
                book.Append(std::string(R"({"time":")") + time + R"(","change":"x"})", problem))
                << problem;
        }
    }
    const RecordReader::Verified whole = RecordReader::Verify(Folder);
    EXPECT_EQ(whole.Lines, 4u);
    EXPECT_EQ(whole.Problem, "");
    fs::remove(Folder / "2026-10.jsonl");
    const RecordReader::Verified cut = RecordReader::Verify(Folder);
    EXPECT_NE(cut.Problem.find("2026-11.jsonl:1"), std::string::npos) << cut.Problem;
}

// A month's index behind its file (its writer killed between the line and the index, or still
// writing) is never trusted alone: a reader of one tag still finds the newest line.
TEST_F(Records, ATagsNewestLineIsFoundWhileTheIndexIsBehind) {
    {
        RecordBook book(Folder, "zentrix-cli");
        std::string problem;
        for (const char* time : {"2026-11-01T08:00:00.000Z", "2026-11-02T08:00:00.000Z"}) {
            ASSERT_TRUE(book.Append(
                std::string(R"({"time":")") + time + R"(","tag":"T-1","change":"x"})", problem));
        }
    }
    std::ofstream(Folder / "2026-11.jsonl", std::ios::app)
        << R"({"time":"2026-11-03T08:00:00.000Z","tag":"T-1","change":"newest"})"
        << "\n";
    std::vector<std::string> changes;
    RecordReader::Read(
        Folder, {},
        [&](const std::string&, const Json& r) {
            return changes.push_back(JsonString(r, "change")), true;
        },
        [](const std::string&) {}, {.Tag = "T-1", .Order = {}, .Run = {}, .Change = {}});
    EXPECT_EQ(changes, (std::vector<std::string>{"x", "x", "newest"}));
}

// One kind of record asked for over a month larger than a reader's block: every line of it,
// whatever block it straddles; a line that only quotes the kind in a note is not one of them;
// one cut short is named by its line.
TEST_F(Records, OneKindOfRecordIsFoundAcrossTheReadersBlocksAndABrokenOneByItsLine) {
    fs::create_directories(Folder);
    fs::permissions(Folder, fs::perms::owner_all);
    std::vector<int> expected;
    {
        std::ofstream month(Folder / "2026-11.jsonl");
        const std::string padding(600, 'p');
        for (int n = 1; n <= 20000; ++n) { // 12 MB: three blocks and a part
            const bool check = n % 997 == 0 || n == 6990 || n == 6991 || n == 20000;
            month << R"({"time":"2026-11-01T08:00:00.000Z","n":)" << n << R"(,"change":")"
                  << (check ? "check at test points" : "x") << R"(","note":")"
                  << (n == 500 ? R"(a \"change\":\"check at test points\" said)" : padding)
                  << "\"}";
            if (n == 12000) {
                month << "\n"
                      << R"({"time":"2026-11-01T08:00:00.000Z","change":"check at test points","n)";
                ++n; // a line cut short, and numbered
            }
            if (n != 20000) {
                month << "\n"; // the last line ends without its newline
            }
            if (check) {
                expected.push_back(n);
            }
        }
    }
    fs::permissions(Folder / "2026-11.jsonl", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<int> found;
    std::vector<std::string> broken;
    RecordReader::Only only;
    only.Change = "check at test points";
    RecordReader::Read(
        Folder, {},
        [&](const std::string&, const Json& r) { return found.push_back(r["n"].get<int>()), true; },
        [&](const std::string& why) { broken.push_back(why); }, only);
    EXPECT_EQ(found, expected);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("2026-11.jsonl:12001: not a record"), std::string::npos) << broken[0];
}

TEST_F(Records, AWriterThatDiedHalfWayLeavesNoBrokenLine) {
    RecordBook book(Folder, "zentrix");
    std::string problem;
    ASSERT_TRUE(book.Append(Line("2026-01-01T00:00:00.000Z", 1), problem)) << problem;
    const fs::path month = Folder / "2026-01.jsonl";
    std::ofstream(month, std::ios::app) << R"({"time":"2026-01-01T00:00:01.000Z","n":)";
    ASSERT_TRUE(book.Append(Line("2026-01-01T00:00:02.000Z", 3), problem));
    std::ofstream(month, std::ios::app) << Line("2026-01-31T23:00:00.000Z", 4);
    EXPECT_EQ(Read().size(), 3u) << "a whole last record without its newline is read";
    ASSERT_TRUE(book.Append(Line("2026-01-31T23:30:00.000Z", 5), problem));
    std::vector<std::string> broken;
    EXPECT_EQ(Read(&broken).size(), 4u) << "it keeps its place, and gets its newline";
    EXPECT_TRUE(broken.empty());
    std::ifstream aside(month.string() + ".cut");
    std::string cut;
    std::getline(aside, cut);
    EXPECT_EQ(cut, R"({"time":"2026-01-01T00:00:01.000Z","n":)") << "the cut bytes are kept";
}

TEST_F(Records, ALockHeldElsewhereKeepsLinesAsideAndTheNextWriterTakesThemIn) {
    RecordBook book(Folder, "zentrix-cli");
    std::string problem;
    ASSERT_TRUE(book.Append(Line("2026-03-01T00:00:00.000Z", 1), problem));
    const fs::path month = Folder / "2026-03.jsonl";
    const int other = open(month.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    book.Post(Line("2026-03-02T00:00:00.000Z", 2));
    // The writer gives the lock up by itself after LockBound; keeping the line aside syncs a
    // file, which a busy disk may make slow, so the test waits for the writer, not a clock.
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    const auto unwritten = book.TakeUnwritten();
    ASSERT_EQ(unwritten.size(), 1u);
    EXPECT_NE(unwritten[0].Reason.find("another program holds the lock"), std::string::npos);
    EXPECT_NE(unwritten[0].Reason.find("kept aside in"), std::string::npos);
    EXPECT_EQ(Read().size(), 2u) << "a reader finds the line held aside";
    close(other);
    ASSERT_TRUE(book.Append(Line("2026-03-03T00:00:00.000Z", 3), problem)) << problem;
    std::ifstream in(month);
    std::vector<int> order;
    for (std::string line; std::getline(in, line);) {
        order.push_back(Json::parse(line)["n"].get<int>());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "in the month, in the order they came";
    EXPECT_EQ(Read().size(), 3u) << "taken in once, and no longer held aside";

    // A writer stopped after it took the held line in and before it emptied the held file:
    // the next one does not take it twice.
    std::ofstream(month.string() + ".held") << Line("2026-03-02T00:00:00.000Z", 2) << '\n';
    ASSERT_TRUE(book.Append(Line("2026-03-04T00:00:00.000Z", 4), problem)) << problem;
    order.clear();
    std::ifstream again(month);
    for (std::string line; std::getline(again, line);) {
        order.push_back(Json::parse(line)["n"].get<int>());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(RecordReader::Verify(Folder).Problem, "");
}

TEST_F(Records, LinesThatWaitTogetherGoInTogetherEachInItsOrderAndChained) {
    RecordBook book(Folder, "zentrix-cli");
    std::string problem;
    ASSERT_TRUE(book.Append(Line("2026-04-01T00:00:00.000Z", 0), problem));
    // The month held by another program while fifty modules' writers post four lines each.
    const fs::path month = Folder / "2026-04.jsonl";
    const int other = open(month.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::vector<std::thread> modules;
    for (int m = 0; m < 50; ++m) {
        modules.emplace_back([&book, m] {
            for (int i = 0; i < 4; ++i) {
                book.Post(Line("2026-04-02T00:00:00.000Z", 1000 * (m + 1) + i));
            }
        });
    }
    for (std::thread& t : modules) {
        t.join();
    }
    const int before = Syncs.load();
    close(other);
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    EXPECT_TRUE(book.TakeUnwritten().empty());
    // At most the one line in flight when the lock was taken, then all the others at once:
    // each cycle syncs the month and its index.
    EXPECT_LE(Syncs.load() - before, 6) << "one sync for the lines that waited, not one each";
    std::map<int, std::vector<int>> byModule;
    for (const Json& r : Read()) {
        const int n = r["n"].get<int>();
        byModule[n / 1000].push_back(n % 1000);
    }
    ASSERT_EQ(byModule.size(), 51u);
    for (int m = 1; m <= 50; ++m) {
        EXPECT_EQ(byModule[m], (std::vector<int>{0, 1, 2, 3})) << "module " << m;
    }
    EXPECT_EQ(RecordReader::Verify(Folder).Problem, "");
}

TEST_F(Records, ALineTheDiskHasNotFinishedWhenTheWaitEndsIsNotCalledWritten) {
    RecordBook book(Folder, "zentrix-cli");
    static_assert(SlowSync > RecordBook::LockBound);
    SlowSyncs = 1;
    book.Post(Line("2026-06-01T00:00:00.000Z", 1));
    EXPECT_FALSE(book.Flush(std::chrono::milliseconds(100)));
    const auto unwritten = book.TakeUnwritten();
    ASSERT_EQ(unwritten.size(), 1u) << "undecided is said, never taken as written";
    EXPECT_NE(unwritten[0].Reason.find("not confirmed written in time"), std::string::npos);
    EXPECT_NE(unwritten[0].Line.find("\"n\":1"), std::string::npos);
    EXPECT_NE(book.TakeNewProblem(), "") << "the window hears it too";
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    EXPECT_EQ(Read().size(), 1u) << "the slow disk finished it after all";
    EXPECT_TRUE(book.TakeUnwritten().empty()) << "said once";
}

TEST_F(Records, FilesOthersCanWriteOrOwnAreRefused) {
    RecordBook book(Folder, "zentrix");
    std::string problem;
    ASSERT_TRUE(book.Append(Line("2026-04-01T00:00:00.000Z", 1), problem));
    const fs::path month = Folder / "2026-04.jsonl";
    fs::permissions(month, fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(book.Append(Line("2026-04-02T00:00:00.000Z", 2), problem));
    EXPECT_NE(problem.find("can be written by others"), std::string::npos) << problem;
    const auto each = [](auto&&...) { return true; };
    const auto none = [](auto&&) {};
    EXPECT_NE(RecordReader::Read(Folder, {}, each, none), "");
    fs::permissions(month, fs::perms::group_write, fs::perm_options::remove);
    if (geteuid() == 0) {
        // Root writes another user's file only by mistake: a planted one is refused.
        ASSERT_EQ(chown(month.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(book.Append(Line("2026-04-03T00:00:00.000Z", 3), problem));
        EXPECT_NE(problem.find("not to this user"), std::string::npos) << problem;
    }
    fs::remove(month);
    fs::create_symlink("/etc/passwd", month);
    EXPECT_FALSE(book.Append(Line("2026-04-04T00:00:00.000Z", 4), problem));
    EXPECT_NE(problem.find("link"), std::string::npos) << problem;
}

TEST_F(Records, NumbersAreWrittenWithAPointUnderACommaLocale) {
    ASSERT_NE(UseCommaLocale(LC_ALL), nullptr) << "scripts/deps generates de_DE.UTF-8";
    RecordBook book(Folder, "zentrix");
    const Json answer = {{"Status", 1}, {"RangeCode", 4}, {"MinValue", JsonNumber(-2.5f)}};
    book.Write({}, {.Code = cmdProgramInputRange, .Range = 4, .Minimum = -2.5f, .Maximum = 9.5f},
               RecordOutcome::Of(answer, false));
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    std::setlocale(LC_ALL, "C");
    std::ifstream in(Folder / (UtcNow().substr(0, 7) + ".jsonl"));
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("\"Maximum\":9.5"), std::string::npos) << line;
    EXPECT_NE(line.find("\"MinValue\":-2.5"), std::string::npos) << line;
}

} // namespace
} // namespace zx::test
