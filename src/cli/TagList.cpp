/*
 * Turns command-line and file text into COM port lists and per-port module tags. ParsePortList
 * reads lists and spans of port numbers; ParseTags reads a tags file of "port tag" lines and
 * refuses duplicate ports or tags. TagsForPorts picks one source for the tags of a port list:
 * --tag, --tags FILE (read through ReadTagsFile and ParseTags), or a prompt on stdin. Every tag
 * passes TagProblem.
 */
#include "TagList.h"

#include "Arguments.h"
#include "Files.h"
#include "RangeNames.h"
#include "Terminal.h"

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

namespace zx {
namespace {

// Skipped at the start of a tags file, so a file saved with a byte order mark parses like one
// without.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& problem) {
    std::vector<int> ports;
    std::set<int> seen;
    // Accepts "17" or "COM17" with one or two digits in 1..50; "COM" alone keeps its letters and
    // fails.
    const auto number = [](std::string_view item, int& n) {
        if (item.size() > 3 && Squeezed(item.substr(0, 3)) == "com") {
            item.remove_prefix(3);
        }
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        n = std::stoi(std::string(item));
        return n >= 1 && n <= 50;
    };
    // Items are comma-separated and each is N or A-B. For example "17-19,21" gives 17, 18, 19, 21
    // in the given order; an empty item, as in "17," or "", is refused.
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        if (!number(item.substr(0, dash), first) ||
            (dash != std::string_view::npos && !number(item.substr(dash + 1), last))) {
            problem = "give the modules' ports as --com N, COMN, a list (17,18) or a span "
                      "(17-24), N from 1 to 50";
            return std::nullopt;
        }
        if (dash == std::string_view::npos) {
            last = first;
        }
        if (last < first) {
            problem = "the span " + std::string(item) + " runs backwards";
            return std::nullopt;
        }
        for (int n = first; n <= last; ++n) {
            // Duplicates are tracked across the whole list, so "17-19,18" is refused at 18.
            if (!seen.insert(n).second) {
                problem = "COM" + std::to_string(n) + " is given twice";
                return std::nullopt;
            }
            ports.push_back(n);
        }
        if (comma == std::string_view::npos) {
            return ports;
        }
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::map<int, std::string>> ParseTags(std::string_view text, const std::string& name,
                                                    std::string& problem) {
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    std::map<int, std::string> tags;
    std::map<std::string, int> owners; // tag, its port
    std::istringstream lines{std::string(text)};
    int number = 0;
    // Line numbers count every line, including blank and comment lines, so messages point at the
    // file's own lines.
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A blank and # begin a comment, as the line's first character does.
        for (std::size_t hash = line.find('#'); hash != std::string::npos;
             hash = line.find('#', hash + 1)) {
            // A # inside a word such as "A#1" stays part of the tag.
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        }
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        const std::size_t gap = line.find_first_of(" \t", start);
        const std::size_t tagAt =
            gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        const std::string where = name + ":" + std::to_string(number) + ": ";
        std::string why;
        // The first field goes through ParsePortList but must name exactly one port, so "17-18
        // TAG" or "17,18 TAG" is refused.
        const auto port = ParsePortList(line.substr(start, gap - start), why);
        if (!port || port->size() != 1) {
            problem = where + "begins with one port (COM17 or 17)";
            return std::nullopt;
        }
        std::string tag = tagAt == std::string::npos ? "" : line.substr(tagAt);
        // For an all-blank tag find_last_not_of gives npos, and npos + 1 wraps to 0, which clears
        // the string.
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (const std::string bad = TagProblem(tag); !bad.empty()) {
            problem = where + "the tag " + bad;
            return std::nullopt;
        }
        const int com = port->front();
        // Each port may appear on one line and each tag belongs to one port; owners gives the
        // earlier port for the message.
        if (tags.contains(com)) {
            problem = where + "COM" + std::to_string(com) + " is given a tag twice";
            return std::nullopt;
        }
        if (const auto owner = owners.find(tag); owner != owners.end()) {
            problem = where + "the tag " + tag + " is given to COM" +
                      std::to_string(owner->second) + " and COM" + std::to_string(com);
            return std::nullopt;
        }
        tags.emplace(com, tag);
        owners.emplace(tag, com);
    }
    return tags;
}

std::optional<std::string> ReadTagsFile(const std::string& name, std::string& problem) {
    // The read is capped at LargestTagsFile.
    return ReadRegularFile(name, LargestTagsFile, problem);
}

std::optional<std::vector<std::string>> TagsForPorts(const std::vector<int>& ports,
                                                     const std::optional<std::string>& tag,
                                                     const std::optional<std::string>& tagsFile,
                                                     bool ask, std::string& problem) {
    // Each entry starts empty, and an empty tag means untagged, so with no source and no prompt
    // every module stays untagged.
    std::vector<std::string> tags(ports.size());
    if (tag && tagsFile) {
        problem = "give --tag for one module or --tags FILE, not both";
        return std::nullopt;
    }
    if (tag) {
        if (ports.size() != 1) {
            problem = "--tag names one module; for several give --tags FILE";
            return std::nullopt;
        }
        // problem takes TagProblem's verdict directly and is prefixed only when it is not empty.
        if (problem = TagProblem(*tag); !problem.empty()) {
            problem = "--tag " + problem;
            return std::nullopt;
        }
        tags[0] = *tag;
        return tags;
    }
    if (tagsFile) {
        const auto text = ReadTagsFile(*tagsFile, problem);
        if (!text) {
            return std::nullopt;
        }
        const auto byPort = ParseTags(*text, *tagsFile, problem);
        if (!byPort) {
            return std::nullopt;
        }
        // The file may tag ports beyond the list, but every listed port needs a tag; the result
        // keeps the order of ports.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const auto it = byPort->find(ports[i]);
            if (it == byPort->end()) {
                problem = *tagsFile + " gives no tag for COM" + std::to_string(ports[i]);
                return std::nullopt;
            }
            tags[i] = it->second;
        }
        return tags;
    }
    if (!ask) {
        return tags;
    }
    // A barcode scanner types the tag and Enter; Enter alone leaves the module untagged. The
    // same tag scanned twice is asked again.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (;;) {
            std::fprintf(stderr, "Tag of the module on COM%d (Enter for none): ", ports[i]);
            std::string line;
            // End of input or a read error on stdin ends the whole prompt with a failure.
            if (!std::getline(std::cin, line)) {
                problem = "no tag given for COM" + std::to_string(ports[i]);
                return std::nullopt;
            }
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::string why = line.empty() ? "" : TagProblem(line);
            // Only modules tagged earlier in this prompt are compared, and empty answers never
            // clash.
            for (std::size_t k = 0; why.empty() && !line.empty() && k < i; ++k) {
                if (tags[k] == line) {
                    why = "is the tag of the module on COM" + std::to_string(ports[k]);
                }
            }
            if (why.empty()) {
                tags[i] = line;
                break;
            }
            // The refusal is printed and the same port is asked again.
            std::fprintf(stderr, "The tag %s.\n", why.c_str());
        }
    }
    return tags;
}

} // namespace zx
