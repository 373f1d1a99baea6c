#pragma once

#include "DueDate.h"
#include "Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// Version of the configuration file's shape.
inline constexpr int ConfigurationSchema = 1;

// How a module is checked at test points: the points in % of the configured input span (min to
// max), the tolerance and the limit beyond which it is adjusted, both in % of that span, and
// the rule that decides a point: simple acceptance, or guarded by the expanded uncertainty of
// the measurement.
struct CheckPlan {
    std::vector<double> Points{0, 25, 50, 75, 100};
    double Tolerance = 0.1;
    double Adjust = 0.1;
    bool GuardBanded = false;
    // The test uncertainty ratio (tolerance / expanded uncertainty) a point as left must reach,
    // where the plan asks for one; below 4:1 is said in any case.
    std::optional<double> MinimumRatio;
    // How long the calibration holds ("interval": "12 months"): the certificate's next due date.
    std::optional<CalibrationInterval> Interval;
    // Whether the module's output is also read at every point, by a meter on its terminals.
    bool Output = false;
};

// A module's configuration as a production engineer keeps it in a file: both ranges made
// permanent with their limits, the output's inversion, the mode (RUN when not named);
// optionally the version text the modules must report (its beginning), a name and a comment.
struct Configuration {
    int InputRange = -1;
    float InputMin = 0.0f, InputMax = 0.0f;
    int OutputRange = -1;
    float OutputMin = 0.0f, OutputMax = 0.0f;
    bool Invert = false;
    bool CalMode = false; // the mode the module is left in: RUN unless the file says CAL
    std::optional<std::string> Version; // what the version text begins with
    std::string Name;
    std::string Comment;
    std::string Customer;           // whose modules the file configures, for their certificates
    std::optional<CheckPlan> Check; // the file's test points; the defaults where it has none
};

// The plan's JSON, as the file and the records carry it.
Json CheckPlanJson(const CheckPlan& plan);
// The file's JSON (what save writes).
Json ConfigurationJson(const Configuration& c);

// A configuration file as read: its values checked, its content's digest for the records.
struct ConfigurationFile {
    Configuration Values;
    std::string Name;   // as given
    std::string Digest; // "sha256:…" of the bytes read
};

// Reads and checks a configuration file with the window's rules: range names the window lists,
// limits the window would send. Every member must be known and of its type: a misspelt
// "inverted" is an error, never an output left as it was. nullopt with problem set to the file,
// its line, the field and the reason ("line.json:7: output.min: Invalid output range. ...").
std::optional<ConfigurationFile> ReadConfiguration(const std::filesystem::path& file,
                                                   std::string& problem);

// Checks the bytes of a configuration file named name (for the messages).
std::optional<ConfigurationFile> ParseConfiguration(const std::string& name,
                                                    const std::string& bytes, std::string& problem);

} // namespace zx
