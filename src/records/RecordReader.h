#pragma once

#include "Json.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// A moment named in ISO 8601 by a person or a script: a date ("2026-12-01"), or a date and a
// time to the minute, second or fraction ("2026-12-01T08:30", "…T08:30:15.250"), with "Z" or
// an offset ("+01:00", "-0500"); without one, the local time. A date alone means that whole
// day. As an upper bound (upper), what is named is included: the moment after it is given, the
// next day's start for a date, a millisecond past a time. Nothing else is taken.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view text,
                                                                  bool upper = false);

// The records folder read as a stream: only the month files the time window needs, oldest
// first, a line at a time, so that memory stays the same for a million lines and a reader
// that stops early (| head -1) costs nothing more.
class RecordReader {
public:
    struct Window {
        std::optional<std::chrono::system_clock::time_point> Since; // at or after
        std::optional<std::chrono::system_clock::time_point> Until; // before
    };
    // One module's records, or one work order's or run's: where a month's index is fresh, only
    // its lines are read.
    struct Only {
        std::string Tag, Order, Run;
        bool Any() const { return !Tag.empty() || !Order.empty() || !Run.empty(); }
        // Records of this change only ("check at test points"): a line without its text is
        // passed over unparsed, so a question about a few kinds of record reads a year fast.
        std::string Change;
    };
    // Each valid record in the window, as its line and as JSON; take returns false to stop.
    // A line that is not a record (not JSON, no time, cut short) is told to broken with its
    // file and line number and never passed on. Returns why the reading stopped short (a folder
    // or file that cannot be read or trusted); empty when all was read or take stopped it.
    static std::string Read(const std::filesystem::path& folder, const Window& window,
                            const std::function<bool(const std::string&, const Json&)>& take,
                            const std::function<void(const std::string&)>& broken,
                            const Only& only = {});

    // Walks every month's chain: each chained line names the digest of the line before it and
    // its own place. What it found, and the first line altered, removed or inserted.
    struct Verified {
        std::uint64_t Lines = 0;      // chained lines found whole
        std::uint64_t Unchained = 0;  // lines written before the chain began: the past, accepted
        std::uint64_t Held = 0;       // lines held aside, not chained yet
        std::uint64_t Signatures = 0; // signatures whose digest matches the run they name
        std::string Problem;          // "2026-12.jsonl:14: altered ..."; empty when none
        std::string ReadProblem;      // the folder or a file could not be read
    };
    static Verified Verify(const std::filesystem::path& folder);
};

// What a signature of a run names: the SHA-256 over the run's lines it covers, oldest first,
// each as its own SHA-256 and a newline; a signature moved to another run, or a line of its run
// altered, no longer matches. Signatures themselves are not among the lines.
std::string RunDigest(const std::vector<std::string>& lines);
// The lines of a run a signature covers: the run's lines but signatures, oldest first.
bool IsSignatureRecord(const Json& record);

// The system's check of a month's file before it is read: why it cannot be trusted, or empty.
std::string RecordsFileProblem(const std::filesystem::path& file);

} // namespace zx
