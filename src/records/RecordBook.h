#pragma once

#include "ChangeRecord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zx {

class RecordForwarder;

// The record of every change made to a module: one JSON line per change in a file per month
// (YYYY-MM.jsonl, by UTC) in the records folder, private to its user. A line is written whole
// or not at all. Lines are written by a thread of their own, so that neither a slow disk nor
// another program holding the month's lock ever delays the line to the module or the window:
// Write() only queues. A line that could not be written is kept with the reason, for its
// program to say; none is dropped in silence.
class RecordBook {
public:
    // program: who writes ("zentrix", "zentrix-cli"); the user and the machine are the
    // system's.
    RecordBook(std::filesystem::path folder, std::string program);
    // Waits for the lines still queued, at most FlushBound.
    ~RecordBook();
    RecordBook(const RecordBook&) = delete;
    RecordBook& operator=(const RecordBook&) = delete;

    const std::filesystem::path& Folder() const { return Folder_; }

    // Queues the record of a request and how it ended.
    void Write(const RecordPlace& place, const Request& request, const RecordOutcome& outcome);
    // Queues the record of a whole run on one module (see RunRecordLine).
    void WriteRun(const RecordPlace& place, const Json& body);
    // Queues a line as it is (without its newline).
    void Post(std::string line);

    // Waits until every queued line is written or given up, at most bound; stop() cuts the wait
    // short (a signal). True when nothing is left queued.
    bool Flush(std::chrono::milliseconds bound, const std::function<bool()>& stop = {});
    // Lines not written (given up, or still queued once the wait ended, or still on a disk that
    // had not finished it), each with its reason, taken once.
    struct Unwritten {
        std::string Line;
        std::string Reason;
    };
    std::vector<Unwritten> TakeUnwritten();
    // The reason of the first line not written since the last call; empty when none.
    std::string TakeNewProblem();

    // Appends a line now, on the caller's thread; false with the reason in problem.
    bool Append(const std::string& line, std::string& problem);

    // The user's records folder: $XDG_DATA_HOME/zentrix/records (~/.local/share when unset);
    // on Windows %APPDATA%\zentrix\records.
    static std::filesystem::path DefaultFolder();

    // How long a line waits for another writer's lock on its month before it is given up.
    static constexpr std::chrono::milliseconds LockBound{3000};
    static constexpr std::chrono::milliseconds FlushBound{5000};
    // After a signal the lines already queued still get this long: an append takes a moment,
    // and a change the module made is not lost for a prompt end; only another writer's lock
    // is waited for no longer.
    static constexpr std::chrono::milliseconds SignalGrace{1000};
    // At the end, what the plant's database is owed is forwarded this long at most; the rest
    // stays owed on the station (records --push, or the next run).
    static constexpr std::chrono::milliseconds ForwardBound{2000};
    // The most the writer takes into one cycle (a group commit).
    static constexpr std::size_t GroupLines = 512;
    static constexpr std::size_t GroupBytes = 1 << 20;

private:
    void Run();
    bool Append(const std::filesystem::path& month, const std::vector<std::string>& lines,
                std::string& problem);
    std::filesystem::path MonthFile(const std::string& line) const;
    // A line the month's file did not take, kept beside it where that can be done: the reason,
    // with where the line is kept.
    std::string KeptAside(const std::string& line, const std::string& problem);

    std::filesystem::path Folder_;
    std::string Program_;
    std::string User_;
    std::string Machine_;

    std::mutex Mutex_;
    std::condition_variable Changed_;
    std::deque<std::string> Queue_;
    // The line taken from the queue while it is written, for Flush to name when the disk does
    // not finish it in time.
    // The lines the writer has taken from the queue and not yet confirmed on the disk: all
    // that waited for one month, written under one lock with one sync.
    std::vector<std::string> InFlight_;
    bool InFlightSaid_ = false;
    bool Closing_ = false;
    std::atomic<bool> GiveUp_{false};
    std::vector<Unwritten> Unwritten_;
    std::string NewProblem_;
    std::unique_ptr<RecordForwarder> Forwarder_; // where the station forwards to a database
    std::thread Writer_;
};

// The system's side of a record (one file per system): who and where, and the append itself.
std::string SystemUserName();
std::string SystemMachineName();
std::filesystem::path SystemDataFolder();
// The user's configuration folder: $XDG_CONFIG_HOME (~/.config when unset); %APPDATA% on Windows.
std::filesystem::path SystemConfigFolder();
// Makes a file just made in the folder durable: its name is on the disk too (a new month, a
// cursor, lines held aside). False where the system could not tell.
bool SyncFolder(const std::filesystem::path& folder);
// Why the records folder cannot be trusted (another user's, writable by others, not a folder),
// or empty; make: creates it, private, where it is missing.
std::string RecordsFolderProblem(const std::filesystem::path& folder, bool make);
// Appends the line and its newline to the file under the writers' lock, waited for until the
// deadline or until giveUp. A whole record left without its newline gets it; a tail that is no
// whole record is cut off and kept beside the file (its name + ".cut"); lines held aside while
// another program held the lock (its name + ".held") go in first. On a short write the file is
// cut back to where it was. False with the reason in problem.
bool AppendWholeLine(const std::filesystem::path& file, const std::string& line,
                     std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>& giveUp, std::string& problem);
// The same for lines that waited together, in their order: one lock, one write and one sync
// for all (a group commit); on any failure none of them is taken as written.
bool AppendWholeLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                      std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>& giveUp, std::string& problem);
// Keeps a line the month's file could not take beside it (its name + ".held"), where readers
// find it and the next writer takes it into the month.
bool KeepHeld(const std::filesystem::path& month, const std::string& line, std::string& problem);

} // namespace zx
