#pragma once

#include "Catalogue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace zx::sim {

// One answer of the module: its code and the record it carries, before faults and framing.
// Exactly one record is set, or none for the code alone (16).
struct Answer {
    std::uint8_t Code = 0;
    std::optional<InputRangeStatus> Input;
    std::optional<OutputRangeStatus> Output;
    std::optional<std::uint8_t> CalMode;
    std::optional<std::string_view> Version; // the module's own text, which outlives it
    std::optional<std::uint8_t> ToolkitAck;
    // The frame, through the catalogue's writers, into the codec's transmit buffer (no ETX).
    void Encode(FrameCodec& codec) const;
};

// What the module's input terminals carry from a source wired to them.
struct AppliedInput {
    double Value = 0.0; // volts, or milliamperes where Current
    bool Current = false;
};

// How the virtual module's hardware is set and what it measures.
struct ModuleSettings {
    std::string Sw1 = "010010";        // DIP switch SW1, levers 1..6, '1' = on
    std::string Jp6 = "V";             // jumper JP6: "V" or "mA"
    std::optional<float> FixedReading; // a fixed input reading instead of the live signal
    std::string VersionText = "Zentrix virtual module  V2.03  (simulated)";
    std::uint32_t Seed = 1;
    // A source wired to the input (a calibrator): what it applies now, nothing when none is
    // wired or it stands by. Without one the input carries a slow live signal.
    std::function<std::optional<AppliedInput>()> Source;
    // The measuring errors of an uncalibrated range, in % of its full-scale point: a gain error
    // (at full scale), an offset, and the noise of one reading (one standard deviation). A
    // fresh module is slightly out of a 0.1 % tolerance; calibrating zero and full scale at the
    // applied value corrects it.
    double GainErrorPercent = 0.25;
    double OffsetErrorPercent = 0.02;
    double NoisePercent = 0.002;
    // The output stage of each output range before its DAC codes are trimmed: the codes a fresh
    // module holds (NominalZeroCode, NominalFullCode) give the range's scale with a gain error
    // (at full scale) and an offset, both in % of the scale's width; a little out of a 0.1 %
    // tolerance. Trimming the codes by measurement mends it.
    std::array<double, 2> OutputGainErrorPercent{{0.3, 0.25}};
    std::array<double, 2> OutputOffsetErrorPercent{{0.05, 0.04}};
    // Told what the output terminals carry (volts, or milliamperes where current) after each
    // request the module answers, and whether the request was a change: a meter wired to them
    // reads that.
    std::function<void(double value, bool current, bool changed)> Terminals;
};

// The module's state and its answer to each request, by the rules that --help states (written
// once, there). One of them has a reason worth keeping here: in RUN a DAC code (16) is
// acknowledged and ignored, since its answer cannot carry a refusal.
class ModuleModel {
public:
    explicit ModuleModel(ModuleSettings settings = {});

    // Answers one request at the given time in seconds; nullopt means the module stays silent.
    std::optional<Answer> Handle(const Request& request, double nowSeconds);

    // State, for tests and the trace.
    int ProgrammedInput = 5;
    int ActiveInput = 5;
    std::array<float, 11> InputMin{};
    std::array<float, 11> InputMax{};
    std::uint16_t InputZeroCal = 0x01FF; // ranges 9 and 10 not calibrated
    std::uint16_t InputFullCal = 0x01FF;
    int ProgrammedOutput = 0;
    int ActiveOutput = 0;
    std::array<std::uint16_t, 2> ZeroCode{{NominalZeroCode, NominalZeroCode}};
    std::array<std::uint16_t, 2> FullCode{{NominalFullCode, NominalFullCode}};
    std::array<float, 2> OutputMin{};
    std::array<float, 2> OutputMax{};
    std::array<bool, 2> Invert{};
    std::uint8_t OutputZeroCal = 0x03;
    std::uint8_t OutputFullCal = 0x03;
    std::uint16_t DrivenCode = 0; // the code the DAC is driven with in CAL
    bool CalMode = false;
    float TCAL = 23.5f;
    std::uint8_t ToolkitVersion = 0;
    const ModuleSettings& Settings() const { return Settings_; }

    float InputReading(int range, double nowSeconds);
    // The range's correction, made by calibrating its zero and full scale at applied values:
    // a reading is (raw - ZeroRaw) * Scale.
    std::array<double, 11> ZeroRaw{};
    std::array<double, 11> Scale{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float Temperature(double nowSeconds) const;
    std::uint16_t OutputCode(double nowSeconds);
    // What the output terminals carry at a DAC code of the active output range: nothing where
    // JP6 is set for the other kind of output.
    double TerminalOutput(std::uint16_t code) const;
    bool OutputIsCurrent() const;
    static constexpr std::uint16_t NominalZeroCode = 3277;
    static constexpr std::uint16_t NominalFullCode = 62258;

private:
    std::optional<Answer> Respond(const Request& request, double nowSeconds);
    Answer InputStatus(std::uint8_t code, bool ok, int range, double now);
    // The applied source in the range's own unit, and the range's raw reading of it.
    std::optional<double> AppliedInRange(int range) const;
    double RawReading(int range, double applied);
    Answer OutputStatus(std::uint8_t code, bool ok, int range, double now);

    ModuleSettings Settings_;
    std::mt19937 Noise_;
};

} // namespace zx::sim
