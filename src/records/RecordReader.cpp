/*
 * Reads the records folder. It parses ISO times into bounds, lists the month files a window
 * reaches, and hands each record that passes the filters to a callback. A month is read in one of
 * three ways: through its month index when the index covers the whole file, by a block search for
 * a change text, or line by line. Lines held aside in a month's ".held" file are read after their
 * month. Verify walks every month in order through ChainCheck and counts the held lines. When the
 * chain is clean, it re-reads each signed run and compares its RunDigest with the digest the
 * signature gives.
 */
#include "RecordReader.h"

#include "ChainCheck.h"

#include "MonthIndex.h"
#include "RecordBook.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

namespace zx {
namespace {

using Clock = std::chrono::system_clock;

// Digits at a place, exactly count of them.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // Every character must be a digit, which from_chars alone would not enforce: it accepts a
    // leading '-', so "-1" would parse. "20a4" fails here, and so does a field running past the
    // text's end.
    if (at + count > text.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return std::from_chars(text.data() + at, text.data() + at + count, value).ec == std::errc{};
}

// The first seven characters of UtcText. They are compared as text with the first seven characters
// of a month file's name, so a window's months select the file names.
std::string MonthOf(Clock::time_point time) {
    return UtcText(time).substr(0, 7);
}

} // namespace

// Accepts a date, then optionally THH:MM[:SS[.fraction]], then optionally Z or ±HH[:]MM; anything
// else gives nullopt. With upper set, the result is an exclusive end: a date alone becomes
// midnight of the next day, and a time gets one extra millisecond so records stamped at that
// instant still fall inside.
std::optional<Clock::time_point> ParseIsoTime(std::string_view text, bool upper) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Digits checks its own range, but text[4] and text[7] are read directly, so the size test
    // must pass before them; "||" evaluates left to right and keeps that order.
    if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Rejects dates whose parts are in range but not together, such as day 31 in a 30-day month or
    // day 29 outside a leap year.
    if (!date.ok()) {
        return std::nullopt;
    }
    std::size_t at = 10;
    std::chrono::milliseconds fraction{0};
    // Exactly ten characters means a date alone; such a text may carry neither a time nor an
    // offset.
    const bool dateOnly = at == text.size();
    if (!dateOnly) {
        if (text[at] != 'T' || !Digits(text, at + 1, 2, hour) || text.size() <= at + 3 ||
            text[at + 3] != ':' || !Digits(text, at + 4, 2, minute) || hour > 23 || minute > 59) {
            return std::nullopt;
        }
        at += 6;
        if (at < text.size() && text[at] == ':') {
            // Allows 60 so that a leap second is accepted.
            if (!Digits(text, at + 1, 2, second) || second > 60) {
                return std::nullopt;
            }
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                std::size_t end = at + 1;
                // Fraction digits weigh 100, 10 and 1 ms in turn; from the fourth digit on scale
                // is 0 and they add nothing. ".25" gives 200 + 50 = 250 ms, and ".1239" gives 123
                // ms.
                int scale = 100;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
                    fraction += std::chrono::milliseconds((text[end] - '0') * scale);
                    scale /= 10;
                    ++end;
                }
                if (end == at + 1) {
                    return std::nullopt;
                }
                at = end;
            }
        }
    }
    std::optional<std::chrono::minutes> offset;
    if (at < text.size()) {
        int oh = 0, om = 0;
        const char sign = text[at];
        // Z is accepted only as the very last character and only after a time.
        if (sign == 'Z' && at + 1 == text.size() && !dateOnly) {
            offset = std::chrono::minutes(0);
        } else if ((sign == '+' || sign == '-') && !dateOnly && Digits(text, at + 1, 2, oh) &&
                   oh < 24) {
            std::size_t end = at + 3;
            if (end < text.size() && text[end] == ':') {
                ++end;
            }
            // The minutes are required and the offset must end the text: "+05:30" and "+0530" both
            // give 330 minutes, while "+05" alone is refused.
            if (!Digits(text, end, 2, om) || om > 59 || end + 2 != text.size()) {
                return std::nullopt;
            }
            offset = std::chrono::minutes((sign == '-' ? -1 : 1) * (oh * 60 + om));
        } else {
            return std::nullopt;
        }
    }
    const auto days = std::chrono::sys_days(date) +
                      (dateOnly && upper ? std::chrono::days(1) : std::chrono::days(0));
    if (!dateOnly && upper) {
        fraction += std::chrono::milliseconds(1);
    }
    const auto clockTime =
        std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
    if (offset) {
        // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00 UTC.
        return Clock::time_point(days.time_since_epoch() + clockTime - *offset + fraction);
    }
    // A person's own clock: the local time of that day, summer time as it was then.
    const auto local = std::chrono::year_month_day(days);
    // Without an offset the time is local: mktime reads the fields in the process's time zone, and
    // tm_isdst = -1 lets it decide whether summer time applied. A result of -1 is taken as
    // failure.
    std::tm tm{};
    tm.tm_year = static_cast<int>(local.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(local.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(local.day()));
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return Clock::from_time_t(seconds) + fraction;
}

namespace {

// The month files of a folder within the window, oldest first ("" and "9999-99" for none).
std::string MonthFiles(const std::filesystem::path& folder, const std::string& first,
                       const std::string& last, std::vector<std::filesystem::path>& files) {
    // Only names of exactly 13 characters are taken: four digits, '-', two digits, then ".jsonl".
    // Their fixed width lets the months be compared as text and sorted as paths, oldest first. The
    // month number is not range-checked. An unreadable folder gives its reason.
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return "cannot read the records folder " + folder.string() + ": " + error.message();
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        int year = 0, month = 0;
        if (name.size() == 13 && name.ends_with(".jsonl") && Digits(name, 0, 4, year) &&
            name[4] == '-' && Digits(name, 5, 2, month)) {
            const std::string key = name.substr(0, 7);
            if (key >= first && key <= last) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return {};
}

bool Matches(const MonthIndex::Entry& e, const RecordReader::Only& only) {
    // An empty field of only matches anything; every field that is set must be equal.
    return (only.Tag.empty() || e.Tag == only.Tag) &&
           (only.Order.empty() || e.Order == only.Order) && (only.Run.empty() || e.Run == only.Run);
}

} // namespace

// Where text first lies in data between from and to; npos where it does not. glibc's memmem
// scans a year of records several times faster than a portable search.
using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;
static std::size_t Find(const std::string& data, std::size_t from, std::size_t to,
                        const std::string& text, const Searcher& searcher) {
#ifdef __GLIBC__
    (void)searcher;
    // Returns an offset from the start of data, not from `from`. Only the glibc branch uses text;
    // the other uses the prebuilt searcher.
    const void* found = ::memmem(data.data() + from, to - from, text.data(), text.size());
    return found == nullptr
               ? std::string::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
#else
    (void)text;
    const auto end = data.begin() + static_cast<std::ptrdiff_t>(to);
    const auto found = std::search(data.begin() + static_cast<std::ptrdiff_t>(from), end, searcher);
    return found == end ? std::string::npos : static_cast<std::size_t>(found - data.begin());
#endif
}

// The line breaks in data between from and to, found by memchr's wide steps.
static long Newlines(const std::string& data, std::size_t from, std::size_t to) {
    // Counts the '\n' bytes in [from, to).
    long n = 0;
    const char* p = data.data() + from;
    const char* const end = data.data() + to;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (p == nullptr) {
            break;
        }
        ++n;
        ++p;
    }
    return n;
}

// The lines of a file that hold a text, found in large blocks rather than line by line: a
// question about one kind of record passes over a year of others at the disk's pace. Each is
// given with its number and whether it ended in a newline; false once one of them said stop.
static bool EachLineWith(std::istream& in, const std::string& text,
                         const std::function<bool(const std::string&, long, bool)>& each) {
    // Reads in 4 MiB blocks. Only the whole lines of each block are searched, and the unfinished
    // tail is carried into the next round. number is the line number of data's first byte, so each
    // match can be numbered without splitting every line.
    constexpr std::size_t Block = 4 << 20;
    const Searcher searcher(text.begin(), text.end());
    std::string data;
    long number = 1; // of the line data begins with
    for (;;) {
        const std::size_t had = data.size();
        data.resize(had + Block);
        in.read(data.data() + had, static_cast<std::streamsize>(Block));
        data.resize(had + static_cast<std::size_t>(in.gcount()));
        // Once a read brings nothing or reaches the end of file, everything left is searched,
        // including a last line without a newline.
        const bool end = in.gcount() == 0 || in.eof();
        // The whole lines in data, and at the end whatever is left.
        const std::size_t lastNewline = data.rfind('\n');
        // In a block that is not the last, only the bytes up to the last newline are searched. If
        // a block holds no newline, whole is 0: nothing is searched, and the whole block waits for
        // more data.
        const std::size_t whole = end                                ? data.size()
                                  : lastNewline == std::string::npos ? 0
                                                                     : lastNewline + 1;
        std::size_t counted = 0;
        std::size_t from = 0;
        while (from < whole) {
            const std::size_t at = Find(data, from, whole, text, searcher);
            if (at == std::string::npos) {
                break;
            }
            // A match is widened to its whole line: back to the byte after the previous newline,
            // forward to the next newline.
            const std::size_t begin = at == 0 ? 0 : data.rfind('\n', at - 1) + 1;
            std::size_t stop = data.find('\n', at);
            // ended is false only for a last line that has no newline, which lets the caller tell
            // a record cut short.
            const bool ended = stop != std::string::npos && stop < whole;
            stop = ended ? stop : whole;
            // Line numbers are counted on from the last counted place, so each byte is scanned for
            // newlines once however many matches a block holds.
            number += Newlines(data, counted, begin);
            counted = begin;
            if (!each(data.substr(begin, stop - begin), number, ended)) {
                return false;
            }
            // The search resumes after this line, so a line holding the text twice is given once.
            from = stop + 1;
        }
        if (end) {
            return true;
        }
        // The consumed part's newlines are counted before it is erased, which keeps number right
        // for the carried tail.
        number += Newlines(data, counted, whole);
        data.erase(0, whole);
    }
}

std::string RecordReader::Read(const std::filesystem::path& folder, const Window& window,
                               const std::function<bool(const std::string&, const Json&)>& take,
                               const std::function<void(const std::string&)>& broken,
                               const Only& only) {
    // A folder that does not exist counts as no records. An error from exists falls through to
    // RecordsFolderProblem, which reports it. The result is a reason, or empty; a take returning
    // false ends the read with an empty result.
    std::error_code error;
    if (!std::filesystem::exists(folder, error) && !error) {
        return {}; // no change recorded yet
    }
    if (std::string problem = RecordsFolderProblem(folder, false); !problem.empty()) {
        return problem;
    }
    // Only the months the window reaches: YYYY-MM.jsonl, named by UTC.
    const std::string first = window.Since ? MonthOf(*window.Since) : "0000-00";
    // Until is exclusive, so the last month is the one holding the moment just before it. An Until
    // at the first instant of a month leaves that month's file out.
    const std::string last =
        window.Until ? MonthOf(*window.Until - std::chrono::milliseconds(1)) : "9999-99";
    std::vector<std::filesystem::path> files;
    if (std::string problem = MonthFiles(folder, first, last, files); !problem.empty()) {
        return problem;
    }
    // Each month's file, and beside it the lines held aside while its lock was held.
    std::vector<std::filesystem::path> read;
    for (const auto& file : files) {
        read.push_back(file);
        // The held file is read right after its month, and never through an index.
        if (std::filesystem::exists(file.string() + ".held", error)) {
            read.push_back(file.string() + ".held");
        }
    }
    for (const auto& file : read) {
        if (std::string problem = RecordsFileProblem(file); !problem.empty()) {
            return problem;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return "cannot read " + file.string();
        }
        // When a change is asked for, only lines holding this exact text are handed on. keep then
        // compares the parsed change field exactly.
        const std::string changeText =
            only.Change.empty() ? std::string() : "\"change\":" + Json(only.Change).dump();
        // Applies the change and the time window. A record outside them returns true, meaning read
        // on; otherwise take's answer decides whether reading goes on.
        const auto keep = [&](const std::string& line, const Json& record) {
            if (!only.Change.empty() && JsonString(record, "change") != only.Change) {
                return true;
            }
            const auto when = ParseIsoTime(JsonString(record, "time"));
            if ((window.Since && *when < *window.Since) ||
                (window.Until && *when >= *window.Until)) {
                return true;
            }
            return take(line, record);
        };
        // One module's records: only its lines, where the month's index is fresh.
        if (only.Any() && file.extension() == ".jsonl") {
            const auto wanted = [&only](const MonthIndex::Entry& e) { return Matches(e, only); };
            auto index = MonthIndex::Load(file, wanted);
            // The index is used only if it covers exactly the file's current size. If file_size
            // fails it returns its error value, which matches no Covered count.
            if (!index || index->Covered != std::filesystem::file_size(file, error)) {
                // Missing or behind (a history written before indexes, a writer killed
                // between its line and its index): made anew once, where no writer holds the
                // month now; read whole otherwise.
                std::string ignored;
                // The lock's deadline is now, so it is tried once and never waited for. never is
                // always false. The lock ends when month is destroyed at the end of the if
                // statement.
                const std::atomic<bool> never{false};
                if (auto month = RecordFile::Open(file, false, ignored);
                    month && month->Lock(std::chrono::steady_clock::now(), never, ignored) &&
                    MonthIndex::CatchUp(file, *month, ignored)) {
                    index = MonthIndex::Load(file, wanted);
                }
            }
            // After a rebuild the coverage is checked again. If the index is still behind, the
            // file is read whole below.
            if (index && index->Covered == std::filesystem::file_size(file, error)) {
                for (const MonthIndex::Entry& e : index->Entries) {
                    if (!Matches(e, only)) {
                        continue;
                    }
                    in.seekg(static_cast<std::streamoff>(e.Offset));
                    std::string line;
                    std::getline(in, line);
                    const Json record = Json::parse(line, nullptr, false);
                    // A line the index points to is parsed again. A line that does not parse or
                    // has no valid time is reported and skipped.
                    if (record.is_discarded() || !ParseIsoTime(JsonString(record, "time"))) {
                        broken(file.string() + ": a record the index names is not one, skipped");
                        continue;
                    }
                    if (!keep(line, record)) {
                        return {};
                    }
                }
                // This month is done; the whole-file read below is skipped.
                continue;
            }
        }
        // A line read whole: parsed, judged, passed on; false once take wants no more.
        const auto each = [&](const std::string& line, long number, bool whole) {
            // In a whole read, the tag, order and run filters are applied to the parsed record,
            // because no index has chosen the line. Broken lines are reported as file:line,
            // telling a cut line from a malformed one.
            Json record = Json::parse(line, nullptr, false);
            const std::string time = JsonString(record, "time");
            const auto when = ParseIsoTime(time);
            if (record.is_discarded() || !record.is_object() || !when) {
                broken(file.string() + ":" + std::to_string(number) + ": " +
                       (whole ? "not a record" : "a record cut short") + ", skipped");
                return true;
            }
            if (only.Any()) {
                const MonthIndex::Entry e{0, JsonString(record, "tag"), JsonString(record, "order"),
                                          JsonString(record, "run")};
                if (!Matches(e, only)) {
                    return true;
                }
            }
            return keep(line, record);
        };
        if (changeText.empty()) {
            std::string line;
            for (long number = 1; std::getline(in, line); ++number) {
                // getline sets eof when the last line lacks its newline. That line is then passed
                // with whole false and reported as cut short if it does not parse.
                if (!each(line, number, !in.eof())) { // the last line may lack its newline
                    return {};
                }
            }
        } else if (!EachLineWith(in, changeText, each)) {
            return {};
        }
        // bad() means a read error, not the normal end of file.
        if (in.bad()) {
            return "cannot read " + file.string();
        }
    }
    return {};
}

std::string RunDigest(const std::vector<std::string>& lines) {
    // Each line's SHA-256 is joined with newlines and hashed again, so the digest depends on the
    // lines' order and on every byte of each.
    std::string digests;
    for (const std::string& line : lines) {
        digests += Sha256(line) + "\n";
    }
    return Sha256(digests);
}

bool IsSignatureRecord(const Json& record) {
    // Both kinds of signature record stay out of the lines a run's digest covers.
    const std::string change = JsonString(record, "change");
    return change == "signature" || change == "signature refused";
}

// Every signature's digest against the lines of the run it names, read through the index.
static void VerifySignatures(const std::filesystem::path& folder, RecordReader::Verified& v) {
    // First pass: collects every signature over the whole folder, with its run, digest, time and
    // signed line count (0 when the count is not an unsigned number). Second pass: for each
    // signature, re-reads its run's lines through the run filter and compares them. The first
    // mismatch sets Problem and ends the check.
    struct Signed {
        std::string Run, Digest, Where;
        std::uint64_t Lines = 0;
    };
    std::vector<Signed> signatures;
    v.ReadProblem = RecordReader::Read(
        folder, {},
        [&](const std::string&, const Json& r) {
            if (JsonString(r, "change") == "signature") {
                const Json& s = JsonMember(r, "signature");
                const Json& lines = JsonMember(s, "lines");
                signatures.push_back({JsonString(r, "run"), JsonString(s, "digest"),
                                      JsonString(r, "time"),
                                      lines.is_number_unsigned() ? lines.get<std::uint64_t>() : 0});
            }
            return true;
        },
        [](const std::string&) {});
    for (const Signed& s : signatures) {
        std::vector<std::string> lines;
        RecordReader::Only only;
        only.Run = s.Run;
        const std::string problem =
            s.Run.empty() ? std::string()
                          : RecordReader::Read(
                                folder, {},
                                [&](const std::string& line, const Json& r) {
                                    // Only the first s.Lines records of the run are taken, so
                                    // records the run added after its signature do not change the
                                    // comparison.
                                    if (!IsSignatureRecord(r) && JsonString(r, "run") == s.Run &&
                                        lines.size() < s.Lines) {
                                        lines.push_back(line);
                                    }
                                    return true;
                                },
                                [](const std::string&) {}, only);
        if (!problem.empty()) {
            v.ReadProblem = problem;
            return;
        }
        // A signature that names no run, a different line count, or a different digest all count
        // as a mismatch.
        if (s.Run.empty() || lines.size() != s.Lines || RunDigest(lines) != s.Digest) {
            v.Problem = "the signature of " + s.Where + " does not match the records of run " +
                        (s.Run.empty() ? std::string("(none named)") : s.Run) +
                        ": it was moved from another run, or a line it signs was altered";
            return;
        }
        ++v.Signatures;
    }
}

RecordReader::Verified RecordReader::Verify(const std::filesystem::path& folder) {
    // A folder that does not exist, or whose existence cannot be checked, returns an empty result.
    // Months are then fed to ChainCheck oldest first.
    Verified v;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return v;
    }
    if (v.ReadProblem = RecordsFolderProblem(folder, false); !v.ReadProblem.empty()) {
        return v;
    }
    std::vector<std::filesystem::path> files;
    if (v.ReadProblem = MonthFiles(folder, "0000-00", "9999-99", files); !v.ReadProblem.empty()) {
        return v;
    }
    ChainCheck chain;
    for (const auto& file : files) {
        if (v.ReadProblem = RecordsFileProblem(file); !v.ReadProblem.empty()) {
            return v;
        }
        chain.BeginMonth(file.string());
        std::ifstream in(file, std::ios::binary);
        std::string line;
        bool cut = false; // a last line without its newline: a writer's, cut or not yet ended
        // Reads until the end, until ChainCheck refuses a line, or until a last line without a
        // newline. That last line is read but not given to the chain, and cut is set.
        while (std::getline(in, line) && !(cut = in.eof()) && chain.Line(line)) {
        }
        // A month still being written has no end to judge yet.
        std::optional<ChainCheck::IndexSays> says;
        // The index's line count and last line are given to EndMonth only when the month ended in
        // a newline.
        if (const auto index = cut ? std::nullopt : MonthIndex::Load(file)) {
            says = ChainCheck::IndexSays{index->Lines, index->Last};
        }
        chain.EndMonth(says);
        // Held lines are only counted; they are never part of the chain.
        if (std::filesystem::exists(file.string() + ".held", error)) {
            std::ifstream held(file.string() + ".held", std::ios::binary);
            for (std::string h; std::getline(held, h);) {
                ++v.Held;
            }
        }
        // Stops at the first month with a chain problem, so Lines and Unchained cover the months
        // up to and including it.
        if (!chain.Problem().empty()) {
            break;
        }
    }
    v.Lines = chain.Lines();
    v.Unchained = chain.Unchained();
    v.Problem = chain.Problem();
    // Signatures are checked only when the chain is clean.
    if (v.Problem.empty()) {
        VerifySignatures(folder, v);
    }
    return v;
}

} // namespace zx
