#pragma once

#include "Catalogue.h"
#include "Json.h"
#include "RecordBook.h"
#include "Session.h"

#include <optional>
#include <string>
#include <vector>

namespace zx {

// How an operation on a module ended; the command-line tool's exit statuses, as its manual
// page lists them.
enum Exit {
    Done = 0,
    ModuleFailed = 1, // refused, an error, an unknown answer, or an answer that contradicts
    Usage = 2,
    PortFailed = 3,
    NoAnswer = 4,
    SwitchesWrong = 5, // the module holds the range, but SW1 or JP6 is not set for it
    RecordsFailed = 6, // a record not written, or the records not read
    OutputLost = 7,
    BatchFailed = 8,       // of several modules, one or more did not pass
    NoCertificate = 9,     // the records hold no apply to make a certificate of
    Uncalibrated = 10,     // a configured range's zero or full scale is not calibrated
    OutOfTolerance = 11,   // a test point as left lies outside the tolerance
    ReferenceRefused = 12, // the reference is not on the register or not in date
    RecordsAltered = 13,   // records --verify found a line altered, removed or inserted
    DccInvalid = 14,       // certificate --verify: the DCC fails its checks or its signature
    SignatureRefused = 15, // sign, approve: the password, the policy or the run refused it
    Interrupted = 130
};

struct Outcome {
    int Code = Done;
    std::string Message;
};

// The module's answers checked against what was wanted: each field that differs, with the two
// values. The single commands compare an answer with its request ("asked", "answered"); the
// configuration file's commands a module with the file ("file", "module").
class Differences {
public:
    Differences(const char* wanted = "asked", const char* got = "answered")
        : Wanted_(wanted), Got_(got) {}
    void Compare(const std::string& field, const Json& wanted, const Json& got);
    // A range by its caption where the table has it.
    void InputRange(const std::string& field, int wanted, int got);
    void OutputRange(const std::string& field, int wanted, int got);
    bool Any() const { return !List_.empty(); }
    const Json& List() const { return List_; }
    // "min asked -5.0, answered -10.0; max asked ..."
    std::string Text() const;
    // The outcome that says them, an answer that contradicts its request.
    Outcome Contradiction() const;

private:
    const char* Wanted_;
    const char* Got_;
    Json List_ = Json::array();
};

// One request and its answer; an outcome for anything but an answer the window shows as a
// success. After an input programming, the toolkit version written behind it counts too.
std::optional<Outcome> Ask(Session& session, const Request& request, Session::Answer& answer);

// What "as found" and "as left" say of a module.
struct ModuleState {
    std::string Version;
    InputRangeStatus In;
    OutputRangeStatus Out;
    std::uint8_t CalMode = 0;
};
// Reads the version, both programmed ranges and the mode.
std::optional<Outcome> ReadState(Session& session, ModuleState& state);
Json StateJson(const ModuleState& state);

// A side's range made active, the answer's range compared with it.
std::optional<Outcome> ChooseInput(Session& session, int range, Session::Answer& chosen,
                                   Differences& differ, const std::string& field = "range");
std::optional<Outcome> ChooseOutput(Session& session, int range, Session::Answer& chosen,
                                    Differences& differ, const std::string& field = "range");
// A side's range made permanent with its limits (and the output's inversion), each field of
// the answer compared; fields are named with prefix ("input." for a file's).
std::optional<Outcome> ProgramInput(Session& session, int range, float min, float max,
                                    Session::Answer& programmed, Differences& differ,
                                    const std::string& prefix = {});
std::optional<Outcome> ProgramOutput(Session& session, int range, float min, float max, bool invert,
                                     Session::Answer& programmed, Differences& differ,
                                     const std::string& prefix = {});

// Whether SW1 and JP6 are set for the ranges a module holds; the reasons when not.
Outcome SwitchesOf(const InputRangeStatus* in, const OutputRangeStatus* out);

// What an edit shows of a value the module reported, read back as the window reads it.
float AsShown(float value, std::string_view pattern);

// Waits for the records' lines (after a signal, SignalGrace more at most) and says each line
// not written in full on standard error, under the program's name; those lines.
std::vector<RecordBook::Unwritten> FinishRecords(RecordBook& book, const char* program);

} // namespace zx
