// A certificate as a quality engineer and a calibration management system read it: the model
// built from a run's records, the page's words, and the DCC against the published schema.
#include "CertificateModel.h"
#include "Dcc.h"
#include "DccSignature.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace zx::test {
namespace {

// A check's run record as the records keep it: adjusted, every point as left within tolerance.
Json CheckRun(bool traceable = true) {
    // Builds one point record. `expanded` is Json so that a caller can pass null for an unknown
    // uncertainty, and `series` holds three readings spaced 0.0005 about the mean, matching
    // "readings" 3.
    const auto point = [](double percent, double applied, double mean, double error,
                          const Json& expanded, const char* verdict) {
        return Json{{"percent", percent},
                    {"applied", applied},
                    {"unit", "V"},
                    {"mean", mean},
                    {"spread", 0.001},
                    {"readings", 3},
                    {"error", error},
                    {"guard", 0},
                    {"uncertainty", {{"expanded", expanded}, {"coverage", 2}}},
                    {"ratio", 12.5},
                    {"verdict", verdict},
                    {"series", {{mean - 0.0005, mean, mean + 0.0005}}}};
    };
    // The module state used as both as-found and as-left. Its version text ends in a control byte,
    // which the DCC test later requires to be left out of the XML.
    const Json state = {
        {"version", "ZX-7 V2.10\x01"},
        {"mode", "RUN"},
        {"input", {{"range", "0..10 V"}, {"min", 0}, {"max", 10}, {"rangeOk", true}}},
        {"output", {{"range", "4..20 mA"}, {"min", 0}, {"max", 10}, {"invert", false}}},
        {"TA", 24.5},
        {"TCAL", 25.0}};
    // Both as-found points fail: errors 0.2 and 0.3 against a tolerance of 0.1. The as-left points
    // do not fail, so the run reads as adjusted. The second as-left point has a null uncertainty
    // and the verdict "undecided", which the model and DCC tests rely on.
    Json run = {{"time", "2026-12-14T09:00:05.000Z"},
                {"change", "check at test points"},
                {"outcome", traceable ? "passed" : "failed"},
                {"tag", "PT-301"},
                {"order", "WO-7"},
                {"customer", "Acme Pumps Ltd"},
                {"operator", "qsmith"},
                {"run", "r-1"},
                {"port", "COM3"},
                {"asked", {{"input", {{"range", "0..10 V"}, {"min", 0}, {"max", 10}}}}},
                {"asFound", state},
                {"asLeft", state},
                {"plan", {{"tolerance", 0.1}}},
                {"rule", "simple acceptance"},
                {"adjusted", true},
                {"asFoundPoints",
                 {point(0, 0, 0.02, 0.2, 0.01, "fail"), point(100, 10, 10.03, 0.3, 0.01, "fail")}},
                {"asLeftPoints",
                 {point(0, 0, 0.001, 0.01, 0.01, "pass"),
                  point(100, 10, 10.002, 0.02, nullptr, "undecided")}},
                {"reference",
                 {{"identity", "CAL-9 calibrator"},
                  {"serial", "S-1"},
                  {"certificate", "DKD-2026-0412"},
                  {"due", "2027-06-30"},
                  {"issuer", "Calibration Lab North"},
                  {"accreditation", "D-K-12345-01-00"},
                  {"uncertainty", {{"percent", 0.005}}},
                  {"traceable", traceable}}}};
    // An untraceable run says why in its reference and carries an empty reasons list. Its outcome
    // is "failed" unless a test overwrites it.
    if (!traceable) {
        run["reference"]["untraceable"] = "the reference S-1 was due for calibration on 2026-01-01";
        run["reasons"] = Json::array();
    }
    return run;
}

// Fills every laboratory field the DCC needs, unlike a default Laboratory, which the tests use to
// draw out missing-field messages.
Laboratory FullLab() {
    Laboratory lab;
    lab.Name = "Zentrix Calibration Laboratory";
    lab.Address = "Industriestr. 5, 12345 Musterstadt";
    lab.Country = "DE";
    lab.MethodId = "ZX-CAL-01";
    lab.MethodTitle = "Input calibration of signal conditioners";
    return lab;
}

// The directory comes from the build as ZX_DCC_SCHEMA_DIR. NeedSchema decides what happens when
// the file is not there.
std::filesystem::path Schema() {
    return std::filesystem::path(ZX_DCC_SCHEMA_DIR) / "dcc.xsd";
}

// What xmllint says of a DCC against the published schema, offline; empty when it validates.
std::string SchemaSays(const QByteArray& xml) {
    // The temporary directory, and the file in it, lasts until the function returns, after xmllint
    // has finished.
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("dcc.xml")).toStdString();
    // The stream is a temporary, so it is flushed and closed before xmllint reads the file.
    std::ofstream(file, std::ios::binary).write(xml.constData(), xml.size());
    // --nonet stops xmllint from fetching imported schemas over the network. 2>&1 sends its
    // complaints into the pipe, so they can be returned.
    const std::string command =
        "xmllint --noout --nonet --schema '" + Schema().string() + "' '" + file + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // At most 64 KiB of output is kept. The string is then cut down to the bytes actually read.
    std::string said(1 << 16, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), pipe.get()));
    // release() hands the FILE to this pclose, so the unique_ptr deleter does not close it a
    // second time. A nonzero exit status means the document did not validate, and the output is
    // returned.
    const int status = pclose(pipe.release());
    return status == 0 ? std::string() : said;
}

// With no schema file the test is skipped, or it fails when ZX_REQUIRE_PROOFS is set in the
// environment.
void NeedSchema() {
    if (!std::filesystem::exists(Schema())) {
        if (std::getenv("ZX_REQUIRE_PROOFS") != nullptr) {
            FAIL() << "the DCC schema is not at " << Schema();
        }
        GTEST_SKIP() << "the DCC schema is not at " << Schema();
    }
}

TEST(CertificateModel, ACheckIsReadOnceWithEveryPointItsUncertaintyAndItsTraceability) {
    // The issue time is passed in, so Issued must be exactly that string.
    const CertificateModel m =
        BuildCertificate({CheckRun(), {}}, FullLab(), "2026-12-15T10:00:00Z");
    EXPECT_EQ(m.What, CertificateModel::Work::Check);
    EXPECT_TRUE(m.Passed);
    EXPECT_EQ(m.Customer, "Acme Pumps Ltd");
    EXPECT_EQ(m.Performer, "qsmith");
    EXPECT_TRUE(m.Authoriser.empty()) << "nobody has authorised it";
    ASSERT_EQ(m.AsLeft.size(), 2u);
    EXPECT_EQ(m.AsLeft[0].Expanded, 0.01);
    // Expanded is tested for truth here and compared with 0.01 above, so the null uncertainty of
    // the second point must come through as empty.
    EXPECT_FALSE(m.AsLeft[1].Expanded) << "an unknown uncertainty stays unknown, never 0";
    // The three values are the point's series.
    EXPECT_EQ(m.AsLeft[0].Values.size(), 3u) << "every reading is kept";
    EXPECT_EQ(m.Reference.Issuer, "Calibration Lab North");
    EXPECT_EQ(m.Issued, "2026-12-15T10:00:00Z");

    const QString page = CertificateHtml(m, false);
    // Each phrase is checked on its own, so a failure names the one missing from the page.
    for (const char* seen :
         {"Calibration certificate", "Zentrix Calibration Laboratory", "Acme Pumps Ltd",
          "ZX-CAL-01", "Date of issue", "D-K-12345-01-00", "DKD-2026-0412", "not recorded",
          "The results relate only to the item calibrated.", "not yet authorised", "qsmith",
          "page 1 of 1"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(seen))) << seen;
    }
}

TEST(CertificateModel, AnUntraceableRunPassesNothingAndMissingLaboratoryFieldsAreSaidMissing) {
    Json run = CheckRun(false);
    // Forcing "passed" shows that Passed follows the reference's traceability, not the outcome the
    // record claims.
    run["outcome"] = "passed"; // even a record that claims it
    // A default Laboratory has no fields, so the page must say they were not given.
    const CertificateModel m = BuildCertificate({run, {}}, Laboratory(), "2026-12-15T10:00:00Z");
    EXPECT_TRUE(m.Untraceable);
    EXPECT_FALSE(m.Passed);
    const QString page = CertificateHtml(m, false);
    EXPECT_TRUE(page.contains(QStringLiteral("NOT TRACEABLE")));
    // The angle brackets match PASS only as a whole element's text, not as part of another word.
    EXPECT_FALSE(page.contains(QStringLiteral(">PASS<")));
    EXPECT_TRUE(page.contains(QStringLiteral("not given in the laboratory file")));

    // A record with only a change and an outcome is enough to build a model of an applied
    // configuration.
    const Json apply = {{"change", "apply configuration"}, {"outcome", "passed"}};
    EXPECT_TRUE(
        CertificateHtml(BuildCertificate({apply, {}}, FullLab(), "2026-12-15T10:00:00Z"), false)
            .contains(QStringLiteral("Configuration certificate")))
        << "a module configured without a reference is not called calibrated";
}

TEST(LaboratoryFile, AbsentFieldsAreListedAndAFileOfAnotherShapeIsRefused) {
    QTemporaryDir dir;
    const std::filesystem::path file =
        dir.filePath(QStringLiteral("laboratory.json")).toStdString();
    std::string problem;
    // The file does not exist yet. Read still returns a laboratory, with every required field
    // listed as missing, so an absent file is not a failure.
    const auto none = Laboratory::Read(file, problem);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Missing, (std::vector<std::string>{"name", "address", "country", "method.id",
                                                       "method.title"}));
    const auto write = [&file](const std::string& text) { std::ofstream(file) << text; };
    // A country given as a name rather than a code is refused, and the problem names ISO 3166.
    write(R"({"schema": 1, "name": "Lab", "country": "Germany"})");
    EXPECT_FALSE(Laboratory::Read(file, problem));
    EXPECT_NE(problem.find("ISO 3166"), std::string::npos) << problem;
    // A signing section that names only a key is refused. It needs both a key and a certificate.
    write(R"({"schema": 1, "signing": {"key": "k.pem"}})");
    EXPECT_FALSE(Laboratory::Read(file, problem));
    EXPECT_NE(problem.find("both its key and its certificate"), std::string::npos) << problem;
}

TEST(Dcc, ACheckAndAnApplyValidateAgainstThePublishedSchema) {
    NeedSchema();
    std::string problem;
    const auto check = CertificateDcc(
        BuildCertificate({CheckRun(), {}}, FullLab(), "2026-12-15T10:00:00Z"), problem);
    ASSERT_TRUE(check) << problem;
    // An empty root element must fail validation. Otherwise an xmllint call that checked nothing
    // would let every comparison with "" below pass.
    ASSERT_NE(SchemaSays("<digitalCalibrationCertificate/>"), "") << "the schema check is live";
    EXPECT_EQ(SchemaSays(*check), "");
    EXPECT_TRUE(check->contains("\\milli\\ampere") || check->contains("\\volt"));
    // The two as-left verdicts, pass and undecided, are written as "pass noPass".
    EXPECT_TRUE(check->contains("<dcc:conformityXMLList>pass noPass</dcc:conformityXMLList>"))
        << "the undecided point is not claimed to pass";
    // The null uncertainty of the second point is written as NaN.
    EXPECT_TRUE(check->contains("NaN")) << "an unknown uncertainty is written as not known";
    EXPECT_FALSE(check->contains('\x01')) << "a control byte of the version text";

    // The apply record is made from the check by changing its kind and removing the as-found
    // points and the reference. It must still validate with no reference at all.
    Json apply = CheckRun();
    apply["change"] = "apply configuration";
    apply.erase("asFoundPoints");
    apply.erase("reference");
    const auto configured =
        CertificateDcc(BuildCertificate({apply, {}}, FullLab(), "2026-12-15T10:00:00Z"), problem);
    ASSERT_TRUE(configured) << problem;
    EXPECT_EQ(SchemaSays(*configured), "");
}

TEST(Dcc, WhatItNeedsIsNeverMadeUpAndWhatTheSchemaLeavesOpenIsChecked) {
    Json run = CheckRun();
    run.erase("customer");
    std::string problem;
    // The customer is removed and the laboratory is empty. The one problem message then lists
    // every missing item, in order, not only the first.
    EXPECT_FALSE(
        CertificateDcc(BuildCertificate({run, {}}, Laboratory(), "2026-12-15T10:00:00Z"), problem));
    EXPECT_EQ(problem, "a DCC needs the laboratory's name, the laboratory's address, the "
                       "laboratory's country and the customer (--customer)");

    const auto made = CertificateDcc(
        BuildCertificate({CheckRun(), {}}, FullLab(), "2026-12-15T10:00:00Z"), problem);
    ASSERT_TRUE(made) << problem;
    // DccProblem checks what the schema leaves open, and the DCC as made has none of it.
    EXPECT_EQ(DccProblem(*made), "");
    // Each copy below breaks one thing in the valid DCC. Quantity 8's lists hold one entry per
    // as-left point, two in all, so a list of one is reported.
    QByteArray unit = *made;
    unit.replace("<si:unitXMLList>\\volt</si:unitXMLList>", "<si:unitXMLList>V</si:unitXMLList>");
    EXPECT_EQ(DccProblem(unit), "\"V\" is no unit in D-SI syntax");
    QByteArray shorter = *made;
    shorter.replace("<si:valueExpandedMUXMLList>0.01 NaN</si:valueExpandedMUXMLList>",
                    "<si:valueExpandedMUXMLList>0.01</si:valueExpandedMUXMLList>");
    EXPECT_EQ(DccProblem(shorter), "quantity 8: valueExpandedMUXMLList has 1 entries for 2 values");
    QByteArray verdicts = *made;
    verdicts.replace("pass noPass", "pass");
    EXPECT_EQ(DccProblem(verdicts), "quantity 8: conformityXMLList has 1 entries for 2 values");
    // D-SI units are backslash names, with \tothe{} for powers; a plain symbol like mA is not one.
    EXPECT_TRUE(IsDsiUnit("\\milli\\ampere"));
    EXPECT_TRUE(IsDsiUnit("\\metre\\second\\tothe{-2}"));
    EXPECT_FALSE(IsDsiUnit("mA"));
}

// A key and a self-signed certificate made for the test: RSA, or EC on P-256.
std::pair<std::string, std::string> KeyPair(const QTemporaryDir& dir, const std::string& name,
                                            bool ec) {
    const std::string key = dir.filePath(QString::fromStdString(name + ".key")).toStdString();
    const std::string cert = dir.filePath(QString::fromStdString(name + ".pem")).toStdString();
    // -nodes leaves the key unencrypted, so signing needs no passphrase. The name becomes the
    // certificate's CN, which the signature check later reports as the signer.
    const std::string command =
        "openssl req -x509 -newkey " +
        std::string(ec ? "ec -pkeyopt ec_paramgen_curve:P-256" : "rsa:2048") + " -nodes -keyout '" +
        key + "' -out '" + cert + "' -subj '/CN=" + name + "' -days 2 2>/dev/null";
    // EXPECT, not ASSERT, because ASSERT cannot return from a function with a value. A failed
    // command still returns the paths, and signing with them then fails.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return {key, cert};
}

TEST(DccSignature, ASignedDccVerifiesAndAValueChangedAfterwardsOrAnotherSignerIsFound) {
    if (!DccSigningAvailable()) {
        GTEST_SKIP() << "this build cannot sign";
    }
    QTemporaryDir dir;
    std::string problem;
    const auto dcc = CertificateDcc(
        BuildCertificate({CheckRun(), {}}, FullLab(), "2026-12-15T10:00:00Z"), problem);
    ASSERT_TRUE(dcc) << problem;
    // A DCC that was never signed reports just "not signed".
    EXPECT_EQ(CheckDccSignature(*dcc, "").Problem, "not signed");
    // Both RSA and EC keys must sign, and each signature must verify as intact and trusted against
    // its own certificate.
    for (const bool ec : {false, true}) {
        const auto [key, cert] = KeyPair(dir, ec ? "ec-lab" : "rsa-lab", ec);
        const auto signedDcc = SignDcc(*dcc, key, cert, problem);
        ASSERT_TRUE(signedDcc) << problem;
        const DccSignatureCheck good = CheckDccSignature(*signedDcc, cert);
        EXPECT_TRUE(good.Intact && good.Trusted) << good.Problem;
        EXPECT_EQ(good.Signer, ec ? "ec-lab" : "rsa-lab");
        // The schema checks run only when the schema is present, so the signing checks are not
        // skipped with them.
        if (std::filesystem::exists(Schema())) {
            EXPECT_EQ(SchemaSays(*signedDcc), "") << "the signature is where the schema allows it";
            EXPECT_EQ(DccSchemaProblem(*signedDcc, Schema().string()), "");
        }

        QByteArray changed = *signedDcc;
        // Asserting the as-left values first makes sure the replace below really changes a signed
        // value.
        ASSERT_TRUE(changed.contains("<si:valueXMLList>0.001 10.002</si:valueXMLList>"));
        changed.replace("<si:valueXMLList>0.001 10.002</si:valueXMLList>",
                        "<si:valueXMLList>0.001 10.001</si:valueXMLList>");
        const DccSignatureCheck altered = CheckDccSignature(changed, cert);
        EXPECT_FALSE(altered.Intact);
        EXPECT_NE(altered.Problem.find("a value was changed after it was signed"),
                  std::string::npos);
    }
    // Two unrelated RSA keys. A DCC signed with the other key stays intact but is not trusted
    // against the laboratory's certificate.
    const auto [otherKey, otherCert] = KeyPair(dir, "someone-else", false);
    const auto [labKey, labCert] = KeyPair(dir, "lab", false);
    const auto forged = SignDcc(*dcc, otherKey, otherCert, problem);
    ASSERT_TRUE(forged) << problem;
    EXPECT_EQ(CheckDccSignature(*forged, labCert).Problem,
              "intact, but signed by someone-else, not with the laboratory's certificate");
    // Signing is refused when the key and the certificate belong to different key pairs.
    EXPECT_FALSE(SignDcc(*dcc, labKey, otherCert, problem)) << "a certificate of another key";
}

} // namespace
} // namespace zx::test
