/*
 * Passes the state of output terminals between processes as one text line (value, unit and mode)
 * in a file beside a link.
 */
#include "SourceState.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zx::sim {

std::filesystem::path SourceFile(const std::filesystem::path& linkFolder, int comNumber) {
    return linkFolder / ("com" + std::to_string(comNumber) + ".output");
}

bool PublishSource(const std::filesystem::path& file, const SourceState& state) {
    // The part file's name carries the process id, so writers in different processes never share
    // one before the rename.
    const std::filesystem::path part = file.string() + "." + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::trunc);
        char line[96];
        // A state of 1.5 mA operating is written as "1.5 mA OPER", with at most nine significant
        // digits.
        std::snprintf(line, sizeof line, "%.9g %s %s\n", state.Value, state.Current ? "mA" : "V",
                      state.Operating ? "OPER" : "STBY");
        out << line;
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(part, file, error);
    return !error;
}

std::optional<SourceState> ReadSource(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string unit, mode;
    SourceState s;
    if (!(in >> s.Value >> unit >> mode)) {
        return std::nullopt;
    }
    // Any unit other than mA reads as volts, and any mode other than OPER reads as standby. A
    // missing or short file gives nothing.
    s.Current = unit == "mA";
    s.Operating = mode == "OPER";
    return s;
}

} // namespace zx::sim
