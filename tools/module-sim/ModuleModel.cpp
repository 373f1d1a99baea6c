/*
 * Simulates the module behind its request codes. Handle passes each request to Respond, which
 * updates range, calibration and CAL-mode state and builds an Answer record; Handle then reports
 * what the output terminals carry through the Terminals callback. An input reading comes from one
 * of three places: a fixed value, a wired source corrected by the per-range ZeroRaw and Scale, or
 * a slow sine. The output follows the input through the programmed limits onto DAC codes, unless
 * CAL mode drives a code directly. Readings draw from the shared Noise_ generator, so every status
 * answer advances it.
 */
#include "ModuleModel.h"

#include "Limits.h"
#include "RangeTables.h"

#include <algorithm>
#include <cmath>

namespace zx::sim {
namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

// Noise_ can be seeded from Settings_.Seed here only because Settings_ is declared before Noise_.
// Limits start at each range table's defaults, and the DAC starts at output range 0's zero code.
ModuleModel::ModuleModel(ModuleSettings settings)
    : Settings_(std::move(settings)), Noise_(Settings_.Seed) {
    for (std::size_t r = 0; r < InputRanges.size(); ++r) {
        InputMin[r] = InputRanges[r].MinLimit;
        InputMax[r] = InputRanges[r].MaxLimit;
    }
    for (std::size_t r = 0; r < OutputRanges.size(); ++r) {
        OutputMin[r] = OutputRanges[r].MinLimit;
        OutputMax[r] = OutputRanges[r].MaxLimit;
    }
    DrivenCode = ZeroCode[0];
}

std::optional<double> ModuleModel::AppliedInRange(int range) const {
    const IRange* r = FindInputRange(range);
    if (r == nullptr || !Settings_.Source) {
        return std::nullopt;
    }
    const std::optional<AppliedInput> applied = Settings_.Source();
    // The unit text decides the kind: an mA range takes a current and every other range takes a
    // voltage. A mV range gets the source's volts times 1000, so 0.05 V becomes 50.
    const bool current = r->UnitText == "mA";
    // A source in standby, or of the other kind than the range measures, applies nothing.
    if (!applied || applied->Current != current) {
        return 0.0;
    }
    return r->UnitText == "mV" ? applied->Value * 1000.0 : applied->Value;
}

double ModuleModel::RawReading(int range, double applied) {
    // This indexes the table directly, so callers must pass only a range that FindInputRange
    // accepted. With CalFull 10 and 10 applied, the defaults give 10 × 1.0025 + 0.002 = 10.027,
    // plus noise with a standard deviation of 0.0002.
    const IRange& r = InputRanges[static_cast<std::size_t>(range)];
    std::normal_distribution<double> noise(0.0, Settings_.NoisePercent / 100.0 * r.CalFull);
    return applied * (1.0 + Settings_.GainErrorPercent / 100.0) +
           Settings_.OffsetErrorPercent / 100.0 * r.CalFull + noise(Noise_);
}

float ModuleModel::InputReading(int range, double now) {
    const IRange* r = FindInputRange(range);
    if (r == nullptr) {
        return 0.0f;
    }
    // A fixed reading takes precedence over a source and skips the calibration correction.
    if (Settings_.FixedReading) {
        return *Settings_.FixedReading;
    }
    if (const auto applied = AppliedInRange(range)) {
        const auto i = static_cast<std::size_t>(range);
        return static_cast<float>((RawReading(range, *applied) - ZeroRaw[i]) * Scale[i]);
    }
    // A slow signal over 60 % of the range with a little noise.
    std::normal_distribution<double> noise(0.0, 0.0005);
    // The period is 20 s: at now = 5 s the sine peaks and the reading is 0.6 × CalFull.
    const double fraction = 0.6 * std::sin(2 * Pi * now / 20.0) + noise(Noise_);
    return static_cast<float>(fraction * r->CalFull);
}

float ModuleModel::Temperature(double now) const {
    // The module warms up over the first minutes and then breathes with the room.
    const double warmUp = 4.0 * (1.0 - std::exp(-now / 120.0));
    // The result is 27 °C at 0 s and about 29.5 °C at 120 s, then it settles near 31 °C with a
    // ±0.4 °C swing over five minutes.
    return static_cast<float>(27.0 + warmUp + 0.4 * std::sin(2 * Pi * now / 300.0));
}

std::uint16_t ModuleModel::OutputCode(double now) {
    if (CalMode) {
        return DrivenCode;
    }
    // In RUN the output follows the input: the active input range's limits map onto the
    // active output range's limits, and the DAC codes carry that onto the scale.
    const int in = ActiveInput;
    const int out = ActiveOutput;
    const float reading = InputReading(in, now);
    // Example: input limits 0..10 and a reading of 2.5 give a fraction of 0.25. With output limits
    // 4..20 and a scale of 0..20, the value is 8 and the scale fraction 0.4, which the nominal
    // codes turn into 3277 + 0.4 × 58981 ≈ 26869.
    double fraction =
        (reading - InputMin[static_cast<std::size_t>(in)]) /
        (InputMax[static_cast<std::size_t>(in)] - InputMin[static_cast<std::size_t>(in)]);
    // A reading beyond the programmed limits saturates at an end rather than leaving the scale.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (Invert[static_cast<std::size_t>(out)]) {
        fraction = 1.0 - fraction;
    }
    const ORange& range = OutputRanges[static_cast<std::size_t>(out)];
    const double value = OutputMin[static_cast<std::size_t>(out)] +
                         fraction * (OutputMax[static_cast<std::size_t>(out)] -
                                     OutputMin[static_cast<std::size_t>(out)]);
    const double scale = (value - range.ScaleLow) / (range.ScaleHigh - range.ScaleLow);
    const double code =
        ZeroCode[static_cast<std::size_t>(out)] +
        scale * (FullCode[static_cast<std::size_t>(out)] - ZeroCode[static_cast<std::size_t>(out)]);
    // The clamp stops a code past the scale from wrapping in the 16-bit cast.
    return static_cast<std::uint16_t>(std::clamp(std::lround(code), 0L, 65535L));
}

// The first record set, checked in the order Input, Output, CalMode, Version, ToolkitAck, is the
// one written; if none is set, only the code goes out.
void Answer::Encode(FrameCodec& codec) const {
    if (Input) {
        WriteInputRangeStatus(codec, Code, *Input);
    } else if (Output) {
        WriteOutputRangeStatus(codec, Code, *Output);
    } else if (CalMode) {
        WriteCalMode(codec, Code, *CalMode);
    } else if (Version) {
        WriteVersionText(codec, Code, *Version);
    } else if (ToolkitAck) {
        WriteToolkitAck(codec, Code, *ToolkitAck);
    } else {
        codec.BeginRequest(Code);
    }
}

Answer ModuleModel::InputStatus(std::uint8_t code, bool ok, int range, double now) {
    const IRange* r = FindInputRange(range);
    // An unknown range still gets an answer, with status 0 and range 0's limits. The switch flag
    // is 1 only when SW1 matches the range's pattern.
    const std::size_t i = r != nullptr ? static_cast<std::size_t>(range) : 0;
    Answer answer{code, {}, {}, {}, {}, {}};
    answer.Input = InputRangeStatus{
        static_cast<std::uint8_t>(ok && r != nullptr ? 1 : 0),
        static_cast<std::uint8_t>(range),
        static_cast<std::uint8_t>(r != nullptr && Settings_.Sw1 == r->SwitchPattern),
        InputReading(range, now),
        InputZeroCal,
        InputFullCal,
        InputMin[i],
        InputMax[i],
        Temperature(now),
        TCAL,
        static_cast<std::uint8_t>(CalMode ? 1 : 0)};
    return answer;
}

Answer ModuleModel::OutputStatus(std::uint8_t code, bool ok, int range, double now) {
    // This works like InputStatus, but the jumper flag compares JP6 with the range's unit.
    // OutputCode may take a reading here, and so draw noise as well.
    const ORange* r = FindOutputRange(range);
    const std::size_t i = r != nullptr ? static_cast<std::size_t>(range) : 0;
    Answer answer{code, {}, {}, {}, {}, {}};
    answer.Output =
        OutputRangeStatus{static_cast<std::uint8_t>(ok && r != nullptr ? 1 : 0),
                          static_cast<std::uint8_t>(range),
                          static_cast<std::uint8_t>(r != nullptr && Settings_.Jp6 == r->UnitText),
                          ZeroCode[i],
                          FullCode[i],
                          static_cast<std::uint8_t>(Invert[i] ? 1 : 0),
                          OutputZeroCal,
                          OutputFullCal,
                          OutputMin[i],
                          OutputMax[i],
                          OutputCode(now),
                          Temperature(now),
                          TCAL,
                          static_cast<std::uint8_t>(CalMode ? 1 : 0)};
    return answer;
}

double ModuleModel::TerminalOutput(std::uint16_t code) const {
    const auto i = static_cast<std::size_t>(ActiveOutput);
    const ORange& range = OutputRanges[i];
    if (Settings_.Jp6 != range.UnitText) {
        return 0.0;
    }
    const double width = range.ScaleHigh - range.ScaleLow;
    // The output stage works from the nominal codes, not the trimmed ones, so trimming ZeroCode
    // and FullCode is what cancels the gain and offset errors. At NominalFullCode, on a range 10
    // wide with 0.3 % gain and 0.05 % offset error, the result is ScaleLow + 10.03 + 0.005.
    const double ideal = (code - double{NominalZeroCode}) / (NominalFullCode - NominalZeroCode);
    return range.ScaleLow + ideal * width * (1.0 + Settings_.OutputGainErrorPercent[i] / 100.0) +
           Settings_.OutputOffsetErrorPercent[i] / 100.0 * width;
}

bool ModuleModel::OutputIsCurrent() const {
    return OutputRanges[static_cast<std::size_t>(ActiveOutput)].UnitText == "mA";
}

std::optional<Answer> ModuleModel::Handle(const Request& in, double now) {
    // Respond runs first so the terminals show the state after the request; they are reported even
    // when the module stays silent.
    std::optional<Answer> answer = Respond(in, now);
    if (Settings_.Terminals) {
        Settings_.Terminals(TerminalOutput(OutputCode(now)), OutputIsCurrent(),
                            ChangesModule(in.Code));
    }
    return answer;
}

std::optional<Answer> ModuleModel::Respond(const Request& in, double now) {
    const std::uint8_t code = in.Code;
    const int range = in.Range;
    switch (code) {
    case cmdCalInputZero:
    case cmdCalInputFull: {
        // The calibrator's value of a full-scale calibration is trusted as it comes: the
        // range is corrected so that what is applied now reads as the request's point.
        const bool ok = IsInputRangeCode(range);
        if (ok) {
            auto& flags = code == cmdCalInputZero ? InputZeroCal : InputFullCal;
            // The calibrated flag bit is set even with no source wired, in which case no
            // correction is made.
            flags = static_cast<std::uint16_t>(flags | (1u << range));
            if (const auto applied = AppliedInRange(range)) {
                const auto i = static_cast<std::size_t>(range);
                const double raw = RawReading(range, *applied);
                if (code == cmdCalInputZero) {
                    // ZeroRaw is chosen so that (raw - ZeroRaw) × Scale equals the range's CalZero
                    // under the Scale in force now.
                    ZeroRaw[i] = raw - InputRanges[i].CalZero / Scale[i];
                } else if (raw != ZeroRaw[i]) {
                    // Example: ZeroRaw 0.002 and raw 10.027 with FullScale 10 give Scale = 10 /
                    // 10.025 ≈ 0.99751. If raw equals ZeroRaw the division would be by zero, so
                    // the old scale is kept.
                    Scale[i] = in.FullScale / (raw - ZeroRaw[i]);
                }
            }
        }
        return InputStatus(code, ok, range, now);
    }
    case cmdReadActiveInput:
        return InputStatus(code, IsInputRangeCode(range), range, now);
    case cmdReadProgrammedInput:
        // This is always ok: the programmed range is reported whatever it is.
        return InputStatus(code, true, ProgrammedInput, now);
    case cmdClearInputCalFlags:
        InputZeroCal = 0;
        InputFullCal = 0;
        // The clear request carries no range, so the answer shows the active input range.
        return InputStatus(code, true, ActiveInput, now);
    case cmdSelectInputRange: {
        const bool ok = IsInputRangeCode(range);
        if (ok) {
            ActiveInput = range;
        }
        return InputStatus(code, ok, range, now);
    }
    case cmdProgramInputRange: {
        const bool ok = InputLimitsFit(range, in.Minimum, in.Maximum);
        if (ok) {
            ProgrammedInput = range;
            // Programming a range also makes it active; a refused program changes nothing.
            ActiveInput = range;
            InputMin[static_cast<std::size_t>(range)] = in.Minimum;
            InputMax[static_cast<std::size_t>(range)] = in.Maximum;
        }
        return InputStatus(code, ok, range, now);
    }
    case cmdSetOutputCode:
        // Outside CAL, or on a bad range, the code is dropped but still acknowledged with the bare
        // code.
        if (CalMode && IsOutputRangeCode(range)) {
            ActiveOutput = range;
            DrivenCode = in.DacCode;
        }
        return Answer{code, {}, {}, {}, {}, {}};
    case cmdWriteOutputZero:
    case cmdWriteOutputFull: {
        const bool ok = CalMode && IsOutputRangeCode(range);
        if (ok) {
            // The request code decides which table gets the DAC code; both requests overwrite the
            // limits and the inversion.
            const auto i = static_cast<std::size_t>(range);
            (code == cmdWriteOutputZero ? ZeroCode : FullCode)[i] = in.DacCode;
            OutputMin[i] = in.Minimum;
            OutputMax[i] = in.Maximum;
            Invert[i] = in.Invert;
            auto& flags = code == cmdWriteOutputZero ? OutputZeroCal : OutputFullCal;
            flags = static_cast<std::uint8_t>(flags | (1u << range));
        }
        return OutputStatus(code, ok, range, now);
    }
    case cmdReadActiveOutput:
        return OutputStatus(code, IsOutputRangeCode(range), range, now);
    case cmdReadProgrammedOutput:
        return OutputStatus(code, true, ProgrammedOutput, now);
    case cmdClearOutputCalFlags:
        OutputZeroCal = 0;
        OutputFullCal = 0;
        return OutputStatus(code, true, ActiveOutput, now);
    case cmdSelectOutputRange: {
        const bool ok = IsOutputRangeCode(range);
        if (ok) {
            ActiveOutput = range;
        }
        return OutputStatus(code, ok, range, now);
    }
    case cmdProgramOutputRange: {
        const bool ok = OutputLimitsFit(range, in.Minimum, in.Maximum);
        if (ok) {
            const auto i = static_cast<std::size_t>(range);
            ProgrammedOutput = range;
            ActiveOutput = range;
            OutputMin[i] = in.Minimum;
            OutputMax[i] = in.Maximum;
            Invert[i] = in.Invert;
        }
        return OutputStatus(code, ok, range, now);
    }
    case cmdSetCalMode:
        CalMode = in.Value != 0;
        if (CalMode) {
            // Entering CAL starts the DAC at the active range's zero code; leaving CAL makes
            // OutputCode follow the input again.
            DrivenCode = ZeroCode[static_cast<std::size_t>(ActiveOutput)];
        }
        [[fallthrough]];
    case cmdQueryCalMode:
        return Answer{code, {}, {}, static_cast<std::uint8_t>(CalMode ? 1 : 0), {}, {}};
    case cmdReadVersion:
        return Answer{code, {}, {}, {}, Settings_.VersionText, {}};
    case cmdSetToolkitVersion:
        ToolkitVersion = in.Value;
        return Answer{code, {}, {}, {}, {}, std::uint8_t{1}};
    default:
        // For any other code the module stays silent.
        return std::nullopt;
    }
}

} // namespace zx::sim
