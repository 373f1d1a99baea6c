#pragma once

#include "CertificatePage.h"
#include "Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// The laboratory that issues certificates, from its file (station or plant level): who it is,
// where, under which accreditation, by which method, and what it states. A field the file does
// not give is listed in Missing and said on the certificate as missing, never invented.
struct Laboratory {
    std::string Name;
    std::string Address;
    std::string Country;                                // ISO 3166-1 alpha-2, "DE"
    std::string AccreditationBody, AccreditationNumber; // optional
    std::string MethodId, MethodTitle;
    // Statements printed as they are given, after the one every certificate makes: that the
    // results relate only to the item calibrated.
    std::vector<std::string> Statements;
    // The key and certificate a machine-readable certificate is signed with (PEM files);
    // unsigned where not given.
    std::string SigningKey, SigningCertificate;
    std::vector<std::string> Missing; // "name", "address", ...: required and not given
    // Lists in Missing what is required and blank.
    void NoteMissing();

    // {"schema": 1, "name", "address", "country", "accreditation": {"body", "number"},
    //  "method": {"id", "title"}, "statements": [...], "signing": {"key", "certificate"}}.
    // A file that is not there gives a laboratory with every field missing; one that cannot be
    // read or is not of that shape, nullopt with problem.
    static std::optional<Laboratory> Read(const std::filesystem::path& file, std::string& problem);
    static std::filesystem::path DefaultFile();
};

// One side of a module's state (input or output) as a certificate shows it.
struct SideState {
    std::string Range; // its caption; empty where not known
    std::optional<double> Min, Max;
    std::optional<bool> Invert;  // the output's
    std::optional<bool> RangeOk; // SW1 or JP6 set for the range
    // Every range's calibration, in the tables' order; unknown where not read.
    std::vector<std::optional<bool>> ZeroCalibrated, FullCalibrated;
};

// A module as asked for, found or left.
struct ModuleFace {
    bool Known = false; // read (or, for the asked, given)
    std::string Version;
    std::string Mode; // "CAL" or "RUN"
    SideState In, Out;
    std::optional<double> TA, TCAL;
};

// One test point as measured and decided.
struct CertifiedPoint {
    double Percent = 0;
    std::string Unit; // the range's, as D-SI and the page write it: "V", "mV", "mA"
    std::optional<double> Applied, Mean, Spread, Error; // Error in % of the span
    int Readings = 0;
    std::vector<double> Values;     // every reading of the judged series
    double Guard = 0;               // % of the span
    double Tolerance = 0;           // % of the span
    std::optional<double> Expanded; // U in % of the span; unknown where the reference's is
    double Coverage = 2;
    std::optional<double> Ratio;
    std::string Verdict; // "pass", "fail", "unstable", "undecided"
};

// The reference a check measured against, with its traceability.
struct CertifiedReference {
    bool Used = false;
    std::string Identity, Serial, Model, Certificate, Due, Issuer, Accreditation;
    bool Traceable = false;
    std::string Untraceable;         // why not
    std::optional<double> Percent;   // expanded uncertainty, % of the value (k = 2)
    double Volts = 0, Milliamps = 0; // its floors
};

// The module's output as a meter read it at the same points, and its DAC codes' trim.
struct CertifiedOutput {
    bool Measured = false;
    std::vector<CertifiedPoint> AsFound, AsLeft;
    bool Trimmed = false;
    std::string Trimming;                  // why, or why not, as recorded
    std::optional<int> ZeroCode, FullCode; // the codes found and written
    int CodesTried = 0;                    // every one driven and read is in the records
    CertifiedReference Meter;
};

// A change made to the module during the run, and the module's answer to it.
struct CertifiedChange {
    std::string Time; // ISO 8601, as recorded
    std::string Change;
    // What the module answered: "answered", "refused", "unknown" or the outcome recorded.
    std::string Outcome;
    std::string Reason; // of an unknown outcome
    // Of an answer that names a range: its side, caption and limits; of a mode, "CAL"/"RUN".
    bool Input = true;
    std::string Range, Mode;
    std::optional<double> Min, Max;
    std::optional<bool> Invert;
};

// A person's signature of the run, as the records keep it.
struct CertifiedSignature {
    std::string Account, FullName, Meaning, Reason;
    std::string Time, Zone; // ISO 8601 UTC, and the station's zone then
};

// A certificate as issued, built once from a run's records: every writer (PDF, HTML, the
// machine-readable DCC) only draws it.
struct CertificateModel {
    enum class Work { Apply, Verify, Check };
    Work What = Work::Apply;
    std::string Number;   // "ZX-3F2A9C1B7E", the same whenever made again from the records
    std::string FileName; // tag or (port), then number
    Laboratory Lab;
    std::string Customer; // empty: not given
    std::string Ambient;  // empty: not recorded
    std::string Tag, Order, Run, Port, Device, Machine, User, Program;
    std::string Performer;  // the account that ran the work
    std::string Authoriser; // who approved it (printed name); empty: not yet authorised
    std::string ConfigurationFile, ConfigurationDigest, ConfigurationName;
    std::string Began, Ended; // ISO 8601: the first change or the start, and the run's record
    std::string Issued;       // ISO 8601: when this certificate was made
    bool Passed = false;
    bool Untraceable = false; // a reference that is not traceable: nothing passes
    std::string Outcome;      // the run's word: "passed", "failed", "not answering", ...
    std::string FailedStep;
    std::vector<std::string> Reasons;
    int InputRange = -1, OutputRange = -1; // the configured ranges' codes
    ModuleFace Asked, Found, Left;
    struct Difference {
        std::string Field;
        Json File, Module;
    };
    std::vector<Difference> Differences;
    // Measured at test points (check).
    bool Measured = false;
    std::string Rule, Adjustment;
    bool Adjusted = false;
    // A passed check's next calibration, its plan's interval after its day (YYYY-MM-DD); empty
    // where the plan named none or the check did not pass.
    std::string NextDue;
    std::vector<CertifiedPoint> AsFound, AsLeft;
    CertifiedReference Reference;
    CertifiedOutput Output;
    // Whether the points were measured again as left: the input adjusted or the output
    // trimmed. Otherwise as left is as found.
    bool Remeasured() const { return Adjusted || Output.Trimmed; }
    std::vector<CertifiedChange> Changes;
    std::vector<CertifiedSignature> Signatures; // oldest first
};

// The model of one work's certificate, issued at issued (ISO 8601) by the laboratory.
CertificateModel BuildCertificate(const CertificateWork& work, const Laboratory& lab,
                                  const std::string& issued);

// Now, as a certificate's date of issue: ISO 8601 in UTC to the second.
std::string IssueTimeNow();

} // namespace zx
