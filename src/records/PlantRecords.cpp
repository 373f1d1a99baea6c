// The plant's records in PostgreSQL, through libpq.
#include "PlantRecords.h"

#include "RecordBook.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace zx {
namespace {

constexpr std::size_t Batch = 5000; // lines a transaction
constexpr std::size_t Chunk = 1 << 20;
constexpr std::size_t MaxStationName = 64;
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
    // The database decides who writes what: a station's role is registered with its station's
    // name, and rows come in only through zentrix_append, which takes a row only from its own
    // station's role, only with its line's SHA-256 as its key, and only where it continues
    // that station's chain. Row-level security keeps a direct INSERT out even where a role was
    // granted one before. A line the database cannot take for its content is set aside with
    // its reason, and the chain goes on through its digest.
    R"sql(CREATE TABLE zentrix_stations (
         role name PRIMARY KEY,
         station text NOT NULL UNIQUE CHECK (length(station) BETWEEN 1 AND 64));
       CREATE TABLE zentrix_chains (
         station text PRIMARY KEY,
         month_file text NOT NULL,
         lines bigint NOT NULL,
         chained boolean NOT NULL,
         last_key text NOT NULL);
       CREATE TABLE zentrix_set_aside (
         id bigint PRIMARY KEY DEFAULT nextval('zentrix_records_id_seq'),
         key text NOT NULL UNIQUE,
         station text NOT NULL,
         month_file text NOT NULL,
         line text NOT NULL,
         reason text NOT NULL,
         received timestamptz NOT NULL DEFAULT now());
       CREATE INDEX zentrix_set_aside_station ON zentrix_set_aside (station, month_file, id);
       CREATE TABLE zentrix_identity (id text NOT NULL);
       INSERT INTO zentrix_identity
         SELECT md5(random()::text || clock_timestamp()::text || pg_backend_pid()::text);
       ALTER TABLE zentrix_records ADD COLUMN prev text;
       UPDATE zentrix_records SET prev = record->>'prev';
       CREATE INDEX zentrix_records_port ON zentrix_records (port, time);
       CREATE INDEX zentrix_records_chain ON zentrix_records (station, month_file, id);
       INSERT INTO zentrix_chains (station, month_file, lines, chained, last_key)
         SELECT DISTINCT ON (station) station, month_file,
                (SELECT count(*) FROM zentrix_records o
                  WHERE o.station = r.station AND o.month_file = r.month_file),
                EXISTS (SELECT 1 FROM zentrix_records o
                         WHERE o.station = r.station AND o.seq IS NOT NULL), key
           FROM zentrix_records r ORDER BY station, month_file DESC, id DESC;
       ALTER TABLE zentrix_records ENABLE ROW LEVEL SECURITY;
       CREATE POLICY zentrix_read ON zentrix_records FOR SELECT USING (true);
       -- A row as the plant keeps it: the line, its JSON, and the fields a reader filters by,
       -- each bounded.
       CREATE FUNCTION zentrix_keep(k text, st text, m text, s bigint, p text, line text,
                                    r jsonb) RETURNS void
         LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $f$
       BEGIN
         INSERT INTO zentrix_records (key, station, station_user, time, program, port, tag,
             work_order, run, change, outcome, month_file, seq, prev, line, record)
           VALUES (k, st, left(coalesce(r->>'user', 'unknown'), 200),
             coalesce((r->>'time')::timestamptz, 'epoch'), left(r->>'program', 200),
             left(r->>'port', 200), left(r->>'tag', 200), left(r->>'order', 200),
             left(r->>'run', 200), left(r->>'change', 200), left(r->>'outcome', 200), m, s, p,
             line, r);
       END $f$;
       REVOKE ALL ON FUNCTION zentrix_keep(text, text, text, bigint, text, text, jsonb) FROM PUBLIC;
       CREATE FUNCTION zentrix_append_rows(keys text[], months text[], lines text[],
                                           careful boolean)
         RETURNS TABLE (n integer, outcome text)
         LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $f$
       DECLARE
         me text; owner boolean; i integer; r jsonb; st text; s bigint; p text; m text;
         why text; had boolean;
         -- The chain of the station at hand, kept here while its rows come, written once.
         cs text; cm text; cl bigint; cc boolean; ck text; known boolean := false;
       BEGIN
         SELECT z.station INTO me FROM zentrix_stations z WHERE z.role = session_user;
         SELECT pg_has_role(session_user, c.relowner, 'MEMBER') INTO owner
           FROM pg_class c WHERE c.oid = 'zentrix_records'::regclass;
         IF me IS NULL AND NOT owner THEN
           RAISE EXCEPTION 'the role % is not a station of this plant (zentrix_stations)',
             session_user USING ERRCODE = '42501';
         END IF;
         FOR i IN 1 .. coalesce(array_length(lines, 1), 0) LOOP
           n := i;
           m := months[i];
           IF keys[i] IS DISTINCT FROM ('sha256:' || encode(sha256(convert_to(lines[i], 'UTF8')), 'hex')) THEN
             RAISE EXCEPTION 'row %: its key is not the SHA-256 of its line', i
               USING ERRCODE = '42501';
           END IF;
           IF EXISTS (SELECT 1 FROM zentrix_records z WHERE z.key = keys[i])
              OR EXISTS (SELECT 1 FROM zentrix_set_aside a WHERE a.key = keys[i]) THEN
             outcome := 'had';
             RETURN NEXT;
             CONTINUE;
           END IF;
           why := NULL;
           IF careful THEN
             BEGIN
               r := lines[i]::jsonb;
             EXCEPTION WHEN others THEN
               r := NULL;
               why := SQLERRM;
             END;
           ELSE
             r := lines[i]::jsonb; -- a line it cannot read sends the batch the careful way
           END IF;
           IF r IS NOT NULL AND jsonb_typeof(r) <> 'object' THEN
             r := NULL;
             why := 'not a record';
           END IF;
           -- A line the database cannot read as JSON still names its station in its text.
           st := coalesce(r->>'machine', substring(lines[i] from '"machine":"([^"\\]*)"'), me);
           IF st IS NULL OR (me IS NOT NULL AND st IS DISTINCT FROM me) THEN
             RAISE EXCEPTION 'row %: a line of station "%" is refused from the role of station "%"',
               i, left(coalesce(st, '?'), 64), coalesce(me, session_user) USING ERRCODE = '42501';
           END IF;
           IF NOT known OR cs IS DISTINCT FROM st THEN
             IF known THEN
               UPDATE zentrix_chains SET month_file = cm, lines = cl, chained = cc, last_key = ck
                 WHERE station = cs;
             END IF;
             SELECT c.month_file, c.lines, c.chained, c.last_key INTO cm, cl, cc, ck
               FROM zentrix_chains c WHERE c.station = st FOR UPDATE;
             had := FOUND;
             IF NOT had THEN
               INSERT INTO zentrix_chains (station, month_file, lines, chained, last_key)
                 VALUES (st, m, 0, false, '');
               cm := NULL;
               cl := 0;
               cc := false;
               ck := NULL;
             END IF;
             cs := st;
             known := true;
           END IF;
           s := CASE WHEN jsonb_typeof(r->'seq') = 'number' THEN (r->>'seq')::bigint END;
           p := r->>'prev';
           IF cm IS NOT NULL AND m < cm THEN
             RAISE EXCEPTION 'row %: out of chain: month % after %', i, m, cm
               USING ERRCODE = '42501';
           END IF;
           IF r IS NOT NULL AND s IS NULL AND cc THEN
             RAISE EXCEPTION 'row %: out of chain: a line without its place after the chain began', i
               USING ERRCODE = '42501';
           END IF;
           IF s IS NOT NULL AND ck IS NOT NULL AND (p IS DISTINCT FROM ck OR
                s <> CASE WHEN m = cm THEN cl + 1 ELSE 1 END) THEN
             RAISE EXCEPTION 'row %: out of chain: line % of % does not follow line % of % (its prev is not the last row''s key)',
               i, s, m, cl, cm USING ERRCODE = '42501';
           END IF;
           IF r IS NOT NULL THEN
             IF careful THEN
               BEGIN
                 PERFORM zentrix_keep(keys[i], st, m, s, p, lines[i], r);
               EXCEPTION WHEN data_exception THEN
                 why := SQLERRM;
               END;
             ELSE
               PERFORM zentrix_keep(keys[i], st, m, s, p, lines[i], r);
             END IF;
           END IF;
           IF why IS NOT NULL THEN
             INSERT INTO zentrix_set_aside (key, station, month_file, line, reason)
               VALUES (keys[i], st, m, lines[i], why);
             outcome := 'aside: ' || why;
             RETURN NEXT;
           END IF;
           cl := CASE WHEN cm = m THEN cl + 1 ELSE 1 END;
           cm := m;
           cc := cc OR s IS NOT NULL;
           ck := keys[i];
         END LOOP;
         IF known THEN
           UPDATE zentrix_chains SET month_file = cm, lines = cl, chained = cc, last_key = ck
             WHERE station = cs;
         END IF;
       END $f$;
       -- Rows the fast way; where one cannot be read or kept, the whole batch again row by row,
       -- each such line set aside with its reason. A refusal (a forged or out-of-chain row) is
       -- no data error and ends the batch either way.
       CREATE FUNCTION zentrix_append(keys text[], months text[], lines text[])
         RETURNS TABLE (n integer, outcome text)
         LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $f$
       BEGIN
         BEGIN
           RETURN QUERY SELECT * FROM zentrix_append_rows(keys, months, lines, false);
         EXCEPTION WHEN data_exception THEN
           RETURN QUERY SELECT * FROM zentrix_append_rows(keys, months, lines, true);
         END;
       END $f$;
       REVOKE ALL ON FUNCTION zentrix_append_rows(text[], text[], text[], boolean) FROM PUBLIC;
       REVOKE ALL ON FUNCTION zentrix_append(text[], text[], text[]) FROM PUBLIC;
       GRANT EXECUTE ON FUNCTION zentrix_append(text[], text[], text[]) TO PUBLIC;)sql",
    // The questions after the fact read one kind of record over years: the checks.
    R"(CREATE INDEX zentrix_records_change ON zentrix_records (change, time);)",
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
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : R(std::exchange(other.R, nullptr)) {}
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

// The statement under way on a connection is cancelled from a thread of its own: libpq's cancel
// waits for the server to hang up, which a frozen server never does, and nothing of the
// program may wait for that.
void CancelSoon(PGconn* c) {
    PGcancel* cancel = PQgetCancel(c);
    if (cancel == nullptr) {
        return;
    }
    std::thread([cancel] {
        char said[256];
        PQcancel(cancel, said, sizeof said);
        PQfreeCancel(cancel);
    }).detach();
}

// Waits for the next result of the statement sent, without ever blocking for good: the socket
// is polled in short steps, and stop() (a signal, a run's end) abandons the statement within
// one. nullopt when stopped or the connection is gone, with the reason.
std::optional<Result> NextResult(PGconn* c, const std::function<bool()>& stop, std::string& problem,
                                 bool& done) {
    done = false;
    for (;;) {
        // What is buffered is taken first: more is read from the socket only when a result
        // needs it, so that a long answer streams at the reader's pace (reading ahead would
        // buffer the whole answer and move it at every row).
        if (PQisBusy(c) == 0) {
            PGresult* r = PQgetResult(c);
            if (r == nullptr) {
                done = true;
                return std::nullopt;
            }
            return Result(r);
        }
        if (stop()) {
            CancelSoon(c);
            problem = "ended by a signal";
            return std::nullopt;
        }
        pollfd p{PQsocket(c), POLLIN, 0};
        poll(&p, 1, 100);
        if (PQconsumeInput(c) != 1) {
            problem = Said(c);
            return std::nullopt;
        }
    }
}

// Sends a statement and takes all its results: true when every one was ok.
bool Run(PGconn* c, const std::string& sql, const std::vector<std::string>& params,
         const std::function<bool()>& stop, std::string& problem,
         const std::function<void(const Result&)>& each = {}) {
    std::vector<const char*> values;
    for (const std::string& v : params) {
        values.push_back(v.c_str());
    }
    // Without parameters, a script of several statements (a schema's step) is one text.
    const int sent = values.empty()
                         ? PQsendQuery(c, sql.c_str())
                         : PQsendQueryParams(c, sql.c_str(), static_cast<int>(values.size()),
                                             nullptr, values.data(), nullptr, nullptr, 0);
    if (sent != 1) {
        problem = Said(c);
        return false;
    }
    bool ok = true;
    for (;;) {
        bool done = false;
        auto r = NextResult(c, stop, problem, done);
        if (done) {
            return ok;
        }
        if (!r) {
            return false;
        }
        if (!r->Ok()) {
            if (ok) {
                problem = Said(c);
            }
            ok = false;
        } else if (each) {
            each(*r);
        }
    }
}

bool Exec(PGconn* c, const char* sql, std::string& problem, const std::function<bool()>& stop) {
    return Run(c, sql, {}, stop, problem);
}

// A connection string is checked before it is used, and never said back: it may hold a
// password, and a message that echoes it would show it on the terminal and in logs.
bool Parsable(const std::string& conninfo, std::string& problem) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        problem = "the plant's database is named by something that is no libpq connection "
                  "string or URI (ZENTRIX_RECORDS_DB or the station file's recordsDatabase); "
                  "it is not repeated here, since it may hold a password";
        return false;
    }
    PQconninfoFree(options);
    return true;
}

// Connects within a few seconds, and stops trying at once when asked (a program ending);
// never asks for a password: libpq's own files hold it. The network is watched (keepalives, a
// user time-out), so that a server gone silent is noticed.
bool Connect(Connection& connection, const std::string& conninfo, std::string& problem,
             const std::function<bool()>& stop, bool reading = false) {
    if (!Parsable(conninfo, problem)) {
        return false;
    }
    const char* keys[] = {"dbname",           "application_name", "connect_timeout",
                          "keepalives",       "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", nullptr};
    const char* values[] = {conninfo.c_str(), "zentrix", "5", "1", "10", "5", "3",
                            "30000",          nullptr};
    connection.C = PQconnectStartParams(keys, values, 1);
    if (connection.C == nullptr) {
        problem = "the plant's database cannot be reached: out of memory";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;
         state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED;) {
        if (stop() || std::chrono::steady_clock::now() > deadline) {
            problem = stop() ? "ended by a signal" : "the plant's database did not answer in time";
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
    // A read of a year streams for as long as it takes; a push's statement is bounded.
    return Exec(connection.C,
                reading ? "SET statement_timeout = 0" : "SET statement_timeout = '20s'", problem,
                stop);
}

int SchemaVersion(PGconn* c, const std::function<bool()>& stop) {
    int version = -1;
    std::string ignored;
    Run(c,
        "SELECT CASE WHEN to_regclass('zentrix_schema') IS NULL THEN 0 ELSE "
        "(SELECT coalesce(max(version), 0) FROM zentrix_schema) END",
        {}, stop, ignored, [&](const Result& r) {
            if (PQntuples(r.R) == 1) {
                version = std::atoi(PQgetvalue(r.R, 0, 0));
            }
        });
    return version;
}

// Makes or upgrades the schema, once, whoever else starts at the same moment. A role that may
// only insert and read finds it made already and changes nothing. A schema newer than this
// program is refused by name: its rules are not this program's to guess.
bool EnsureSchema(PGconn* c, std::string& problem, const std::function<bool()>& stop) {
    const int latest = static_cast<int>(std::size(Migrations));
    const int current = SchemaVersion(c, stop);
    if (current > latest) {
        problem = "the plant's database has schema " + std::to_string(current) +
                  " of the records, newer than this program's " + std::to_string(latest) +
                  ": update zentrix on this station";
        return false;
    }
    if (current == latest) {
        return true;
    }
    if (!Exec(c, "BEGIN", problem, stop)) {
        return false;
    }
    const std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(SchemaLock) + ")";
    bool ok = Exec(c, lock.c_str(), problem, stop) &&
              Exec(c, "CREATE TABLE IF NOT EXISTS zentrix_schema (version integer NOT NULL)",
                   problem, stop);
    int version = 0;
    if (ok) {
        ok = Run(c, "SELECT coalesce(max(version), 0) FROM zentrix_schema", {}, stop, problem,
                 [&](const Result& r) { version = std::atoi(PQgetvalue(r.R, 0, 0)); });
    }
    for (int step = version; ok && step < latest; ++step) {
        ok = Exec(c, Migrations[step], problem, stop) &&
             Exec(c,
                  ("INSERT INTO zentrix_schema VALUES (" + std::to_string(step + 1) + ")").c_str(),
                  problem, stop);
    }
    if (!ok) {
        std::string ignored;
        Exec(c, "ROLLBACK", ignored, stop);
        problem = "the plant's database has no schema of this program's and it cannot be made: " +
                  problem;
        return false;
    }
    return Exec(c, "COMMIT", problem, stop);
}

// Which database this is: the identity its schema drew when it was made. A cursor kept for
// another database says nothing of this one.
std::string DatabaseIdentity(PGconn* c, const std::function<bool()>& stop) {
    std::string id, ignored;
    Run(c, "SELECT id FROM zentrix_identity LIMIT 1", {}, stop, ignored, [&](const Result& r) {
        if (PQntuples(r.R) == 1) {
            id = PQgetvalue(r.R, 0, 0);
        }
    });
    return id;
}

std::filesystem::path CursorOf(const std::filesystem::path& month) {
    return month.string() + ".sent";
}

// How far a month has gone to a database: "offset identity"; an older cursor has no identity.
struct Cursor {
    std::uint64_t At = 0;
    std::string Database;
};

Cursor ReadCursor(const std::filesystem::path& month) {
    std::ifstream in(CursorOf(month));
    Cursor c;
    in >> c.At;
    in >> c.Database;
    return c;
}

bool WriteCursor(const std::filesystem::path& month, std::uint64_t at, const std::string& database,
                 std::string& problem) {
    std::error_code error;
    const bool existed = std::filesystem::exists(CursorOf(month), error);
    auto f = RecordFile::Open(CursorOf(month), true, problem);
    const std::string text = std::to_string(at) + " " + database + "\n";
    if (!f || !f->Truncate(0) || !f->WriteAt(0, text) || !f->Sync()) {
        problem = "cannot keep the forwarding cursor " + CursorOf(month).string();
        return false;
    }
    if (!existed) {
        SyncFolder(month.parent_path());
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

// Whether an offset falls just after a line's end (or at the month's start).
bool OnLineBoundary(RecordFile& month, std::uint64_t at) {
    if (at == 0) {
        return true;
    }
    std::string byte;
    return at <= month.Size() && month.ReadAt(at - 1, 1, byte) && byte == "\n";
}

// The offset after a month's first `lines` lines (its end where it has fewer).
std::uint64_t OffsetAfter(RecordFile& month, std::uint64_t lines) {
    std::uint64_t at = 0, counted = 0;
    if (lines == 0) {
        return 0;
    }
    LinesFrom(month, 0, [&](const std::string&, std::uint64_t after) {
        at = after;
        return ++counted < lines;
    });
    return at;
}

// A value in COPY's text format: backslash, tab and line breaks escaped.
std::string CopyField(const std::string& text) {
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

// A month's line as a COPY row of the incoming table: the key, the month and the line; the
// database takes the rest from the line itself.
std::string CopyRow(const std::string& line, const std::string& month) {
    return Sha256(line) + '\t' + CopyField(month) + '\t' + CopyField(line) + '\n';
}

// Sends rows in one transaction: into a table of this session's, then through the plant's
// zentrix_append, which checks each against its station and chain; what it took, had already,
// or set aside.
bool SendRows(PGconn* c, const std::string& rows, std::size_t count, const std::string& month,
              const std::function<bool()>& stop, Pushed& sent, std::string& problem) {
    if (!Exec(c, "BEGIN", problem, stop) ||
        !Exec(c,
              "CREATE TEMP TABLE IF NOT EXISTS zentrix_incoming (n bigserial, key text, "
              "month_file text, line text) ON COMMIT DELETE ROWS",
              problem, stop)) {
        return false;
    }
    if (PQsendQuery(c, "COPY zentrix_incoming (key, month_file, line) FROM STDIN") != 1) {
        problem = Said(c);
        return false;
    }
    {
        bool done = false;
        auto start = NextResult(c, stop, problem, done);
        if (!start || PQresultStatus(start->R) != PGRES_COPY_IN) {
            problem = problem.empty() ? Said(c) : problem;
            return false;
        }
    }
    if (PQputCopyData(c, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(c, nullptr) != 1) {
        problem = Said(c);
        return false;
    }
    bool copied = true;
    for (;;) {
        bool done = false;
        auto r = NextResult(c, stop, problem, done);
        if (done) {
            break;
        }
        if (!r) {
            return false;
        }
        copied &= r->Ok();
    }
    std::vector<std::pair<int, std::string>> outcomes;
    const bool appended =
        copied &&
        Run(c,
            "SELECT n, outcome FROM zentrix_append("
            "(SELECT array_agg(key ORDER BY n) FROM zentrix_incoming), "
            "(SELECT array_agg(month_file ORDER BY n) FROM zentrix_incoming), "
            "(SELECT array_agg(line ORDER BY n) FROM zentrix_incoming))",
            {}, stop, problem, [&](const Result& r) {
                for (int i = 0; i < PQntuples(r.R); ++i) {
                    outcomes.emplace_back(std::atoi(PQgetvalue(r.R, i, 0)), PQgetvalue(r.R, i, 1));
                }
            });
    if (!appended || !Exec(c, "COMMIT", problem, stop)) {
        problem = copied ? "the plant's database refused " + month + ": " + problem : Said(c);
        std::string ignored;
        Exec(c, "ROLLBACK", ignored, stop);
        return false;
    }
    std::uint64_t had = 0;
    for (const auto& [n, outcome] : outcomes) {
        if (outcome == "had") {
            ++had;
        } else if (outcome.starts_with("aside: ")) {
            sent.SetAside.push_back(month + " row " + std::to_string(n) +
                                    " of this push: " + outcome.substr(7));
        }
    }
    sent.AlreadyThere += had;
    sent.Forwarded += count - had;
    return true;
}

} // namespace

namespace {

// The station file, where it can be trusted: owned by its user (or root), written by nobody
// else, and, where it names a database, read by nobody else either (a connection string may
// hold a password). The fix is said with the refusal.
Json StationFile(std::string* problem = nullptr) {
    return ReadStationFile(SystemConfigFolder() / "zentrix" / "station.json",
                           {static_cast<unsigned>(::geteuid()), 0U}, problem);
}

} // namespace

Json ReadStationFile(const std::filesystem::path& file, const std::vector<unsigned>& owners,
                     std::string* problem) {
    struct stat st = {};
    if (::lstat(file.c_str(), &st) != 0) {
        return Json::object();
    }
    const auto refuse = [&](const std::string& why) {
        if (problem != nullptr) {
            *problem = file.string() + " " + why;
        }
        return Json::object();
    };
    if (!S_ISREG(st.st_mode)) {
        return refuse("is not a plain file: it is not used");
    }
    if (std::find(owners.begin(), owners.end(), static_cast<unsigned>(st.st_uid)) == owners.end()) {
        return refuse(owners == std::vector<unsigned>{0U}
                          ? "does not belong to root: it is not used (chown root " + file.string() +
                                ")"
                          : "belongs to another user: it is not used");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return refuse("may be written by others: it is not used (chmod go-w " + file.string() +
                      ")");
    }
    for (const std::filesystem::path& folder :
         {file.parent_path(), file.parent_path().parent_path()}) {
        struct stat f = {};
        if (::stat(folder.c_str(), &f) == 0 && (f.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            (f.st_mode & S_ISVTX) == 0) {
            return refuse("lies in " + folder.string() +
                          ", which others may write: it is not used (chmod go-w " +
                          folder.string() + ")");
        }
    }
    std::ifstream in(file);
    Json station = Json::parse(in, nullptr, false);
    if (station.is_discarded() || !station.is_object()) {
        return refuse("is not a JSON object: it is not used");
    }
    if (!JsonString(station, "recordsDatabase").empty() &&
        (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        return refuse("names the plant's database and may be read by others: it is not used "
                      "(chmod 600 " +
                      file.string() + ")");
    }
    return station;
}

std::string StationName() {
    std::string name;
    if (const char* given = std::getenv("ZENTRIX_STATION"); given != nullptr && given[0] != '\0') {
        name = given;
    } else {
        name = JsonString(StationFile(), "station");
    }
    if (name.empty()) {
        name = SystemMachineName();
    }
    // A station's name is a short word in every record and row: a longer one is cut at a whole
    // character.
    if (name.size() > MaxStationName) {
        std::size_t cut = MaxStationName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

Json StationSigning(std::string* problem) {
    // The administrator's file speaks for every account at the station; one that cannot be
    // trusted is said, and the strictest policy holds meanwhile: reasons asked, nobody approves.
    struct stat st = {};
    if (::lstat(SystemStationFile, &st) == 0) {
        std::string why;
        const Json system = ReadStationFile(SystemStationFile, {0U}, &why);
        if (!why.empty()) {
            if (problem != nullptr) {
                *problem = why;
            }
            return Json{{"reasons", true}};
        }
        const Json signing = JsonMember(system, "signing");
        return signing.is_object() ? signing : Json::object();
    }
    const Json signing = JsonMember(StationFile(problem), "signing");
    return signing.is_object() ? signing : Json::object();
}

bool StationAsksReasons() {
    const Json signing = StationSigning();
    const Json& reasons = JsonMember(signing, "reasons");
    return reasons.is_boolean() && reasons.get<bool>();
}

std::string StationDatabase(std::string* problem) {
    if (const char* db = std::getenv("ZENTRIX_RECORDS_DB"); db != nullptr && db[0] != '\0') {
        return db;
    }
    return JsonString(StationFile(problem), "recordsDatabase");
}

Owed OwedLines(const std::filesystem::path& folder) {
    Owed owed;
    for (const auto& month : Months(folder)) {
        std::string problem;
        const auto f = RecordFile::Open(month, false, problem);
        if (!f) {
            continue;
        }
        const Cursor cursor = ReadCursor(month);
        const std::uint64_t from =
            cursor.At <= f->Size() && OnLineBoundary(*f, cursor.At) ? cursor.At : 0;
        LinesFrom(*f, from, [&](const std::string&, std::uint64_t) {
            if (owed.Lines++ == 0) {
                owed.Oldest = month.filename().string();
            }
            return true;
        });
    }
    return owed;
}

Pushed PushOwed(const std::filesystem::path& folder, const std::string& conninfo,
                const std::function<bool()>& stop, std::string& problem) {
    Pushed pushed;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return pushed;
    }
    // One pusher at a time per station: another one's push goes on, this one is not needed.
    auto guard = RecordFile::Open(folder / "forward.lock", true, problem);
    const std::atomic<bool> never{false};
    if (!guard || !guard->Lock(std::chrono::steady_clock::now(), never, problem)) {
        problem.clear();
        return pushed;
    }
    Connection connection;
    if (!Connect(connection, conninfo, problem, stop) ||
        !EnsureSchema(connection.C, problem, stop)) {
        return pushed;
    }
    const std::string database = DatabaseIdentity(connection.C, stop);
    const std::string station = StationName();
    for (const auto& month : Months(folder)) {
        const auto f = RecordFile::Open(month, false, problem);
        if (!f) {
            break;
        }
        const std::string name = month.filename().string();
        Cursor cursor = ReadCursor(month);
        // A cursor kept for another database, or one that no longer falls where a line ends
        // (a month restored from a backup, cut or grown otherwise), is found again from what
        // this database holds of the month: a line it has already costs a resend, never a
        // loss.
        if ((!cursor.Database.empty() && cursor.Database != database) ||
            !OnLineBoundary(*f, cursor.At)) {
            std::uint64_t held = 0;
            std::string why;
            Run(connection.C,
                "SELECT (SELECT count(*) FROM zentrix_records WHERE station = $1 AND "
                "month_file = $2) + (SELECT count(*) FROM zentrix_set_aside WHERE station = $1 "
                "AND month_file = $2)",
                {station, name}, stop, why,
                [&](const Result& r) { held = std::strtoull(PQgetvalue(r.R, 0, 0), nullptr, 10); });
            cursor.At = OffsetAfter(*f, held);
        }
        std::string rows;
        std::size_t count = 0;
        std::uint64_t upTo = cursor.At;
        const auto send = [&] {
            if (count == 0) {
                return true;
            }
            if (!SendRows(connection.C, rows, count, name, stop, pushed, problem) ||
                !WriteCursor(month, upTo, database, problem)) {
                return false;
            }
            rows.clear();
            count = 0;
            return true;
        };
        bool ok = true;
        LinesFrom(*f, cursor.At, [&](const std::string& line, std::uint64_t after) {
            rows += CopyRow(line, name);
            upTo = after;
            if (++count == Batch) {
                ok = send();
            }
            return ok && !stop();
        });
        if (!ok || !send() || stop()) {
            break;
        }
        if (cursor.Database != database && upTo == cursor.At) {
            WriteCursor(month, upTo, database, problem); // this database's cursor from now on
        }
    }
    return pushed;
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
        const Pushed pushed = PushOwed(Folder_, Conninfo_, stopping, problem);
        for (const std::string& aside : pushed.SetAside) {
            std::fprintf(stderr, "%s: the plant's database set a record aside: %s\n",
                         Program_.c_str(), aside.c_str());
        }
        if (!problem.empty() && !Stop_ && !std::exchange(Told_, true)) {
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
        // A bounded time to send what is owed; then the statement under way is abandoned
        // (within a poll's step), and what is left stays owed for the next run or records
        // --push.
        Changed_.wait_for(lock, bound, [this] { return Finished_; });
    }
    Stop_ = true;
    Changed_.notify_all();
    Thread_.join();
}

std::string ReadPlant(const std::string& conninfo, const RecordReader::Window& window,
                      const RecordReader::Only& only, const std::string& port,
                      const std::function<bool(const std::string&, const Json&)>& take,
                      const std::function<bool()>& stop) {
    Connection connection;
    std::string problem;
    if (!Connect(connection, conninfo, problem, stop, true)) {
        return problem;
    }
    const std::string since = window.Since ? UtcText(*window.Since) : "";
    const std::string until = window.Until ? UtcText(*window.Until) : "";
    const char* values[] = {only.Tag.c_str(),
                            only.Order.c_str(),
                            only.Run.c_str(),
                            port.c_str(),
                            since.empty() ? nullptr : since.c_str(),
                            until.empty() ? nullptr : until.c_str(),
                            only.Change.c_str()};
    // Each filter its own index; the whole answer streamed row by row, with no time-out on a
    // long read, and a stop abandons it within a moment.
    const char* sql =
        "SELECT line FROM zentrix_records WHERE ($1 = '' OR tag = $1) AND ($2 = '' OR "
        "work_order = $2) AND ($3 = '' OR run = $3) AND ($4 = '' OR port = $4) AND ($5::text "
        "IS NULL OR time >= $5::timestamptz) AND ($6::text IS NULL OR time < $6::timestamptz) "
        "AND ($7 = '' OR change = $7) ORDER BY time, station, month_file, seq, id";
    if (PQsendQueryParams(connection.C, sql, 7, nullptr, values, nullptr, nullptr, 0) != 1 ||
        PQsetSingleRowMode(connection.C) != 1) {
        return "the plant's records cannot be read: " + Said(connection.C);
    }
    bool stopped = false;
    for (;;) {
        bool done = false;
        auto row = NextResult(connection.C, stop, problem, done);
        if (done) {
            break;
        }
        if (!row) {
            return problem == "ended by a signal"
                       ? problem
                       : "the plant's records cannot be read: " + problem;
        }
        if (!row->Ok()) {
            if (stopped) {
                continue; // the cancel asked for below
            }
            return "the plant's records cannot be read: " + Said(connection.C);
        }
        if (stopped || PQresultStatus(row->R) != PGRES_SINGLE_TUPLE) {
            continue;
        }
        const std::string line = PQgetvalue(row->R, 0, 0);
        const Json record = Json::parse(line, nullptr, false);
        if (!record.is_discarded() && !take(line, record)) {
            stopped = true;
            CancelSoon(connection.C);
            return {};
        }
    }
    return {};
}

namespace {

// One month's rows of a station in the plant, streamed in the order they were taken, a few
// thousand at a time: what --verify --db holds in memory, whatever the month's size.
class PlantMonth {
public:
    PlantMonth(PGconn* c, const std::string& station, const std::string& month,
               const std::function<bool()>& stop)
        : C_(c), Stop_(stop) {
        Ok_ = Exec(C_, "BEGIN", Problem, stop) &&
              Run(C_,
                  "DECLARE zentrix_month NO SCROLL CURSOR FOR SELECT key, line, seq, prev, id "
                  "FROM (SELECT id, key, line, seq, prev FROM zentrix_records WHERE station = $1 "
                  "AND month_file = $2 UNION ALL SELECT id, key, line, NULL, NULL FROM "
                  "zentrix_set_aside WHERE station = $1 AND month_file = $2) rows ORDER BY id",
                  {station, month}, stop, Problem);
    }
    ~PlantMonth() {
        std::string ignored;
        Exec(C_, "ROLLBACK", ignored, Stop_);
    }
    struct Row {
        std::string Key, Line, Seq, Prev;
    };
    // The next row; nullopt at the end or on a problem (then Problem says it).
    std::optional<Row> Next() {
        if (!Ok_) {
            return std::nullopt;
        }
        if (At_ == Rows_.size()) {
            Rows_.clear();
            At_ = 0;
            Ok_ =
                Run(C_, "FETCH 5000 FROM zentrix_month", {}, Stop_, Problem, [&](const Result& r) {
                    for (int i = 0; i < PQntuples(r.R); ++i) {
                        Rows_.push_back({PQgetvalue(r.R, i, 0), PQgetvalue(r.R, i, 1),
                                         PQgetvalue(r.R, i, 2), PQgetvalue(r.R, i, 3)});
                    }
                });
            if (!Ok_ || Rows_.empty()) {
                return std::nullopt;
            }
        }
        return Rows_[At_++];
    }
    std::string Problem;

private:
    PGconn* C_;
    std::function<bool()> Stop_;
    bool Ok_ = false;
    std::vector<Row> Rows_;
    std::size_t At_ = 0;
};

} // namespace

std::string ComparePlant(const std::filesystem::path& folder, const std::string& conninfo,
                         std::uint64_t& compared, std::string& problem,
                         const std::function<bool()>& stop) {
    Connection connection;
    if (!Connect(connection, conninfo, problem, stop, true)) {
        return {};
    }
    compared = 0;
    const std::string station = StationName();
    // Every month either side holds: a month emptied or removed here is still the plant's.
    std::map<std::string, std::filesystem::path> months;
    for (const auto& month : Months(folder)) {
        months[month.filename().string()] = month;
    }
    if (!Run(connection.C,
             "SELECT DISTINCT month_file FROM zentrix_records WHERE station = $1 UNION SELECT "
             "DISTINCT month_file FROM zentrix_set_aside WHERE station = $1",
             {station}, stop, problem, [&](const Result& r) {
                 for (int i = 0; i < PQntuples(r.R); ++i) {
                     months.emplace(PQgetvalue(r.R, i, 0), std::filesystem::path());
                 }
             })) {
        problem = "the plant's records cannot be read: " + problem;
        return {};
    }
    const std::string database = DatabaseIdentity(connection.C, stop);
    std::string lastKey; // the plant's chain runs across months
    for (const auto& [name, path] : months) {
        const std::string here = (path.empty() ? folder / name : path).string();
        std::unique_ptr<RecordFile> f;
        if (!path.empty()) {
            f = RecordFile::Open(path, false, problem);
            if (!f) {
                return {};
            }
        }
        const Cursor cursor = path.empty() ? Cursor{} : ReadCursor(path);
        PlantMonth plant(connection.C, station, name, stop);
        std::uint64_t number = 0;
        std::string found;
        const auto plantRow = [&](std::uint64_t at) -> std::optional<PlantMonth::Row> {
            auto row = plant.Next();
            if (!row) {
                return row;
            }
            // The plant's own copy first: a row whose line no longer gives its key was altered
            // there; a chained row that does not name the row before it was put out of place.
            if (Sha256(row->Line) != row->Key) {
                found = here + ":" + std::to_string(at) +
                        ": the plant's copy of this line was altered (its text no longer gives "
                        "its key)";
            } else if (!row->Prev.empty() && !lastKey.empty() && row->Prev != lastKey &&
                       row->Seq != "") {
                found = here + ":" + std::to_string(at) +
                        ": the plant's chain is broken before this line (a row removed, "
                        "inserted or reordered there)";
            }
            lastKey = row->Key;
            return row;
        };
        if (f) {
            LinesFrom(*f, 0, [&](const std::string& line, std::uint64_t after) {
                ++number;
                const auto row = plantRow(number);
                if (!found.empty()) {
                    return false;
                }
                if (!row) {
                    if (!plant.Problem.empty()) {
                        return false;
                    }
                    if (after <= cursor.At &&
                        (cursor.Database.empty() || cursor.Database == database)) {
                        found = here + ":" + std::to_string(number) +
                                ": not in the plant's records (forwarded, yet the plant lacks "
                                "it: removed there, or altered on this disk)";
                    }
                    return false; // the rest is owed, not forwarded yet
                }
                ++compared;
                if (row->Key != Sha256(line)) {
                    found = here + ":" + std::to_string(number) +
                            ": differs from the plant's copy (altered on this disk, or the "
                            "chain recomputed here)";
                    return false;
                }
                return true;
            });
        }
        if (found.empty() && plant.Problem.empty()) {
            // What the plant holds beyond this station's lines: cut or removed here.
            if (const auto more = plantRow(number + 1); more && found.empty()) {
                found = here + ":" + std::to_string(number + 1) +
                        ": in the plant's copy, but no longer on this station (" +
                        (f ? "the month was cut here" : "the month was removed here") + ")";
            }
        }
        if (!plant.Problem.empty()) {
            problem = "the plant's records cannot be read: " + plant.Problem;
            return {};
        }
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

} // namespace zx
