/*
 * Turns module exchanges into outcomes and JSON. Ask maps each Session answer to an Exit code and
 * a message. The read, choose and program helpers build on Ask: they send one or more requests,
 * then feed the answer's fields into a Differences, so that any mismatch becomes a ModuleFailed
 * contradiction. A Differences keeps its entries across calls, so a caller that shares one over
 * several steps is judged on every differing field gathered so far. SwitchesOf, AsShown and
 * FinishRecords stand apart: they give switch reasons, a display round trip and the last flush of
 * records.
 */
#include "ModuleOperation.h"

#include "ModuleStatus.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "RangeNames.h"
#include "RangeTables.h"
#include "SystemEnd.h"

#include <cstdio>

namespace zx {
namespace {

// A code inside the table becomes its caption string; any other code, negative or past the end,
// stays the bare number. An unknown range code in an answer is therefore still shown and compared,
// not used as an index.
template <typename Table> Json Caption(const Table& table, int code) {
    return code >= 0 && code < static_cast<int>(table.size())
               ? Json(std::string(table[static_cast<std::size_t>(code)].Caption))
               : Json(code);
}

// Strings are shown bare, without JSON quotes; numbers, booleans and the rest are shown as
// JsonText writes them.
std::string Shown(const Json& v) {
    return v.is_string() ? v.get<std::string>() : JsonText(v);
}

std::string ToWhat(std::uint8_t code) {
    return " (to " + std::string(RequestInWords(code)) + ")";
}

} // namespace

// A field is recorded only when its two values differ, so Any() stays false only while every field
// compared since construction has matched.
void Differences::Compare(const std::string& field, const Json& wanted, const Json& got) {
    if (wanted != got) {
        List_.push_back({{"field", field}, {Wanted_, wanted}, {Got_, got}});
    }
}

void Differences::InputRange(const std::string& field, int wanted, int got) {
    Compare(field, Caption(InputRanges, wanted), Caption(InputRanges, got));
}

void Differences::OutputRange(const std::string& field, int wanted, int got) {
    Compare(field, Caption(OutputRanges, wanted), Caption(OutputRanges, got));
}

// Each entry gives its field, the wanted label and value, then the got label and value, with "; "
// before every entry but the first. An empty list gives an empty string.
std::string Differences::Text() const {
    std::string text;
    for (const Json& d : List_) {
        text += (text.empty() ? "" : "; ") + d["field"].get<std::string>() + " " + Wanted_ + " " +
                Shown(d[Wanted_]) + ", " + Got_ + " " + Shown(d[Got_]);
    }
    return text;
}

Outcome Differences::Contradiction() const {
    return {ModuleFailed, "the module's answer differs from the request: " + Text()};
}

// The answer is written into a first, so the caller holds it whatever the outcome. A request the
// module answers but marks failed becomes ModuleFailed, with the module's words and what was
// asked.
std::optional<Outcome> Ask(Session& session, const Request& request, Session::Answer& a) {
    a = session.Ask(request);
    // An interruption of the request and an interruption of the toolkit answer end the same way:
    // as Interrupted, not as a port or module fault.
    const Outcome cut{Interrupted, "ended by a signal; the port is closed"};
    switch (a.What) {
    case Session::Outcome::Answered:
        if (a.Failed) {
            return Outcome{ModuleFailed, a.Said + ToWhat(request.Code)};
        }
        // An input programming counts only if the toolkit answer the session holds also succeeded.
        // It is checked in this order: interrupted, lost, no response, then any other non-answer
        // or failure.
        if (request.Code == cmdProgramInputRange) {
            const Session::Answer& toolkit = session.ToolkitAnswer();
            if (toolkit.What == Session::Outcome::Interrupted) {
                return cut;
            }
            if (toolkit.What == Session::Outcome::Lost) {
                return Outcome{PortFailed, session.LostWords() + ToWhat(cmdSetToolkitVersion)};
            }
            if (toolkit.What == Session::Outcome::NoResponse) {
                return Outcome{NoAnswer, "No response !" + ToWhat(cmdSetToolkitVersion)};
            }
            if (toolkit.What != Session::Outcome::Answered || toolkit.Failed) {
                return Outcome{ModuleFailed, toolkit.Said + ToWhat(cmdSetToolkitVersion)};
            }
        }
        return std::nullopt;
    case Session::Outcome::NoResponse:
        return Outcome{NoAnswer, a.Said + ToWhat(request.Code)};
    case Session::Outcome::Lost:
        // A lost port is described by the session's words, not by the answer's.
        return Outcome{PortFailed, session.LostWords()};
    case Session::Outcome::NotSent:
        return Outcome{PortFailed, a.Said};
    case Session::Outcome::Interrupted:
        return cut;
    }
    // Reached only for a Session::Outcome value none of the cases names, and then treated as
    // success.
    return std::nullopt;
}

// Asks for the version, the programmed input, the programmed output and the calibration mode, in
// that order. It stops at the first request that does not succeed and returns that outcome. state
// is assigned only after all four have answered, so on failure it keeps what it held.
std::optional<Outcome> ReadState(Session& session, ModuleState& state) {
    Session::Answer version, in, out, mode;
    // Each pair carries a pointer, so the copies the loop takes still write into the four answers
    // declared above.
    for (auto [request, answer] :
         {std::pair{Request{.Code = cmdReadVersion}, &version},
          std::pair{Request{.Code = cmdReadProgrammedInput}, &in},
          std::pair{Request{.Code = cmdReadProgrammedOutput}, &out},
          std::pair{Request{.Code = cmdQueryCalMode, .Value = 0}, &mode}}) {
        if (auto failed = Ask(session, request, *answer)) {
            return failed;
        }
    }
    state = {version.Version, in.Input, out.Output, mode.CalMode};
    return std::nullopt;
}

// mode comes from whether CalMode is nonzero. TA and TCAL come from the output status and are
// always tagged °C.
Json StateJson(const ModuleState& s) {
    return {{"version", Latin1ToUtf8(s.Version)},
            {"mode", ModeText(s.CalMode != 0)},
            {"input", InputStatusJson(s.In)},
            {"output", OutputStatusJson(s.Out)},
            {"TA", JsonNumber(s.Out.TA)},
            {"TCAL", JsonNumber(s.Out.TCAL)},
            {"temperatureUnit", "°C"}};
}

// Selects the range, then compares the range code the module answered with the one asked. Any()
// looks at the whole differ, so a differ that already holds entries from an earlier step makes
// this call return a contradiction as well.
std::optional<Outcome> ChooseInput(Session& session, int range, Session::Answer& chosen,
                                   Differences& differ, const std::string& field) {
    if (auto failed =
            Ask(session, {.Code = cmdSelectInputRange, .Range = static_cast<std::uint8_t>(range)},
                chosen)) {
        return failed;
    }
    differ.InputRange(field, range, chosen.Input.RangeCode);
    return differ.Any() ? std::optional(differ.Contradiction()) : std::nullopt;
}

std::optional<Outcome> ChooseOutput(Session& session, int range, Session::Answer& chosen,
                                    Differences& differ, const std::string& field) {
    if (auto failed =
            Ask(session, {.Code = cmdSelectOutputRange, .Range = static_cast<std::uint8_t>(range)},
                chosen)) {
        return failed;
    }
    differ.OutputRange(field, range, chosen.Output.RangeCode);
    return differ.Any() ? std::optional(differ.Contradiction()) : std::nullopt;
}

// Range, min and max are all compared before the result is judged, so a contradiction names every
// field that differs, not only the first. The limits are compared in the form JsonNumber gives
// them.
std::optional<Outcome> ProgramInput(Session& session, int range, float min, float max,
                                    Session::Answer& programmed, Differences& differ,
                                    const std::string& prefix) {
    if (auto failed = Ask(session,
                          {.Code = cmdProgramInputRange,
                           .Range = static_cast<std::uint8_t>(range),
                           .Minimum = min,
                           .Maximum = max},
                          programmed)) {
        return failed;
    }
    const InputRangeStatus& p = programmed.Input;
    differ.InputRange(prefix + "range", range, p.RangeCode);
    differ.Compare(prefix + "min", JsonNumber(min), JsonNumber(p.MinValue));
    differ.Compare(prefix + "max", JsonNumber(max), JsonNumber(p.MaxValue));
    return differ.Any() ? std::optional(differ.Contradiction()) : std::nullopt;
}

// Works as ProgramInput does, and also compares the inversion as a bool: any nonzero Invert in the
// answer counts as inverted.
std::optional<Outcome> ProgramOutput(Session& session, int range, float min, float max, bool invert,
                                     Session::Answer& programmed, Differences& differ,
                                     const std::string& prefix) {
    if (auto failed = Ask(session,
                          {.Code = cmdProgramOutputRange,
                           .Range = static_cast<std::uint8_t>(range),
                           .Minimum = min,
                           .Maximum = max,
                           .Invert = invert},
                          programmed)) {
        return failed;
    }
    const OutputRangeStatus& p = programmed.Output;
    differ.OutputRange(prefix + "range", range, p.RangeCode);
    differ.Compare(prefix + "min", JsonNumber(min), JsonNumber(p.MinValue));
    differ.Compare(prefix + "max", JsonNumber(max), JsonNumber(p.MaxValue));
    differ.Compare(prefix + "invert", invert, p.Invert != 0);
    return differ.Any() ? std::optional(differ.Contradiction()) : std::nullopt;
}

// A side is judged only when it is given, its RangeOk is zero and its code is a known range code,
// so an unknown code yields no switch reason. When both sides are wrong, their reasons are joined
// with "; ". When neither is, the result is a default Outcome: Done, with no message.
Outcome SwitchesOf(const InputRangeStatus* in, const OutputRangeStatus* out) {
    std::string why;
    if (in != nullptr && in->RangeOk == 0 && IsInputRangeCode(in->RangeCode)) {
        why = Sw1Refusal(in->RangeCode);
    }
    if (out != nullptr && out->RangeOk == 0 && IsOutputRangeCode(out->RangeCode)) {
        why += (why.empty() ? "" : "; ") + Jp6Refusal(out->RangeCode);
    }
    return why.empty() ? Outcome{} : Outcome{SwitchesWrong, why};
}

// Formats the value with the pattern and parses that text back, so the result keeps only the
// precision the pattern shows.
float AsShown(float value, std::string_view pattern) {
    return TextToSingle(FormatNumber(value, pattern)).Value;
}

// Flushes up to FlushBound. The stop test passes only once an end of the system has been asked and
// more than SignalGrace has passed since this call began. Without a signal, this test never cuts
// the flush short; after one, the flush gets at most that grace.
std::vector<RecordBook::Unwritten> FinishRecords(RecordBook& book, const char* program) {
    const auto began = std::chrono::steady_clock::now();
    book.Flush(RecordBook::FlushBound, [began] {
        return SystemEndAsked() &&
               std::chrono::steady_clock::now() - began > RecordBook::SignalGrace;
    });
    auto unwritten = book.TakeUnwritten();
    for (const auto& u : unwritten) {
        // Said in full, so that nothing that reached the module is lost from sight.
        std::fprintf(stderr, "%s: a record was not written (%s): %s\n", program, u.Reason.c_str(),
                     u.Line.c_str());
    }
    return unwritten;
}

} // namespace zx
