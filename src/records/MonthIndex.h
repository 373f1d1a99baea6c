#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx {

class RecordFile;

// What a month's file of records holds, kept beside it (its name + ".idx") by its writers: how
// far it is indexed (bytes and lines), the digest of its last line, which the next line's chain
// names, and where each record of a tag, a work order or a run begins, so that one module's
// records are found in a year of them without reading the year. The index grows at its end as
// its month does; a writer that finds it behind (a writer killed between the two) indexes the
// month's tail, and one that finds it missing or not its month's indexes the month anew.
class MonthIndex {
public:
    std::uint64_t Covered = 0; // the month's bytes the index describes
    std::uint64_t Lines = 0;
    std::string Last; // the digest of the last line; empty before the first
    struct Entry {
        std::uint64_t Offset = 0;
        std::string Tag, Order, Run;
    };
    std::vector<Entry> Entries; // as a reader loads them

    // The index beside a month's file as it stands, with the entries wanted (all without a
    // test); nullopt when there is none or it cannot be read.
    static std::optional<MonthIndex> Load(const std::filesystem::path& month,
                                          const std::function<bool(const Entry&)>& wanted = {});

    // For a writer holding the month's lock: the index brought up to the month's whole lines.
    static std::optional<MonthIndex> CatchUp(const std::filesystem::path& monthPath,
                                             RecordFile& month, std::string& problem);
    // Counts a line appended to the month at offset (without its newline).
    bool Add(std::uint64_t offset, const std::string& line, std::string& problem);
    // The index on the disk tells what it counted.
    bool Sync(std::string& problem);

    static std::filesystem::path Beside(const std::filesystem::path& month);

private:
    bool Count(std::uint64_t offset, const std::string& line, std::string& entry);
    bool WriteHeader(std::string& problem);
    std::shared_ptr<RecordFile> File_; // the index, while a writer holds it
};

// A record line chained into its month: "seq" (its line number in the file) and "prev" (the
// digest of the line before it, or of the previous month's last line for a month's first;
// "start" for the very first) added as its last members, so that a line altered, removed or
// inserted later breaks the chain where it stands.
std::string ChainedLine(const std::string& line, std::uint64_t seq, const std::string& prev);

} // namespace zx
