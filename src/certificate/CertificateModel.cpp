// A run's records read once into what its certificate says; the writers draw only this.
#include "CertificateModel.h"

#include "DueDate.h"
#include "Files.h"
#include "RangeNames.h"
#include "RangeTables.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace zx {
namespace {

// Gives a value only where the member is a JSON number; a missing member, null or a number written
// as text ("3") all give nullopt, so a certificate can tell unrecorded from zero.
std::optional<double> Number(const Json& object, const char* key) {
    const Json& v = JsonMember(object, key);
    return v.is_number() ? std::optional(v.get<double>()) : std::nullopt;
}

// Same rule as Number for booleans: only a JSON true or false counts, and 0, 1 or "true" give
// nullopt.
std::optional<bool> Bool(const Json& object, const char* key) {
    const Json& v = JsonMember(object, key);
    return v.is_boolean() ? std::optional(v.get<bool>()) : std::nullopt;
}

// The per-range flags are always exactly ranges long, in the range tables' order, so index i names
// the same range on every side. A calibration list that is shorter, longer or not an array is cut
// or padded with nullopt: with 3 ranges and a list of 1 entry, ranges 1 and 2 are unknown.
SideState SideOf(const Json& side, std::size_t ranges) {
    SideState s;
    s.Range = JsonString(side, "range");
    s.Min = Number(side, "min");
    s.Max = Number(side, "max");
    s.Invert = Bool(side, "invert");
    s.RangeOk = Bool(side, "rangeOk");
    const Json& list = JsonMember(side, "calibration");
    for (std::size_t i = 0; i < ranges; ++i) {
        const bool listed = list.is_array() && i < list.size();
        s.ZeroCalibrated.push_back(listed ? Bool(list[i], "zeroCalibrated") : std::nullopt);
        s.FullCalibrated.push_back(listed ? Bool(list[i], "fullCalibrated") : std::nullopt);
    }
    return s;
}

// Known is whether the records held an object at all. The input side is sized by InputRanges and
// the output side by OutputRanges, so the two sides' flag lists differ in length.
ModuleFace FaceOf(const Json& state) {
    ModuleFace f;
    f.Known = state.is_object();
    f.Version = JsonString(state, "version");
    f.Mode = JsonString(state, "mode");
    f.In = SideOf(JsonMember(state, "input"), InputRanges.size());
    f.Out = SideOf(JsonMember(state, "output"), OutputRanges.size());
    f.TA = Number(state, "TA");
    f.TCAL = Number(state, "TCAL");
    return f;
}

// Anything but an array gives no points. Each element becomes one point, with a missing percent or
// readings as 0 and a missing coverage factor as 2. The plan's single tolerance is stamped on
// every point, because the points do not carry their own.
std::vector<CertifiedPoint> PointsOf(const Json& points, double tolerance) {
    std::vector<CertifiedPoint> list;
    if (!points.is_array()) {
        return list;
    }
    for (const Json& p : points) {
        CertifiedPoint c;
        c.Percent = Number(p, "percent").value_or(0);
        c.Unit = JsonString(p, "unit");
        c.Applied = Number(p, "applied");
        c.Mean = Number(p, "mean");
        c.Spread = Number(p, "spread");
        c.Error = Number(p, "error");
        c.Readings = static_cast<int>(Number(p, "readings").value_or(0));
        const Json& series = JsonMember(p, "series");
        // Only the last series is kept, and its non-numeric entries are dropped: series
        // [[1,2],[3,"x",4]] gives Values {3,4}.
        if (series.is_array() && !series.empty() && series.back().is_array()) {
            for (const Json& r : series.back()) {
                if (r.is_number()) {
                    c.Values.push_back(r.get<double>());
                }
            }
        }
        c.Guard = Number(p, "guard").value_or(0);
        c.Tolerance = tolerance;
        const Json& u = JsonMember(p, "uncertainty");
        c.Expanded = Number(u, "expanded");
        c.Coverage = Number(u, "coverage").value_or(2);
        c.Ratio = Number(p, "ratio");
        c.Verdict = JsonString(p, "verdict");
        list.push_back(c);
    }
    return list;
}

// An answer is decoded in a fixed order, and the first matching case returns: a non-answered
// outcome, then a Status of 0, then a mode switch, then a range. The range case is reached only
// when RangeCode is an integer.
CertifiedChange ChangeOf(const Json& record) {
    CertifiedChange c;
    c.Time = JsonString(record, "time");
    c.Change = JsonString(record, "change");
    c.Outcome = JsonString(record, "outcome");
    c.Reason = JsonString(record, "reason");
    const Json& answer = JsonMember(record, "answer");
    if (c.Outcome != "answered") {
        return c;
    }
    // A module answering with Status 0 counts as refused, even though the record says answered.
    if (const auto status = Number(answer, "Status"); status && *status == 0) {
        c.Outcome = "refused";
        return c;
    }
    const Json& code = JsonMember(answer, "RangeCode");
    // A CalMode with no numeric RangeCode is a mode change. Any non-zero CalMode reads as "CAL".
    if (const auto mode = Number(answer, "CalMode"); mode && !code.is_number()) {
        c.Mode = *mode != 0 ? "CAL" : "RUN";
        return c;
    }
    // A RangeCode that is missing or fractional (2.5) leaves the change with no range, side or
    // limits.
    if (!code.is_number_integer()) {
        return c;
    }
    const int range = code.get<int>();
    // The side comes from the request's name. Any request other than the four input ones is taken
    // as an output request.
    const std::string request = JsonString(JsonMember(record, "request"), "request");
    c.Input = request == "cmdProgramInputRange" || request == "cmdCalInputZero" ||
              request == "cmdCalInputFull" || request == "cmdClearInputCalFlags";
    // A code outside its side's table gives an empty caption rather than indexing past the table.
    c.Range = c.Input ? (IsInputRangeCode(range)
                             ? std::string(InputRanges[static_cast<std::size_t>(range)].Caption)
                             : std::string())
                      : (IsOutputRangeCode(range)
                             ? std::string(OutputRanges[static_cast<std::size_t>(range)].Caption)
                             : std::string());
    c.Min = Number(answer, "MinValue");
    c.Max = Number(answer, "MaxValue");
    // Only the output side has an invert flag. A missing Invert there reads as false, not unknown,
    // while the input side keeps nullopt.
    if (!c.Input) {
        c.Invert = Number(answer, "Invert").value_or(0) != 0;
    }
    return c;
}

// An instrument of the run as the records keep it (the calibrator, a meter).
CertifiedReference ReferenceOf(const Json& reference) {
    // Traceable defaults to false, so a reference record without the flag counts as untraceable.
    // Percent stays unknown where missing, but the floors default to 0.
    CertifiedReference r;
    r.Used = reference.is_object();
    r.Traceable = Bool(reference, "traceable").value_or(false);
    r.Untraceable = JsonString(reference, "untraceable");
    r.Identity = JsonString(reference, "identity");
    r.Serial = JsonString(reference, "serial");
    r.Model = JsonString(reference, "model");
    r.Certificate = JsonString(reference, "certificate");
    r.Due = JsonString(reference, "due");
    r.Issuer = JsonString(reference, "issuer");
    r.Accreditation = JsonString(reference, "accreditation");
    const Json& u = JsonMember(reference, "uncertainty");
    r.Percent = Number(u, "percent");
    r.Volts = Number(u, "volts").value_or(0);
    r.Milliamps = Number(u, "milliamps").value_or(0);
    return r;
}

} // namespace

std::filesystem::path Laboratory::DefaultFile() {
    // The file is laboratory.json in a zentrix folder under the platform's shared configuration
    // location.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(QDir(folder).filePath(QStringLiteral("zentrix")).toStdString()) /
           "laboratory.json";
}

// Each check stops at its first failure with problem naming the file. A laboratory comes back only
// when every field passes.
std::optional<Laboratory> Laboratory::Read(const std::filesystem::path& file,
                                           std::string& problem) {
    Laboratory lab;
    std::error_code error;
    Json root = Json::object();
    // A missing file, or one whose existence cannot be checked (exists then returns false), leaves
    // root an empty object. Every field is then blank and NoteMissing lists them.
    if (std::filesystem::exists(file, error)) {
        // A laboratory file is a few lines: more than 64 KiB is no laboratory file.
        const auto text = ReadRegularFile(file, 65536, problem);
        // ReadRegularFile has set problem already; the file's path is put in front of it.
        if (!text) {
            problem = file.string() + ": " + problem;
            return std::nullopt;
        }
        // Parsing does not throw here: malformed text comes back as a discarded value and is
        // refused below.
        root = Json::parse(*text, nullptr, false);
        if (root.is_discarded() || !root.is_object()) {
            problem = file.string() + ": not a JSON object";
            return std::nullopt;
        }
        const Json& schema = JsonMember(root, "schema");
        // Only the integer 1 is accepted; 1.0 parses as a float and is refused.
        if (!schema.is_number_integer() || schema.get<long long>() != 1) {
            problem = file.string() + ": \"schema\" is not 1";
            return std::nullopt;
        }
    }
    // A member that is absent or null reads as empty text. Any other non-string value sets problem
    // and gives nullopt, so a wrong type is refused rather than blanked.
    const auto text = [&](const Json& object, const char* key, const char* named) {
        const Json& v = JsonMember(object, key);
        if (!v.is_null() && !v.is_string()) {
            problem = file.string() + ": \"" + named + "\" is not text";
            return std::optional<std::string>();
        }
        return std::optional(v.is_string() ? v.get<std::string>() : std::string());
    };
    const Json& accreditation = JsonMember(root, "accreditation");
    const Json& method = JsonMember(root, "method");
    const Json& signing = JsonMember(root, "signing");
    struct Field {
        const Json& Object;
        const char* Key;
        const char* Named;
        std::string* Into;
    };
    // The fields are read in this order, and the first one that is not text ends the read, so
    // problem names only that field.
    for (const Field& f :
         {Field{root, "name", "name", &lab.Name}, Field{root, "address", "address", &lab.Address},
          Field{root, "country", "country", &lab.Country},
          Field{accreditation, "body", "accreditation.body", &lab.AccreditationBody},
          Field{accreditation, "number", "accreditation.number", &lab.AccreditationNumber},
          Field{method, "id", "method.id", &lab.MethodId},
          Field{method, "title", "method.title", &lab.MethodTitle},
          Field{signing, "key", "signing.key", &lab.SigningKey},
          Field{signing, "certificate", "signing.certificate", &lab.SigningCertificate}}) {
        const auto value = text(f.Object, f.Key, f.Named);
        if (!value) {
            return std::nullopt;
        }
        *f.Into = *value;
    }
    // Country may be blank, which NoteMissing reports later. Otherwise it must be exactly two
    // letters A–Z: "de" or "DEU" is refused.
    if (!lab.Country.empty() &&
        (lab.Country.size() != 2 || lab.Country[0] < 'A' || lab.Country[0] > 'Z' ||
         lab.Country[1] < 'A' || lab.Country[1] > 'Z')) {
        problem = file.string() + ": \"country\" is not an ISO 3166 code of two capitals (\"DE\")";
        return std::nullopt;
    }
    const Json& statements = JsonMember(root, "statements");
    // A missing or null statements list is allowed. Anything else must be an array of strings, and
    // one non-string entry refuses the whole file.
    if (!statements.is_null() && !statements.is_array()) {
        problem = file.string() + ": \"statements\" is not a list of texts";
        return std::nullopt;
    }
    if (statements.is_array()) {
        for (const Json& s : statements) {
            if (!s.is_string()) {
                problem = file.string() + ": \"statements\" is not a list of texts";
                return std::nullopt;
            }
            lab.Statements.push_back(s.get<std::string>());
        }
    }
    // Signing needs both files or neither; one without the other is refused rather than signing
    // half-configured.
    if (lab.SigningKey.empty() != lab.SigningCertificate.empty()) {
        problem = file.string() + ": \"signing\" needs both its key and its certificate";
        return std::nullopt;
    }
    // Key and certificate named relative to the laboratory file are found beside it.
    for (std::string* path : {&lab.SigningKey, &lab.SigningCertificate}) {
        // A relative name is resolved against the laboratory file's folder, not the working
        // directory: "keys/lab.pem" beside lab/laboratory.json becomes lab/keys/lab.pem.
        if (!path->empty() && std::filesystem::path(*path).is_relative()) {
            *path = (file.parent_path() / *path).string();
        }
    }
    lab.NoteMissing();
    return lab;
}

void Laboratory::NoteMissing() {
    // The list is rebuilt from scratch on every call. Only name, address, country and the method's
    // id and title are required, and a value of only spaces or tabs counts as blank.
    Missing.clear();
    for (const auto& [named, value] :
         {std::pair{"name", &Name}, std::pair{"address", &Address}, std::pair{"country", &Country},
          std::pair{"method.id", &MethodId}, std::pair{"method.title", &MethodTitle}}) {
        if (value->find_first_not_of(" \t") == std::string::npos) {
            Missing.push_back(named);
        }
    }
}

std::string IssueTimeNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// The run's record gives the certificate's facts and work.Changes gives its changes and
// signatures. Nothing is read twice, so every writer sees the same values.
CertificateModel BuildCertificate(const CertificateWork& work, const Laboratory& lab,
                                  const std::string& issued) {
    const Json& run = work.Run;
    CertificateModel m;
    const std::string change = JsonString(run, "change");
    // Any change word other than these two, including an empty one, is taken as applying a
    // configuration.
    m.What = change == "verify configuration"   ? CertificateModel::Work::Verify
             : change == "check at test points" ? CertificateModel::Work::Check
                                                : CertificateModel::Work::Apply;
    m.Number = CertificateNumber(run);
    m.FileName = CertificateFileName(run);
    m.Lab = lab;
    // Missing is worked out again from this copy's fields, so it matches them whatever list the
    // caller's laboratory carried.
    m.Lab.NoteMissing();
    m.Customer = JsonString(run, "customer");
    m.Ambient = JsonString(run, "ambient");
    m.Tag = JsonString(run, "tag");
    m.Order = JsonString(run, "order");
    m.Run = JsonString(run, "run");
    m.Port = JsonString(run, "port");
    m.Device = JsonString(run, "device");
    m.Machine = JsonString(run, "machine");
    m.User = JsonString(run, "user");
    m.Program = JsonString(run, "program");
    // Who performed it: the account it ran under, with the name shown for it where that differs.
    m.Performer = JsonString(run, "operator");
    // Where operator is "Lab A" and user is "u1", the performer is "Lab A (u1)". With no operator
    // it is "u1", and with no user the operator stands alone.
    if (!m.User.empty() && m.Performer != m.User) {
        m.Performer = m.Performer.empty() ? m.User : m.Performer + " (" + m.User + ")";
    }
    m.Authoriser = JsonString(run, "authorisedBy");
    m.ConfigurationFile = JsonString(run, "configurationFile");
    m.ConfigurationDigest = JsonString(run, "configurationDigest");
    const Json& asked = JsonMember(run, "asked");
    m.ConfigurationName = JsonString(asked, "name");
    m.Ended = JsonString(run, "time");
    // Began is the earliest of the run's time, any change's time and the recorded start. ISO 8601
    // times in one format order correctly as text, so string comparison is enough.
    m.Began = m.Ended;
    for (const Json& c : work.Changes) {
        const std::string t = JsonString(c, "time");
        if (!t.empty() && t < m.Began) {
            m.Began = t;
        }
    }
    if (const std::string started = JsonString(run, "started"); !started.empty()) {
        m.Began = std::min(m.Began, started);
    }
    m.Issued = issued;
    m.Outcome = JsonString(run, "outcome");
    m.Passed = m.Outcome == "passed";
    m.FailedStep = JsonString(run, "failedStep");
    const Json& reasons = JsonMember(run, "reasons");
    if (reasons.is_array()) {
        for (const Json& r : reasons) {
            m.Reasons.push_back(r.is_string() ? r.get<std::string>() : std::string());
        }
    }
    // A run that did not pass and has no list of reasons gets its single reason, which may be
    // empty, so a failure always shows at least one line.
    if (m.Reasons.empty() && !m.Passed) {
        m.Reasons.push_back(JsonString(run, "reason"));
    }
    m.InputRange = InputRangeNamed(JsonString(JsonMember(asked, "input"), "range"));
    m.OutputRange = OutputRangeNamed(JsonString(JsonMember(asked, "output"), "range"));
    m.Asked = FaceOf(asked);
    // The asked mode defaults to "RUN" where a configuration was asked for, and is empty where
    // none was.
    m.Asked.Mode = asked.is_object() ? JsonString(asked, "mode", "RUN") : std::string();
    m.Found = FaceOf(JsonMember(run, "asFound"));
    // A verification changes nothing in the module, so as left is taken to be as found.
    m.Left = m.What == CertificateModel::Work::Verify ? m.Found : FaceOf(JsonMember(run, "asLeft"));
    const Json& differences = JsonMember(run, "differences");
    if (differences.is_array()) {
        for (const Json& d : differences) {
            m.Differences.push_back(
                {JsonString(d, "field"), JsonMember(d, "file"), JsonMember(d, "module")});
        }
    }
    m.Reference = ReferenceOf(JsonMember(run, "reference"));
    const Json& output = JsonMember(run, "output");
    m.Output.Meter = ReferenceOf(JsonMember(output, "meter"));
    // A run against a reference or a meter nobody can trace passes nothing.
    m.Untraceable = (m.Reference.Used && !m.Reference.Traceable) ||
                    (m.Output.Meter.Used && !m.Output.Meter.Traceable);
    if (m.Untraceable) {
        m.Passed = false;
    }
    // Measured depends only on whether an as-found array was recorded; an empty array still
    // counts.
    m.Measured = JsonMember(run, "asFoundPoints").is_array();
    m.Rule = JsonString(run, "rule");
    m.Adjustment = JsonString(run, "adjustment");
    m.Adjusted = Bool(run, "adjusted").value_or(false);
    // A plan without a tolerance gives 0, and that one value is used for the input's and the
    // output's points alike.
    const double tolerance = Number(JsonMember(run, "plan"), "tolerance").value_or(0);
    m.AsFound = PointsOf(JsonMember(run, "asFoundPoints"), tolerance);
    m.AsLeft = PointsOf(JsonMember(run, "asLeftPoints"), tolerance);
    m.Output.Measured = JsonMember(output, "asFoundPoints").is_array();
    m.Output.AsFound = PointsOf(JsonMember(output, "asFoundPoints"), tolerance);
    m.Output.AsLeft = PointsOf(JsonMember(output, "asLeftPoints"), tolerance);
    m.Output.Trimmed = Bool(output, "trimmed").value_or(false);
    m.Output.Trimming = JsonString(output, "trimming");
    const Json& trim = JsonMember(output, "trim");
    for (const auto& [end, code] :
         {std::pair{"zero", &m.Output.ZeroCode}, std::pair{"full", &m.Output.FullCode}}) {
        const Json& side = JsonMember(trim, end);
        // Codes are shown only for a trimmed output. CodesTried counts both ends' tried lists
        // whether or not the trim was written.
        if (const auto found = Number(side, "code"); found && m.Output.Trimmed) {
            *code = static_cast<int>(*found);
        }
        if (const Json& tried = JsonMember(side, "tried"); tried.is_array()) {
            m.Output.CodesTried += static_cast<int>(tried.size());
        }
    }
    std::string noInterval;
    // A due date needs an interval that parses, measured points and a recorded outcome of
    // "passed". The test is on the run's own word, not on Passed, and a bad interval just leaves
    // NextDue empty.
    if (const auto interval =
            ParseInterval(JsonString(JsonMember(run, "plan"), "interval"), noInterval);
        interval && m.Measured && JsonString(run, "outcome") == "passed") {
        // The interval is counted from the decision's date, not from the run's time or the date of
        // issue.
        m.NextDue = DateAfter(JsonString(JsonMember(run, "decided"), "date"), *interval);
    }
    // Changes keep their recorded order. A refused signature is dropped, a signature becomes a
    // signature, and everything else becomes a change.
    for (const Json& c : work.Changes) {
        const std::string kind = JsonString(c, "change");
        if (kind == "signature refused") {
            continue; // an attempt, recorded; nobody signed
        }
        if (kind != "signature") {
            m.Changes.push_back(ChangeOf(c));
            continue;
        }
        const Json& s = JsonMember(c, "signature");
        CertifiedSignature signature{JsonString(s, "account"), JsonString(s, "fullName"),
                                     JsonString(s, "meaning"), JsonString(s, "reason"),
                                     JsonString(c, "time"),    JsonString(s, "zone")};
        // An approval names the authoriser and replaces the run's authorisedBy; where several
        // approve, the last one in the records wins.
        if (signature.Meaning == "approved") {
            m.Authoriser = signature.FullName.empty()
                               ? signature.Account
                               : signature.FullName + " (" + signature.Account + ")";
        }
        m.Signatures.push_back(signature);
    }
    // A certificate nobody authorised yet is a draft of its own name: the issued one, made
    // after the approval, is never hidden behind the draft kept from before.
    if (m.Authoriser.empty()) {
        // The suffix keeps the draft's file name apart from the authorised certificate's, so
        // writing one never overwrites the other.
        m.FileName += "_draft";
    }
    return m;
}

} // namespace zx
