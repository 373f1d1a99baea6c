#pragma once

#include "Json.h"
#include "RecordReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zx {

// The plant's records: every station's record lines in one PostgreSQL database (libpq), one row
// per line with the station, time, program, port, tag, order, run, change and outcome beside
// the line itself and as jsonb. The station's own files stay the truth: a line is forwarded
// after it is in its month's file, in order, once (each line's digest is its key), and a cursor
// beside each month (its name + ".sent") says how far it has gone.

// The database the station forwards to: ZENTRIX_RECORDS_DB, else the station file's
// "recordsDatabase" (zentrix/station.json in the user's configuration folder); empty for none.
// A connection string or a libpq service name ("service=plant"); the password belongs in
// libpq's password file. A station file that others may write (or, naming a database, read)
// is not used, and problem says why and the fix.
std::string StationDatabase(std::string* problem = nullptr);

// The station's name in its records: ZENTRIX_STATION, else the station file's "station", else
// the machine's name.
std::string StationName();
// A station file read where it can be trusted: a plain file owned by one of owners (user ids),
// written by nobody else, in folders nobody else may write, and, where it names a database,
// read by nobody else; an empty object otherwise, and why (with the fix) in problem.
Json ReadStationFile(const std::filesystem::path& file, const std::vector<unsigned>& owners,
                     std::string* problem);
// Where a station's administrator keeps the policy for every account working at it, owned by
// root and written by nobody else.
inline constexpr const char* SystemStationFile = "/etc/zentrix/station.json";
// The station's signing policy: the "signing" member of SystemStationFile where that file is
// there (the strictest policy, and why in problem, where it cannot be trusted), else of the
// user's own station.json where it can be trusted; an empty object otherwise.
Json StationSigning(std::string* problem = nullptr);
// Whether the station asks a reason for every change to a module ("signing": {"reasons": true}).
bool StationAsksReasons();

// What a station has not forwarded yet: its lines past each month's cursor.
struct Owed {
    std::uint64_t Lines = 0;
    std::string Oldest; // the first owed line's month file
};
Owed OwedLines(const std::filesystem::path& folder);

// One push of the station's owed lines: connects, makes or upgrades the schema, sends each
// month's lines past its cursor in order, moving the cursor after each transaction; the
// database checks each line's station, key and place in the station's chain. A cursor kept for
// another database, or one off a line's end, is found again from what the database holds.
// stop() abandons the statement under way. Why it stopped short in problem.
struct Pushed {
    std::uint64_t Forwarded = 0;       // lines the database took
    std::uint64_t AlreadyThere = 0;    // lines it had (a resend)
    std::vector<std::string> SetAside; // lines it set aside for their content, with why
};
Pushed PushOwed(const std::filesystem::path& folder, const std::string& conninfo,
                const std::function<bool()>& stop, std::string& problem);

// Forwards in the background what the station's writers append: never on the line's path,
// never delaying a change; told after each append, and given a bounded time at the end.
class RecordForwarder {
public:
    RecordForwarder(std::filesystem::path folder, std::string conninfo, std::string program);
    ~RecordForwarder();
    RecordForwarder(const RecordForwarder&) = delete;
    RecordForwarder& operator=(const RecordForwarder&) = delete;

    // A line was appended: the next push sends it.
    void Nudge();
    // Pushes what is owed for at most bound, then stops; what is left stays owed.
    void Finish(std::chrono::milliseconds bound);

private:
    void Run();

    std::filesystem::path Folder_;
    std::string Conninfo_;
    std::string Program_;
    std::mutex Mutex_;
    std::condition_variable Changed_;
    bool Nudged_ = false;
    bool Closing_ = false;
    bool Finished_ = false;
    std::atomic<bool> Stop_{false};
    bool Told_ = false; // a problem is said once per program
    std::thread Thread_;
};

// The plant's records read as a station's are: the same filters, each record as its line and
// as JSON, oldest first. Returns why the reading stopped short; empty when all was read.
// The read streams with no time-out however long it is; stop() abandons it at once.
std::string ReadPlant(
    const std::string& conninfo, const RecordReader::Window& window, const RecordReader::Only& only,
    const std::string& port, const std::function<bool(const std::string&, const Json&)>& take,
    const std::function<bool()>& stop = [] { return false; });

// Compares the station's lines with the plant's copy both ways, month by month in the order
// the plant took them, a few thousand rows in memory at a time: every forwarded line against
// its row (same key, same text), every row of this station against the lines here (a row the
// station no longer has: a month cut, emptied or removed), and the plant's own rows against
// their keys and chain. The first difference, by its file and line; empty when they agree.
// compared counts the lines compared; lines past the cursors are owed, not compared.
std::string ComparePlant(
    const std::filesystem::path& folder, const std::string& conninfo, std::uint64_t& compared,
    std::string& problem, const std::function<bool()>& stop = [] { return false; });

} // namespace zx
