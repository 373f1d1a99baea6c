#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zx {

// The chain of the records read line by line, with no file in sight: every chained line names
// the digest of the line before it (across months: the previous month's last line) and its
// own place in its month. Fed the months oldest first, it finds the first line altered,
// removed or inserted, a line of the chained schema stripped of its place, and a month cut at
// its end or altered in its last line, as its index tells.
class ChainCheck {
public:
    // A month's file begins; name is where a problem is said to be ("…/2026-12.jsonl").
    void BeginMonth(std::string name);
    // The month's next whole line (without its newline). False once a problem is found.
    bool Line(const std::string& line);
    // What the month's index says of it, where it has one: lines counted and the digest of
    // the last.
    struct IndexSays {
        std::uint64_t Lines = 0;
        std::string Last;
    };
    // The month ended. False once a problem is found.
    bool EndMonth(const std::optional<IndexSays>& index);

    std::uint64_t Lines() const { return Lines_; }         // chained lines found whole
    std::uint64_t Unchained() const { return Unchained_; } // the past before the chain began
    // "…/2026-12.jsonl:14: altered (…)"; empty while none.
    const std::string& Problem() const { return Problem_; }

private:
    void Fail(std::uint64_t line, const std::string& what);

    std::string Month_;
    std::uint64_t Number_ = 0;   // the month's line being read
    std::string Prev_ = "start"; // the digest the next chained line must name
    std::string LastDigest_;     // of the month's last line
    bool Chained_ = false;       // the chain has begun: every later line is chained
    std::uint64_t Lines_ = 0;
    std::uint64_t Unchained_ = 0;
    std::string Problem_;
};

} // namespace zx
