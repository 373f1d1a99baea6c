// The plant's records in PostgreSQL, through libpq.
#include "PlantRecords.h"

#include "RecordBook.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace zx {
namespace {

constexpr std::size_t Batch = 5000; // lines a transaction
constexpr std::size_t Chunk = 1 << 20;
constexpr long long SchemaLock = 0x7A656E747269; // "zentri": one schema change at a time

// The schema, version by version; each step runs once, in one transaction.
const char* const Migrations[] = {
    R"(CREATE TABLE zentrix_records (
         id bigserial PRIMARY KEY,
         key text NOT NULL UNIQUE,
         station text NOT NULL,
         station_user text NOT NULL,
         time timestamptz NOT NULL,
         program text, port text, tag text, work_order text, run text,
         change text, outcome text,
         month_file text NOT NULL,
         seq bigint,
         line text NOT NULL,
         record jsonb NOT NULL,
         received timestamptz NOT NULL DEFAULT now());
       CREATE INDEX zentrix_records_tag ON zentrix_records (tag, time);
       CREATE INDEX zentrix_records_order ON zentrix_records (work_order, time);
       CREATE INDEX zentrix_records_time ON zentrix_records (time);
       CREATE INDEX zentrix_records_run ON zentrix_records (run);
       CREATE INDEX zentrix_records_station ON zentrix_records (station, month_file, seq);)",
};

struct Connection {
    PGconn* C = nullptr;
    ~Connection() {
        if (C != nullptr) {
            PQfinish(C);
        }
    }
};

struct Result {
    PGresult* R = nullptr;
    explicit Result(PGresult* r) : R(r) {}
    ~Result() {
        if (R != nullptr) {
            PQclear(R);
        }
    }
    bool Ok() const {
        const auto s = PQresultStatus(R);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
    }
};

std::string Said(PGconn* c) {
    std::string text = PQerrorMessage(c);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool Exec(PGconn* c, const char* sql, std::string& problem) {
    const Result r(PQexec(c, sql));
    if (!r.Ok()) {
        problem = Said(c);
        return false;
    }
    return true;
}

// Connects within a few seconds, and stops trying at once when asked (a program ending);
// never asks for a password: libpq's own files hold it.
bool Connect(
    Connection& connection, const std::string& conninfo, std::string& problem,
    const std::function<bool()>& stop = [] { return false; }) {
    const char* keys[] = {"dbname", "application_name", nullptr};
    const char* values[] = {conninfo.c_str(), "zentrix", nullptr};
    connection.C = PQconnectStartParams(keys, values, 1);
    if (connection.C == nullptr) {
        problem = "the plant's database cannot be reached: out of memory";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;
         state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED;) {
        if (stop() || std::chrono::steady_clock::now() > deadline) {
            problem = "the plant's database did not answer in time";
            return false;
        }
        pollfd p{PQsocket(connection.C),
                 static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (p.fd >= 0 && poll(&p, 1, 50) == 0) {
            continue;
        }
        state = PQconnectPoll(connection.C);
    }
    if (PQstatus(connection.C) != CONNECTION_OK) {
        problem = "the plant's database cannot be reached: " + Said(connection.C);
        return false;
    }
    // The server's notices ("already exists, skipping") are nobody's business on a terminal.
    const PQnoticeProcessor quiet = [](void*, const char*) {};
    PQsetNoticeProcessor(connection.C, quiet, nullptr);
    return Exec(connection.C, "SET statement_timeout = '20s'", problem);
}

// Makes or upgrades the schema, once, whoever else starts at the same moment. A role that may
// only insert and read finds it made already and changes nothing.
bool EnsureSchema(PGconn* c, std::string& problem) {
    const int latest = static_cast<int>(std::size(Migrations));
    {
        const Result current(
            PQexec(c, "SELECT CASE WHEN to_regclass('zentrix_schema') IS NULL THEN 0 ELSE "
                      "(SELECT coalesce(max(version), 0) FROM zentrix_schema) END"));
        if (current.Ok() && PQntuples(current.R) == 1 &&
            std::atoi(PQgetvalue(current.R, 0, 0)) >= latest) {
            return true;
        }
    }
    if (!Exec(c, "BEGIN", problem)) {
        return false;
    }
    const std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(SchemaLock) + ")";
    bool ok =
        Exec(c, lock.c_str(), problem) &&
        Exec(c, "CREATE TABLE IF NOT EXISTS zentrix_schema (version integer NOT NULL)", problem);
    int version = 0;
    if (ok) {
        const Result v(PQexec(c, "SELECT coalesce(max(version), 0) FROM zentrix_schema"));
        ok = v.Ok();
        version = ok ? std::atoi(PQgetvalue(v.R, 0, 0)) : 0;
    }
    for (int step = version; ok && step < latest; ++step) {
        ok = Exec(c, Migrations[step], problem) &&
             Exec(c,
                  ("INSERT INTO zentrix_schema VALUES (" + std::to_string(step + 1) + ")").c_str(),
                  problem);
    }
    if (!ok) {
        std::string ignored;
        Exec(c, "ROLLBACK", ignored);
        problem = "the plant's database has no schema of this program's and it cannot be made: " +
                  problem;
        return false;
    }
    return Exec(c, "COMMIT", problem);
}

std::filesystem::path CursorOf(const std::filesystem::path& month) {
    return month.string() + ".sent";
}

std::uint64_t ReadCursor(const std::filesystem::path& month) {
    std::ifstream in(CursorOf(month));
    std::uint64_t at = 0;
    in >> at;
    return at;
}

bool WriteCursor(const std::filesystem::path& month, std::uint64_t at, std::string& problem) {
    auto f = RecordFile::Open(CursorOf(month), true, problem);
    const std::string text = std::to_string(at) + "\n";
    if (!f || !f->Truncate(0) || !f->WriteAt(0, text) || !f->Sync()) {
        problem = "cannot keep the forwarding cursor " + CursorOf(month).string();
        return false;
    }
    return true;
}

std::vector<std::filesystem::path> Months(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> months;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 13 && name.ends_with(".jsonl")) {
            months.push_back(entry.path());
        }
    }
    std::sort(months.begin(), months.end());
    return months;
}

// The whole lines of a month past an offset, each with the offset after it.
template <typename Take> void LinesFrom(RecordFile& month, std::uint64_t from, Take take) {
    const std::uint64_t size = month.Size();
    std::string pending, block;
    std::uint64_t at = from;
    for (std::uint64_t read = from; read < size; read += Chunk) {
        if (!month.ReadAt(read, Chunk, block) || block.empty()) {
            return;
        }
        std::size_t begin = 0;
        for (std::size_t nl = block.find('\n'); nl != std::string::npos;
             nl = block.find('\n', begin)) {
            pending.append(block, begin, nl - begin);
            at += pending.size() + 1;
            if (!take(pending, at)) {
                return;
            }
            pending.clear();
            begin = nl + 1;
        }
        pending.append(block, begin, std::string::npos);
    }
}

// A value in COPY's text format: backslash, tab and line breaks escaped; empty as null where
// asked.
std::string CopyField(const std::string& text, bool emptyIsNull = true) {
    if (text.empty() && emptyIsNull) {
        return "\\N";
    }
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A month's lines as COPY rows of the incoming table.
std::string CopyRow(const std::string& line, const std::string& month) {
    const Json r = Json::parse(line, nullptr, false);
    const Json& seq = JsonMember(r, "seq");
    return CopyField(Sha256(line)) + '\t' + CopyField(JsonString(r, "machine", "unknown")) + '\t' +
           CopyField(JsonString(r, "user", "unknown")) + '\t' +
           CopyField(JsonString(r, "time", "1970-01-01T00:00:00Z")) + '\t' +
           CopyField(JsonString(r, "program")) + '\t' + CopyField(JsonString(r, "port")) + '\t' +
           CopyField(JsonString(r, "tag")) + '\t' + CopyField(JsonString(r, "order")) + '\t' +
           CopyField(JsonString(r, "run")) + '\t' + CopyField(JsonString(r, "change")) + '\t' +
           CopyField(JsonString(r, "outcome")) + '\t' + CopyField(month) + '\t' +
           (seq.is_number_unsigned() ? std::to_string(seq.get<std::uint64_t>()) : "\\N") + '\t' +
           CopyField(line, false) + '\n';
}

// Sends rows in one transaction: into a table of this session's, then into the plant's records,
// in the station's order, each key once.
bool SendRows(PGconn* c, const std::string& rows, std::string& problem) {
    static const char* const Columns =
        "key, station, station_user, time, program, port, tag, work_order, run, change, "
        "outcome, month_file, seq, line";
    if (!Exec(c, "BEGIN", problem) ||
        !Exec(c,
              "CREATE TEMP TABLE IF NOT EXISTS zentrix_incoming (n bigserial, key text, "
              "station text, station_user text, time timestamptz, program text, port text, "
              "tag text, work_order text, run text, change text, outcome text, month_file "
              "text, seq bigint, line text) ON COMMIT DELETE ROWS",
              problem)) {
        return false;
    }
    const std::string copy = std::string("COPY zentrix_incoming (") + Columns + ") FROM STDIN";
    {
        const Result start(PQexec(c, copy.c_str()));
        if (PQresultStatus(start.R) != PGRES_COPY_IN) {
            problem = Said(c);
            return false;
        }
    }
    if (PQputCopyData(c, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(c, nullptr) != 1) {
        problem = Said(c);
        return false;
    }
    for (PGresult* r; (r = PQgetResult(c)) != nullptr;) {
        const Result done(r);
        if (!done.Ok()) {
            problem = Said(c);
            std::string ignored;
            Exec(c, "ROLLBACK", ignored);
            return false;
        }
    }
    const std::string insert = std::string("INSERT INTO zentrix_records (") + Columns +
                               ", record) SELECT " + Columns +
                               ", line::jsonb FROM zentrix_incoming ORDER BY n "
                               "ON CONFLICT (key) DO NOTHING";
    if (!Exec(c, insert.c_str(), problem) || !Exec(c, "COMMIT", problem)) {
        std::string ignored;
        Exec(c, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

std::mutex CancelMutex;
PGcancel* Cancel = nullptr; // the statement under way, for a stop from another thread

} // namespace

namespace {

Json StationFile() {
    const std::filesystem::path file = SystemConfigFolder() / "zentrix" / "station.json";
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return Json::object();
    }
    std::ifstream in(file);
    return Json::parse(in, nullptr, false);
}

} // namespace

std::string StationName() {
    if (const char* name = std::getenv("ZENTRIX_STATION"); name != nullptr && name[0] != '\0') {
        return name;
    }
    const std::string named = JsonString(StationFile(), "station");
    return named.empty() ? SystemMachineName() : named;
}

std::string StationDatabase() {
    if (const char* db = std::getenv("ZENTRIX_RECORDS_DB"); db != nullptr && db[0] != '\0') {
        return db;
    }
    return JsonString(StationFile(), "recordsDatabase");
}

Owed OwedLines(const std::filesystem::path& folder) {
    Owed owed;
    for (const auto& month : Months(folder)) {
        std::string problem;
        const auto f = RecordFile::Open(month, false, problem);
        if (!f) {
            continue;
        }
        const std::uint64_t cursor = ReadCursor(month);
        LinesFrom(*f, cursor, [&](const std::string&, std::uint64_t) {
            if (owed.Lines++ == 0) {
                owed.Oldest = month.filename().string();
            }
            return true;
        });
    }
    return owed;
}

std::uint64_t PushOwed(const std::filesystem::path& folder, const std::string& conninfo,
                       const std::function<bool()>& stop, std::string& problem) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return 0;
    }
    // One pusher at a time per station: another one's push goes on, this one is not needed.
    auto guard = RecordFile::Open(folder / "forward.lock", true, problem);
    const std::atomic<bool> never{false};
    if (!guard || !guard->Lock(std::chrono::steady_clock::now(), never, problem)) {
        problem.clear();
        return 0;
    }
    Connection connection;
    if (!Connect(connection, conninfo, problem, stop) || !EnsureSchema(connection.C, problem)) {
        return 0;
    }
    {
        const std::lock_guard lock(CancelMutex);
        Cancel = PQgetCancel(connection.C);
    }
    std::uint64_t sent = 0;
    for (const auto& month : Months(folder)) {
        const auto f = RecordFile::Open(month, false, problem);
        if (!f) {
            break;
        }
        std::uint64_t cursor = ReadCursor(month);
        std::string rows;
        std::size_t count = 0;
        std::uint64_t upTo = cursor;
        const auto send = [&] {
            if (count == 0) {
                return true;
            }
            if (!SendRows(connection.C, rows, problem) || !WriteCursor(month, upTo, problem)) {
                return false;
            }
            sent += count;
            rows.clear();
            count = 0;
            return true;
        };
        bool ok = true;
        LinesFrom(*f, cursor, [&](const std::string& line, std::uint64_t after) {
            rows += CopyRow(line, month.filename().string());
            upTo = after;
            if (++count == Batch) {
                ok = send();
            }
            return ok && !stop();
        });
        if (!ok || !send() || stop()) {
            break;
        }
    }
    const std::lock_guard lock(CancelMutex);
    PQfreeCancel(Cancel);
    Cancel = nullptr;
    return sent;
}

RecordForwarder::RecordForwarder(std::filesystem::path folder, std::string conninfo,
                                 std::string program)
    : Folder_(std::move(folder)), Conninfo_(std::move(conninfo)), Program_(std::move(program)),
      Thread_([this] { Run(); }) {}

RecordForwarder::~RecordForwarder() {
    Finish(std::chrono::milliseconds(0));
}

void RecordForwarder::Nudge() {
    {
        const std::lock_guard lock(Mutex_);
        Nudged_ = true;
    }
    Changed_.notify_all();
}

void RecordForwarder::Run() {
    for (;;) {
        {
            std::unique_lock lock(Mutex_);
            Changed_.wait(lock, [this] { return Nudged_ || Closing_; });
            if (!Nudged_ && Closing_) {
                break;
            }
            Nudged_ = false;
        }
        std::string problem;
        const auto stopping = [this] { return Stop_.load(); };
        PushOwed(Folder_, Conninfo_, stopping, problem);
        if (!problem.empty() && !std::exchange(Told_, true)) {
            // Said once: the changes were made and are on this station; they are forwarded
            // when the database answers again.
            std::fprintf(stderr,
                         "%s: records are not forwarded to the plant's database (%s); they stay "
                         "owed on this station (zentrix-cli records --push)\n",
                         Program_.c_str(), problem.c_str());
        }
        if (Stop_) {
            break;
        }
    }
    const std::lock_guard lock(Mutex_);
    Finished_ = true;
    Changed_.notify_all();
}

void RecordForwarder::Finish(std::chrono::milliseconds bound) {
    if (!Thread_.joinable()) {
        return;
    }
    {
        std::unique_lock lock(Mutex_);
        Closing_ = true;
        Changed_.notify_all();
        // A bounded time to send what is owed; then the statement under way is cancelled,
        // and what is left stays owed for the next run or records --push.
        Changed_.wait_for(lock, bound, [this] { return Finished_; });
    }
    Stop_ = true;
    {
        const std::lock_guard lock(CancelMutex);
        if (Cancel != nullptr) {
            char said[256];
            PQcancel(Cancel, said, sizeof said);
        }
    }
    Changed_.notify_all();
    Thread_.join();
}

std::string ReadPlant(const std::string& conninfo, const RecordReader::Window& window,
                      const RecordReader::Only& only, const std::string& port,
                      const std::function<bool(const std::string&, const Json&)>& take) {
    Connection connection;
    std::string problem;
    if (!Connect(connection, conninfo, problem)) {
        return problem;
    }
    const std::string since = window.Since ? UtcText(*window.Since) : "";
    const std::string until = window.Until ? UtcText(*window.Until) : "";
    const char* values[] = {only.Tag.c_str(),
                            only.Order.c_str(),
                            only.Run.c_str(),
                            port.c_str(),
                            since.empty() ? nullptr : since.c_str(),
                            until.empty() ? nullptr : until.c_str()};
    const char* sql =
        "SELECT line FROM zentrix_records WHERE ($1 = '' OR tag = $1) AND ($2 = '' OR "
        "work_order = $2) AND ($3 = '' OR run = $3) AND ($4 = '' OR port = $4) AND ($5::text "
        "IS NULL OR time >= $5::timestamptz) AND ($6::text IS NULL OR time < $6::timestamptz) "
        "ORDER BY time, station, month_file, seq, id";
    if (PQsendQueryParams(connection.C, sql, 6, nullptr, values, nullptr, nullptr, 0) != 1 ||
        PQsetSingleRowMode(connection.C) != 1) {
        return "the plant's records cannot be read: " + Said(connection.C);
    }
    bool stopped = false;
    for (PGresult* r; (r = PQgetResult(connection.C)) != nullptr;) {
        const Result row(r);
        if (!row.Ok()) {
            return "the plant's records cannot be read: " + Said(connection.C);
        }
        if (stopped || PQresultStatus(r) != PGRES_SINGLE_TUPLE) {
            continue;
        }
        const std::string line = PQgetvalue(r, 0, 0);
        const Json record = Json::parse(line, nullptr, false);
        if (!record.is_discarded() && !take(line, record)) {
            stopped = true;
            PGcancel* cancel = PQgetCancel(connection.C);
            char said[256];
            PQcancel(cancel, said, sizeof said);
            PQfreeCancel(cancel);
        }
    }
    return {};
}

std::string ComparePlant(const std::filesystem::path& folder, const std::string& conninfo,
                         std::uint64_t& compared, std::string& problem) {
    Connection connection;
    if (!Connect(connection, conninfo, problem)) {
        return {};
    }
    compared = 0;
    for (const auto& month : Months(folder)) {
        const auto f = RecordFile::Open(month, false, problem);
        if (!f) {
            return {};
        }
        const std::uint64_t cursor = ReadCursor(month);
        std::map<std::string, std::string> plant; // key, line
        const std::string name = month.filename().string();
        const std::string machine = StationName();
        const char* values[] = {machine.c_str(), name.c_str()};
        const Result rows(
            PQexecParams(connection.C,
                         "SELECT key, line FROM zentrix_records WHERE station = $1 AND "
                         "month_file = $2",
                         2, nullptr, values, nullptr, nullptr, 0));
        if (!rows.Ok()) {
            problem = "the plant's records cannot be read: " + Said(connection.C);
            return {};
        }
        for (int i = 0; i < PQntuples(rows.R); ++i) {
            plant.emplace(PQgetvalue(rows.R, i, 0), PQgetvalue(rows.R, i, 1));
        }
        std::uint64_t number = 0;
        std::string found;
        LinesFrom(*f, 0, [&](const std::string& line, std::uint64_t after) {
            ++number;
            if (after > cursor) {
                return false; // not forwarded yet
            }
            ++compared;
            if (plant.find(Sha256(line)) == plant.end()) {
                found = month.string() + ":" + std::to_string(number) +
                        ": not in the plant's records as it stands here (altered on this disk, "
                        "or never forwarded)";
                return false;
            }
            return true;
        });
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

} // namespace zx
