// A plant's records in one database, black-box through zentrix-cli against the suite's own
// PostgreSQL (tests/harness/postgres, started by the suite): stations forwarding and read back
// as one, a database that is down, slow or killed under a push, altered records found, and a
// role that may only insert and read.
#include "CliHome.h"
#include "RecordBook.h"

#include <libpq-fe.h>

#include <QDate>
#include <QJsonArray>

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {
// A station's long history written in a test's set-up is synced once at its end, not line by
// line: on a shared disk 20,000 syncs take minutes before the test has checked anything.
std::atomic<bool> QuickSyncs{false};
} // namespace

extern "C" int fdatasync(int fd) {
    static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return QuickSyncs.load() ? 0 : system(fd);
}

namespace zx::test {
namespace {

std::string Database() {
    const char* dir = std::getenv("ZX_TEST_PG_DIR");
    std::ifstream in(fs::path(dir != nullptr ? dir : "") / "conninfo");
    std::string conninfo;
    std::getline(in, conninfo);
    return conninfo;
}

// A connection of the test's own, to look at the plant's table as its quality engineer does.
struct Plant {
    PGconn* C = PQconnectdb(Database().c_str());
    ~Plant() { PQfinish(C); }
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        PGresult* r = PQexec(C, sql.c_str());
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j) {
                rows.back().push_back(PQgetvalue(r, i, j));
            }
        }
        PQclear(r);
        return rows;
    }
    std::string Run(const std::string& sql) {
        PGresult* r = PQexec(C, sql.c_str());
        std::string error = PQresultErrorMessage(r);
        PQclear(r);
        return error;
    }
};

// A station: a home of its own, named, forwarding to the suite's database.
class Station : public CliHome {
public:
    explicit Station(std::string name, std::string database = Database())
        : Name(std::move(name)), Db(std::move(database)) {}
    Ran Run(const QStringList& arguments) {
        std::unique_ptr<QProcess> p(Start(arguments));
        p->waitForFinished(30000);
        return {p->exitCode(), p->readAllStandardOutput(),
                QString::fromUtf8(p->readAllStandardError())};
    }
    QProcess* Start(const QStringList& arguments) {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", Dir.path());
        env.insert("XDG_DATA_HOME", Dir.path() + "/data");
        env.insert("ZENTRIX_STATION", QString::fromStdString(Name));
        env.insert("ZENTRIX_RECORDS_DB", QString::fromStdString(Db));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ZX_CLI_PATH), arguments);
        process->waitForStarted();
        return process;
    }
    std::string Name;
    std::string Db;
};

class PlantRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Database().empty()) << "the suite's database: ZX_TEST_PG_DIR";
        Plant plant;
        plant.Run("DROP FUNCTION IF EXISTS zentrix_append(text[], text[], text[])");
        plant.Run("DROP FUNCTION IF EXISTS zentrix_append_rows(text[], text[], text[], boolean)");
        plant.Run("DROP FUNCTION IF EXISTS zentrix_keep(text, text, text, bigint, text, text, "
                  "jsonb)");
        plant.Run("DROP TABLE IF EXISTS zentrix_records, zentrix_schema, zentrix_stations, "
                  "zentrix_chains, zentrix_set_aside, zentrix_identity CASCADE");
    }
    static void Server(const char* what) {
        const std::string command =
            std::string(ZX_POSTGRES_HARNESS) + " " + what + " " + std::getenv("ZX_TEST_PG_DIR");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A module on COM number in the station's link folder.
    std::unique_ptr<SimProcess> Module(Station& s, int com) {
        return std::make_unique<SimProcess>(std::vector<std::string>{"--fast"}, com,
                                            s.Home() / ".zentrix" / "ports");
    }
};

TEST_F(PlantRecords, TwoStationsForwardToOneDatabaseAndAreReadBackAsOne) {
    Station bench("bench-1"), line("line-2");
    auto m1 = Module(bench, 31);
    auto m2 = Module(line, 32);
    ASSERT_EQ(bench.Run({"--com", "31", "--full", "mode", "cal"}).Exit, 0);
    ASSERT_EQ(line.Run({"--com", "32", "--full", "mode", "cal"}).Exit, 0);
    ASSERT_EQ(bench.Run({"--com", "31", "--full", "mode", "run"}).Exit, 0);
    Plant plant;
    const auto stations = plant.Rows("SELECT station, count(*) FROM zentrix_records GROUP BY "
                                     "station ORDER BY station");
    EXPECT_EQ(stations, (std::vector<std::vector<std::string>>{{"bench-1", "2"}, {"line-2", "1"}}));
    // Read back from either station, the plant's records as one, as a station's are read.
    const Ran all = line.Run({"records", "--db"});
    EXPECT_EQ(all.Exit, 0) << all.Err.toStdString();
    EXPECT_EQ(all.Out.count('\n'), 3);
    const Ran csv = bench.Run({"records", "--db", "--csv", "--port", "32"});
    EXPECT_EQ(csv.Out.count('\n'), 2) << "the header and line-2's change";
    EXPECT_TRUE(csv.Out.contains("line-2"));
    // Whatever order the database keeps its rows in (the first one rewritten, so now stored
    // last), the plant's records are read in time order.
    plant.Run("UPDATE zentrix_records SET seq = seq WHERE id = (SELECT min(id) FROM "
              "zentrix_records)");
    const Ran again = bench.Run({"records", "--db", "--json"});
    std::vector<std::string> times;
    for (const QByteArray& row : again.Out.split('\n')) {
        if (!row.isEmpty()) {
            times.push_back(JsonString(Json::parse(row.toStdString()), "time"));
        }
    }
    ASSERT_EQ(times.size(), 3u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << again.Out.toStdString();
}

TEST_F(PlantRecords, ADatabaseDownFailsNoChangeAndGetsEveryLineOnceInOrderLater) {
    Station bench("bench-1");
    auto m = Module(bench, 33);
    ASSERT_EQ(bench.Run({"--com", "33", "--full", "mode", "cal"}).Exit, 0);
    Server("pause");
    for (const char* mode : {"run", "cal", "run"}) {
        const Ran r = bench.Run({"--com", "33", "--full", "mode", mode});
        EXPECT_EQ(r.Exit, 0) << "the change is made and recorded on the station";
        EXPECT_LE(r.Err.count("not forwarded"), 1) << "said once";
    }
    const Ran owed = bench.Run({"records", "--push", "--json"});
    EXPECT_EQ(owed.Exit, 6);
    EXPECT_EQ(CliHome::Object(owed)["owed"].toInt(), 3);
    Server("resume");
    const Ran pushed = bench.Run({"records", "--push", "--json"});
    EXPECT_EQ(pushed.Exit, 0) << pushed.Err.toStdString();
    EXPECT_EQ(CliHome::Object(pushed)["forwarded"].toInt(), 3);
    Plant plant;
    EXPECT_EQ(
        plant.Rows("SELECT string_agg(seq::text, ',' ORDER BY id) FROM zentrix_records")[0][0],
        "1,2,3,4")
        << "each once, in order";
    EXPECT_EQ(bench.Run({"records", "--push"}).Exit, 0) << "nothing twice";
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_records")[0][0], "4");
}

TEST_F(PlantRecords, ASlowDatabaseNeverDelaysTheLine) {
    Station bench("bench-1");
    auto m = Module(bench, 34);
    ASSERT_EQ(bench.Run({"--com", "34", "--full", "mode", "cal"}).Exit, 0); // the schema made
    const auto changes = [&m] {
        const std::string& trace = m->ErrorOutput();
        int n = 0;
        for (auto at = trace.find("cmdSetCalMode"); at != std::string::npos;
             at = trace.find("cmdSetCalMode", at + 1)) {
            ++n;
        }
        return n;
    };
    const int before = changes();
    Plant holder;
    holder.Run("BEGIN; LOCK TABLE zentrix_records IN ACCESS EXCLUSIVE MODE");
    // The database takes nothing until the run has ended: the change reaching the module and the
    // run ending at all, while it is locked, show that nothing on the line waited for it.
    const Ran r = bench.Run({"--com", "34", "--full", "mode", "run"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_GT(changes(), before);
    holder.Run("ROLLBACK");
    EXPECT_EQ(bench.Run({"records", "--push"}).Exit, 0);
    Plant plant;
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_records")[0][0], "2");
}

TEST_F(PlantRecords, APushKilledHalfWayLosesNothingAndSendsNothingTwice) {
    Station bench("bench-1");
    {
        // A station's history, written before it forwarded.
        QuickSyncs = true;
        RecordBook book(bench.Records(), "zentrix-cli");
        for (int i = 0; i < 20000; ++i) {
            RecordPlace place;
            place.Port = "COM7";
            place.Context = {{"tag", "K-" + std::to_string(i % 50)}};
            book.WriteRun(place, {{"change", "verify configuration"}, {"outcome", "passed"}});
        }
        ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
        QuickSyncs = false;
        sync();
    }
    Plant plant;
    std::unique_ptr<QProcess> push(bench.Start({"records", "--push"}));
    for (int i = 0; i < 500; ++i) {
        const auto rows = plant.Rows("SELECT count(*) FROM zentrix_records");
        if (!rows.empty() && rows[0][0] != "0") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(static_cast<pid_t>(push->processId()), SIGKILL);
    push->waitForFinished();
    const Ran again = bench.Run({"records", "--push", "--json"});
    EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
    EXPECT_EQ(plant.Rows("SELECT count(*), count(DISTINCT key) FROM zentrix_records")[0],
              (std::vector<std::string>{"20000", "20000"}));
    EXPECT_EQ(plant.Rows("SELECT bool_and(seq = rn) FROM (SELECT seq, row_number() OVER "
                         "(ORDER BY id) AS rn FROM zentrix_records) o")[0][0],
              "t")
        << "in the station's order";
    // And one tag of them, from the plant as from the station.
    const Ran tag = bench.Run({"records", "--db", "--tag", "K-7"});
    EXPECT_EQ(tag.Out.count('\n'), 400);
    EXPECT_EQ(bench.Run({"records", "--tag", "K-7"}).Out.count('\n'), 400);
}

TEST_F(PlantRecords, ARecordAlteredOnTheDiskIsFoundAndTheStationsRoleCannotAlterTheCopy) {
    Station bench("bench-1");
    auto m = Module(bench, 35);
    for (const char* mode : {"cal", "run", "cal"}) {
        ASSERT_EQ(bench.Run({"--com", "35", "--full", "mode", mode}).Exit, 0);
    }
    const Ran clean = bench.Run({"records", "--verify", "--db"});
    EXPECT_EQ(clean.Exit, 0) << clean.Out.toStdString() << clean.Err.toStdString();
    // Altered on the disk: the chain breaks at it, and the plant's copy differs.
    const fs::path month = fs::directory_iterator(bench.Records())->path().parent_path() /
                           (UtcNow().substr(0, 7) + ".jsonl");
    std::vector<std::string> lines;
    {
        std::ifstream in(month);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    const auto write = [&](const std::vector<std::string>& with) {
        std::ofstream out(month, std::ios::trunc);
        for (const std::string& line : with) {
            out << line << '\n';
        }
    };
    std::vector<std::string> altered = lines;
    altered[1].replace(altered[1].find("\"CalMode\":0"), 11, "\"CalMode\":1");
    write(altered);
    const Ran found = bench.Run({"records", "--verify"});
    EXPECT_EQ(found.Exit, 13);
    EXPECT_TRUE(found.Err.contains(QString::fromStdString(month.string()) + ":2: altered"))
        << found.Err.toStdString();
    write({lines[0], lines[2]});
    EXPECT_TRUE(
        bench.Run({"records", "--verify"})
            .Err.contains(QString::fromStdString(month.string()) + ":2: 1 line(s) removed"));
    write({lines[0], lines[1], lines[0], lines[2]});
    EXPECT_TRUE(bench.Run({"records", "--verify"})
                    .Err.contains(QString::fromStdString(month.string()) + ":3: inserted"));
    write(lines);

    // A role that may insert and read, as a station's is set up, cannot change the plant's copy.
    Plant plant;
    plant.Run("DROP ROLE IF EXISTS zx_station");
    plant.Run("CREATE ROLE zx_station LOGIN");
    plant.Run("GRANT SELECT ON zentrix_schema TO zx_station");
    plant.Run("GRANT SELECT, INSERT ON zentrix_records TO zx_station");
    plant.Run("GRANT USAGE ON SEQUENCE zentrix_records_id_seq TO zx_station");
    plant.Run("INSERT INTO zentrix_stations VALUES ('zx_station', 'line-3')");
    const std::string asStation =
        Database().substr(0, Database().find("user=")) + "user=zx_station dbname=postgres";
    PGconn* station = PQconnectdb(asStation.c_str());
    ASSERT_EQ(PQstatus(station), CONNECTION_OK) << PQerrorMessage(station);
    for (const char* sql :
         {"UPDATE zentrix_records SET outcome = 'passed'", "DELETE FROM zentrix_records"}) {
        PGresult* r = PQexec(station, sql);
        EXPECT_NE(std::string(PQresultErrorMessage(r)).find("permission denied"), std::string::npos)
            << sql;
        PQclear(r);
    }
    PQfinish(station);
    // A station forwards with that role alone: the schema is there, nothing of it is changed.
    Station line("line-3", asStation);
    auto m2 = Module(line, 36);
    EXPECT_EQ(line.Run({"--com", "36", "--full", "mode", "cal"}).Exit, 0);
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_records WHERE station = 'line-3'")[0][0],
              "1");
    plant.Run("DROP OWNED BY zx_station");
    plant.Run("DROP ROLE zx_station");
}

// A line of a station as a forger would write it, with its key made from it.
std::string AppendAs(PGconn* role, const std::string& line, const std::string& key = {}) {
    const std::string keyed = key.empty()
                                  ? "'sha256:' || encode(sha256(convert_to(x.l, 'UTF8')), 'hex')"
                                  : "'" + key + "'";
    const std::string sql = "SELECT f.* FROM (SELECT '" + line +
                            "'::text AS l) x, zentrix_append(" + "ARRAY[" + keyed +
                            "], ARRAY['2026-12.jsonl'], ARRAY[x.l]) f";
    PGresult* r = PQexec(role, sql.c_str());
    std::string error = PQresultErrorMessage(r);
    PQclear(r);
    return error;
}

TEST_F(PlantRecords, AStationsRoleWritesOnlyItsOwnStationsRowsInItsChain) {
    Station bench("bench-1");
    auto m = Module(bench, 37);
    ASSERT_EQ(bench.Run({"--com", "37", "--full", "mode", "cal"}).Exit, 0); // the schema made
    Plant plant;
    plant.Run("DROP ROLE IF EXISTS zx_bench1");
    plant.Run("CREATE ROLE zx_bench1 LOGIN");
    plant.Run("GRANT SELECT ON zentrix_schema, zentrix_records, zentrix_identity TO zx_bench1");
    // As an older set-up granted it.
    plant.Run("GRANT INSERT ON zentrix_records TO zx_bench1");
    plant.Run("GRANT USAGE ON SEQUENCE zentrix_records_id_seq TO zx_bench1");
    plant.Run("INSERT INTO zentrix_stations VALUES ('zx_bench1', 'bench-1')");
    const std::string asBench =
        Database().substr(0, Database().find("user=")) + "user=zx_bench1 dbname=postgres";
    PGconn* role = PQconnectdb(asBench.c_str());
    ASSERT_EQ(PQstatus(role), CONNECTION_OK) << PQerrorMessage(role);
    const std::string last = plant.Rows("SELECT key FROM zentrix_records WHERE station = "
                                        "'bench-1' ORDER BY id DESC LIMIT 1")[0][0];
    const auto line = [&](const std::string& station, int seq, const std::string& prev) {
        return R"({"time":"2026-12-14T08:00:00.000Z","schema":2,"machine":")" + station +
               R"(","change":"apply configuration","outcome":"passed","tag":"PT-1","seq":)" +
               std::to_string(seq) + R"(,"prev":")" + prev + R"("})";
    };
    // Another station's line, a key that is not the line's, a line out of its place.
    EXPECT_NE(AppendAs(role, line("bench-2", 2, last)).find("refused from the role of station"),
              std::string::npos);
    EXPECT_NE(AppendAs(role, line("bench-1", 2, last), "sha256:00").find("not the SHA-256"),
              std::string::npos);
    EXPECT_NE(AppendAs(role, line("bench-1", 5, last)).find("out of chain"), std::string::npos);
    EXPECT_NE(AppendAs(role, line("bench-1", 2, "sha256:forged")).find("out of chain"),
              std::string::npos);
    // Around the function: refused by the table's own rules.
    PGresult* direct = PQexec(role, "INSERT INTO zentrix_records (key, station, station_user, "
                                    "time, month_file, line, record) VALUES ('k', 'bench-2', "
                                    "'u', now(), '2026-12.jsonl', 'x', '{}')");
    EXPECT_NE(std::string(PQresultErrorMessage(direct)).find("row-level security"),
              std::string::npos)
        << PQresultErrorMessage(direct);
    PQclear(direct);
    // The line that does follow is taken.
    EXPECT_EQ(AppendAs(role, line("bench-1", 2, last)), "");
    PQfinish(role);
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_records")[0][0], "2");
    // An unregistered role is no station at all.
    plant.Run("DELETE FROM zentrix_stations");
    PGconn* stranger = PQconnectdb(asBench.c_str());
    EXPECT_NE(AppendAs(stranger, line("bench-1", 3, "x")).find("not a station of this plant"),
              std::string::npos);
    PQfinish(stranger);
    plant.Run("DROP OWNED BY zx_bench1");
    plant.Run("DROP ROLE zx_bench1");
}

TEST_F(PlantRecords, VerifyWithThePlantFindsEveryTamperingBothWays) {
    Station bench("bench-1");
    auto m = Module(bench, 38);
    for (const char* mode : {"cal", "run", "cal", "run"}) {
        ASSERT_EQ(bench.Run({"--com", "38", "--full", "mode", mode}).Exit, 0);
    }
    ASSERT_EQ(bench.Run({"records", "--verify", "--db"}).Exit, 0);
    const fs::path month = bench.Records() / (UtcNow().substr(0, 7) + ".jsonl");
    const fs::path index = month.string() + ".idx";
    std::vector<std::string> lines;
    {
        std::ifstream in(month);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 4u);
    const auto write = [&](const std::vector<std::string>& with) {
        std::ofstream out(month, std::ios::trunc);
        for (const std::string& line : with) {
            out << line << '\n';
        }
        fs::remove(index); // the index goes with it, as a careful forger's would
    };
    const auto verify = [&](bool db) {
        return db ? bench.Run({"records", "--verify", "--db"}) : bench.Run({"records", "--verify"});
    };
    const QString at = QString::fromStdString(month.string());
    struct Case {
        const char* what;
        std::vector<std::string> local;
        QString found;
    };
    std::string lastAltered = lines[3];
    lastAltered.replace(lastAltered.find("\"CalMode\":0"), 11, "\"CalMode\":1");
    std::vector<std::string> stripped;
    for (std::string line : lines) {
        line.erase(line.find(",\"seq\":"));
        stripped.push_back(line + "}");
    }
    for (const Case& c : std::vector<Case>{
             {"the last lines deleted", {lines[0], lines[1]}, at + ":3: in the plant's copy"},
             {"the month emptied", {}, at + ":1: in the plant's copy"},
             {"the last line altered (nothing after it names it)",
              {lines[0], lines[1], lines[2], lastAltered},
              at + ":4: differs from the plant's copy"},
         }) {
        write(c.local);
        EXPECT_EQ(verify(false).Exit, 0) << c.what << ": the station's chain alone cannot tell";
        const Ran found = verify(true);
        EXPECT_EQ(found.Exit, 13) << c.what;
        EXPECT_TRUE(found.Err.contains(c.found)) << c.what << ": " << found.Err.toStdString();
    }
    // The chain stripped from every line: the lines' own schema says they were chained.
    write(stripped);
    const Ran strip = verify(false);
    EXPECT_EQ(strip.Exit, 13);
    EXPECT_TRUE(strip.Err.contains(at + ":1: stripped")) << strip.Err.toStdString();
    // The month removed: its rows are still the plant's.
    fs::remove(month);
    EXPECT_TRUE(verify(true).Err.contains("the month was removed here"));
    // A row altered in the plant, its key kept.
    write(lines);
    Plant plant;
    plant.Run("UPDATE zentrix_records SET line = replace(line, '\"CalMode\":1', '\"CalMode\":0') "
              "WHERE seq = 3");
    const Ran there = verify(true);
    EXPECT_EQ(there.Exit, 13);
    EXPECT_TRUE(there.Err.contains(at + ":3: the plant's copy of this line was altered"))
        << there.Err.toStdString();
}

TEST_F(PlantRecords, AFrozenDatabaseHangsNothingAndABadLineBlocksNothing) {
    Station bench("bench-1");
    auto m = Module(bench, 39);
    ASSERT_EQ(bench.Run({"--com", "39", "--full", "mode", "cal"}).Exit, 0);
    // Frozen where it stands: a change is made and the run ends within its bound, the push
    // ends at Ctrl+C.
    Server("freeze");
    const Ran changed = bench.Run({"--com", "39", "--full", "mode", "run"});
    EXPECT_EQ(changed.Exit, 0) << changed.Err.toStdString();
    std::unique_ptr<QProcess> push(bench.Start({"records", "--push"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(static_cast<pid_t>(push->processId()), SIGINT);
    EXPECT_TRUE(push->waitForFinished(5000)) << "a frozen database holds no program";
    EXPECT_EQ(push->exitCode(), 130);
    Server("thaw");
    // A line the database cannot keep as JSON (a NUL), and a cursor cut in a line: the rest
    // goes on.
    {
        ::setenv("ZENTRIX_STATION", "bench-1", 1); // the lines are the station's own
        RecordBook book(bench.Records(), "zentrix-cli");
        ::unsetenv("ZENTRIX_STATION");
        RecordPlace place;
        place.Port = "COM39";
        book.WriteRun(place,
                      {{"change", "verify configuration"}, {"note", std::string("a\0b", 3)}});
        book.WriteRun(place, {{"change", "verify configuration"}, {"outcome", "passed"}});
        ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    }
    const fs::path month = bench.Records() / (UtcNow().substr(0, 7) + ".jsonl");
    std::ofstream(month.string() + ".sent", std::ios::trunc) << "7\n";
    const Ran pushed = bench.Run({"records", "--push", "--json"});
    EXPECT_EQ(pushed.Exit, 0) << pushed.Err.toStdString() << pushed.Out.toStdString();
    EXPECT_EQ(CliHome::Object(pushed)["setAside"].toArray().size(), 1);
    Plant plant;
    EXPECT_EQ(plant.Rows("SELECT count(*), count(DISTINCT key) FROM zentrix_records")[0],
              (std::vector<std::string>{"3", "3"}))
        << "the lines before and after it, each once";
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_set_aside")[0][0], "1");
    EXPECT_EQ(bench.Run({"records", "--verify", "--db"}).Exit, 0) << "set aside is still held";
}

TEST_F(PlantRecords, CredentialsStayOffCommandLinesAndOutOfMessages) {
    Station bench("bench-1");
    // A connection string on the command line is refused, and not said back.
    const Ran given = bench.Run({"records", "--db", "host=/tmp password=hunter2"});
    EXPECT_EQ(given.Exit, 2);
    EXPECT_FALSE(given.Err.contains("hunter2")) << given.Err.toStdString();
    // One that is no connection string is not echoed either.
    Station garbled("bench-2", "host=x password=hunter2 ===");
    const Ran read = garbled.Run({"records", "--db"});
    EXPECT_EQ(read.Exit, 6);
    EXPECT_FALSE(read.Err.contains("hunter2")) << read.Err.toStdString();
    // A station file others may write is not used, and the fix is said.
    Station filed("bench-3", "");
    const fs::path config = filed.Home() / ".config" / "zentrix";
    fs::create_directories(config);
    std::ofstream(config / "station.json") << R"({"recordsDatabase": ")" + Database() + R"("})";
    fs::permissions(config / "station.json", fs::perms(0666));
    QProcess* p = nullptr;
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", filed.Dir.path());
        env.insert("XDG_DATA_HOME", filed.Dir.path() + "/data");
        env.insert("XDG_CONFIG_HOME", filed.Dir.path() + "/.config");
        env.remove("ZENTRIX_RECORDS_DB");
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ZX_CLI_PATH), {"records", "--push"});
        process->waitForFinished(20000);
        p = process;
    }
    const QString said = QString::fromUtf8(p->readAllStandardError());
    EXPECT_EQ(p->exitCode(), 6);
    EXPECT_TRUE(said.contains("may be written by others")) << said.toStdString();
    EXPECT_TRUE(said.contains("chmod go-w")) << said.toStdString();
    delete p;
    // A schema newer than the program is refused by name.
    auto m = Module(bench, 40);
    ASSERT_EQ(bench.Run({"--com", "40", "--full", "mode", "cal"}).Exit, 0);
    Plant plant;
    plant.Run("INSERT INTO zentrix_schema VALUES (99)");
    const Ran newer = bench.Run({"records", "--push"});
    EXPECT_EQ(newer.Exit, 6);
    EXPECT_TRUE(newer.Err.contains("schema 99")) << newer.Err.toStdString();
}

TEST_F(PlantRecords, ANewDatabaseReceivesTheStationsHistory) {
    Station bench("bench-1");
    auto m = Module(bench, 41);
    for (const char* mode : {"cal", "run"}) {
        ASSERT_EQ(bench.Run({"--com", "41", "--full", "mode", mode}).Exit, 0);
    }
    Plant plant;
    plant.Run("DROP DATABASE IF EXISTS zentrix_other");
    plant.Run("CREATE DATABASE zentrix_other");
    std::string other = Database();
    other.replace(other.find("dbname=postgres"), 15, "dbname=zentrix_other");
    const Ran pushed = [&] {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", bench.Dir.path());
        env.insert("XDG_DATA_HOME", bench.Dir.path() + "/data");
        env.insert("ZENTRIX_STATION", "bench-1");
        env.insert("ZENTRIX_RECORDS_DB", QString::fromStdString(other));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ZX_CLI_PATH), {"records", "--push", "--json"});
        process->waitForFinished(20000);
        Ran r{process->exitCode(), process->readAllStandardOutput(),
              QString::fromUtf8(process->readAllStandardError())};
        delete process;
        return r;
    }();
    EXPECT_EQ(pushed.Exit, 0) << pushed.Err.toStdString();
    EXPECT_EQ(CliHome::Object(pushed)["forwarded"].toInt(), 2) << "the cursor was the other's";
    plant.Run("DROP DATABASE zentrix_other");
}

TEST_F(PlantRecords, TheOlderMonthOwedGoesFirst) {
    Station bench("bench-1");
    {
        RecordBook book(bench.Records(), "zentrix-cli");
        std::string problem;
        for (const char* time : {"2026-10-30T08:00:00.000Z", "2026-10-31T08:00:00.000Z",
                                 "2026-11-01T08:00:00.000Z", "2026-11-02T08:00:00.000Z"}) {
            ASSERT_TRUE(book.Append(std::string(R"({"time":")") + time +
                                        R"(","schema":2,"machine":"bench-1","change":"x"})",
                                    problem))
                << problem;
        }
    }
    const Ran pushed = bench.Run({"records", "--push", "--json"});
    EXPECT_EQ(pushed.Exit, 0) << pushed.Err.toStdString();
    Plant plant;
    EXPECT_EQ(plant.Rows("SELECT string_agg(month_file || ':' || seq, ',' ORDER BY id) FROM "
                         "zentrix_records")[0][0],
              "2026-10.jsonl:1,2026-10.jsonl:2,2026-11.jsonl:1,2026-11.jsonl:2")
        << "in the station's order, each month's first naming the month before";
}

// Questions after the fact, asked of a station's records and of the plant's copy alike: the
// tags due, and the checks a faulty reference turns, the assessment a record of its own.
TEST_F(PlantRecords, DueAndImpactAnswerTheSameFromTheStationAndFromThePlant) {
    Station bench("bench-1");
    {
        ::setenv("ZENTRIX_STATION", "bench-1", 1); // the lines are the station's own
        RecordBook book(bench.Records(), "zentrix-cli");
        ::unsetenv("ZENTRIX_STATION");
        // Three checks of ±10 V ranges, each with a year's interval: one 19 mV high at 10 V
        // (passing by 1 mV) eleven months ago, one 2 mV high thirteen months ago, and one with
        // another reference six months ago.
        const auto check = [&](const char* tag, const char* serial, int monthsAgo, double mean) {
            const std::string date =
                QDate::currentDate().addMonths(-monthsAgo).toString(Qt::ISODate).toStdString();
            RecordPlace place;
            place.Port = "COM5";
            place.Context = {{"run", std::string("run-") + tag}, {"tag", tag}};
            const double error = (mean - 10) / 20 * 100;
            const Json point = {{"percent", 100},   {"applied", 10},  {"unit", "V"},
                                {"mean", mean},     {"error", error}, {"guard", 0},
                                {"verdict", "pass"}};
            book.WriteRun(place,
                          {{"change", "check at test points"},
                           {"outcome", "passed"},
                           {"decided", {{"date", date}, {"zone", "+0000 UTC"}}},
                           {"asked", {{"input", {{"range", "±10 V"}, {"min", -10}, {"max", 10}}}}},
                           {"plan", {{"tolerance", 0.1}, {"interval", "12 months"}}},
                           {"reference", {{"serial", serial}}},
                           {"asFoundPoints", Json::array({point})},
                           {"asLeftPoints", Json::array({point})}});
        };
        check("PT-1", "CAL-7", 11, 10.019);
        check("PT-2", "CAL-7", 13, 10.002);
        check("PT-3", "CAL-9", 6, 10.019);
        ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    }
    ASSERT_EQ(bench.Run({"records", "--push"}).Exit, 0);
    const QStringList impact = {"impact",     "--reference", "CAL-7",  "--since",
                                "2020-01-01", "--error",     "-0.02%", "--json"};
    const QStringList due = {"due", "--within", "60d", "--json"};
    for (const bool plant : {false, true}) {
        const QStringList db = plant ? QStringList{"--db"} : QStringList{};
        const Ran assessed = bench.Run(impact + db);
        ASSERT_EQ(assessed.Exit, 0) << assessed.Err.toStdString();
        const QJsonObject o = CliHome::Object(assessed);
        EXPECT_EQ(o["runs"].toInt(), 2) << "CAL-9's check is not CAL-7's";
        EXPECT_EQ(o["standing"].toInt(), 1);
        ASSERT_EQ(o["turned"].toArray().size(), 1);
        const QJsonObject turned = o["turned"].toArray()[0].toObject();
        EXPECT_EQ(turned["tag"].toString(), "PT-1");
        EXPECT_EQ(turned["asLeft"].toObject()["is"].toString(), "fail");
        // Within 60 days: PT-2 overdue since a month, PT-1 due in a month; PT-3 not yet.
        const QJsonArray listed = CliHome::Object(bench.Run(due + db))["due"].toArray();
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[0].toObject()["tag"].toString(), "PT-2");
        EXPECT_EQ(listed[0].toObject()["state"].toString(), "overdue");
        EXPECT_EQ(listed[1].toObject()["tag"].toString(), "PT-1");
        EXPECT_EQ(listed[1].toObject()["state"].toString(), "due");
    }
    // Each assessment is a record of the station's, named by the run its JSON gives, and the
    // report can be a PDF.
    const QString run = CliHome::Object(bench.Run(impact))["run"].toString();
    int assessments = 0;
    for (const Json& r : CliHome::Read(bench.Records())) {
        if (JsonString(r, "change") == "impact assessed") {
            ++assessments;
            EXPECT_TRUE(JsonMember(r, "asked").is_object()) << "signed as a run is";
        }
    }
    EXPECT_EQ(assessments, 3);
    EXPECT_FALSE(run.isEmpty());
    const std::string pdf = (bench.Home() / "impact.pdf").string();
    ASSERT_EQ(bench
                  .Run({"impact", "--reference", "CAL-7", "--since", "2020-01-01", "--error",
                        "-0.02%", "--pdf", QString::fromStdString(pdf)})
                  .Exit,
              0);
    std::ifstream file(pdf);
    std::string head(4, '\0');
    file.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    EXPECT_EQ(
        bench.Run({"impact", "--reference", "CAL-7", "--since", "2020-01-01", "--error", "0.01"})
            .Exit,
        2)
        << "an error without its unit is not guessed";
}

} // namespace
} // namespace zx::test
