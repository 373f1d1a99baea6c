/*
 * Simulates a SCPI multimeter on top of ScpiServer. OnCommand splits each line into a header and
 * one argument. Configure picks the function and range, Reading turns what the wired module
 * publishes into a noisy, rounded value, and Answer sends replies, by default held back to a
 * 9600-baud pace. Only the most recent error is kept, and SYST:ERR? hands it out once.
 */
#include "MeterServer.h"

#include "MachineNumber.h"
#include "SourceState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace zx::sim {
namespace {

// Each list is in ascending order, because Configure takes the first range that holds the asked
// value.
constexpr double VoltRanges[] = {0.1, 1, 10, 100, 1000};
constexpr double CurrentRanges[] = {0.01, 0.1, 1, 3};

// The format is a sign, one digit, eight decimals and an exponent, so 1.23456 becomes
// +1.23456000E+00.
std::string Scientific(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%+.8E", value);
    return text;
}

} // namespace

MeterServer::MeterServer(MeterOptions options)
    : ScpiServer(options.Line), Options_(std::move(options)) {}

bool MeterServer::Configure(bool current, const std::string& range) {
    const double* first = current ? std::begin(CurrentRanges) : std::begin(VoltRanges);
    const double* last = current ? std::end(CurrentRanges) : std::end(VoltRanges);
    double chosen = *(last - 1);
    const std::string word = Upper(range);
    // Any other word is parsed by ReadMachineNumber from the original text. A non-number such as
    // MAX fails with -222, and so does a value above the largest range, such as 2000 for volts; in
    // both cases the function and range stay as they were. For example, 0.5 V selects the 1 V
    // range.
    if (!word.empty() && word != "AUTO" && word != "DEF") {
        const auto wanted = ReadMachineNumber(range);
        const double* fits =
            wanted ? std::find_if(first, last, [&](double r) { return r >= std::fabs(*wanted); })
                   : last;
        if (fits == last) {
            LastError_ = "-222,\"Data out of range\"";
            return false;
        }
        chosen = *fits;
    }
    Current_ = current;
    Range_ = chosen;
    return true;
}

std::string MeterServer::Reading() {
    double value = 0;
    if (Options_.WiredTo) {
        // What the module's output terminals carry; a loop of the other kind reads nothing.
        const auto terminals = ReadSource(SourceFile(Folder(), *Options_.WiredTo));
        if (terminals && terminals->Operating && terminals->Current == Current_) {
            // A current is divided by 1000 to put it in amperes, the unit Range_ holds for
            // current.
            value = Current_ ? terminals->Value / 1000.0 : terminals->Value;
        }
    }
    // The noise scales with the range: 2 ppm on the 10 V range is a standard deviation of 20 µV.
    std::normal_distribution<double> noise(0.0, Options_.NoisePpm * 1e-6 * Range_);
    value += noise(Noise_);
    if (std::fabs(value) > 1.2 * Range_) {
        return "+9.90000000E+37";
    }
    // 6½ digits: the last step is a millionth of the range.
    const double step = Range_ * 1e-6;
    return Scientific(std::round(value / step) * step);
}

void MeterServer::Answer(const std::string& text) {
    if (!Options_.Paced) {
        Reply(text);
        return;
    }
    // The delay counts both the command and the answer, each with its LF. READ? (6 bytes) answered
    // with 15 characters (16 bytes) makes 220 bits, about 22.9 ms after now.
    const auto bits = static_cast<long long>(Heard_ + text.size() + 1) * 10;
    ReplyAt(Clock::now() + std::chrono::microseconds(bits * 1'000'000 / 9600), text);
}

void MeterServer::OnCommand(const std::string& line) {
    // This is set before the refusal check, so Answer's pacing always uses the latest command.
    Heard_ = line.size() + 1;
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    command = Upper(command);
    for (const std::string& refused : Options_.Refuse) {
        // This is a starts-with test, made case-insensitive by applying Upper to both sides.
        if (command.rfind(Upper(refused), 0) == 0) {
            LastError_ = "-221,\"Settings conflict\"";
            return;
        }
    }
    if (command == "*IDN?") {
        Answer("Zentrix Instruments,VM-6510," + Options_.Serial + ",1.0");
    } else if (command == "*RST") {
        Current_ = false;
        Range_ = 10;
    } else if (command == "*CLS") {
        LastError_ = "0,\"No error\"";
    } else if (command == "*OPC?") {
        Answer("1");
    } else if (command == "CONF:VOLT:DC" || command == "CONF:CURR:DC") {
        Configure(command == "CONF:CURR:DC", argument);
    } else if (command == "CONF?") {
        Answer(std::string("\"") + (Current_ ? "CURR " : "VOLT ") + Scientific(Range_) + "\"");
    } else if (command == "READ?") {
        Answer(Reading());
    } else if (command == "MEAS:VOLT:DC?" || command == "MEAS:CURR:DC?") {
        if (Configure(command == "MEAS:CURR:DC?", argument)) {
            Answer(Reading());
        }
    } else if (command == "SYST:ERR?") {
        // This returns the held error and resets it in one step, so a second query reads No error.
        Answer(std::exchange(LastError_, "0,\"No error\""));
    } else {
        LastError_ = "-113,\"Undefined header\"";
    }
}

} // namespace zx::sim
