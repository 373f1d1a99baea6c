/*
 * Turns a configuration file into checked values, and values back into the file's JSON.
 * ReadConfiguration bounds the read at 64 KiB and hands the bytes to ParseConfiguration. That
 * parses them once into a tree, then again through MemberLines, a SAX handler fed by CountedChars,
 * so that every member's path gets a line and a member named twice is refused. Checker then walks
 * the tree against the known members and builds each refusal as "file:line: path: reason"; the
 * first refusal ends the parse. The SHA-256 of the bytes becomes the digest the records carry.
 */
#include "Configuration.h"

#include "Limits.h"
#include "RangeNames.h"
#include "RangeTables.h"

#include <QCryptographicHash>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace zx {
namespace {

// A file larger than this is no configuration: it is refused before it is parsed.
constexpr std::size_t LargestFile = 64 * 1024;

// Reads the text through a position the parser moves, so that each member's line is known.
class CountedChars {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // furthest is a pointer shared by every copy of the iterator made from it, so all copies the
    // parser makes move the same mark.
    CountedChars(const char* at, const char** furthest) : At_(at), Furthest_(furthest) {}
    // Marks one past the furthest character read, so *Furthest_ minus the text's start is how far
    // the parser has looked; the mark only grows, even when the parser reads a character again.
    reference operator*() const {
        if (At_ >= *Furthest_) {
            *Furthest_ = At_ + 1;
        }
        return *At_;
    }
    CountedChars& operator++() {
        ++At_;
        return *this;
    }
    CountedChars operator++(int) {
        CountedChars before = *this;
        ++At_;
        return before;
    }
    // Only positions are compared: the parser stops when it reaches the end iterator built over
    // bytes.data() + bytes.size().
    bool operator==(const CountedChars& other) const { return At_ == other.At_; }
    bool operator!=(const CountedChars& other) const { return At_ != other.At_; }

private:
    const char* At_;
    const char** Furthest_;
};

// The line of every member, by its path ("output.min"), as the parser met its name.
class MemberLines : public nlohmann::json_sax<Json> {
public:
    // begin is the text's first byte; furthest is the CountedChars mark, read at each name to
    // count the newlines the parser has passed.
    MemberLines(const char* begin, const char** furthest) : Begin_(begin), Furthest_(furthest) {}
    std::map<std::string, int> Lines;

    bool key(string_t& name) override {
        Key_ = name;
        const std::string path = Prefix() + name;
        const int line = 1 + static_cast<int>(std::count(Begin_, *Furthest_, '\n'));
        Last = path;
        // emplace keeps the first line in Lines; Twice and TwiceLine hold only the first repeat
        // met, at the line of its second mention.
        if (!Lines.emplace(path, line).second && Twice.empty()) {
            // JSON readers differ on a member given twice (most keep the last): a file that
            // names a value twice is refused rather than read one way or the other.
            Twice = path;
            TwiceLine = line;
        }
        return true;
    }
    // After a parse that stopped early, Last names the member the parser stopped in.
    std::string Last;  // the member met last
    std::string Twice; // the first member given twice, and its second line
    int TwiceLine = 0;
    // Objects and arrays both push the name that introduced them (empty for the root or an array's
    // element) and clear it, so members inside build their prefix from Path_; each end pops it
    // again.
    bool start_object(std::size_t) override {
        Path_.push_back(Key_);
        Key_.clear();
        return true;
    }
    bool end_object() override {
        Path_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        Path_.push_back(Key_);
        Key_.clear();
        return true;
    }
    bool end_array() override {
        Path_.pop_back();
        return true;
    }
    // Values need no line of their own: their member's name already has one, so every value event
    // just lets the parse go on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false stops the parse at its first error, leaving furthest and Last where it
    // stopped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Path_[0] is the root's empty name and is skipped; each later name is followed by a point.
    // Example: inside "output", Path_ is {"", "output"}, so the key "min" becomes "output.min".
    std::string Prefix() const {
        std::string prefix;
        for (std::size_t i = 1; i < Path_.size(); ++i) {
            prefix += Path_[i] + ".";
        }
        return prefix;
    }
    const char* Begin_;
    const char** Furthest_;
    std::vector<std::string> Path_;
    std::string Key_;
};

// Holds the file's name and each member's line, so each refusal it builds says where to look. Its
// checks return the message instead of storing it, and the caller tells the first one and stops.
class Checker {
public:
    Checker(std::string name, std::map<std::string, int> lines)
        : Name_(std::move(name)), Lines_(std::move(lines)) {}

    // The file, the member's line and the member: where a person looks first.
    std::string Problem(const std::string& path, const std::string& reason) const {
        // A path without a known line is told with the file's name alone, without ":line".
        const auto line = Lines_.find(path);
        return Name_ + (line != Lines_.end() ? ":" + std::to_string(line->second) : "") + ": " +
               path + ": " + reason;
    }
    // Members other than these are an error; so is one of these missing (unless optional).
    std::optional<std::string> Members(const Json& object, const std::string& prefix,
                                       const std::set<std::string>& required,
                                       const std::set<std::string>& optional) const {
        // Unknown members are looked for first, and the first one met is told; only then is a
        // missing required member told.
        for (const auto& [key, value] : object.items()) {
            if (!required.contains(key) && !optional.contains(key)) {
                return Problem(prefix + key, "not a member of a configuration (" +
                                                 Known(required, optional) + ")");
            }
        }
        for (const std::string& key : required) {
            if (!object.contains(key)) {
                // No line here: the member is absent, so Lines_ holds none for it.
                return Name_ + ": " + prefix + key + ": missing";
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> Text(const Json& value, const std::string& path,
                                    std::string& out) const {
        if (!value.is_string()) {
            return Problem(path, "must be text");
        }
        out = value.get<std::string>();
        return std::nullopt;
    }
    std::optional<std::string> Number(const Json& value, const std::string& path,
                                      float& out) const {
        if (!value.is_number()) {
            return Problem(path, "must be a number (a point for decimals, no quotes)");
        }
        // The value is narrowed to float, the type the limits are kept in; a value beyond a
        // float's range does not come out finite and is refused. Example: 1e39 fits a double but
        // not a float, so it is told as too large.
        const double d = value.get<double>();
        out = static_cast<float>(d);
        if (!std::isfinite(out)) {
            return Problem(path, "is too large");
        }
        return std::nullopt;
    }

private:
    // Lists the required names, then the optional ones, each in its set's sorted order, and cuts
    // the last ", ". Example: {"a"} and {"b"} give "known: a, b".
    static std::string Known(const std::set<std::string>& a, const std::set<std::string>& b) {
        std::string known = "known: ";
        for (const auto* set : {&a, &b}) {
            for (const std::string& key : *set) {
                known += key + ", ";
            }
        }
        return known.substr(0, known.size() - 2);
    }
    std::string Name_;
    std::map<std::string, int> Lines_;
};

} // namespace

// Points, tolerance, adjust and rule are always written; ratio, interval and output only when the
// plan has them, so a plan without them is written back without them.
Json CheckPlanJson(const CheckPlan& plan) {
    Json points = Json::array();
    for (const double p : plan.Points) {
        points.push_back(p);
    }
    // The rule's two texts are the two ParseConfiguration accepts for "rule".
    Json o = {{"points", points},
              {"tolerance", plan.Tolerance},
              {"adjust", plan.Adjust},
              {"rule", plan.GuardBanded ? "guard-banded" : "simple"}};
    if (plan.MinimumRatio) {
        o["ratio"] = *plan.MinimumRatio;
    }
    if (plan.Interval) {
        o["interval"] = plan.Interval->Text();
    }
    if (plan.Output) {
        o["output"] = true;
    }
    return o;
}

// name, comment, customer and version are written only when they have text or a value, and mode
// only when it is CAL, since an absent mode is read as RUN.
Json ConfigurationJson(const Configuration& c) {
    Json o = {{"schema", ConfigurationSchema}};
    if (!c.Name.empty()) {
        o["name"] = c.Name;
    }
    if (!c.Comment.empty()) {
        o["comment"] = c.Comment;
    }
    if (!c.Customer.empty()) {
        o["customer"] = c.Customer;
    }
    if (c.Version) {
        o["version"] = *c.Version;
    }
    // The range codes index InputRanges and OutputRanges directly, so c must hold codes valid for
    // those tables.
    o["input"] = {
        {"range", std::string(InputRanges[static_cast<std::size_t>(c.InputRange)].Caption)},
        {"min", JsonNumber(c.InputMin)},
        {"max", JsonNumber(c.InputMax)}};
    o["output"] = {
        {"range", std::string(OutputRanges[static_cast<std::size_t>(c.OutputRange)].Caption)},
        {"min", JsonNumber(c.OutputMin)},
        {"max", JsonNumber(c.OutputMax)},
        {"invert", c.Invert}};
    if (c.CalMode) {
        o["mode"] = "CAL";
    }
    if (c.Check) {
        o["check"] = CheckPlanJson(*c.Check);
    }
    return o;
}

std::optional<ConfigurationFile> ReadConfiguration(const std::filesystem::path& file,
                                                   std::string& problem) {
    const std::string name = file.string();
    std::error_code error;
    // The error_code overloads do not throw: a path that cannot be examined counts as no regular
    // file, and as missing when exists cannot confirm it either. A directory is told as "not a
    // file".
    if (!std::filesystem::is_regular_file(file, error)) {
        problem =
            name + ": " + (std::filesystem::exists(file, error) ? "not a file" : "no such file");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    // One byte more than the limit is asked for, so a file that is too large shows itself without
    // being read whole. Example: a 70 000-byte file gives 65 537 bytes read and is refused.
    std::string bytes(LargestFile + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // bad(), not fail(): a file shorter than the buffer sets failbit and eofbit on reaching its
    // end, which is the normal case here.
    if (in.bad()) {
        problem = name + ": cannot be read";
        return std::nullopt;
    }
    // gcount is the count actually read, so bytes holds exactly the file when it fits.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > LargestFile) {
        problem = name + ": larger than a configuration file can be (64 KiB)";
        return std::nullopt;
    }
    return ParseConfiguration(name, bytes, problem);
}

std::optional<ConfigurationFile>
ParseConfiguration(const std::string& name, const std::string& bytes, std::string& problem) {
    Json root;
    // The lines of the members, and a member given twice, first: a number beyond any a
    // double holds makes the parser give up, and its line is still known then.
    const char* furthest = bytes.data();
    MemberLines lines(bytes.data(), &furthest);
    // Gives the line of a byte offset; the offset is clamped to the text, so one past the end
    // gives the last line.
    const auto lineAt = [&bytes](std::size_t at) {
        at = std::min(at, bytes.size());
        return 1 + std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n');
    };
    try {
        // The tree is parsed first. When this succeeds the text is known to be JSON, so the SAX
        // pass below only gathers lines and repeats.
        root = Json::parse(bytes);
    } catch (const Json::parse_error& e) {
        std::string why = e.what();
        // Keeps what follows the library's first ": ", its words on what went wrong, because the
        // line is put in front here; a message without ": " is kept whole.
        why = why.substr(why.find(": ") == std::string::npos ? 0 : why.find(": ") + 2);
        problem = name + ":" + std::to_string(lineAt(e.byte == 0 ? 0 : e.byte - 1)) +
                  ": not JSON: " + why;
        return std::nullopt;
    } catch (const Json::exception&) {
        // A number too large for a double (1e400): said at the member the parser stopped in.
        try {
            // The SAX pass ends at the oversized number, either by returning false through
            // parse_error or by throwing, which is swallowed; either way furthest and Last are
            // left at that number.
            Json::sax_parse(CountedChars(bytes.data(), &furthest),
                            CountedChars(bytes.data() + bytes.size(), &furthest), &lines);
        } catch (const Json::exception&) {
        }
        // When no member was met before the number, as in "[1e400]", the message says "a value".
        problem = name + ":" +
                  std::to_string(lineAt(static_cast<std::size_t>(furthest - bytes.data()))) + ": " +
                  (lines.Last.empty() ? std::string("a value") : lines.Last) +
                  ": a number too large to be a value";
        return std::nullopt;
    }
    // The text has already parsed, so this pass is expected to run to its end, and its result is
    // not needed.
    Json::sax_parse(CountedChars(bytes.data(), &furthest),
                    CountedChars(bytes.data() + bytes.size(), &furthest), &lines);
    // A repeated member is refused before any value is looked at, so it is the first thing told
    // for such a file.
    if (!lines.Twice.empty()) {
        problem =
            name + ":" + std::to_string(lines.TwiceLine) + ": " + lines.Twice + ": given twice";
        return std::nullopt;
    }
    // The lines move into Checker; lines.Lines is not used after this.
    const Checker check(name, std::move(lines.Lines));
    // fail stores the message and yields nullopt, so each refusal below is a single return.
    const auto fail = [&problem](std::string why) {
        problem = std::move(why);
        return std::nullopt;
    };
    if (!root.is_object()) {
        return fail(name + ": a configuration is a JSON object");
    }
    // schema, input and output are required at the root; every other member is optional.
    if (auto p = check.Members(root, "", {"schema", "input", "output"},
                               {"name", "comment", "customer", "version", "mode", "check"})) {
        return fail(*p);
    }
    // Only an integer equal to the schema passes; 1.0 is a floating number in the tree and is
    // refused as well.
    if (!root["schema"].is_number_integer() || root["schema"].get<int>() != ConfigurationSchema) {
        return fail(check.Problem("schema", "this program reads configurations of schema " +
                                                std::to_string(ConfigurationSchema)));
    }
    ConfigurationFile file;
    Configuration& c = file.Values;
    file.Name = name;
    // Each pair names the field its text goes to; an absent member leaves the field empty, and
    // ConfigurationJson then leaves it out.
    for (auto [key, member] : {std::pair{"name", &c.Name}, std::pair{"comment", &c.Comment},
                               std::pair{"customer", &c.Customer}}) {
        if (root.contains(key)) {
            if (auto p = check.Text(root[key], key, *member)) {
                return fail(*p);
            }
        }
    }
    if (root.contains("version")) {
        std::string prefix;
        if (auto p = check.Text(root["version"], "version", prefix)) {
            return fail(*p);
        }
        if (prefix.empty()) {
            return fail(check.Problem("version", "names the beginning of the module's version "
                                                 "text; leave it out rather than empty"));
        }
        c.Version = prefix;
    }
    if (root.contains("mode")) {
        std::string mode;
        if (auto p = check.Text(root["mode"], "mode", mode)) {
            return fail(*p);
        }
        if (mode != "RUN" && mode != "CAL") {
            return fail(check.Problem("mode", "is RUN or CAL"));
        }
        // Only "CAL" sets the CAL mode; "RUN", like an absent mode, leaves CalMode false.
        c.CalMode = mode == "CAL";
    }
    // The input is checked first and the output second with the same steps, the output alone also
    // requiring "invert"; a refusal on the input ends the parse before the output is looked at.
    for (const bool input : {true, false}) {
        const std::string side = input ? "input" : "output";
        const Json& s = root[side];
        if (!s.is_object()) {
            return fail(check.Problem(side, "must be an object with the range and its limits"));
        }
        const std::set<std::string> required =
            input ? std::set<std::string>{"range", "min", "max"}
                  : std::set<std::string>{"range", "min", "max", "invert"};
        if (auto p = check.Members(s, side + ".", required, {})) {
            return fail(*p);
        }
        std::string range;
        if (auto p = check.Text(s["range"], side + ".range", range)) {
            return fail(*p);
        }
        int& code = input ? c.InputRange : c.OutputRange;
        // Both lookups give a negative code for a name they do not know.
        code = input ? InputRangeNamed(range) : OutputRangeNamed(range);
        if (code < 0) {
            return fail(check.Problem(side + ".range",
                                      "unknown " + side + " range \"" + range + "\"; the " + side +
                                          " ranges are " +
                                          (input ? InputRangeNames() : OutputRangeNames())));
        }
        float& min = input ? c.InputMin : c.OutputMin;
        float& max = input ? c.InputMax : c.OutputMax;
        if (auto p = check.Number(s["min"], side + ".min", min)) {
            return fail(*p);
        }
        if (auto p = check.Number(s["max"], side + ".max", max)) {
            return fail(*p);
        }
        // The window's rule and its words: limits within the range, the minimum below the
        // maximum.
        if (!(input ? InputLimitsFit(code, min, max) : OutputLimitsFit(code, min, max))) {
            // The refusal is told at the side's min member, whichever limit broke the rule.
            return fail(check.Problem(side + ".min", input ? InputLimitsRefusal(code)
                                                           : OutputLimitsRefusal(code)));
        }
        if (!input) {
            // Only a JSON true or false passes; the text "true" or the number 1 is refused.
            if (!s["invert"].is_boolean()) {
                return fail(check.Problem("output.invert", "must be true or false"));
            }
            c.Invert = s["invert"].get<bool>();
        }
    }
    if (root.contains("check")) {
        const Json& k = root["check"];
        if (!k.is_object()) {
            return fail(check.Problem("check", "must be an object with the test points"));
        }
        // Every member of check is optional; the plan's defaults fill whatever is absent.
        if (auto p = check.Members(
                k, "check.", {},
                {"points", "tolerance", "adjust", "rule", "ratio", "interval", "output"})) {
            return fail(*p);
        }
        CheckPlan plan;
        if (k.contains("points")) {
            const Json& points = k["points"];
            // Example: [] and a list of 22 points are refused; a single point is allowed.
            if (!points.is_array() || points.empty() || points.size() > 21) {
                return fail(check.Problem("check.points", "must list 1 to 21 points"));
            }
            // The plan starts with its five default points; without clearing, the file's points
            // would be added after them.
            plan.Points.clear();
            for (const Json& point : points) {
                // Each point is a percentage of the input span, 0 and 100 included.
                if (!point.is_number() || point.get<double>() < 0 || point.get<double>() > 100) {
                    return fail(
                        check.Problem("check.points", "are numbers from 0 to 100 (% of the span)"));
                }
                plan.Points.push_back(point.get<double>());
            }
        }
        for (auto [key, value] :
             {std::pair{"tolerance", &plan.Tolerance}, std::pair{"adjust", &plan.Adjust}}) {
            if (!k.contains(key)) {
                continue;
            }
            const Json& v = k[key];
            // Zero is refused and 10 is accepted: 0 fails, 10 passes, 10.01 fails. A member that
            // is absent keeps its default.
            if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 10) {
                return fail(check.Problem(std::string("check.") + key,
                                          "is a number above 0 and at most 10 (% of the span)"));
            }
            *value = v.get<double>();
        }
        // Example: a file giving only tolerance 0.25 gets adjust 0.25; one giving only adjust 0.2
        // keeps tolerance 0.1 and is refused just below.
        if (!k.contains("adjust")) {
            plan.Adjust = plan.Tolerance;
        }
        if (plan.Adjust > plan.Tolerance) {
            return fail(check.Problem("check.adjust",
                                      "must not exceed check.tolerance: a module found out of "
                                      "tolerance but within the adjust limit would never be "
                                      "adjusted, and would fail"));
        }
        if (k.contains("ratio")) {
            const Json& v = k["ratio"];
            // 1 and 100 are both allowed; 4 stands for 4:1.
            if (!v.is_number() || !(v.get<double>() >= 1) || v.get<double>() > 100) {
                return fail(check.Problem("check.ratio",
                                          "is the least test uncertainty ratio, a number from 1 "
                                          "to 100 (4 for 4:1)"));
            }
            plan.MinimumRatio = v.get<double>();
        }
        if (k.contains("rule")) {
            std::string rule;
            if (auto p = check.Text(k["rule"], "check.rule", rule)) {
                return fail(*p);
            }
            if (rule != "simple" && rule != "guard-banded") {
                return fail(check.Problem("check.rule", "is simple or guard-banded"));
            }
            plan.GuardBanded = rule == "guard-banded";
        }
        if (k.contains("interval")) {
            std::string text, why;
            if (auto p = check.Text(k["interval"], "check.interval", text)) {
                return fail(*p);
            }
            // When ParseInterval gives no interval, it leaves the reason in why, and that reason
            // is told.
            plan.Interval = ParseInterval(text, why);
            if (!plan.Interval) {
                return fail(check.Problem("check.interval", why));
            }
        }
        if (k.contains("output")) {
            if (!k["output"].is_boolean()) {
                return fail(check.Problem("check.output",
                                          "is true (the output is read by a meter at every "
                                          "point) or false"));
            }
            plan.Output = k["output"].get<bool>();
        }
        // Check is set only when the file has a check member; without one it stays nullopt.
        c.Check = plan;
    }
    // The digest covers the bytes as read, not the parsed values, so two files with the same
    // values but different spacing have different digests; it is written in hex after "sha256:".
    file.Digest = "sha256:" + QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .toStdString();
    return file;
}

} // namespace zx
