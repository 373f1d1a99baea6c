#pragma once

#include "ReferenceSource.h"

#include <optional>
#include <string>

namespace zx {

// A line typed on the terminal after the prompt, without its end; nullopt at the input's end or
// on a signal.
std::optional<std::string> TypedLine(const std::string& prompt);

// A technician at the bench with a hand-held calibrator, asked on the terminal for each point:
// "Set the source to 2.5 V, then Enter, or type what it shows". What is typed is checked
// against the point before it is taken, and asked again with the reason. Its serial number is
// the one given (--reference) or asked once.
class TerminalSource final : public ReferenceSource {
public:
    explicit TerminalSource(std::string serial) : Serial_(std::move(serial)) {}

    bool Identify(std::string& identity, std::string& serial, std::string& problem) override;
    std::optional<double> Apply(const SourcePoint& point, std::string& problem) override;
    bool Standby(std::string& problem) override;
    bool Programmable() const override { return false; }

private:
    std::string Serial_;
    bool Applied_ = false;
};

} // namespace zx
