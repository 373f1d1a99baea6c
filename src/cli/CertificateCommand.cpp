// zentrix-cli certificate: one certificate per module from the records, as PDF, HTML and a
// machine-readable DCC, all drawn from one model.
#include "CertificateModel.h"
#include "CertificateRecords.h"
#include "Cli.h"
#include "Dcc.h"
#include "DccSignature.h"
#include "Files.h"
#include "ModuleOperation.h"
#include "SystemEnd.h"

#include <cstdio>
#include <filesystem>

namespace zx {

namespace {

// certificate --verify FILE: the checks a DCC's reader relies on, the schema where one is
// given, and the signature against the laboratory's certificate; each named where it fails.
int VerifyDcc(const Arguments& a, Report& out) {
    // The file to check is the first word after the command; it is echoed into the report before
    // any check, so a refusal still names it.
    const std::string file = a.Words.front();
    out.Object()["file"] = file;
    // These options only steer the making of certificates, so each one given alongside --verify is
    // refused with a usage error naming it rather than silently ignored.
    for (const char* option : {"tag", "order", "pdf", "html", "dcc", "db", "last"}) {
        if (a.Value(option) || a.Flag(option)) {
            return out.Print(Usage, std::string("--verify checks a DCC; it takes no --") + option);
        }
    }
    std::string why;
    // A DCC is a few hundred kilobytes at most: 16 MiB is no DCC.
    const auto text = ReadRegularFile(file, 16 << 20, why);
    if (!text) {
        return out.Print(Usage, file + ": " + why);
    }
    const QByteArray xml = QByteArray::fromStdString(*text);
    std::string labProblem;
    // The laboratory file is read even to verify, because the signature is checked against the
    // signing certificate it holds.
    const auto lab = Laboratory::Read(Laboratory::DefaultFile(), labProblem);
    if (!lab) {
        return out.Print(Usage, labProblem);
    }
    Json checks = Json::object();
    const std::string structure = DccProblem(xml);
    // Each check is recorded as "ok" or as its problem text, so every line of the report carries
    // one of the two.
    checks["dcc"] = structure.empty() ? Json("ok") : Json(structure);
    std::string schema;
    if (const auto xsd = a.Value("schema")) {
        schema = DccSchemaProblem(xml, *xsd);
        checks["schema"] = schema.empty() ? Json("ok") : Json(schema);
    }
    const DccSignatureCheck signature = CheckDccSignature(xml, lab->SigningCertificate);
    checks["signature"] = signature.Problem.empty() ? Json("ok") : Json(signature.Problem);
    if (!signature.Signer.empty()) {
        out.Object()["signer"] = signature.Signer;
    }
    out.Object()["checks"] = checks;
    for (const auto& [name, said] : checks.items()) {
        out.Line(file, name + ": " + said.get<std::string>());
    }
    // The run passes only when structure, schema (empty when no --schema was given) and signature
    // all passed; the message names the first failure in that order.
    const bool good = structure.empty() && schema.empty() && signature.Problem.empty();
    return out.Print(good ? Done : DccInvalid, good ? ""
                                                    : file + ": " +
                                                          (!structure.empty() ? structure
                                                           : !schema.empty()  ? schema
                                                                              : signature.Problem));
}

} // namespace

// Refusals come before any work: the verify branch, then a stray --schema, exactly one way of
// naming modules, at least one output folder, existing folders, the laboratory file and the
// records; only then are works found and written.
int RunCertificate(const Arguments& a) {
    Report out(a.Json);
    out.Object()["command"] = "certificate";
    if (a.Flag("verify")) {
        return VerifyDcc(a, out);
    }
    if (a.Value("schema")) {
        return out.Print(Usage, "--schema goes with --verify FILE");
    }
    CertificateChoice choice{a.Value("tag"), a.Value("order"), a.Flag("last")};
    // Each way of naming modules counts once, so --tag with --last gives 2 and is refused, as is
    // giving none.
    const int ways = (choice.Tag ? 1 : 0) + (choice.Order ? 1 : 0) + (choice.Last ? 1 : 0);
    if (ways != 1) {
        return out.Print(Usage, "name the modules once: --tag TAG, --order TEXT or --last");
    }
    const auto pdf = a.Value("pdf"), html = a.Value("html"), dcc = a.Value("dcc");
    if (!pdf && !html && !dcc) {
        return out.Print(Usage, "give --pdf DIR, --html DIR, --dcc DIR, or more than one");
    }
    // Pointers to the three optionals let one loop check only the folders given; the error_code
    // overloads report a missing path as not existing instead of throwing.
    for (const auto* dir : {&pdf, &html, &dcc}) {
        std::error_code error;
        if (*dir && !std::filesystem::exists(**dir, error)) {
            return out.Print(Usage, **dir + ": no such folder (make it first)");
        }
        if (*dir && !std::filesystem::is_directory(**dir, error)) {
            return out.Print(Usage, **dir + " is not a folder");
        }
    }
    std::string labProblem;
    const auto lab = Laboratory::Read(Laboratory::DefaultFile(), labProblem);
    if (!lab) {
        return out.Print(Usage, labProblem);
    }
    std::string recordsProblem;
    int recordsExit = Done;
    const auto records = AskedRecords(a, recordsProblem, recordsExit);
    if (!records) {
        return out.Print(recordsExit, recordsProblem);
    }
    const CertificateWorks found = FindCertificateWorks(*records, choice, SystemEndAsked);
    // A signal is checked both as reported by the search and directly afterwards, so one arriving
    // just as the search ends still stops the run.
    if (found.Stopped || SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; no certificate was made");
    }
    if (!found.Problem.empty()) {
        return out.Print(RecordsFailed, found.Problem);
    }
    // Nothing certified and nothing refused means the selection matched no run; the message names
    // the tag or order that was asked for.
    if (found.Works.empty() && found.Refused.empty()) {
        return out.Print(NoCertificate,
                         choice.Tag ? "no apply, verify or check of a module tagged \"" +
                                          *choice.Tag + "\" in the records"
                         : choice.Order ? "no apply, verify or check for the work order \"" +
                                              *choice.Order + "\" in the records"
                                        : "no apply, verify or check in the records");
    }
    Json made = Json::array(), refused = Json::array();
    std::string firstProblem;
    int exit = Done;
    // A refused module is labelled by its tag, or by its port in parentheses when untagged; each
    // sets the exit to NoCertificate, and only the first problem is kept for the summary.
    for (const auto& r : found.Refused) {
        const std::string module = r.Tag.empty() ? "(" + r.Port + ")" : r.Tag;
        refused.push_back({{"tag", r.Tag}, {"port", r.Port}, {"reason", r.Reason}});
        out.Line(module, "no certificate: " + r.Reason);
        exit = NoCertificate;
        firstProblem = firstProblem.empty() ? module + ": " + r.Reason : firstProblem;
    }
    for (const CertificateWork& work : found.Works) {
        // A signal ends the run between two files: none is left half written under its name.
        if (SystemEndAsked()) {
            out.Object()["certificates"] = made;
            out.Object()["refused"] = refused;
            return out.Print(Interrupted, "ended by a signal; the certificates listed are whole");
        }
        const Json& r = work.Run;
        const std::string module =
            JsonString(r, "tag").empty() ? "(" + JsonString(r, "port") + ")" : JsonString(r, "tag");
        // One model per work feeds all three formats, so the PDF, HTML and DCC of a module share
        // the same file name, verdict and issue time.
        const CertificateModel model = BuildCertificate(work, *lab, IssueTimeNow());
        const std::string& name = model.FileName;
        const bool passed = model.Passed;
        Json entry = {{"tag", JsonString(r, "tag")},
                      {"port", JsonString(r, "port")},
                      {"certificate", CertificateNumber(r)},
                      {"verdict", passed ? "PASS" : "FAIL"}};
        std::string written;
        // Each output kind pairs its folder with its extension; a kind whose folder was not given
        // is skipped.
        for (const auto& [dir, extension] :
             {std::pair{pdf, ".pdf"}, std::pair{html, ".html"}, std::pair{dcc, ".xml"}}) {
            if (!dir) {
                continue;
            }
            const auto path = std::filesystem::path(*dir) / (name + extension);
            const std::string_view kind(extension);
            std::string why;
            QByteArray bytes;
            if (kind == ".pdf") {
                bytes = CertificatePdf(model);
            } else if (kind == ".html") {
                bytes = CertificateHtml(model, true).toUtf8();
            } else if (const auto xml = IssuedDcc(model, why)) {
                bytes = *xml;
            } else {
                // A DCC that lacks what it needs is never written; the others stand.
                entry["dccRefused"] = why;
                out.Line(module, "no DCC: " + why);
                // A refused DCC lowers a Done exit to NoCertificate but leaves any earlier code as
                // it was.
                exit = exit == Done ? NoCertificate : exit;
                firstProblem = firstProblem.empty() ? module + ": " + why : firstProblem;
                continue;
            }
            bool existed = false;
            // The same work makes the same certificate: one made before is left as it is.
            if (bytes.isEmpty() ||
                !WriteNewFile(path, std::string_view(bytes.constData(), bytes.size()),
                              Taking::KeepExisting, why, &existed)) {
                // A lost file ends the whole run here, and the certificate and refused lists are
                // not put into the report on this path.
                return out.Print(OutputLost,
                                 why.empty() ? path.string() + ": cannot be drawn" : why);
            }
            // Skipping the first character of the extension gives the JSON key, so ".pdf" + 1 is
            // "pdf".
            entry[extension + 1] = path.string();
            written += "  " + path.string() + (existed ? " (made before)" : "");
        }
        made.push_back(entry);
        out.Line(module,
                 std::string(passed ? "PASS" : "FAIL") + "  " + CertificateNumber(r) + written);
    }
    out.Object()["certificates"] = made;
    out.Object()["refused"] = refused;
    // The exit is Done only if no module or DCC was refused; otherwise the message quotes the
    // first refusal.
    return out.Print(exit, exit == Done ? "" : "no certificate for " + firstProblem);
}

} // namespace zx
