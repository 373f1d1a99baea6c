#include "MonthIndex.h"

#include "Json.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace zx {
namespace {

constexpr const char* Magic = "zentrix-index 1";
// The header is rewritten in place: it keeps its width whatever its numbers.
constexpr std::size_t HeaderWidth = 160;
constexpr std::size_t Chunk = 1 << 20;

// The lines of a file from offset on, each with where it begins; a last one without its
// newline is left out.
template <typename Take> bool ForEachLine(RecordFile& file, std::uint64_t from, Take take) {
    const std::uint64_t size = file.Size();
    std::string pending, block;
    std::uint64_t lineStart = from;
    for (std::uint64_t at = from; at < size; at += Chunk) {
        if (!file.ReadAt(at, Chunk, block) || block.empty()) {
            return false;
        }
        std::size_t begin = 0;
        for (std::size_t nl = block.find('\n'); nl != std::string::npos;
             nl = block.find('\n', begin)) {
            pending.append(block, begin, nl - begin);
            if (!take(lineStart, pending)) {
                return false;
            }
            lineStart += pending.size() + 1;
            pending.clear();
            begin = nl + 1;
        }
        pending.append(block, begin, std::string::npos);
    }
    return true;
}

} // namespace

std::filesystem::path MonthIndex::Beside(const std::filesystem::path& month) {
    return month.string() + ".idx";
}

std::string ChainedLine(const std::string& line, std::uint64_t seq, const std::string& prev) {
    if (line.empty() || line.back() != '}') {
        return line;
    }
    return line.substr(0, line.size() - 1) + ",\"seq\":" + std::to_string(seq) + ",\"prev\":\"" +
           prev + "\"}";
}

bool MonthIndex::Count(std::uint64_t offset, const std::string& line, std::string& entry) {
    ++Lines;
    Covered = offset + line.size() + 1;
    Last = Sha256(line);
    const Json record = Json::parse(line, nullptr, false);
    entry.clear();
    if (record.is_discarded()) {
        return false;
    }
    const std::string tag = JsonString(record, "tag"), order = JsonString(record, "order"),
                      run = JsonString(record, "run");
    if (tag.empty() && order.empty() && run.empty()) {
        return false;
    }
    entry = std::to_string(offset) + " " + JsonText(Json::array({tag, order, run})) + "\n";
    return true;
}

bool MonthIndex::WriteHeader(std::string& problem) {
    std::string header = std::string(Magic) + " " + std::to_string(Covered) + " " +
                         std::to_string(Lines) + " " + (Last.empty() ? "-" : Last);
    header.resize(HeaderWidth - 1, ' ');
    header += '\n';
    if (!File_->WriteAt(0, header)) {
        problem = "cannot write the records' index: " + File_->Error();
        return false;
    }
    return true;
}

bool MonthIndex::Add(std::uint64_t offset, const std::string& line, std::string& problem) {
    std::string entry;
    if (Count(offset, line, entry) && !File_->WriteAt(File_->Size(), entry)) {
        problem = "cannot write the records' index: " + File_->Error();
        return false;
    }
    return WriteHeader(problem);
}

bool MonthIndex::Sync(std::string& problem) {
    if (!File_->Sync()) {
        problem = "cannot write the records' index: " + File_->Error();
        return false;
    }
    return true;
}

std::optional<MonthIndex> MonthIndex::CatchUp(const std::filesystem::path& monthPath,
                                              RecordFile& month, std::string& problem) {
    MonthIndex index;
    auto file = RecordFile::Open(Beside(monthPath), true, problem);
    if (!file) {
        return std::nullopt;
    }
    index.File_ = std::move(file);
    std::string header;
    index.File_->ReadAt(0, HeaderWidth, header);
    std::istringstream h(header);
    std::string m1, m2, last;
    const bool valid = header.size() == HeaderWidth && (h >> m1 >> m2) && m1 + " " + m2 == Magic &&
                       (h >> index.Covered >> index.Lines >> last) && index.Covered <= month.Size();
    if (valid) {
        // Entries a writer wrote past Covered before it died are counted again below; a
        // reader takes each offset once.
        index.Last = last == "-" ? "" : last;
    } else {
        index.Covered = index.Lines = 0;
        index.Last.clear();
        index.File_->Truncate(0);
        if (!index.WriteHeader(problem)) {
            return std::nullopt;
        }
    }
    std::string entries;
    ForEachLine(month, index.Covered, [&](std::uint64_t offset, const std::string& line) {
        std::string entry;
        if (index.Count(offset, line, entry)) {
            entries += entry;
        }
        return true;
    });
    if ((!entries.empty() && !index.File_->WriteAt(index.File_->Size(), entries)) ||
        !index.WriteHeader(problem)) {
        problem = problem.empty() ? "cannot write the records' index" : problem;
        return std::nullopt;
    }
    return index;
}

std::optional<MonthIndex> MonthIndex::Load(const std::filesystem::path& month) {
    std::ifstream in(Beside(month), std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header)) {
        return std::nullopt;
    }
    std::istringstream h(header);
    std::string m1, m2, last;
    MonthIndex index;
    if (!(h >> m1 >> m2 >> index.Covered >> index.Lines >> last) || m1 + " " + m2 != Magic) {
        return std::nullopt;
    }
    index.Last = last == "-" ? "" : last;
    std::set<std::uint64_t> seen;
    for (std::string line; std::getline(in, line);) {
        const std::size_t gap = line.find(' ');
        const Json fields =
            Json::parse(gap == std::string::npos ? "" : line.substr(gap + 1), nullptr, false);
        if (gap == std::string::npos || !fields.is_array() || fields.size() != 3) {
            continue; // a writer was cut off here
        }
        Entry e;
        e.Offset = std::stoull(line.substr(0, gap));
        if (e.Offset >= index.Covered || !seen.insert(e.Offset).second) {
            continue; // not counted yet, or counted twice after a writer's death
        }
        e.Tag = fields[0].get<std::string>();
        e.Order = fields[1].get<std::string>();
        e.Run = fields[2].get<std::string>();
        index.Entries.push_back(std::move(e));
    }
    std::sort(index.Entries.begin(), index.Entries.end(),
              [](const Entry& a, const Entry& b) { return a.Offset < b.Offset; });
    return index;
}

} // namespace zx
