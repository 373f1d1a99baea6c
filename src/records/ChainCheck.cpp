/*
 * Verifies a chain over the records line by line: each chained line carries its place in the month
 * ("seq") and the digest of the line before it ("prev"). For each month, oldest first, call
 * BeginMonth, then Line for every line, then EndMonth with the month's index. Prev_ carries across
 * months while the line count restarts. Only the first problem is kept, and every later call
 * reports false.
 */
#include "ChainCheck.h"

#include "Json.h"
#include "Sha256.h"

#include <utility>

namespace zx {

void ChainCheck::BeginMonth(std::string name) {
    Month_ = std::move(name);
    Number_ = 0;
    LastDigest_.clear();
}

void ChainCheck::Fail(std::uint64_t line, const std::string& what) {
    if (Problem_.empty()) {
        Problem_ = Month_ + ":" + std::to_string(line) + ": " + what;
    }
}

bool ChainCheck::Line(const std::string& line) {
    if (!Problem_.empty()) {
        return false;
    }
    const std::uint64_t number = ++Number_;
    // Parsing throws no exceptions: malformed text yields a discarded value.
    const Json record = Json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        Fail(number, "altered (not a record)");
        return false;
    }
    const Json& seq = JsonMember(record, "seq");
    const std::string named = JsonString(record, "prev");
    if (!seq.is_number_unsigned() || named.empty()) {
        // A line of schema 2 was written chained by its writer: without its place, its chain
        // was stripped, and the past it pretends to be is no past.
        const Json& schema = JsonMember(record, "schema");
        if (schema.is_number_integer() && schema.get<long long>() >= 2) {
            Fail(number, "stripped of its place in the chain (a line of schema 2 is written "
                         "chained)");
            return false;
        }
        if (Chained_) {
            Fail(number, "inserted (a line without its place in the chain)");
            return false;
        }
        ++Unchained_;
        // Unchained lines still set the digest, so the first chained line must name the last
        // unchained one.
        Prev_ = LastDigest_ = Sha256(line);
        return true;
    }
    Chained_ = true;
    const std::uint64_t place = seq.get<std::uint64_t>();
    if (place > number) {
        Fail(number, std::to_string(place - number) + " line(s) removed before this one");
    } else if (place < number) {
        Fail(number, "inserted (its place in the chain is line " + std::to_string(place) + ")");
    } else if (named != Prev_) {
        if (number > 1) {
            // A wrong prev means the line before changed after this one named it, so the fault is
            // put on number - 1.
            Fail(number - 1, "altered (the next line names another digest)");
        } else {
            Fail(number, "the previous month's last line was altered or removed, or this month "
                         "was put in another's place");
        }
    }
    Prev_ = LastDigest_ = Sha256(line);
    ++Lines_;
    return Problem_.empty();
}

bool ChainCheck::EndMonth(const std::optional<IndexSays>& index) {
    // The month's last line has no successor to name it: its digest is the index's.
    if (Problem_.empty() && index && !LastDigest_.empty() && index->Lines == Number_ &&
        index->Last != LastDigest_) {
        Fail(Number_, "altered (the index names another digest for the last line)");
    } else if (Problem_.empty() && index && index->Lines > Number_) {
        Fail(Number_,
             std::to_string(index->Lines - Number_) + " line(s) removed at the end of the month");
    }
    return Problem_.empty();
}

} // namespace zx
