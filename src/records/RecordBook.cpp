#include "RecordBook.h"

#include "MonthIndex.h"
#include "PlantRecords.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace zx {
namespace {

constexpr std::size_t Block = 4096;

// The length of the file up to and with its last newline.
std::uint64_t WholeLinesEnd(RecordFile& f, std::uint64_t size) {
    std::uint64_t end = size;
    std::string block;
    while (end > 0) {
        const std::uint64_t start = end > Block ? end - Block : 0;
        if (!f.ReadAt(start, static_cast<std::size_t>(end - start), block) || block.empty()) {
            return size; // unreadable: leave the file as it is
        }
        if (const auto newline = block.rfind('\n'); newline != std::string::npos) {
            return start + newline + 1;
        }
        end = start;
    }
    return 0;
}

// Appends bytes at the end of a file of its own beside the records (".cut", ".held"), under the
// file's own lock, waited for a moment only.
bool AppendBeside(const std::filesystem::path& path, const std::string& bytes,
                  std::string& problem) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    const auto f = RecordFile::Open(path, true, problem);
    const std::atomic<bool> never{false};
    if (!f ||
        !f->Lock(std::chrono::steady_clock::now() + std::chrono::seconds(1), never, problem)) {
        return false;
    }
    if (!f->WriteAt(f->Size(), bytes) || !f->Sync()) {
        problem = "cannot write " + path.string() + ": " + f->Error();
        return false;
    }
    if (!existed) {
        SyncFolder(path.parent_path()); // a new file's name is as durable as its bytes
    }
    return true;
}

// A chained line without its place: what was held aside before it was taken in.
std::string Unchained(const std::string& line) {
    const std::size_t at = line.rfind(",\"seq\":");
    return at == std::string::npos ? line : line.substr(0, at) + "}";
}

// How many of the held lines the month already ends with: a writer that took them in and was
// stopped before it emptied the held file took them once; they are not taken twice.
std::size_t AlreadyTaken(RecordFile& month, std::uint64_t size,
                         const std::vector<std::string>& held) {
    if (held.empty() || size == 0) {
        return 0;
    }
    const std::uint64_t from = size > (1u << 20) ? size - (1u << 20) : 0;
    std::string tail;
    if (!month.ReadAt(from, static_cast<std::size_t>(size - from), tail)) {
        return 0;
    }
    std::vector<std::string> last;
    for (std::size_t begin = 0, nl; (nl = tail.find('\n', begin)) != std::string::npos;
         begin = nl + 1) {
        last.push_back(tail.substr(begin, nl - begin));
    }
    // The writer wrote the held lines and its own line behind them in one go.
    for (const std::size_t after : {std::size_t{1}, std::size_t{0}}) {
        if (last.size() < held.size() + after) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; same && i < held.size(); ++i) {
            same = Unchained(last[last.size() - after - held.size() + i]) == held[i];
        }
        if (same) {
            return held.size();
        }
    }
    return 0;
}

std::filesystem::path HeldBeside(const std::filesystem::path& month) {
    return month.string() + ".held";
}

// The lines kept aside while another program held the month's lock, taken into the month
// before the line that now gets it: they are older. The file of held lines is emptied.
bool TakeHeldLines(const std::filesystem::path& month, std::string& text, std::string& problem,
                   std::unique_ptr<RecordFile>& held) {
    std::error_code error;
    if (!std::filesystem::exists(HeldBeside(month), error)) {
        return true;
    }
    const std::atomic<bool> never{false};
    held = RecordFile::Open(HeldBeside(month), false, problem);
    if (!held ||
        !held->Lock(std::chrono::steady_clock::now() + std::chrono::seconds(1), never, problem)) {
        return false;
    }
    std::string lines;
    if (!held->ReadAt(0, static_cast<std::size_t>(held->Size()), lines)) {
        problem = "cannot read " + HeldBeside(month).string() + ": " + held->Error();
        return false;
    }
    lines.erase(lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1);
    text.insert(0, lines);
    return true;
}

// The digest of the last whole line of the month before this one in its folder: what a month's
// first line is chained to; "start" where there is none.
std::string PreviousMonthsLast(const std::filesystem::path& month) {
    std::error_code error;
    std::filesystem::path previous;
    for (const auto& entry : std::filesystem::directory_iterator(month.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 13 && name.ends_with(".jsonl") && name < month.filename().string() &&
            name > previous.filename().string()) {
            previous = entry.path();
        }
    }
    if (previous.empty()) {
        return "start";
    }
    if (const auto index = MonthIndex::Load(previous);
        index && index->Covered == std::filesystem::file_size(previous, error)) {
        return index->Last;
    }
    std::string problem;
    const auto f = RecordFile::Open(previous, false, problem);
    if (!f) {
        return "start";
    }
    const std::uint64_t end = WholeLinesEnd(*f, f->Size());
    if (end == 0) {
        return "start";
    }
    std::uint64_t from = end - 1;
    std::string c;
    while (from > 0 && f->ReadAt(from - 1, 1, c) && c != "\n") {
        --from;
    }
    std::string last;
    f->ReadAt(from, static_cast<std::size_t>(end - 1 - from), last);
    return Sha256(last);
}

} // namespace

bool AppendWholeLine(const std::filesystem::path& file, const std::string& line,
                     std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>& giveUp, std::string& problem) {
    return AppendWholeLines(file, {line}, deadline, giveUp, problem);
}

bool AppendWholeLines(const std::filesystem::path& file, const std::vector<std::string>& added,
                      std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>& giveUp, std::string& problem) {
    std::error_code error;
    const bool existed = std::filesystem::exists(file, error);
    const auto f = RecordFile::Open(file, true, problem);
    // Writers of both programs append to the same month, one at a time; a writer that holds
    // the lock for ever is waited for only so long.
    if (!f || !f->Lock(deadline, giveUp, problem)) {
        return false;
    }
    std::uint64_t size = f->Size();
    if (const std::uint64_t whole = WholeLinesEnd(*f, size); whole != size) {
        std::string tail;
        const bool read = f->ReadAt(whole, static_cast<std::size_t>(size - whole), tail);
        std::string why;
        if (read && tail.starts_with('{') && Json::accept(tail)) {
            // A whole record that only lacks its newline is kept, and given it.
            if (f->WriteAt(size, "\n")) {
                size += 1;
            }
        } else if (AppendBeside(file.string() + ".cut", tail + '\n', why) && f->Truncate(whole)) {
            size = whole; // a writer died in the middle of its line: its part is kept aside
        }
    }
    // The lines held aside while another program held the lock go in first: they are older.
    std::string held;
    std::unique_ptr<RecordFile> heldFile;
    if (!TakeHeldLines(file, held, problem, heldFile)) {
        return false;
    }
    std::vector<std::string> lines;
    for (std::size_t from = 0, nl; (nl = held.find('\n', from)) != std::string::npos;
         from = nl + 1) {
        lines.push_back(held.substr(from, nl - from));
    }
    if (AlreadyTaken(*f, size, lines) == lines.size() && !lines.empty()) {
        lines.clear(); // taken in by a writer that stopped before it emptied them
    }
    lines.insert(lines.end(), added.begin(), added.end());
    // Each line chained to the one before it, the month's first to the month before.
    auto index = MonthIndex::CatchUp(file, *f, problem);
    if (!index) {
        return false;
    }
    std::string prev = index->Lines == 0 ? PreviousMonthsLast(file) : index->Last;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::string>> written;
    for (const std::string& l : lines) {
        const std::string chained = ChainedLine(l, index->Lines + written.size() + 1, prev);
        written.emplace_back(size + text.size(), chained);
        text += chained + '\n';
        prev = Sha256(chained);
    }
    if (!f->WriteAt(size, text)) {
        problem = "cannot write " + file.string() + ": " + f->Error();
        // A full disk took part of the lines: the part goes, the lines before stay.
        if (!f->Truncate(size)) {
            problem += " (a part of the line may remain; it is never read)";
        }
        return false;
    }
    if (!f->Sync()) {
        problem = "cannot write " + file.string() + ": " + f->Error();
        return false;
    }
    if (!existed) {
        SyncFolder(file.parent_path()); // a new month's name is as durable as its lines
    }
    if (heldFile) {
        heldFile->Truncate(0); // in the month now: taken out of the lines held aside
        heldFile->Sync();
    }
    // The index follows the month; one left behind is caught up by the next writer.
    std::string indexProblem;
    for (const auto& [offset, l] : written) {
        if (!index->Add(offset, l, indexProblem)) {
            break;
        }
    }
    index->Sync(indexProblem);
    return true;
}

bool KeepHeld(const std::filesystem::path& month, const std::string& line, std::string& problem) {
    return AppendBeside(HeldBeside(month), line + '\n', problem);
}

RecordBook::RecordBook(std::filesystem::path folder, std::string program)
    : Folder_(std::move(folder)), Program_(std::move(program)), User_(SystemUserName()),
      Machine_(StationName()) {
    // A station of a plant forwards what it writes; the station's own files stay the truth.
    std::string refused;
    if (const std::string database = StationDatabase(&refused); !database.empty()) {
        Forwarder_ = std::make_unique<RecordForwarder>(Folder_, database, Program_);
        Forwarder_->Nudge(); // what an earlier run left owed goes first
    } else if (!refused.empty()) {
        // The records stay on this station, owed; the plant's copy is not given up in silence.
        std::fprintf(stderr, "%s: records are not forwarded: %s\n", Program_.c_str(),
                     refused.c_str());
    }
}

RecordBook::~RecordBook() {
    Flush(FlushBound);
    {
        const std::lock_guard lock(Mutex_);
        Closing_ = true;
    }
    GiveUp_ = true;
    Changed_.notify_all();
    if (Writer_.joinable()) {
        Writer_.join();
    }
    if (Forwarder_) {
        Forwarder_->Finish(ForwardBound);
    }
    // What never reached the file is said where a person or a log sees it, line and all.
    for (const Unwritten& u : TakeUnwritten()) {
        std::fprintf(stderr, "%s: a record was not written (%s): %s\n", Program_.c_str(),
                     u.Reason.c_str(), u.Line.c_str());
    }
}

void RecordBook::Write(const RecordPlace& place, const Request& request,
                       const RecordOutcome& outcome) {
    RecordPlace full = place;
    full.User = User_;
    full.Machine = Machine_;
    full.Program = Program_;
    Post(RecordLine(full, request, outcome));
}

void RecordBook::WriteRun(const RecordPlace& place, const Json& body) {
    RecordPlace full = place;
    full.User = User_;
    full.Machine = Machine_;
    full.Program = Program_;
    Post(RunRecordLine(full, body));
}

void RecordBook::Post(std::string line) {
    {
        const std::lock_guard lock(Mutex_);
        Queue_.push_back(std::move(line));
        if (!Writer_.joinable()) {
            Writer_ = std::thread([this] { Run(); });
        }
    }
    Changed_.notify_all();
}

void RecordBook::Run() {
    std::unique_lock lock(Mutex_);
    for (;;) {
        Changed_.wait(lock, [this] { return Closing_ || !Queue_.empty(); });
        if (Queue_.empty()) {
            return; // closing, nothing left
        }
        // Every line that waits for the same month goes in one cycle, in the order posted: many
        // modules' lines cost one lock, one write and one sync, not one each.
        const std::filesystem::path month = MonthFile(Queue_.front());
        std::size_t bytes = 0;
        while (!Queue_.empty() && InFlight_.size() < GroupLines && bytes < GroupBytes &&
               MonthFile(Queue_.front()) == month) {
            bytes += Queue_.front().size();
            InFlight_.push_back(std::move(Queue_.front()));
            Queue_.pop_front();
        }
        const std::vector<std::string> lines = InFlight_;
        lock.unlock();
        std::string problem;
        const bool written = Append(month, lines, problem);
        std::vector<Unwritten> aside;
        if (!written) {
            for (const std::string& line : lines) {
                aside.push_back({line, KeptAside(line, problem)});
            }
        }
        if (written && Forwarder_) {
            Forwarder_->Nudge();
        }
        lock.lock();
        InFlight_.clear();
        InFlightSaid_ = false;
        if (!written) {
            if (NewProblem_.empty()) {
                NewProblem_ = problem;
            }
            for (Unwritten& u : aside) {
                Unwritten_.push_back(std::move(u));
            }
        }
        Changed_.notify_all();
    }
}

bool RecordBook::Flush(std::chrono::milliseconds bound, const std::function<bool()>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(Mutex_);
    for (;;) {
        if (Queue_.empty() && InFlight_.empty()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline || (stop && stop())) {
            break;
        }
        // Short steps, so that a signal is seen within a moment.
        Changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    // The writer gives up the line it waits with, and whatever still waits is the caller's to
    // say.
    GiveUp_ = true;
    std::deque<std::string> late = std::exchange(Queue_, {});
    if (NewProblem_.empty() && !late.empty()) {
        NewProblem_ = "not written in time";
    }
    // Kept aside without holding the queue: a writer of new lines is never kept waiting.
    lock.unlock();
    std::vector<Unwritten> aside;
    for (std::string& line : late) {
        std::string why = KeptAside(line, "not written in time");
        aside.push_back({std::move(line), std::move(why)});
    }
    lock.lock();
    for (Unwritten& u : aside) {
        Unwritten_.push_back(std::move(u));
    }
    if (Changed_.wait_for(lock, LockBound, [this] { return InFlight_.empty(); })) {
        GiveUp_ = false; // later lines are written as usual
    } else if (!std::exchange(InFlightSaid_, true)) {
        // The disk has not finished the lines the writer holds. Whether they reach the month is
        // not known now, and what is not known is never taken as written.
        for (const std::string& line : InFlight_) {
            Unwritten_.push_back({line, "not confirmed written in time (the disk of " +
                                            MonthFile(line).string() +
                                            " has not finished it; it may yet be written)"});
        }
        if (NewProblem_.empty()) {
            NewProblem_ = "not written in time";
        }
    }
    return false;
}

std::vector<RecordBook::Unwritten> RecordBook::TakeUnwritten() {
    const std::lock_guard lock(Mutex_);
    return std::exchange(Unwritten_, {});
}

std::string RecordBook::TakeNewProblem() {
    const std::lock_guard lock(Mutex_);
    return std::exchange(NewProblem_, {});
}

std::filesystem::path RecordBook::MonthFile(const std::string& line) const {
    // The month of the record's own time, which leads the line: {"time":"2026-12-...
    const std::string key = "{\"time\":\"";
    const std::string month =
        line.starts_with(key) ? line.substr(key.size(), 7) : UtcNow().substr(0, 7);
    return Folder_ / (month + ".jsonl");
}

bool RecordBook::Append(const std::string& line, std::string& problem) {
    return Append(MonthFile(line), {line}, problem);
}

bool RecordBook::Append(const std::filesystem::path& month, const std::vector<std::string>& lines,
                        std::string& problem) {
    if (problem = RecordsFolderProblem(Folder_, true); !problem.empty()) {
        return false;
    }
    return AppendWholeLines(month, lines, std::chrono::steady_clock::now() + LockBound, GiveUp_,
                            problem);
}

std::string RecordBook::KeptAside(const std::string& line, const std::string& problem) {
    // Not in the month's file, yet not lost either: beside it, for the next writer to take in
    // and for every reader meanwhile. Still said: the month's file lacks it for now.
    if (!RecordsFolderProblem(Folder_, false).empty()) {
        return problem;
    }
    std::string why;
    if (!KeepHeld(MonthFile(line), line, why)) {
        return problem;
    }
    return problem + "; kept aside in " + HeldBeside(MonthFile(line)).string() +
           " until the month's file can be written";
}

std::filesystem::path RecordBook::DefaultFolder() {
    return SystemDataFolder() / "zentrix" / "records";
}

} // namespace zx
