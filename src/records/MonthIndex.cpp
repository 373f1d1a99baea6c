/*
 * Keeps the index file beside a month of record lines: a fixed-width header with the bytes
 * covered, the lines counted and the last line's SHA-256, then one tab-separated entry for each
 * tagged line. A writer calls CatchUp to reread or rebuild the header and index the month's tail,
 * then Add for each appended line and Sync to flush. Load reads without writing, keeping only
 * entries below the header's Covered and each offset once.
 */
#include "MonthIndex.h"

#include "Json.h"
#include "RecordFile.h"
#include "Sha256.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace zx {
namespace {

constexpr const char* Magic = "zentrix-index 2";
// The header is rewritten in place: it keeps its width whatever its numbers.
constexpr std::size_t HeaderWidth = 160;
constexpr std::size_t Chunk = 1 << 20;

// The lines of a file from offset on, each with where it begins; a last one without its
// newline is left out.
template <typename Take> bool ForEachLine(RecordFile& file, std::uint64_t from, Take take) {
    const std::uint64_t size = file.Size();
    std::string pending, block;
    // pending carries a line's start across a chunk boundary; lineStart is the offset of its first
    // byte, advanced by its length plus the newline.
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
    // The whole file name gains the suffix: "a.jsonl" gives "a.jsonl.idx".
    return month.string() + ".idx";
}

std::string ChainedLine(const std::string& line, std::uint64_t seq, const std::string& prev) {
    // The members are spliced in before the closing brace, and a line not ending in one is
    // returned unchanged: {"a":1} with seq 3 and prev "x" gives {"a":1,"seq":3,"prev":"x"}.
    if (line.empty() || line.back() != '}') {
        return line;
    }
    return line.substr(0, line.size() - 1) + ",\"seq\":" + std::to_string(seq) + ",\"prev\":\"" +
           prev + "\"}";
}

bool MonthIndex::Count(std::uint64_t offset, const std::string& line, std::string& entry) {
    // Each line moves the counts and the digest, whether it parses or not, so the header follows
    // the month's bytes and the chain's last link; only a JSON line naming a tag, order or run
    // gets an entry.
    ++Lines;
    // A 41-byte line at offset 100 has its newline at 141, so Covered becomes 142.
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
    // Tab-separated, a field's backslashes, tabs and line breaks escaped: read back without a
    // JSON parser, for a year of them is read at every lookup.
    const auto field = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            // Tab, newline and backslash are escaped, so the entry's three tabs and its final
            // newline stay its only separators.
            out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
        }
        return out;
    };
    entry =
        std::to_string(offset) + '\t' + field(tag) + '\t' + field(order) + '\t' + field(run) + '\n';
    return true;
}

bool MonthIndex::WriteHeader(std::string& problem) {
    std::string header = std::string(Magic) + " " + std::to_string(Covered) + " " +
                         std::to_string(Lines) + " " + (Last.empty() ? "-" : Last);
    // Padded to 159 bytes plus a newline, so a rewrite at offset 0 never reaches the first entry;
    // >> skips the padding when it is read.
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
    // The entry is written before the header moves Covered past its line. A writer that dies
    // between the two leaves an entry at or past the old Covered, which Load skips and CatchUp
    // writes again.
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
    // The header is used only when it is whole, has the magic and three readable values, and its
    // Covered is not past the month's end, which a cut or replaced month would show.
    const bool valid = header.size() == HeaderWidth && (h >> m1 >> m2) && m1 + " " + m2 == Magic &&
                       (h >> index.Covered >> index.Lines >> last) && index.Covered <= month.Size();
    if (valid) {
        // Entries a writer wrote past Covered before it died are counted again below; a
        // reader takes each offset once.
        index.Last = last == "-" ? "" : last;
    } else {
        // Otherwise the index starts over: it is emptied and given a zero header, and the whole
        // month is counted from offset 0 below.
        index.Covered = index.Lines = 0;
        index.Last.clear();
        index.File_->Truncate(0);
        if (!index.WriteHeader(problem)) {
            return std::nullopt;
        }
    }
    std::string entries;
    // The lines from Covered on are counted in order and their entries go out in one write. A last
    // line without its newline is not counted until it has one.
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

std::optional<MonthIndex> MonthIndex::Load(const std::filesystem::path& month,
                                           const std::function<bool(const Entry&)>& wanted) {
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
    // Undoes Count's escaping: a backslash followed by t or n gives a tab or a newline, and
    // followed by any other character gives that character, so a doubled backslash gives one.
    const auto unescape = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char c = text[++i];
                out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::set<std::uint64_t> seen;
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos || a == 0) {
            continue; // a writer was cut off here
        }
        Entry e;
        e.Offset = std::strtoull(line.c_str(), nullptr, 10);
        if (e.Offset >= index.Covered) {
            continue; // not counted yet
        }
        e.Tag = unescape(std::string_view(line).substr(a + 1, b - a - 1));
        e.Order = unescape(std::string_view(line).substr(b + 1, c - b - 1));
        e.Run = unescape(std::string_view(line).substr(c + 1));
        if ((wanted && !wanted(e)) || !seen.insert(e.Offset).second) {
            continue; // not asked for, or counted twice after a writer's death
        }
        index.Entries.push_back(std::move(e));
    }
    // Entries come back in file order, whatever order the index file holds them in.
    std::sort(index.Entries.begin(), index.Entries.end(),
              [](const Entry& x, const Entry& y) { return x.Offset < y.Offset; });
    return index;
}

} // namespace zx
