// A plant's records in one database, black-box through zentrix-cli against the suite's own
// PostgreSQL (tests/harness/postgres, started by the suite): stations forwarding and read back
// as one, a database that is down, slow or killed under a push, altered records found, and a
// role that may only insert and read.
#include "CliHome.h"
#include "RecordBook.h"

#include <libpq-fe.h>

#include <csignal>
#include <set>
#include <thread>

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
    Plant holder;
    holder.Run("BEGIN; LOCK TABLE zentrix_records IN ACCESS EXCLUSIVE MODE");
    const auto began = std::chrono::steady_clock::now();
    const Ran r = bench.Run({"--com", "34", "--full", "mode", "run"});
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(r.Exit, 0);
    EXPECT_LT(took, std::chrono::milliseconds(1200 + RecordBook::ForwardBound.count()))
        << "the settle, the change, and the forwarder's bound at most";
    holder.Run("ROLLBACK");
    EXPECT_EQ(bench.Run({"records", "--push"}).Exit, 0);
    Plant plant;
    EXPECT_EQ(plant.Rows("SELECT count(*) FROM zentrix_records")[0][0], "2");
}

TEST_F(PlantRecords, APushKilledHalfWayLosesNothingAndSendsNothingTwice) {
    Station bench("bench-1");
    {
        // A station's history, written before it forwarded.
        RecordBook book(bench.Records(), "zentrix-cli");
        for (int i = 0; i < 20000; ++i) {
            RecordPlace place;
            place.Port = "COM7";
            place.Context = {{"tag", "K-" + std::to_string(i % 50)}};
            book.WriteRun(place, {{"change", "verify configuration"}, {"outcome", "passed"}});
        }
        ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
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

} // namespace
} // namespace zx::test
