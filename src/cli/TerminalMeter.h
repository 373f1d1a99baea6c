#pragma once

#include "Meter.h"

#include <optional>
#include <string>

namespace zx {

// A technician at the bench with a hand-held meter on the module's output, asked on the
// terminal for each reading: "Type what the meter shows (about 5 V)". What is typed is read as
// every typed number is; a value far from the one expected is taken only when typed again.
// Its serial number is asked once.
class TerminalMeter final : public Meter {
public:
    bool Identify(std::string& identity, std::string& serial, std::string& problem) override;
    bool Configure(const MeterSetting& setting, std::string& problem) override;
    std::optional<double> Read(const MeterAsk& ask, std::string& problem) override;
    double Resolution() const override;
    bool LeaveSafe(std::string& problem) override;
    bool Programmable() const override { return false; }

private:
    MeterSetting Setting_;
    bool Used_ = false;
};

// Why a value typed from a meter is not taken at once: far (beyond 5 % of the largest value
// the meter is set for) from what is expected. Empty when it is taken.
std::string TypedReadingDoubt(double typed, double expected, double largest);

} // namespace zx
