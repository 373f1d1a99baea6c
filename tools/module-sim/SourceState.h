#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zx::sim {

// What a virtual calibrator puts on its output terminals, as the modules wired to it see it:
// published by the calibrator in a small file beside its link (comN.output), read by each
// module at every reading. Several module processes can be wired to one calibrator.
struct SourceState {
    double Value = 0.0; // volts, or milliamperes where Current
    bool Current = false;
    bool Operating = false; // in standby the terminals carry nothing
};

std::filesystem::path SourceFile(const std::filesystem::path& linkFolder, int comNumber);
// Written whole (a new file renamed over the old), so that a reader never sees half of it.
bool PublishSource(const std::filesystem::path& file, const SourceState& state);
std::optional<SourceState> ReadSource(const std::filesystem::path& file);

} // namespace zx::sim
