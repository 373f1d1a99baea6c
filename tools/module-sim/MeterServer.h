#pragma once

#include "ScpiServer.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zx::sim {

struct MeterOptions {
    ScpiLineOptions Line;
    std::string Serial = "VM-2001";
    std::optional<int> WiredTo; // the module whose output terminals its inputs are wired to
    // Settings it refuses (a command beginning with one of these gets error -221).
    std::vector<std::string> Refuse;
    double NoisePpm = 2; // one reading's noise, one standard deviation, in ppm of the range
    // Answers keep a line's pace: each waits until the command and itself would have crossed
    // at 9600 baud (10 bits a byte); false answers at once.
    bool Paced = true;
};

// A digital multimeter on a pseudo-terminal, named COMn like a module, 6½ digits, SCPI lines
// ending in LF: *IDN? ("Zentrix Instruments,VM-6510,<serial>,1.0"), *RST (DC volts, 10 V
// range), *CLS, CONF:VOLT:DC [range], CONF:CURR:DC [range] (in V or A: the smallest range that
// holds it; none, AUTO or DEF: the largest), CONF? ("VOLT +1.000000E+01"), READ?,
// MEAS:VOLT:DC? and MEAS:CURR:DC? (configure, then read), SYST:ERR?. Numbers are read with
// "." only. It reads what the module it is wired to publishes of its output terminals; a
// reading beyond 120 % of the range is the overload +9.9E+37.
class MeterServer final : public ScpiServer {
public:
    explicit MeterServer(MeterOptions options);

private:
    void OnCommand(const std::string& line) override;
    bool Configure(bool current, const std::string& range);
    std::string Reading();
    void Answer(const std::string& text);

    MeterOptions Options_;
    bool Current_ = false;
    double Range_ = 10; // V, or A where Current_
    std::string LastError_ = "0,\"No error\"";
    std::mt19937 Noise_{7};
    std::size_t Heard_ = 0; // bytes of the command being answered
};

} // namespace zx::sim
