// The certificate model written as a Digital Calibration Certificate, and the checks a DCC's
// reader relies on that its schema leaves open.
#include "Dcc.h"

#include "CertificateModel.h"
#include "DccSignature.h"
#include "RangeTables.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>
#include <vector>

namespace zx {
namespace {

// The namespace of every dcc: element the Writer opens; DccProblem also requires the root to be in
// it.
const QString DccNs = QStringLiteral("https://ptb.de/dcc");
// The namespace of the si: quantity lists; DccProblem checks lengths and units only on elements in
// it.
const QString SiNs = QStringLiteral("https://ptb.de/si");

// XML 1.0 holds no control characters, and the schema's non-empty strings no blanks at their
// ends: a module's version text or a typed name is written with its control bytes as \xNN
// and its blanks run together, so that no byte of it breaks the document.
QString Clean(const std::string& text) {
    // Each UTF-16 unit is looked at on its own, so a character outside the basic plane passes
    // through as its two surrogates unchanged.
    QString shown;
    for (const QChar c : QString::fromStdString(text)) {
        const char16_t u = c.unicode();
        // C0 controls, DEL, the C1 block and the two noncharacters at the top of the basic plane
        // are replaced; tab and newline are among them, so "A\tB  C " becomes "A\x09B C".
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0xFFFE || u == 0xFFFF) {
            // Zero-padded to at least two lowercase hex digits, so 0x07 gives \x07 and 0xFFFE
            // gives \xfffe.
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    // Runs only after the controls are escaped, so it only trims the ends and joins runs of the
    // blanks that remain into one space; text of blanks alone comes out empty, which callers treat
    // as not given.
    return shown.simplified();
}

// Numbers as a machine reads them: a point and no grouping whatever the locale, NaN for what
// is not known.
QString Decimal(const std::optional<double>& value) {
    // An absent value and an infinite one both become NaN, so every list keeps one entry per
    // point.
    if (!value || !std::isfinite(*value)) {
        return QStringLiteral("NaN");
    }
    // QString::number ignores the locale; with ten significant digits 0.12345678912 gives
    // "0.1234567891", and a very small value switches to exponent form, as 1e-07.
    return QString::number(*value, 'g', 10);
}

// Maps the three units the points carry to D-SI spelling; any other unit gives an empty string.
QString DsiUnit(const std::string& unit) {
    if (unit == "V") {
        return QStringLiteral("\\volt");
    }
    if (unit == "mV") {
        return QStringLiteral("\\milli\\volt");
    }
    if (unit == "mA") {
        return QStringLiteral("\\milli\\ampere");
    }
    // The empty unit list is then counted as zero units in DccProblem, which fails with "a
    // quantity has no unit" and CertificateDcc returns nothing.
    return {}; // a unit with no D-SI spelling here: the check refuses the DCC
}

// Any verdict other than "pass" or "undecided", an empty one included, is written as "fail".
const char* Conformity(const std::string& verdict) {
    // A point the rule could not decide, or too unsteady to judge, is not claimed to pass.
    return verdict == "pass" ? "pass" : verdict == "undecided" ? "noPass" : "fail";
}

// Wraps a QXmlStreamWriter so that each element is opened in the dcc or si namespace by its local
// name; Open and Close pair like brackets, and Close ends whichever element was opened last.
class Writer {
public:
    // The stream writes into out as it goes, so out must outlive the Writer; in CertificateDcc the
    // array is declared before it.
    explicit Writer(QByteArray& out) : X_(&out) {
        X_.setAutoFormatting(true);
        // Indents by one space per level.
        X_.setAutoFormattingIndent(1);
    }
    void Open(const char* name) { X_.writeStartElement(DccNs, QLatin1String(name)); }
    void OpenSi(const char* name) { X_.writeStartElement(SiNs, QLatin1String(name)); }
    void Close() { X_.writeEndElement(); }
    void Leaf(const char* name, const QString& text) {
        X_.writeTextElement(DccNs, QLatin1String(name), text);
    }
    void SiLeaf(const char* name, const QString& text) {
        X_.writeTextElement(SiNs, QLatin1String(name), text);
    }
    // A dcc:textType or richContentType: one content in English.
    void Text(const char* name, const QString& text) {
        Open(name);
        X_.writeStartElement(DccNs, QStringLiteral("content"));
        // Written unqualified; the value is fixed, matching the only language the core data
        // declares.
        X_.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
        X_.writeCharacters(text);
        X_.writeEndElement();
        Close();
    }
    // Unqualified, and it only applies while the element just opened has no children or text yet.
    void Attribute(const char* name, const QString& value) {
        X_.writeAttribute(QLatin1String(name), value);
    }
    // Gives CertificateDcc the stream itself for the document start, namespace declarations and
    // the error check.
    QXmlStreamWriter& Raw() { return X_; }

private:
    QXmlStreamWriter X_;
};

void Identification(Writer& w, const char* issuer, const QString& value, const QString& name) {
    // An empty value writes nothing at all, so a module with no version text or a reference with
    // no serial simply has no such identification.
    if (value.isEmpty()) {
        return;
    }
    w.Open("identification");
    w.Leaf("issuer", QLatin1String(issuer));
    w.Leaf("value", value);
    w.Text("name", name);
    w.Close();
}

// The further text is always written, even when no country is given; the customer relies on that.
void Location(Writer& w, const QString& further, const QString& country) {
    w.Open("location");
    // The country code is written only when there is one.
    if (!country.isEmpty()) {
        w.Leaf("countryCode", country);
    }
    w.Text("further", further);
    w.Close();
}

// One quantity of a list: a name, values in one unit, and where given each value's expanded
// uncertainty and conformity.
void Quantity(Writer& w, const char* refType, const QString& name, const QStringList& values,
              const QString& unit, const QStringList* expanded = nullptr,
              const QStringList* conformity = nullptr) {
    // The values, unit and any uncertainty sit inside realListXMLList, and the conformity follows
    // it inside the same quantity; DccProblem matches its count against that quantity's values.
    w.Open("quantity");
    w.Attribute("refType", QLatin1String(refType));
    w.Text("name", name);
    w.OpenSi("realListXMLList");
    // Lists are space-separated, one entry per point.
    w.SiLeaf("valueXMLList", values.join(QLatin1Char(' ')));
    w.SiLeaf("unitXMLList", unit);
    // When uncertainties are given, they are stated as expanded with a coverage factor of 2 and a
    // probability of 0.95, each a single entry for the whole list.
    if (expanded != nullptr) {
        w.OpenSi("measurementUncertaintyUnivariateXMLList");
        w.OpenSi("expandedMUXMLList");
        w.SiLeaf("valueExpandedMUXMLList", expanded->join(QLatin1Char(' ')));
        w.SiLeaf("coverageFactorXMLList", QStringLiteral("2"));
        w.SiLeaf("coverageProbabilityXMLList", QStringLiteral("0.95"));
        w.Close();
        w.Close();
    }
    // Closes realListXMLList; the two Close calls above end the uncertainty elements.
    w.Close(); // realListXMLList
    if (conformity != nullptr) {
        w.Open("measurementMetaData");
        w.Open("metaData");
        w.Attribute("refType", QStringLiteral("basic_conformity"));
        w.Text("name", QStringLiteral("Conformity of each point"));
        w.Leaf("conformityXMLList", conformity->join(QLatin1Char(' ')));
        w.Close();
        w.Close();
    }
    w.Close(); // quantity
}

// A reference instrument of the run (the calibrator, a meter) with its traceability.
void Equipment(Writer& w, const CertifiedReference& r) {
    w.Open("measuringEquipment");
    // Falls back to the model when the identity is empty after cleaning.
    w.Text("name", Clean(r.Identity).isEmpty() ? Clean(r.Model) : Clean(r.Identity));
    // Names the issuer and accreditation in words when given, or says they are missing, and gives
    // the reason when the reference is not traceable.
    w.Text(
        "description",
        QStringLiteral("Traceable: ") +
            (r.Traceable ? QStringLiteral("yes") : QStringLiteral("no, ") + Clean(r.Untraceable)) +
            QStringLiteral(". Calibrated by ") +
            (Clean(r.Issuer).isEmpty() ? QStringLiteral("(not stated on the register)")
                                       : Clean(r.Issuer)) +
            QStringLiteral(", accreditation ") +
            (Clean(r.Accreditation).isEmpty() ? QStringLiteral("(not stated on the register)")
                                              : Clean(r.Accreditation)) +
            QStringLiteral(", due ") + Clean(r.Due) + QStringLiteral("."));
    // The model element is left out when there is no model text.
    if (!Clean(r.Model).isEmpty()) {
        w.Leaf("model", Clean(r.Model));
    }
    // Either identification may be skipped by Identification, which can leave this wrapper with no
    // children.
    w.Open("identifications");
    Identification(w, "manufacturer", Clean(r.Serial), QStringLiteral("Serial number"));
    Identification(w, "calibrationLaboratory", Clean(r.Certificate),
                   QStringLiteral("Calibration certificate"));
    w.Close();
    w.Close();
}

// Writes nothing for an empty list, so a run with no output points gives no output results.
void Points(Writer& w, const char* name, const char* status,
            const std::vector<CertifiedPoint>& points, bool output = false) {
    if (points.empty()) {
        return;
    }
    QStringList percent, applied, mean, error, expanded, conformity;
    // The first point's unit stands for all of them; the percent and error quantities use \percent
    // instead.
    const QString unit = DsiUnit(points.front().Unit);
    // Each list gets one entry per point in the same order; with 3 points each list has 3 entries,
    // while the unit and the coverage lists each have one.
    for (const CertifiedPoint& p : points) {
        percent << Decimal(p.Percent);
        applied << Decimal(p.Applied);
        mean << Decimal(p.Mean);
        error << Decimal(p.Error);
        expanded << Decimal(p.Expanded);
        conformity << QLatin1String(Conformity(p.Verdict));
    }
    w.Open("measurementResult");
    w.Text("name", QLatin1String(name));
    w.Open("results");
    w.Open("result");
    // The output flag only changes the wording of the names, not what is written.
    w.Text("name", output
                       ? QStringLiteral("The module's output, read by a meter, at each test point")
                       : QStringLiteral("The module's input reading at each test point"));
    w.Open("data");
    w.Open("list");
    Quantity(w, "basic_nominalValue", QStringLiteral("Test point, in % of the span"), percent,
             QStringLiteral("\\percent"));
    Quantity(w, "basic_referenceValue",
             output ? QStringLiteral("Expected from the applied input and the configured spans")
                    : QStringLiteral("Applied by the reference"),
             applied, unit);
    Quantity(w, "basic_measuredValue",
             output ? QStringLiteral("The meter's reading (mean)")
                    : QStringLiteral("The module's reading (mean)"),
             mean, unit);
    Quantity(w, "basic_measurementError",
             QStringLiteral("Error, in % of the span, with its expanded uncertainty"), error,
             QStringLiteral("\\percent"), &expanded, &conformity);
    w.Close(); // list
    w.Close(); // data
    w.Close(); // result
    w.Close(); // results
    w.Open("measurementMetaData");
    w.Open("metaData");
    w.Text("name", QStringLiteral("State"));
    // The status text passed in, "beforeAdjustment" or "afterAdjustment".
    w.Text("description", QLatin1String(status));
    w.Close();
    w.Close();
    w.Close(); // measurementResult
}

} // namespace

// Tests one unit token: an optional SI prefix, a base or derived unit name, an optional \tothe{n}
// power, and then any number of further prefix and unit groups.
bool IsDsiUnit(std::string_view unit) {
    // Static, so it is compiled once and shared between calls; anchored at both ends.
    static const QRegularExpression grammar(QStringLiteral(
        "^(?:\\\\(?:yocto|zepto|atto|femto|pico|nano|micro|milli|centi|deci|deca|hecto|kilo|mega|"
        "giga|tera|peta|exa|zetta|yotta))?\\\\(?:metre|kilogram|gram|second|ampere|kelvin|mole|"
        "candela|volt|ohm|watt|hertz|coulomb|farad|siemens|joule|newton|pascal|degreecelsius|"
        "percent|one|ppm|bar|litre|minute|hour|day)(?:\\\\tothe\\{[-+]?\\d+(?:\\.\\d+)?\\})?"
        "(?:\\\\(?:yocto|zepto|atto|femto|pico|nano|micro|milli|centi|deci|deca|hecto|kilo|mega|"
        "giga|tera|peta|exa|zetta|yotta))?(?:\\\\(?:metre|kilogram|gram|second|ampere|kelvin|"
        "mole|candela|volt|ohm|watt|hertz|coulomb|farad|siemens|joule|newton|pascal|"
        "degreecelsius|percent|one|ppm|bar|litre|minute|hour|day)(?:\\\\tothe\\{[-+]?\\d+(?:\\."
        "\\d+)?\\})?)*$"));
    // "\milli\volt" and "\volt\tothe{2}" match, while "V" and an empty string do not, since at
    // least one unit name is required.
    return grammar.match(QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())))
        .hasMatch();
}

// Builds the DCC as XML, then runs DccProblem on its own output; the XML is returned only when it
// passes, and otherwise problem says why and nothing is returned.
std::optional<QByteArray> CertificateDcc(const CertificateModel& m, std::string& problem) {
    // What a DCC requires and the records or the laboratory file do not give is never made up.
    std::vector<std::string> lacking;
    // Only these three gaps in the laboratory file stop a DCC; other missing laboratory fields are
    // allowed.
    for (const char* field : {"name", "address", "country"}) {
        for (const std::string& missing : m.Lab.Missing) {
            if (missing == field) {
                lacking.push_back(std::string("the laboratory's ") + field);
            }
        }
    }
    if (Clean(m.Customer).isEmpty()) {
        lacking.push_back("the customer (--customer)");
    }
    if (Clean(m.Performer).isEmpty()) {
        lacking.push_back("who performed it");
    }
    if (!lacking.empty()) {
        problem = "a DCC needs ";
        // Joins the gaps as "a, b and c"; a single gap is written on its own.
        for (std::size_t i = 0; i < lacking.size(); ++i) {
            problem += (i == 0 ? "" : i + 1 == lacking.size() ? " and " : ", ") + lacking[i];
        }
        return std::nullopt;
    }
    // Keeps the first ten characters of an ISO time, its year-month-day part; a shorter string is
    // kept whole.
    const auto date = [](const std::string& iso) {
        return QString::fromStdString(iso.substr(0, 10));
    };
    // Only a check at test points has measured points and a conformity statement; apply and verify
    // report the configuration in words.
    const bool check = m.What == CertificateModel::Work::Check;

    QByteArray xml;
    Writer w(xml);
    QXmlStreamWriter& x = w.Raw();
    // The namespaces are declared at the root, so every later element uses the dcc or si prefix.
    x.writeStartDocument();
    x.writeNamespace(DccNs, QStringLiteral("dcc"));
    x.writeNamespace(SiNs, QStringLiteral("si"));
    w.Open("digitalCalibrationCertificate");
    w.Attribute("schemaVersion", QStringLiteral("3.3.0"));

    w.Open("administrativeData");
    w.Open("dccSoftware");
    w.Open("software");
    w.Text("name", QStringLiteral("zentrix"));
    w.Leaf("release", QStringLiteral(ZX_VERSION));
    w.Leaf("type", QStringLiteral("application"));
    w.Close();
    w.Close();
    w.Open("coreData");
    // Not passed through Clean; the check above has already refused a DCC whose laboratory country
    // is missing.
    w.Leaf("countryCodeISO3166_1", QString::fromStdString(m.Lab.Country));
    w.Leaf("usedLangCodeISO639_1", QStringLiteral("en"));
    w.Leaf("mandatoryLangCodeISO639_1", QStringLiteral("en"));
    w.Leaf("uniqueIdentifier", QString::fromStdString(m.Number));
    // The work order is written only when there is one.
    if (!Clean(m.Order).isEmpty()) {
        w.Open("identifications");
        Identification(w, "customer", Clean(m.Order), QStringLiteral("Work order"));
        w.Close();
    }
    w.Leaf("beginPerformanceDate", date(m.Began));
    w.Leaf("endPerformanceDate", date(m.Ended));
    w.Leaf("performanceLocation", QStringLiteral("laboratory"));
    w.Leaf("issueDate", date(m.Issued));
    w.Close(); // coreData

    w.Open("items");
    w.Open("item");
    w.Text("name", QStringLiteral("Zentrix signal-conditioning module"));
    w.Open("identifications");
    // A module without a tag is named by its port in brackets, as its certificate file is.
    Identification(w, "customer", Clean(m.Tag).isEmpty() ? Clean("(" + m.Port + ")") : Clean(m.Tag),
                   Clean(m.Tag).isEmpty() ? QStringLiteral("Port (no tag)")
                                          : QStringLiteral("Tag"));
    Identification(w, "manufacturer", Clean(m.Found.Version), QStringLiteral("Version text"));
    w.Close();
    w.Close();
    w.Close(); // items

    w.Open("calibrationLaboratory");
    // The laboratory code is the accreditation number, and it is left out when there is none.
    if (!Clean(m.Lab.AccreditationNumber).isEmpty()) {
        w.Leaf("calibrationLaboratoryCode", Clean(m.Lab.AccreditationNumber));
    }
    w.Open("contact");
    w.Text("name", Clean(m.Lab.Name));
    Location(w, Clean(m.Lab.Address), QString::fromStdString(m.Lab.Country));
    w.Close();
    w.Close();

    // The performer comes first, then one entry per signature in the order the model holds them.
    w.Open("respPersons");
    w.Open("respPerson");
    w.Open("person");
    w.Text("name", Clean(m.Performer));
    w.Close();
    w.Leaf("role", QStringLiteral("performed"));
    w.Close();
    // Each person who signed the run in the records, with what their signature means.
    for (const CertifiedSignature& sig : m.Signatures) {
        w.Open("respPerson");
        w.Open("person");
        w.Text("name",
               Clean(sig.FullName.empty() ? sig.Account : sig.FullName + " (" + sig.Account + ")"));
        w.Close();
        w.Text("description",
               QStringLiteral("Signed ") + Clean(sig.Time) + QStringLiteral(" (") +
                   Clean(sig.Zone) + QStringLiteral(")") +
                   (Clean(sig.Reason).isEmpty() ? QString()
                                                : QStringLiteral(": ") + Clean(sig.Reason)));
        w.Leaf("role", Clean(sig.Meaning));
        // Only an "approved" signature is marked as main signer; there may be more than one.
        if (sig.Meaning == "approved") {
            w.Leaf("mainSigner", QStringLiteral("true"));
        }
        w.Close();
    }
    w.Close(); // respPersons

    w.Open("customer");
    w.Text("name", Clean(m.Customer));
    // The customer's address is not in the records, but a location needs its further text, so it
    // says so.
    Location(w, QStringLiteral("not given"), {});
    w.Close();

    w.Open("statements");
    const auto statement = [&w](const char* refType, const QString& text) {
        w.Open("statement");
        if (refType != nullptr) {
            w.Attribute("refType", QLatin1String(refType));
        }
        w.Text("declaration", text);
        w.Close();
    };
    // Always first; the laboratory's own statements follow in their file order.
    statement(nullptr, QStringLiteral("The results relate only to the item calibrated."));
    for (const std::string& s : m.Lab.Statements) {
        statement(nullptr, Clean(s));
    }
    // Written whenever the model has no authoriser after cleaning.
    if (Clean(m.Authoriser).isEmpty()) {
        statement(nullptr, QStringLiteral("Not yet authorised."));
    }
    if (check) {
        // An untraceable reference outranks the verdict: it is stated even when the points passed;
        // otherwise the pass sentence or the fail reasons joined by "; " follow.
        statement("basic_conformity",
                  QStringLiteral("Decision rule: ") + Clean(m.Rule) + QStringLiteral(". ") +
                      (m.Untraceable
                           ? QStringLiteral("NOT TRACEABLE: ") + Clean(m.Reference.Untraceable)
                       : m.Passed ? QStringLiteral("Every test point as left lies within the "
                                                   "tolerance; the module passes.")
                                  : QStringLiteral("The module fails: ") + Clean([&m] {
                                        std::string r;
                                        for (const std::string& s : m.Reasons) {
                                            r += (r.empty() ? "" : "; ") + s;
                                        }
                                        return r;
                                    }())));
    }
    w.Close(); // statements
    w.Close(); // administrativeData

    w.Open("measurementResults");
    // A method is written only when the laboratory gives its title; its identifier is optional.
    if (!Clean(m.Lab.MethodTitle).isEmpty()) {
        w.Open("usedMethods");
        w.Open("usedMethod");
        w.Text("name", Clean(m.Lab.MethodTitle));
        if (!Clean(m.Lab.MethodId).isEmpty()) {
            w.Leaf("reference", Clean(m.Lab.MethodId));
        }
        w.Close();
        w.Close();
    }
    // The calibrator and the output meter are listed in that order, each only when the run used
    // it.
    if (m.Reference.Used || m.Output.Meter.Used) {
        w.Open("measuringEquipments");
        for (const CertifiedReference* used : {&m.Reference, &m.Output.Meter}) {
            if (used->Used) {
                Equipment(w, *used);
            }
        }
        w.Close();
    }
    w.Open("influenceConditions");
    w.Open("influenceCondition");
    w.Attribute("refType", QStringLiteral("basic_temperature"));
    w.Text("name", QStringLiteral("Ambient conditions"));
    w.Open("data");
    // Ambient conditions go in as text, or "not recorded" when there are none.
    w.Text("text", Clean(m.Ambient).isEmpty() ? QStringLiteral("not recorded") : Clean(m.Ambient));
    w.Close();
    w.Close();
    w.Close();
    // A check without as-found points falls through to the configuration result below.
    if (check && !m.AsFound.empty()) {
        Points(w, "As found", "beforeAdjustment", m.AsFound);
        // Where Remeasured() is false, the as-found points are written again as the as-left ones.
        Points(w, "As left", "afterAdjustment", m.Remeasured() ? m.AsLeft : m.AsFound);
        if (m.Output.Measured) {
            Points(w, "Output as found", "beforeAdjustment", m.Output.AsFound, true);
            Points(w, "Output as left", "afterAdjustment",
                   m.Remeasured() ? m.Output.AsLeft : m.Output.AsFound, true);
        }
    } else {
        // Configured or verified, not measured: the result is the configuration the module
        // holds, in words; no number is claimed.
        w.Open("measurementResult");
        w.Text("name", QStringLiteral("Configuration"));
        w.Open("results");
        w.Open("result");
        w.Text("name", QStringLiteral("The module's configuration as left"));
        w.Open("data");
        // Names the ranges and mode as left, and whether the module is usable, with no numbers.
        w.Text("text", QStringLiteral("Input ") + Clean(m.Left.In.Range) +
                           QStringLiteral(", output ") + Clean(m.Left.Out.Range) +
                           QStringLiteral(", mode ") + Clean(m.Left.Mode) + QStringLiteral("; ") +
                           (m.Passed ? QStringLiteral("usable as it stands")
                                     : QStringLiteral("not usable as it stands")));
        w.Close();
        w.Close();
        w.Close();
        w.Close();
    }
    w.Close(); // measurementResults
    w.Close(); // digitalCalibrationCertificate
    x.writeEndDocument();
    // Catches a failure of the stream writer before the content is checked.
    if (x.hasError()) {
        problem = "the DCC could not be written";
        return std::nullopt;
    }
    // So any DCC this returns has already passed the same check applied to one read from
    // elsewhere.
    if (const std::string wrong = DccProblem(xml); !wrong.empty()) {
        problem = "the DCC made fails its check: " + wrong;
        return std::nullopt;
    }
    return xml;
}

// Without a signing key the unsigned DCC, or the failure, comes back as it is; with one, the made
// DCC goes through SignDcc with the laboratory's key and certificate, and its result is returned.
std::optional<QByteArray> IssuedDcc(const CertificateModel& m, std::string& problem) {
    auto made = CertificateDcc(m, problem);
    if (!made || m.Lab.SigningKey.empty()) {
        return made;
    }
    return SignDcc(*made, m.Lab.SigningKey, m.Lab.SigningCertificate, problem);
}

// Reads the XML once as a stream and returns the first problem found, or an empty string when
// there is none.
std::string DccProblem(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    std::map<QString, int> seen; // administrative elements found, by name
    // The lists of the quantity being read: their lengths by name.
    std::map<QString, int> lengths;
    std::string problem;
    // Keeps only the first failure; the loop below stops as soon as one is set.
    const auto fail = [&problem](const std::string& why) {
        if (problem.empty()) {
            problem = why;
        }
    };
    // Counts whitespace-separated entries, so "1 2  3" gives 3 and a blank text gives 0.
    const auto count = [](const QString& text) {
        return static_cast<int>(
            text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
    };
    bool root = true;
    int quantities = 0;
    while (!r.atEnd() && problem.empty()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            // Only the first start element is tested as the root, and it is not counted in seen.
            if (root) {
                root = false;
                if (r.namespaceUri() != DccNs ||
                    name != QLatin1String("digitalCalibrationCertificate")) {
                    fail("the root is not a dcc:digitalCalibrationCertificate");
                } else if (r.attributes().value(QStringLiteral("schemaVersion")) !=
                           QLatin1String("3.3.0")) {
                    fail("schemaVersion is not 3.3.0");
                }
                continue;
            }
            // Counted by local name whatever the namespace, for the required-element check after
            // the loop.
            ++seen[name];
            if (r.namespaceUri() == SiNs && name == QLatin1String("realListXMLList")) {
                // Each quantity starts a fresh set of lengths, and quantities numbers it from 1 in
                // the messages.
                lengths.clear();
                ++quantities;
            }
            static const QStringList leaves = {QStringLiteral("valueXMLList"),
                                               QStringLiteral("unitXMLList"),
                                               QStringLiteral("labelXMLList"),
                                               QStringLiteral("dateTimeXMLList"),
                                               QStringLiteral("significantDigitXMLList"),
                                               QStringLiteral("valueExpandedMUXMLList"),
                                               QStringLiteral("coverageFactorXMLList"),
                                               QStringLiteral("coverageProbabilityXMLList"),
                                               QStringLiteral("valueStandardMUXMLList"),
                                               QStringLiteral("distributionXMLList")};
            if (r.namespaceUri() == SiNs && leaves.contains(name)) {
                // Reads the text and moves the reader to the element's end, so its content is not
                // read again.
                const QString text = r.readElementText();
                if (name == QLatin1String("unitXMLList")) {
                    for (const QString& unit : text.split(
                             QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                        // Each unit token is checked on its own against the D-SI grammar.
                        if (!IsDsiUnit(unit.toStdString())) {
                            fail("\"" + unit.toStdString() + "\" is no unit in D-SI syntax");
                        }
                    }
                    if (count(text) == 0) {
                        fail("a quantity has no unit");
                    }
                }
                lengths[name] = count(text);
                // Every list beside the values has one entry per value, or one for all.
                const auto values = lengths.find(QStringLiteral("valueXMLList"));
                // Lists are compared only once the values have been read, so a list written before
                // its values is not compared.
                if (values != lengths.end() && name != QLatin1String("valueXMLList")) {
                    const bool once = name == QLatin1String("unitXMLList") ||
                                      name == QLatin1String("coverageFactorXMLList") ||
                                      name == QLatin1String("coverageProbabilityXMLList");
                    // With values "1 2 3", one unit passes but an expanded list "0.1 0.2" fails as
                    // "quantity 1: valueExpandedMUXMLList has 2 entries for 3 values".
                    if (lengths[name] != values->second && !(once && lengths[name] == 1)) {
                        fail("quantity " + std::to_string(quantities) + ": " + name.toStdString() +
                             " has " + std::to_string(lengths[name]) + " entries for " +
                             std::to_string(values->second) + " values");
                    }
                }
            }
            if (r.namespaceUri() == DccNs && name == QLatin1String("conformityXMLList")) {
                // Compared against the values of the last si:realListXMLList read, which for a
                // quantity written by Quantity is its own.
                const int n = count(r.readElementText());
                const auto values = lengths.find(QStringLiteral("valueXMLList"));
                if (values != lengths.end() && n != values->second) {
                    fail("quantity " + std::to_string(quantities) + ": conformityXMLList has " +
                         std::to_string(n) + " entries for " + std::to_string(values->second) +
                         " values");
                }
            }
        }
    }
    // A malformed document also ends the loop through atEnd; its error is reported only when
    // nothing failed before it.
    if (problem.empty() && r.hasError()) {
        fail("not well-formed XML: " + r.errorString().toStdString());
    }
    // Each name only has to appear once somewhere in the document; the first missing one in this
    // list order is the one reported.
    for (const char* required :
         {"administrativeData", "dccSoftware", "coreData", "uniqueIdentifier",
          "beginPerformanceDate", "endPerformanceDate", "items", "item", "calibrationLaboratory",
          "respPersons", "respPerson", "customer", "measurementResults", "measurementResult"}) {
        if (problem.empty() && seen[QLatin1String(required)] == 0) {
            fail(std::string("no ") + required);
        }
    }
    return problem;
}

} // namespace zx
