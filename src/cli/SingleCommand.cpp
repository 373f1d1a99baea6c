/*
 * Runs one command against one module on a COM port and fills a Report with JSON fields and text
 * lines. Run calls Connected and then always calls Disconnect. Connected first runs Check, which
 * stores the parsed port, range, limits, calibration value and DAC code in members. It then opens
 * a Session and hands control to one command method. Each change method compares the module's
 * answer with its request through Differences, and Told turns any mismatch into the outcome.
 * Disconnect closes the session before finishing the record book.
 */
#include "SingleCommand.h"

#include "ChangeRecord.h"
#include "Limits.h"
#include "ModuleStatus.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "OutputValue.h"
#include "PlantRecords.h"
#include "RangeNames.h"
#include "RangeTables.h"
#include "SystemEnd.h"
#include "TagRules.h"

#include <cstdio>

namespace zx {
namespace {

// Parses text as a float; on failure it returns a Usage outcome carrying the conversion's message
// and leaves value untouched, on success it sets value and returns nothing.
std::optional<Outcome> Number(const std::string& text, std::optional<float>& value) {
    const SingleConversion c = TextToSingle(text);
    if (!c.Ok) {
        return Outcome{Usage, c.Message()};
    }
    value = c.Value;
    return std::nullopt;
}

// These four commands need --full, and Check counts them as changes to the module, which may
// require --reason.
bool FullModeCommand(const std::string& command) {
    return command == "mode" || command == "calibrate" || command == "dac" ||
           command == "clear-flags";
}

// A change's answer where it contradicts the request: the mismatches go into the report.
Outcome Told(const Differences& differ, Report& out) {
    // With no mismatch the default Outcome is returned and the report gets no "mismatches" key.
    if (!differ.Any()) {
        return {};
    }
    out.Object()["mismatches"] = differ.List();
    return differ.Contradiction();
}

} // namespace

// Takes the text by value because it strips the prefix in place. For example "COM41" becomes "41"
// and yields 41, while "7" yields 7.
int ComNumberOf(std::string com) {
    // The prefix is removed only when something follows it, so "COM" alone stays whole and then
    // fails the digit test.
    if (com.size() > 3 && Squeezed(com.substr(0, 3)) == "com") {
        com.erase(0, 3); // "COM41" as the dialog names it
    }
    // At most two digits, so std::stoi cannot overflow here; "123", "" and "4a" all give 0.
    if (com.empty() || com.size() > 2 || com.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int n = std::stoi(com);
    // Numbers above PortNamespace::HighestComNumber, and 0 itself, also give 0, which callers
    // treat as "no port".
    return n >= 1 && n <= PortNamespace::HighestComNumber ? n : 0;
}

SingleCommand::SingleCommand(const Arguments& arguments, Report& out) : A_(arguments), Out_(out) {}

void SingleCommand::Interrupt() {
    // Before Connected creates the session, or after Disconnect resets it, there is nothing to
    // interrupt.
    if (Session_) {
        Session_->Interrupt();
    }
}

Outcome SingleCommand::Run() {
    // Disconnect runs even when Check refused the arguments; the session and record book are then
    // both null and it returns nothing.
    Outcome outcome = Connected();
    if (auto missing = Disconnect()) {
        // A change that reached the module without its record outranks what else went wrong:
        // the module's own outcome stays in the report.
        if (outcome.Code != Done) {
            Out_.Object()["moduleExit"] = outcome.Code;
            Out_.Object()["moduleError"] = outcome.Message;
            missing->Message += "; and " + outcome.Message;
        }
        // When the module's outcome was Done, the record failure replaces it unchanged; otherwise
        // its code and message are kept in the report and appended to the message.
        outcome = *missing;
    }
    return outcome;
}

std::optional<Outcome> SingleCommand::Check() {
    const std::string& command = A_.Command;
    // The parsed port is kept in Com_ for Connected; the port is checked before any other option,
    // so a bad port hides every other usage error.
    if ((Com_ = ComNumberOf(A_.Value("com").value_or(""))) == 0) {
        return Outcome{Usage, "give the module's port as --com N or --com COMN, N from 1 to 50"};
    }
    if (FullModeCommand(command) && !A_.Flag("full")) {
        return Outcome{Usage, "\"" + command + "\" is a full-mode command: give --full"};
    }
    // A change of the module's calibration or stored configuration, where the station asks
    // for reasons, is made only with one; a reading never needs one.
    const bool changes = FullModeCommand(command) || A_.Flag("program");
    // A given reason must pass the same rules as a module tag, whether or not the command changes
    // anything.
    if (const auto reason = A_.Value("reason"); reason && !TagProblem(*reason).empty()) {
        return Outcome{Usage, "--reason " + TagProblem(*reason)};
    }
    // A missing reason is refused only for changes and only when StationAsksReasons says so; the
    // message states that nothing was sent, because the port is not yet open.
    if (changes && !A_.Value("reason") && StationAsksReasons()) {
        return Outcome{Usage, "this station asks a reason for every change to a module: give "
                              "--reason TEXT (nothing was sent)"};
    }
    // calibrate works on an input range and dac on an output range, so both need --range alongside
    // input and output.
    const bool input = command == "input" || command == "calibrate";
    if (input || command == "output" || command == "dac") {
        const auto name = A_.Value("range");
        if (!name) {
            return Outcome{Usage, "give the range as --range NAME"};
        }
        // A negative result means the name matched no range; later code indexes the range tables
        // with Range_, which relies on this refusal.
        Range_ = input ? InputRangeNamed(*name) : OutputRangeNamed(*name);
        if (Range_ < 0) {
            const std::string side = input ? "input" : "output";
            return Outcome{Usage, "unknown " + side + " range \"" + *name + "\"; the " + side +
                                      " ranges are " +
                                      (input ? InputRangeNames() : OutputRangeNames())};
        }
    }
    if (command == "input" || command == "output") {
        // Check only validates these values; Min_ and Max_ are stored for Input and Output, and
        // --invert is read again in Output.
        const auto min = A_.Value("min"), max = A_.Value("max"), invert = A_.Value("invert");
        if ((min || max || invert) && !A_.Flag("program")) {
            return Outcome{Usage, "--min, --max and --invert go to the module only with --program"};
        }
        if (invert && *invert != "yes" && *invert != "no") {
            return Outcome{Usage, "--invert takes yes or no"};
        }
        // This rejects one limit without the other, so Min_ and Max_ are either both set or both
        // empty.
        if ((min || max) && !(min && max)) {
            return Outcome{Usage, "give both --min and --max, or neither"};
        }
        if (min) {
            if (auto refused = Number(*min, Min_)) {
                return refused;
            }
            if (auto refused = Number(*max, Max_)) {
                return refused;
            }
            // Limits given on the command line are checked here, before the port opens; Input and
            // Output check again once defaults from the module are filled in.
            const bool fit = command == "input" ? InputLimitsFit(Range_, *Min_, *Max_)
                                                : OutputLimitsFit(Range_, *Min_, *Max_);
            if (!fit) {
                return Outcome{Usage, command == "input" ? InputLimitsRefusal(Range_)
                                                         : OutputLimitsRefusal(Range_)};
            }
        }
    } else if (command == "mode") {
        if (A_.Word(0) != "cal" && A_.Word(0) != "run") {
            return Outcome{Usage, "mode takes cal or run"};
        }
    } else if (command == "calibrate") {
        if (A_.Word(0) != "input" || (A_.Word(1) != "zero" && A_.Word(1) != "full")) {
            return Outcome{Usage, "calibrate takes input zero or input full"};
        }
        // A zero point takes no calibrator value, so --value is refused with the zero word.
        if (A_.Value("value") && A_.Word(1) == "zero") {
            return Outcome{Usage, "--value is the full-scale calibrator's value"};
        }
        // Range_ is already a valid input range here, because calibrate went through the range
        // lookup above.
        const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
        // The window's field holds the range's full-scale point until the technician types.
        std::optional<float> value;
        // With no --value, the range's full-scale point is formatted as the window shows it and
        // parsed back, so the default goes through the same conversion as typed text.
        if (auto refused =
                Number(A_.Value("value").value_or(FormatNumber(range.CalFull, range.DisplayFormat)),
                       value)) {
            return refused;
        }
        Value_ = *value;
        // The parsed point is stored in Value_ first, then checked against the range.
        if (const std::string refused = FullScalePointRefusal(Range_, Value_); !refused.empty()) {
            return Outcome{Usage, refused};
        }
    } else if (command == "dac") {
        const std::string code = A_.Value("code").value_or("");
        if (A_.Word(0) != "zero" && A_.Word(0) != "full") {
            return Outcome{Usage, "dac takes zero or full"};
        }
        // The length limit of 5 keeps std::stoi in range, and DacCode_ is assigned only once the
        // earlier tests pass. For example "70000" parses to 70000 and is refused, while "000001"
        // is refused for its length.
        if (code.empty() || code.size() > 5 ||
            code.find_first_not_of("0123456789") != std::string::npos ||
            (DacCode_ = std::stoi(code)) > 65535) {
            return Outcome{Usage, "give the DAC code as --code N, N from 0 to 65535"};
        }
    } else if (command == "clear-flags") {
        if (A_.Word(0) != "input" && A_.Word(0) != "output") {
            return Outcome{Usage, "clear-flags takes input or output"};
        }
    }
    return std::nullopt;
}

Outcome SingleCommand::Connected() {
    // No port is opened and no record book is created when the arguments are refused.
    if (auto refused = Check()) {
        return *refused;
    }
    const PortNamespace ports = PortNamespace::ForCurrentUser();
    // A refused link folder only prints a warning on stderr; the command still goes on.
    if (const std::string refused = RefusedLinkFolderText(ports); !refused.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", refused.c_str());
    }
    if (!A_.Flag("no-record")) {
        // With --no-record Book_ stays null, and the session gets a null record book.
        Book_ = std::make_unique<RecordBook>(RecordBook::DefaultFolder(), "zentrix-cli");
    }
    Session_ = std::make_unique<Session>(Clock_, ports, Book_.get(), A_.Flag("trace"));
    if (const auto reason = A_.Value("reason")) {
        // The reason goes into the record context so that records written by this session carry
        // it.
        Session_->SetRecordContext({{"reason", *reason}});
    }
    Out_.Object()["port"] = "COM" + std::to_string(Com_);
    Out_.Line("Port", "COM" + std::to_string(Com_));
    // A signal that arrives before the port opens ends the run here, with no request sent.
    if (SystemEndAsked()) {
        return {Interrupted, "ended by a signal before the port was opened"};
    }
    try {
        // Com_ is at most two digits, so the cast to std::uint16_t keeps its value.
        Session_->Open(static_cast<std::uint16_t>(Com_));
    } catch (const ComPortError& e) {
        return {PortFailed, e.what()};
    }
    // The device path the session opened is reported next to the COM name given on the command
    // line.
    const std::string device = Session_->Port().DevicePath().toStdString();
    Out_.Object()["device"] = device;
    Out_.Line("Device", SafeText(device));
    const std::string& command = A_.Command;
    // The last branch serves clear-flags, and it is also taken for any command name not listed
    // before it.
    return command == "read"        ? Read()
           : command == "input"     ? Input()
           : command == "output"    ? Output()
           : command == "mode"      ? Mode()
           : command == "calibrate" ? Calibrate()
           : command == "dac"       ? Dac()
                                    : ClearFlags();
}

std::optional<Outcome> SingleCommand::Disconnect() {
    // The port closes first: a change still on the line is then recorded as cut off.
    Session_.reset();
    // Book_ is null with --no-record, or when Check or Connected stopped before it was created.
    if (!Book_) {
        return std::nullopt;
    }
    // Only the first unwritten record's reason goes into the report and the outcome.
    const auto unwritten = FinishRecords(*Book_, "zentrix-cli");
    if (unwritten.empty()) {
        return std::nullopt;
    }
    Out_.Object()["recordProblem"] = unwritten.front().Reason;
    Out_.Line("Record", "NOT WRITTEN: " + unwritten.front().Reason);
    return Outcome{RecordsFailed, "the change was made but its record was not written: " +
                                      unwritten.front().Reason};
}

Outcome SingleCommand::Read() {
    // The four requests go out in this order and the first failure returns at once, so nothing
    // about the module is reported unless all four answered.
    Session::Answer in, out, mode, version;
    for (auto [request, answer] : {std::pair{Request{.Code = cmdReadProgrammedInput}, &in},
                                   std::pair{Request{.Code = cmdReadProgrammedOutput}, &out},
                                   std::pair{Request{.Code = cmdQueryCalMode, .Value = 0}, &mode},
                                   std::pair{Request{.Code = cmdReadVersion}, &version}}) {
        if (auto failed = Ask(*Session_, request, *answer)) {
            return *failed;
        }
    }
    Out_.Object()["version"] = Latin1ToUtf8(version.Version);
    Out_.Line("Version", SafeText(version.Version));
    Out_.Object()["mode"] = ModeText(mode.CalMode != 0);
    Out_.Line("Mode", ModeText(mode.CalMode != 0));

    // Only what the module reported: a read names the programmed range, never the active one.
    const InputRangeStatus& i = in.Input;
    // The module's reported range codes index the input and output range tables directly.
    const IRange& ir = InputRanges[i.RangeCode];
    std::string flags;
    // InputCalFlags writes its text into flags; the same string is cleared and reused for the
    // output side further down.
    InputCalFlags(i.ZeroCalFlags, i.FullCalFlags, flags);
    Out_.Object()["input"] = InputStatusJson(i);
    Out_.Line("Input range",
              std::string(ir.Caption) + (i.RangeOk != 0 ? "" : " (SW1 not set for it)"));
    Out_.Line("Input limits", FormatNumber(i.MinValue, ir.DisplayFormat) + " to " +
                                  FormatWithUnit(i.MaxValue, ir.DisplayFormat, ir.UnitText));
    Out_.Line("Input reading", FormatWithUnit(i.Reading, ir.DisplayFormat, ir.UnitText));
    Out_.Line("SW1 needed", Sw1Words(i.RangeCode));
    Out_.Text("Input calibration\n" + flags);

    const OutputRangeStatus& o = out.Output;
    const ORange& orr = OutputRanges[o.RangeCode];
    flags.clear();
    OutputCalFlags(o.ZeroCalFlags, o.FullCalFlags, flags);
    Out_.Object()["output"] = OutputStatusJson(o);
    Out_.Line("Output range",
              std::string(orr.Caption) + (o.RangeOk != 0 ? "" : " (JP6 not set for it)"));
    Out_.Line("Output limits", FormatNumber(o.MinValue, orr.DisplayFormat) + " to " +
                                   FormatWithUnit(o.MaxValue, orr.DisplayFormat, orr.UnitText));
    Out_.Line("Output inverted", o.Invert != 0 ? "yes" : "no");
    Out_.Line("DAC codes", "zero " + std::to_string(o.ZeroCode) + ", full " +
                               std::to_string(o.FullCode) + ", now " +
                               std::to_string(o.OutputCode));
    Out_.Line("Output signal",
              FormatOutputValue(o.RangeCode, o.ZeroCode, o.FullCode, o.OutputCode));
    Out_.Line("JP6 needed", Jp6Needed(o.RangeCode));
    Out_.Text("Output calibration\n" + flags);
    // TA and TCAL come from the output status answer and are printed with the fixed temperature
    // format.
    Out_.Object()["TA"] = JsonNumber(o.TA);
    Out_.Object()["TCAL"] = JsonNumber(o.TCAL);
    Out_.Object()["temperatureUnit"] = "°C";
    Out_.Line("TA (Celcius)", FormatNumber(o.TA, TemperatureFormat));
    Out_.Line("TCAL (Celcius)", FormatNumber(o.TCAL, TemperatureFormat));
    return {};
}

Outcome SingleCommand::Input() {
    const bool program = A_.Flag("program");
    Session::Answer chosen, programmed;
    Differences differ;
    // When selecting the range also produced mismatches, those are reported through Told in place
    // of the failure.
    if (auto failed = ChooseInput(*Session_, Range_, chosen, differ)) {
        return differ.Any() ? Told(differ, Out_) : *failed;
    }
    if (program) {
        const auto pattern = InputRanges[static_cast<std::size_t>(Range_)].DisplayFormat;
        // The window's limit fields hold what the module reported for the range.
        const float min = Min_.value_or(AsShown(chosen.Input.MinValue, pattern));
        const float max = Max_.value_or(AsShown(chosen.Input.MaxValue, pattern));
        // Checked again because defaults taken from the module were never seen by Check.
        if (!InputLimitsFit(Range_, min, max)) {
            return {Usage, InputLimitsRefusal(Range_)};
        }
        if (auto failed = ProgramInput(*Session_, Range_, min, max, programmed, differ)) {
            return differ.Any() ? Told(differ, Out_) : *failed;
        }
    }
    // After programming, the report describes the module's answer to the program request rather
    // than to the range selection.
    const InputRangeStatus& r = program ? programmed.Input : chosen.Input;
    const IRange& ir = InputRanges[r.RangeCode];
    Out_.Object()["input"] = {{"range", std::string(ir.Caption)},
                              {"rangeCode", r.RangeCode},
                              {"programmed", program},
                              {"rangeOk", r.RangeOk != 0},
                              {"min", JsonNumber(r.MinValue)},
                              {"max", JsonNumber(r.MaxValue)},
                              {"reading", JsonNumber(r.Reading)},
                              {"unit", std::string(ir.UnitText)},
                              {"sw1Needed", Sw1Needed(r.RangeCode)}};
    Out_.Line("Input range", std::string(ir.Caption) + (program ? ", made permanent" : ", active"));
    Out_.Line("Input limits", FormatNumber(r.MinValue, ir.DisplayFormat) + " to " +
                                  FormatWithUnit(r.MaxValue, ir.DisplayFormat, ir.UnitText));
    Out_.Line("Input reading", FormatWithUnit(r.Reading, ir.DisplayFormat, ir.UnitText));
    Out_.Line("SW1 needed", Sw1Words(r.RangeCode));
    // SwitchesOf receives only the input status here; the output pointer is null.
    return SwitchesOf(&r, nullptr);
}

Outcome SingleCommand::Output() {
    const bool program = A_.Flag("program");
    Session::Answer chosen, programmed;
    Differences differ;
    if (auto failed = ChooseOutput(*Session_, Range_, chosen, differ)) {
        return differ.Any() ? Told(differ, Out_) : *failed;
    }
    if (program) {
        const auto pattern = OutputRanges[static_cast<std::size_t>(Range_)].DisplayFormat;
        const float min = Min_.value_or(AsShown(chosen.Output.MinValue, pattern));
        const float max = Max_.value_or(AsShown(chosen.Output.MaxValue, pattern));
        if (!OutputLimitsFit(Range_, min, max)) {
            return {Usage, OutputLimitsRefusal(Range_)};
        }
        const auto invert = A_.Value("invert");
        // Without --invert, the inversion the module reported for the chosen range is kept.
        const bool inverted = invert ? *invert == "yes" : chosen.Output.Invert != 0;
        if (auto failed =
                ProgramOutput(*Session_, Range_, min, max, inverted, programmed, differ)) {
            return differ.Any() ? Told(differ, Out_) : *failed;
        }
    }
    // Like Input: the programmed answer is reported when --program was given, otherwise the
    // selection's answer.
    const OutputRangeStatus& r = program ? programmed.Output : chosen.Output;
    const ORange& orr = OutputRanges[r.RangeCode];
    Out_.Object()["output"] = {{"range", std::string(orr.Caption)},
                               {"rangeCode", r.RangeCode},
                               {"programmed", program},
                               {"rangeOk", r.RangeOk != 0},
                               {"min", JsonNumber(r.MinValue)},
                               {"max", JsonNumber(r.MaxValue)},
                               {"unit", std::string(orr.UnitText)},
                               {"invert", r.Invert != 0},
                               {"jp6Needed", Jp6Needed(r.RangeCode)}};
    Out_.Line("Output range",
              std::string(orr.Caption) + (program ? ", made permanent" : ", active"));
    Out_.Line("Output limits", FormatNumber(r.MinValue, orr.DisplayFormat) + " to " +
                                   FormatWithUnit(r.MaxValue, orr.DisplayFormat, orr.UnitText));
    Out_.Line("Output inverted", r.Invert != 0 ? "yes" : "no");
    Out_.Line("JP6 needed", Jp6Needed(r.RangeCode));
    // Only the output status is passed; the input pointer is null.
    return SwitchesOf(nullptr, &r);
}

Outcome SingleCommand::Mode() {
    const bool cal = A_.Word(0) == "cal";
    Session::Answer a;
    if (auto failed =
            Ask(*Session_, {.Code = cmdSetCalMode, .Value = std::uint8_t(cal ? 1 : 0)}, a)) {
        return *failed;
    }
    Differences differ;
    // The mode requested is compared with the mode in the module's answer, and the reported mode
    // is always the module's.
    differ.Compare("mode", ModeText(cal), ModeText(a.CalMode != 0));
    Out_.Object()["mode"] = ModeText(a.CalMode != 0);
    Out_.Line("Mode", ModeText(a.CalMode != 0));
    return Told(differ, Out_);
}

Outcome SingleCommand::Calibrate() {
    const auto range = static_cast<std::uint8_t>(Range_);
    const bool zero = A_.Word(1) == "zero";
    Session::Answer chosen, a;
    Differences differ;
    // The window calibrates the range chosen in its list: the module is first set to it.
    if (auto failed = ChooseInput(*Session_, Range_, chosen, differ)) {
        return differ.Any() ? Told(differ, Out_) : *failed;
    }
    if (auto failed =
            Ask(*Session_,
                zero ? Request{.Code = cmdCalInputZero, .Range = range}
                     : Request{.Code = cmdCalInputFull, .Range = range, .FullScale = Value_},
                a)) {
        return *failed;
    }
    const IRange& ir = InputRanges[range];
    // Each flag word holds one bit per input range. For range 3, (flags >> 3) & 1 tells whether
    // that range's zero or full point is marked calibrated; shift binds tighter than &.
    const unsigned flags = zero ? a.Input.ZeroCalFlags : a.Input.FullCalFlags;
    // The answer must name the range that was calibrated, and the point just calibrated must now
    // have its flag set.
    differ.InputRange("range", range, a.Input.RangeCode);
    differ.Compare(zero ? "zeroCalibrated" : "fullCalibrated", true, (flags >> range & 1u) != 0);
    std::string text;
    Out_.Object()["calibrated"] = {{"range", std::string(ir.Caption)},
                                   {"point", zero ? "zero" : "full"}};
    if (!zero) {
        Out_.Object()["calibrated"]["value"] = JsonNumber(Value_);
        Out_.Object()["calibrated"]["unit"] = std::string(ir.UnitText);
    }
    // InputCalFlags returns the JSON for both flag words and also fills text for the printed
    // block.
    Out_.Object()["calibration"] = InputCalFlags(a.Input.ZeroCalFlags, a.Input.FullCalFlags, text);
    Out_.Line("Calibrated", std::string(ir.Caption) +
                                (zero ? ", zero"
                                      : ", full scale at " +
                                            FormatWithUnit(Value_, ir.DisplayFormat, ir.UnitText)));
    Out_.Text("Input calibration\n" + text);
    return Told(differ, Out_);
}

Outcome SingleCommand::Dac() {
    const auto range = static_cast<std::uint8_t>(Range_);
    const bool full = A_.Word(0) == "full";
    // Check limited DacCode_ to 0..65535, so the cast keeps its value.
    const auto code = static_cast<std::uint16_t>(DacCode_);
    Session::Answer chosen, driven, written;
    Differences differ;
    if (auto failed = ChooseOutput(*Session_, Range_, chosen, differ)) {
        return differ.Any() ? Told(differ, Out_) : *failed;
    }
    // Only the failure of the drive request is checked; nothing in the driven answer is compared.
    if (auto failed =
            Ask(*Session_, {.Code = cmdSetOutputCode, .Range = range, .DacCode = code}, driven)) {
        return *failed;
    }
    // The module acknowledges a driven code by its answer's code alone.
    Out_.Object()["drivenCode"] = code;
    Out_.Line("DAC code driven", std::to_string(code));
    // Without --write the code is only driven and nothing is stored in the module.
    if (!A_.Flag("write")) {
        Out_.Object()["written"] = false;
        return {};
    }
    // The write carries the limits and inversion the window's fields show for the range.
    const ORange& r = OutputRanges[range];
    // The stored point is chosen by the zero/full word, while the limits and inversion are copied
    // from the range selection's answer.
    const Request write{.Code = full ? cmdWriteOutputFull : cmdWriteOutputZero,
                        .Range = range,
                        .DacCode = code,
                        .Minimum = AsShown(chosen.Output.MinValue, r.DisplayFormat),
                        .Maximum = AsShown(chosen.Output.MaxValue, r.DisplayFormat),
                        .Invert = chosen.Output.Invert != 0};
    if (auto failed = Ask(*Session_, write, written)) {
        return *failed;
    }
    const OutputRangeStatus& w = written.Output;
    // The stored code read back is the one for the point just written.
    const std::uint16_t stored = full ? w.FullCode : w.ZeroCode;
    differ.OutputRange("range", range, w.RangeCode);
    differ.Compare(full ? "fullCode" : "zeroCode", code, stored);
    // Limits are compared as JsonNumber values on both sides, the same form the report uses.
    differ.Compare("min", JsonNumber(write.Minimum), JsonNumber(w.MinValue));
    differ.Compare("max", JsonNumber(write.Maximum), JsonNumber(w.MaxValue));
    differ.Compare("invert", write.Invert, w.Invert != 0);
    Out_.Object()["written"] = true;
    Out_.Object()[full ? "fullCode" : "zeroCode"] = stored;
    Out_.Line(full ? "Full-scale code stored" : "Zero code stored", std::to_string(stored));
    return Told(differ, Out_);
}

Outcome SingleCommand::ClearFlags() {
    const bool input = A_.Word(0) == "input";
    Session::Answer a;
    if (auto failed =
            Ask(*Session_, {.Code = input ? cmdClearInputCalFlags : cmdClearOutputCalFlags}, a)) {
        return *failed;
    }
    // The flag words come from the input or output part of the answer, matching the side that was
    // cleared.
    const unsigned zero = input ? a.Input.ZeroCalFlags : a.Output.ZeroCalFlags;
    const unsigned full = input ? a.Input.FullCalFlags : a.Output.FullCalFlags;
    Differences differ;
    // A clear counts as confirmed only when both flag words come back as 0; any set bit becomes a
    // mismatch.
    differ.Compare("zeroCalFlags", 0, zero);
    differ.Compare("fullCalFlags", 0, full);
    std::string text;
    Out_.Object()["calibration"] =
        input ? InputCalFlags(zero, full, text) : OutputCalFlags(zero, full, text);
    Out_.Text(std::string(input ? "Input" : "Output") + " calibration\n" + text);
    return Told(differ, Out_);
}

} // namespace zx
