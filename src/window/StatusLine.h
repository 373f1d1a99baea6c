#pragma once

#include <string>
#include <utility>

namespace zx {

// The status line's own state between the messages the window shows, kept in one place:
// - a Busy text shown while the line is held waits here, and goes with the request it
//   announces when that request leaves;
// - an Error's display time holds the next request back until the error has been read;
// - a late answer owed to nobody is shown without a word on the status line (quiet);
// - a text shown but not said to a screen reader (unsaid): the toolkit version behind a
//   programming whose outcome was said already.
class StatusLine {
public:
    // A Busy text for a request that waits behind the one on the line.
    void Defer(std::string text) { Deferred_ = std::move(text); }
    // The waiting Busy text, for the request that now leaves; none afterwards.
    std::string TakeDeferred() { return std::exchange(Deferred_, {}); }

    bool ErrorShowing() const { return ErrorShowing_; }
    void SetErrorShowing(bool showing) { ErrorShowing_ = showing; }

    bool Quiet() const { return Quiet_; }
    bool Unsaid() const { return Unsaid_; }

    // The port closed: nothing waits, no error holds a line that is gone.
    void Reset() {
        Deferred_.clear();
        ErrorShowing_ = false;
    }

    // Sets a flag for the length of a scope, and back to what it was after, also on a throw.
    class Scope {
    public:
        Scope(bool& flag, bool value) : Flag_(flag), Was_(std::exchange(flag, value)) {}
        ~Scope() { Flag_ = Was_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool& Flag_;
        bool Was_;
    };
    [[nodiscard]] Scope QuietWhile(bool quiet) { return {Quiet_, quiet}; }
    [[nodiscard]] Scope UnsaidWhile(bool unsaid) { return {Unsaid_, unsaid}; }

private:
    std::string Deferred_;
    bool ErrorShowing_ = false;
    bool Quiet_ = false;
    bool Unsaid_ = false;
};

} // namespace zx
