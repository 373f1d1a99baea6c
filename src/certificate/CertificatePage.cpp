// The page a quality engineer signs off for each module configured, verified or checked, made
// from its records alone: as HTML, and drawn as an A4 PDF.
#include "CertificatePage.h"

#include "CertificateModel.h"

#include "HardwarePicture.h"
#include "RangeNames.h"
#include "RangeTables.h"
#include "Said.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <span>

namespace zx {
namespace {

// The part of the General group that holds SW1 and JP6 with their captions.
constexpr int PictureLeft = 8, PictureTop = 20, PictureWidth = 272, PictureHeight = 52;
// Colours a person reads at a glance; the verdict's red is not the levers' pure red.
constexpr const char* PassColour = "#1b7f1b";
constexpr const char* FailColour = "#b71c1c";
// The page's text width in the document's pixels (186 mm at 96 dpi).
constexpr double PageTextWidth = 703;
// The em dash stands for any value a record does not hold. The Configuration table's marking also
// compares against it, so an asked-for value of None never marks the found or left value.
const QString None = QStringLiteral("\u2014");

// Every word on the page is looked up under the context "CertificatePage". CertificateLocale asks
// the same context whether a translation is loaded, so the words and the number format change
// language together.
QString Tr(const char* text) {
    return QCoreApplication::translate("CertificatePage", text);
}

// Converts a record's std::string to QString; the records' text reaches the page through here and
// then through Html where it is shown as text.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Text for the page: escaped for HTML, and a control character shown as \xNN, so that no byte
// of a module's version text or of a typed name reaches the page raw.
QString Html(const QString& text) {
    // Control characters are rewritten first and the HTML escaping comes last. For example, ESC
    // (0x1B) becomes the four characters \x1b, and a "<" in a version text becomes &lt;.
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers C0 controls (below 0x20), DEL and the C1 range 0x80 to 0x9F. Printable
        // characters, including those above 0xA0, pass unchanged.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown.toHtmlEscaped();
}

// A number with the decimals of its pattern in the page's language; far beyond any range
// (a module that reports 1e38), in powers of ten rather than forty digits.
QString Number(double value, int decimals) {
    // The locale comes from CertificateLocale, so the decimal separator matches the language of
    // the words around it.
    const QLocale locale = CertificateLocale();
    // At or above 1e15 in magnitude the scientific form is used, with at least one decimal.
    // Decimals of 0 still give one, so 1e38 prints as 1.0E+38 rather than as a long string of
    // digits.
    if (std::fabs(value) >= 1e15) {
        return locale.toString(value, 'E', std::max(decimals, 1));
    }
    return locale.toString(value, 'f', decimals);
}

// A value with the decimals and the unit of the range it belongs to.
QString Value(const std::optional<double>& value, const std::string& caption, bool input) {
    // A value the record does not hold prints as the em dash rather than as zero.
    if (!value) {
        return None;
    }
    // When the caption names no known range (the lookup gives a negative code), the value keeps
    // three decimals and gets no unit.
    std::string_view pattern = "0.000", unit;
    // Input and output captions are looked up in separate tables, so the same caption can resolve
    // differently on each side.
    if (const int code = input ? InputRangeNamed(caption) : OutputRangeNamed(caption); code >= 0) {
        pattern = input ? InputRanges[static_cast<std::size_t>(code)].DisplayFormat
                        : OutputRanges[static_cast<std::size_t>(code)].DisplayFormat;
        unit = input ? InputRanges[static_cast<std::size_t>(code)].UnitText
                     : OutputRanges[static_cast<std::size_t>(code)].UnitText;
    }
    // The decimals are counted from the display pattern: "0.00" has its point at index 1 and a
    // size of 4, giving 4 - 1 - 1 = 2 decimals. A pattern with no point gives 0 decimals.
    const std::size_t point = pattern.find('.');
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    // A non-breaking space joins the number and its unit so a line never breaks between them.
    return Number(*value, decimals) +
           (unit.empty() ? QString() : QStringLiteral("\u00A0") + QString::fromUtf8(unit));
}

// Temperatures always show one decimal and °C, joined by a non-breaking space; an absent reading
// shows the em dash.
QString Temperature(const std::optional<double>& value) {
    return value ? Number(*value, 1) + QStringLiteral("\u00A0\u00B0C") : None;
}

// Three states: yes, no, or the em dash when the record does not say.
QString YesNo(const std::optional<bool>& value) {
    return value ? (*value ? Tr("yes") : Tr("no")) : None;
}

// An ISO 8601 text with optional milliseconds. Text that does not parse gives an invalid
// QDateTime, which the date facts test before showing a span.
QDateTime TimeOf(const std::string& iso) {
    return QDateTime::fromString(Q(iso), Qt::ISODateWithMs);
}

// Converts to the local zone and uses the certificate locale's long date-and-time format.
QString LongTime(const QDateTime& time) {
    return CertificateLocale().toString(time.toLocalTime(), QLocale::LongFormat);
}

// Builds one table row. Header cells are left-aligned th elements; other cells are td elements
// inserted as given, so callers must escape any record text first.
QString Row(const QStringList& cells, bool header = false) {
    QString row = QStringLiteral("<tr>");
    for (const QString& cell : cells) {
        // A caption breaks between its words, never inside one: a one-word caption keeps its
        // column at least as wide as itself.
        row += header ? QStringLiteral("<th align=\"left\"%2>%1</th>")
                            .arg(cell, cell.contains(QLatin1Char(' '))
                                           ? QString()
                                           : QStringLiteral(" style=\"white-space:nowrap\""))
                      : QStringLiteral("<td>%1</td>").arg(cell);
    }
    // The cells are inserted with arg, so a cell that itself holds a %-number is not substituted
    // again within that cell.
    return row + QStringLiteral("</tr>");
}

// Any warning is bold and in the verdict's fail colour. The argument is inserted as given, so it
// must already be HTML.
QString Warn(const QString& text) {
    return QStringLiteral("<b><span style=\"color:%1\">%2</span></b>")
        .arg(QLatin1String(FailColour), text);
}

// The module's answer to a recorded change, in a few words.
QString AnswerText(const CertifiedChange& c) {
    // The outcome checks run in order: unknown (with its reason), refused, any other unexpected
    // outcome shown as itself in red, and only then the answered forms.
    if (c.Outcome == "unknown") {
        return Warn(Tr("unknown: ") + Html(Q(c.Reason)));
    }
    if (c.Outcome == "refused") {
        return Warn(Tr("refused (Status 0)"));
    }
    if (c.Outcome != "answered") {
        return Warn(Html(Q(c.Outcome)));
    }
    // An answered change that set a mode shows only the mode text.
    if (!c.Mode.empty()) {
        return Q(c.Mode);
    }
    // An answer with neither a range nor a minimum is a change without values, shown as "done".
    if (c.Range.empty() && !c.Min) {
        return Tr("done");
    }
    // Builds text such as "4-20 mA, 4.000 mA to 20.000 mA"; decimals and unit come from the range
    // caption via Value.
    QString text = Html(Q(c.Range)) + QStringLiteral(", ") + Value(c.Min, c.Range, c.Input) +
                   Tr(" to ") + Value(c.Max, c.Range, c.Input);
    // Only the output side has an inversion. An absent flag reads as not inverted.
    if (!c.Input) {
        text += c.Invert.value_or(false) ? Tr(", inverted") : Tr(", not inverted");
    }
    return text;
}

// A side's calibration flags as found and as left; the configured range's row in bold.
QString CalibrationTable(const ModuleFace& found, const ModuleFace& left, bool input,
                         int configured) {
    // The table spans the full text width; one row is built per range known to the range tables,
    // not per range the module reports.
    QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                                   "width=\"100%\">") +
                    Row({input ? Tr("Input range") : Tr("Output range"), Tr("Zero, found"),
                         Tr("FS, found"), Tr("Zero, left"), Tr("FS, left")},
                        true);
    // The same table builder serves both sides, choosing the input or output state from the found
    // and left faces.
    const SideState& f = input ? found.In : found.Out;
    const SideState& l = input ? left.In : left.Out;
    // A range index beyond the module's list, or an unset flag, shows the em dash; true shows OK
    // and false shows UNCAL in red.
    const auto flag = [](const std::vector<std::optional<bool>>& list, std::size_t i) {
        if (i >= list.size() || !list[i]) {
            return None;
        }
        return *list[i] ? QStringLiteral("OK") : Warn(QStringLiteral("UNCAL"));
    };
    const std::size_t ranges = input ? InputRanges.size() : OutputRanges.size();
    for (std::size_t i = 0; i < ranges; ++i) {
        QString caption =
            QString::fromUtf8(input ? InputRanges[i].Caption : OutputRanges[i].Caption);
        // The configured range's caption is bolded. A configured value of -1 matches no row, so
        // nothing is bold.
        if (static_cast<int>(i) == configured) {
            caption = QStringLiteral("<b>%1</b>").arg(caption);
        }
        table += Row({caption, flag(f.ZeroCalibrated, i), flag(f.FullCalibrated, i),
                      flag(l.ZeroCalibrated, i), flag(l.FullCalibrated, i)});
    }
    return table + QStringLiteral("</table>");
}

// Encodes the image as a PNG in memory and returns a base64 data URL, so the HTML can be saved on
// its own with its picture inside it.
QString PictureData(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A table of test points as measured, with the value applied and read in the range's unit, and
// each point's expanded uncertainty with its coverage factor.
// An instrument a check measured with (the reference on the inputs, a meter on the output):
// what it is, its calibration and uncertainty as its certificate states them, and its
// traceability.
QString InstrumentLines(const QString& title, const CertifiedReference& r) {
    // Builds two paragraphs: the instrument's identity with its stated uncertainty and
    // traceability, then the calibrating body and its accreditation.
    QString h;
    // Traceable or not comes straight from the record. The not-traceable case quotes the record's
    // own reason in red.
    QString traced = r.Traceable ? Tr("on the register of references and in date: traceable")
                                 : Warn(Tr("NOT TRACEABLE: %1").arg(Html(Q(r.Untraceable))));
    // The reference's expanded uncertainty as its certificate states it: a part of the value
    // and a floor, which decides near zero.
    QString stated = Warn(Tr("unknown"));
    // Without a percentage the uncertainty stays "unknown" in red, even if the floors are
    // recorded.
    if (r.Percent) {
        stated = Number(*r.Percent, 4) + QStringLiteral("\u00A0% ") + Tr("of the value");
        // A volts floor is shown in mV: 0.0002 V gives "0.2000 mV". So "0.0100 % of the value +
        // 0.2000 mV (k = 2)".
        if (r.Volts > 0) {
            stated +=
                QStringLiteral(" + ") + Number(r.Volts * 1000, 4) + QStringLiteral("\u00A0mV");
        }
        // A milliamps floor is shown in µA: 0.004 mA times 1000 gives 4.0000 µA.
        if (r.Milliamps > 0) {
            stated += QStringLiteral(" + ") + Number(r.Milliamps * 1000, 4) +
                      QStringLiteral("\u00A0\u00B5A");
        }
        stated += QStringLiteral(" (k = 2)");
    }
    // Eleven placeholders are filled in one multi-argument arg call, so text from the record is
    // not scanned again for %-numbers.
    h += QStringLiteral("<p><b>%1</b>: %2, %3 %4; %5 %6, %7 %8; %9 %10. %11</p>")
             .arg(title, Html(Q(r.Identity)), Tr("serial"), Html(Q(r.Serial)),
                  Tr("calibration certificate"), Html(Q(r.Certificate)), Tr("due"), Html(Q(r.Due)),
                  Tr("expanded uncertainty"), stated, traced);
    // An issuer or accreditation missing from the register is warned about in red rather than left
    // blank.
    h += QStringLiteral("<p><b>%1</b>: %2 %3, %4 %5.</p>")
             .arg(Tr("Traceability"), Tr("calibrated by"),
                  r.Issuer.empty() ? Warn(Tr("not stated on the register")) : Html(Q(r.Issuer)),
                  Tr("accreditation"),
                  r.Accreditation.empty() ? Warn(Tr("not stated on the register"))
                                          : Html(Q(r.Accreditation)));
    return h;
}

// The applied column's caption can be changed, as the output tables do with "Expected".
QString PointsTable(const QString& title, const std::vector<CertifiedPoint>& points,
                    const QString& applied = Tr("Applied")) {
    // With no points the function returns nothing, not even the title, so a side that measured
    // nothing leaves no empty table.
    if (points.empty()) {
        return {};
    }
    QString table = QStringLiteral("<p><b>%1</b></p><table border=\"1\" cellspacing=\"0\" "
                                   "cellpadding=\"2\" width=\"100%\">")
                        .arg(title) +
                    Row({Tr("Point"), applied, Tr("Reading (mean)"), Tr("Spread"), Tr("Readings"),
                         Tr("Error"), Tr("U (k = 2)"), Tr("TUR"), Tr("Tolerance"), Tr("Verdict")},
                        true);
    // Each point carries its own unit, so one table can mix units if its points do.
    for (const CertifiedPoint& p : points) {
        const QString unit = Q(p.Unit);
        // Formats an optional measured value with its decimals and the point's unit, or the em
        // dash when the value is absent.
        const auto value = [&](const std::optional<double>& v, int decimals) {
            return v ? Number(*v, decimals) + QStringLiteral("\u00A0") + unit : None;
        };
        // Each point's own uncertainty; unknown where the reference's is, never a zero.
        QString uncertainty =
            p.Expanded ? Number(*p.Expanded, 4) + QStringLiteral("\u00A0%") : Warn(Tr("unknown"));
        // The coverage factor is shown only when it differs from 2, the value the column heading
        // already states.
        if (p.Expanded && p.Coverage != 2) {
            uncertainty += QStringLiteral(" (k = %1)").arg(Number(p.Coverage, 2));
        }
        // A TUR below 4:1 is shown in red. For example, tolerance 0.1 % over U 0.03 % gives 3.3:1,
        // which is warned about, while 0.2 % over 0.03 % gives 6.7:1.
        const QString tur = p.Ratio
                                ? (*p.Ratio < 4.0 ? Warn(Number(*p.Ratio, 1) + QStringLiteral(":1"))
                                                  : Number(*p.Ratio, 1) + QStringLiteral(":1"))
                                : None;
        // Error gets an explicit "+" when zero or positive, since a negative number already
        // carries its minus sign.
        table +=
            Row({Number(p.Percent, 1) + QStringLiteral("\u00A0%"), value(p.Applied, 4),
                 value(p.Mean, 4), value(p.Spread, 4), QString::number(p.Readings),
                 p.Error ? (*p.Error >= 0 ? QStringLiteral("+") : QString()) + Number(*p.Error, 3) +
                               QStringLiteral("\u00A0%")
                         : None,
                 uncertainty, tur,
                 QStringLiteral("\u00B1") + Number(p.Tolerance, 3) + QStringLiteral("\u00A0%") +
                     (p.Guard > 0 ? Tr(" (guard %1 %)").arg(Number(p.Guard, 4)) : QString()),
                 p.Verdict == "pass" ? Tr("pass")
                 : p.Verdict == "undecided"
                     ? Warn(Tr("undecided"))
                     : Warn(p.Verdict == "unstable" ? Tr("unstable") : Tr("fail"))});
    }
    // Verdict words: only "pass" is shown plainly. "undecided" and "unstable" are in red, and any
    // other verdict text is shown as a red "fail".
    return table + QStringLiteral("</table>");
}

// SW1's levers as the range needs them, in the page's language: "1 down, 2 up, ...".
QString LeversInWords(int inputRange) {
    // Lever numbers count from 1 in the order Sw1Needed returns them, giving a result such as "1
    // down, 2 up".
    QStringList levers;
    int k = 1;
    for (const std::string& lever : Sw1Needed(inputRange)) {
        levers << (lever == "up" ? Tr("%1 up") : Tr("%1 down")).arg(k++);
    }
    return levers.join(QStringLiteral(", "));
}

// What the run was, for the title and the verdict's words.
QString WorkInWords(CertificateModel::Work work) {
    // The window and the command-line tool do the same work: the run names neither.
    return work == CertificateModel::Work::Verify ? Tr("verified against its configuration file")
           : work == CertificateModel::Work::Check
               ? Tr("measured at test points against a reference")
               : Tr("configured from its configuration file and verified against it");
}

} // namespace

// The number is derived only from the run's id, port and time. The same records therefore always
// give the same number, whenever or however often the certificate is made.
std::string CertificateNumber(const Json& run) {
    const std::string key =
        JsonString(run, "run") + "|" + JsonString(run, "port") + "|" + JsonString(run, "time");
    // SHA-256 of the three fields joined by "|". The first 5 bytes become 10 upper-case hex digits
    // after "ZX-".
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
    return "ZX-" + digest.left(5).toHex().toUpper().toStdString();
}

// The file name is the escaped tag, or the port in parentheses when there is no tag, followed by
// "_" and the certificate number.
std::string CertificateFileName(const Json& run) {
    const std::string tag = JsonString(run, "tag");
    std::string name;
    if (tag.empty()) {
        name = "(" + JsonString(run, "port") + ")";
    } else {
        // Letters, digits, "-" and "_" stay as they are. A "." is kept only when it is not the
        // first character, so a tag cannot start the name with a dot.
        for (const char c : tag) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                               (c == '.' && !name.empty());
            // Four bytes hold "%", two hex digits and the terminator. The cast to unsigned char
            // makes a UTF-8 byte such as 0xC3 print as %C3 rather than as a sign-extended value. A
            // tag "PT 101" becomes "PT%20101".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += plain ? std::string(1, c) : std::string(escaped);
        }
    }
    return name + "_" + CertificateNumber(run);
}

// Decides the language of numbers and dates for every function on the page.
QLocale CertificateLocale() {
    // Words and numbers in one language: the page's own when its translation is there.
    const QString translated =
        QCoreApplication::translate("CertificatePage", "Calibration certificate");
    // If looking up the title returns the English text unchanged, no translation is loaded, and
    // British English is used. Otherwise the default QLocale is used, so the number format follows
    // the translated words.
    return translated == QLatin1String("Calibration certificate")
               ? QLocale(QLocale::English, QLocale::UnitedKingdom)
               : QLocale();
}

// With inlineImage the switch picture is embedded as a data URL. Without it, the img names
// "switches.png", which CertificatePdf registers as a resource before loading the HTML.
QString CertificateHtml(const CertificateModel& m, bool inlineImage) {
    const bool check = m.What == CertificateModel::Work::Check;
    // A certificate names only what was done: a module measured against a reference is
    // calibrated; one configured or verified without a reference is not.
    const QString title = check ? Tr("Calibration certificate") : Tr("Configuration certificate");
    // The tag is escaped once and reused in the title element and in the facts table.
    const QString tag = m.Tag.empty() ? Tr("(no tag)") : Html(Q(m.Tag));
    // Takes the first two letters of the locale name for the lang attribute, for example "en" from
    // "en_GB".
    const QString language = CertificateLocale().name().left(2);
    // A field is flagged in red only when the laboratory file's Missing list names it; a field
    // present but empty prints empty.
    const auto missing = [&m](const char* field, const std::string& value) {
        const bool absent =
            std::find(m.Lab.Missing.begin(), m.Lab.Missing.end(), field) != m.Lab.Missing.end();
        return absent ? Warn(Tr("not given in the laboratory file")) : Html(Q(value));
    };

    // The three placeholders are filled by a single multi-argument arg: %1 the tag, %2 the
    // language, %3 the title.
    QString h =
        QStringLiteral(
            "<!DOCTYPE html><html lang=\"%2\"><head><meta charset=\"utf-8\"><title>%3 %1</title>"
            "<style>@page{size:A4;margin:12mm}body{font-family:'Liberation Sans',Arial,"
            "sans-serif;font-size:8.5pt;color:#000;background:#fff;max-width:186mm;margin:8mm "
            "auto}h2{font-size:10pt;margin:8px 0 3px 0}table{border-collapse:collapse}"
            "td,th{padding:1px 5px;vertical-align:top;overflow-wrap:anywhere;"
            "word-break:break-word}</style></head><body>")
            .arg(tag, language, title);
    // The laboratory heads the page, as its letterhead would.
    QString accreditation;
    // The accreditation line appears when either part is present; the part that is absent is left
    // empty in the sentence.
    if (!m.Lab.AccreditationBody.empty() || !m.Lab.AccreditationNumber.empty()) {
        accreditation = QStringLiteral("<br>") + Tr("Accredited by %1, number %2")
                                                     .arg(Html(Q(m.Lab.AccreditationBody)),
                                                          Html(Q(m.Lab.AccreditationNumber)));
    }
    // The laboratory's name and address go through missing(), so a name absent from the laboratory
    // file shows a red warning in the letterhead.
    h += QStringLiteral("<p><b>%1</b><br>%2%3</p>")
             .arg(missing("name", m.Lab.Name), missing("address", m.Lab.Address), accreditation);
    // The subtitle's wording follows the kind of work recorded, through WorkInWords.
    h += QStringLiteral("<p><span style=\"font-size:16pt;font-weight:bold\">%1</span><br>%2</p>")
             .arg(title, Tr("Zentrix signal-conditioning module, %1").arg(WorkInWords(m.What)));
    // The verdict first, large and in its colour, and every reason in words.
    QString reasons;
    // The passing reasons add the test-point sentence only when as-left points exist.
    if (m.Passed) {
        reasons = Tr("The module can be used as it stands: it holds the configuration and mode "
                     "asked for, its switches are set for them, and both configured ranges are "
                     "calibrated.");
        if (!m.AsLeft.empty()) {
            reasons +=
                QStringLiteral(" ") + Tr("Every test point as left lies within the tolerance.");
        }
    } else {
        // Every recorded reason is listed and escaped. When the record gives none but the
        // reference is untraceable, the reference's own reason stands in.
        QStringList said;
        for (const std::string& r : m.Reasons) {
            said << Html(Q(r));
        }
        if (m.Untraceable && said.isEmpty()) {
            said << Html(Q(m.Reference.Untraceable));
        }
        // The failure line names the step that failed, for example "Failed (verify): " followed by
        // the reasons joined by semicolons.
        reasons = (m.Outcome == "not answering" ? Tr("Not answering") : Tr("Failed")) +
                  QStringLiteral(" (%1): ").arg(Html(Q(m.FailedStep))) +
                  said.join(QStringLiteral("; "));
    }
    // A run against a reference nobody can trace passes nothing, and says why in its banner.
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><tr><td align=\"center\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><span "
                        "style=\"color:#ffffff;font-size:30pt;font-weight:bold\">%2</span><br>"
                        "<span style=\"color:#ffffff;font-size:11pt\">%3</span></td></tr>"
                        "</table><p></p>")
             .arg(QLatin1String(m.Passed ? PassColour : FailColour),
                  m.Untraceable ? Tr("NOT TRACEABLE")
                  : m.Passed    ? Tr("PASS")
                                : Tr("FAIL"),
                  reasons);

    // Each time is parsed from its ISO text; a text that does not parse gives an invalid time.
    const QDateTime began = TimeOf(m.Began), ended = TimeOf(m.Ended), issued = TimeOf(m.Issued);
    // UTC is shown alongside local time so the record's instant is unambiguous whatever the
    // reader's zone.
    const auto utc = [](const QDateTime& t) {
        return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    };
    // The facts are a borderless two-column table; the fact() helper adds each row with its label
    // in bold.
    QString facts = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    const auto fact = [&facts](const QString& label, const QString& value) {
        facts += Row({QStringLiteral("<b>%1</b>").arg(label), value});
    };
    // The page count is fixed at one of one, because CertificatePdf scales the whole document onto
    // a single page.
    fact(Tr("Certificate"), Q(m.Number) + QStringLiteral(", ") + Tr("page %1 of %2").arg(1).arg(1));
    fact(Tr("Customer"), m.Customer.empty() ? Warn(Tr("not given")) : Html(Q(m.Customer)));
    fact(Tr("Module tag"), tag);
    fact(Tr("Version text"), Html(Q(m.Found.Version)));
    fact(Tr("Work order"), Html(Q(m.Order)));
    // The method is flagged as a whole only when both its id and its title are absent. A present
    // id with an absent title still flags the title through missing().
    fact(Tr("Method"), m.Lab.MethodId.empty() && m.Lab.MethodTitle.empty()
                           ? Warn(Tr("not given in the laboratory file"))
                           : Html(Q(m.Lab.MethodId)) + QStringLiteral(", ") +
                                 missing("method.title", m.Lab.MethodTitle));
    // The start is shown only when it parsed and lies before the end. Otherwise only the end's UTC
    // time appears in the parentheses.
    fact(check ? Tr("Date of calibration") : Tr("Date"),
         Html(LongTime(ended)) + QStringLiteral(" (") +
             (began.isValid() && began < ended ? Html(utc(began)) + Tr(" to ") : QString()) +
             Html(utc(ended)) + QStringLiteral(")"));
    fact(Tr("Date of issue"),
         Html(LongTime(issued)) + QStringLiteral(" (") + Html(utc(issued)) + QStringLiteral(")"));
    // Next calibration due is a fact only when the record gives it; otherwise the row is left out
    // entirely.
    if (!m.NextDue.empty()) {
        fact(Tr("Next calibration due"), Html(Q(m.NextDue)));
    }
    // Machine, port and device name come from the record as text, each escaped.
    fact(Tr("Machine and port"), Html(Q(m.Machine)) + QStringLiteral(", ") + Html(Q(m.Port)) +
                                     QStringLiteral(" (") + Html(Q(m.Device)) +
                                     QStringLiteral(")"));
    fact(Tr("Configuration"),
         Html(Q(m.ConfigurationFile)) +
             (m.ConfigurationName.empty()
                  ? QString()
                  : QStringLiteral(", \"") + Html(Q(m.ConfigurationName)) + QStringLiteral("\"")));
    fact(Tr("Its digest"), Html(Q(m.ConfigurationDigest)));
    // An empty ambient record is stated as "not recorded" in plain text, not as a warning.
    fact(Tr("Ambient conditions"), m.Ambient.empty() ? Tr("not recorded") : Html(Q(m.Ambient)));
    fact(QStringLiteral("TA"),
         Temperature(m.Found.TA) + Tr(" as found, ") + Temperature(m.Left.TA) + Tr(" as left"));
    fact(QStringLiteral("TCAL"),
         Temperature(m.Found.TCAL) + Tr(" as found, ") + Temperature(m.Left.TCAL) + Tr(" as left"));
    h += facts + QStringLiteral("</table>");

    // Asked for, as found, as left: what differs from the file is marked, as found and as left.
    h += QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">")
             .arg(Tr("Configuration")) +
         Row({QString(), Tr("Asked for"), Tr("As found"), Tr("As left")}, true);
    // Each row compares the found and left values against the asked-for text. A value that differs
    // is red, unless the asked-for value is the em dash. So asked "4-20 mA" with found "0-10 V"
    // marks the found value.
    const auto row = [&h](const QString& label, const QString& a, const QString& f,
                          const QString& l) {
        const auto marked = [&a](const QString& v) { return v == a || a == None ? v : Warn(v); };
        h += Row({QStringLiteral("<b>%1</b>").arg(label), a, marked(f), marked(l)});
    };
    // The input side's three rows come first, then the output side's, each formatted with its own
    // side's range tables.
    for (const bool input : {true, false}) {
        const SideState& a = input ? m.Asked.In : m.Asked.Out;
        const SideState& f = input ? m.Found.In : m.Found.Out;
        const SideState& l = input ? m.Left.In : m.Left.Out;
        row(input ? Tr("Input range") : Tr("Output range"), Html(Q(a.Range)), Html(Q(f.Range)),
            Html(Q(l.Range)));
        // Each column's value is formatted with the range that column holds, so asked and found
        // can show different decimals and units.
        row(input ? Tr("Input minimum") : Tr("Output minimum"), Value(a.Min, a.Range, input),
            Value(f.Min, f.Range, input), Value(l.Min, l.Range, input));
        row(input ? Tr("Input maximum") : Tr("Output maximum"), Value(a.Max, a.Range, input),
            Value(f.Max, f.Range, input), Value(l.Max, l.Range, input));
    }
    row(Tr("Output inverted"), YesNo(m.Asked.Out.Invert), YesNo(m.Found.Out.Invert),
        YesNo(m.Left.Out.Invert));
    // The asked-for mode is shown only when the asked configuration is known. Otherwise it is the
    // em dash, which leaves the found and left modes unmarked.
    row(QStringLiteral("CAL/RUN"), m.Asked.Known ? Html(Q(m.Asked.Mode)) : None,
        Html(Q(m.Found.Mode)), Html(Q(m.Left.Mode)));
    // Maps a switch check to "set for its range", a red "not set for its range", or the em dash
    // when the check was not made.
    const auto set = [](const std::optional<bool>& ok) {
        return ok ? (*ok ? Tr("set for its range") : Warn(Tr("not set for its range"))) : None;
    };
    // The SW1 and JP6 rows have no asked-for value and go straight to Row, so only set() decides
    // their marking.
    h += Row({QStringLiteral("<b>SW1</b>"), None, set(m.Found.In.RangeOk), set(m.Left.In.RangeOk)});
    h += Row(
        {QStringLiteral("<b>JP6</b>"), None, set(m.Found.Out.RangeOk), set(m.Left.Out.RangeOk)});
    h += QStringLiteral("</table>");
    if (!m.Differences.empty()) {
        QStringList listed;
        for (const CertificateModel::Difference& d : m.Differences) {
            // A difference's values are JSON: strings are escaped, numbers get three decimals, and
            // anything else is shown as its JSON text.
            const auto shown = [](const Json& v) {
                return v.is_string()   ? Html(Q(v.get<std::string>()))
                       : v.is_number() ? Number(v.get<double>(), 3)
                                       : Html(Q(JsonText(v)));
            };
            listed << Tr("%1: file %2, module %3")
                          .arg(Html(Q(d.Field)), shown(d.File), shown(d.Module));
        }
        h += QStringLiteral("<p>%1 %2</p>")
                 .arg(Tr("Differences from the file:"), listed.join(QStringLiteral("; ")));
    }

    // Test points as found and as left, with the reference they were measured against and its
    // traceability.
    if (m.Measured) {
        // This whole section appears only for a run that measured test points.
        h += QStringLiteral("<h2>%1</h2>").arg(Tr("Measurement at test points"));
        // Rule and adjustment are stored as keys and turned into words through Said before being
        // escaped.
        h += QStringLiteral("<p>%1: %2. %3: %4.</p>")
                 .arg(Tr("Decision rule"), Html(Said("Phrases", m.Rule)), Tr("Adjustment"),
                      Html(Said("Phrases", m.Adjustment)));
        h += PointsTable(Tr("As found"), m.AsFound);
        // The as-left tables appear only when the model says the points were measured again.
        if (m.Remeasured()) {
            h += PointsTable(Tr("As left, after adjustment"), m.AsLeft);
        }
        h += InstrumentLines(Tr("Reference"), m.Reference);
        if (m.Output.Measured) {
            const CertifiedOutput& o = m.Output;
            h += QStringLiteral("<p><b>%1</b>: %2</p>")
                     .arg(Tr("Output at the same points"),
                          Tr("what the module's output terminals carried, read by a meter, "
                             "against the output expected from the configured spans"));
            // The trimming words come through Said in the same way as the rule and the adjustment.
            QString trim = Html(Said("Phrases", o.Trimming));
            // The zero and full-scale codes are stated only when both were found, together with
            // how many codes were tried.
            if (o.ZeroCode && o.FullCode) {
                trim += QStringLiteral("; ") + Tr("zero-scale code %1, full-scale code %2, "
                                                  "found among %3 codes driven and measured")
                                                   .arg(*o.ZeroCode)
                                                   .arg(*o.FullCode)
                                                   .arg(o.CodesTried);
            }
            h += QStringLiteral("<p>%1: %2.</p>").arg(Tr("Output trim"), trim);
            // For the output, the applied column is headed "Expected", since the meter reads what
            // the module drives.
            h += PointsTable(Tr("Output as found"), o.AsFound, Tr("Expected"));
            if (m.Remeasured()) {
                h += PointsTable(Tr("Output as left"), o.AsLeft, Tr("Expected"));
            }
            h += InstrumentLines(Tr("Meter"), o.Meter);
        }
        // The closing note explains the U and TUR columns, and stands once under every table of
        // the section.
        h += QStringLiteral("<p>%1</p>")
                 .arg(Tr("Each point's expanded uncertainty U (k = 2) combines the reference's, "
                         "the readings' standard error of the mean and the resolution of the "
                         "reading, in % of the span; TUR is the tolerance over U, and a ratio "
                         "below 4:1 is marked."));
    }

    // The switches as the configured ranges need them, drawn as the window draws them.
    const QString picture = inlineImage ? PictureData(SwitchPicture(m.InputRange, m.OutputRange, 4))
                                        : QStringLiteral("switches.png");
    // Arguments fill in stages: %1 the picture, %2 and %3 twice the picture's size (544 by 104),
    // and a final multi-argument call fills %4 to %6. A data URL or file name holds no "%" to
    // disturb the later steps.
    h += QStringLiteral("<h2>%6</h2><p><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"SW1 "
                        "%4; JP6 %5\"><br>SW1: %4; JP6: %5</p>")
             .arg(picture)
             .arg(PictureWidth * 2)
             .arg(PictureHeight * 2)
             .arg(Html(LeversInWords(m.InputRange)), Html(Q(Jp6Needed(m.OutputRange))),
                  Tr("Switches the configured ranges need"));

    // Input and output one above the other, each the page's width: side by side, a language
    // with longer words would have its captions broken inside them.
    h += QStringLiteral("<h2>%1</h2>").arg(Tr("Calibration of every range")) +
         CalibrationTable(m.Found, m.Left, true, m.InputRange) + QStringLiteral("<p></p>") +
         CalibrationTable(m.Found, m.Left, false, m.OutputRange);

    // The table of changes appears only when changes were recorded.
    if (!m.Changes.empty()) {
        h += QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">")
                 .arg(Tr("Changes made to the module")) +
             Row({Tr("Time"), Tr("Change"), Tr("The module's answer")}, true);
        for (const CertifiedChange& c : m.Changes) {
            // Only the time of day is shown for each change, in the long format, on the assumption
            // that the changes fall within the run's date given above.
            h += Row({Html(CertificateLocale().toString(TimeOf(c.Time).toLocalTime().time(),
                                                        QLocale::LongFormat)),
                      Html(Said("Phrases", c.Change)), AnswerText(c)});
        }
        h += QStringLiteral("</table>");
    }

    // The statements, and who answers for the certificate.
    QStringList statements{Tr("The results relate only to the item calibrated.")};
    for (const std::string& s : m.Lab.Statements) {
        statements << Html(Q(s));
    }
    h += QStringLiteral("<h2>%1</h2><p>%2</p>")
             .arg(Tr("Statements"), statements.join(QStringLiteral("<br>")));
    // The signatures table appears only when signatures were recorded.
    if (!m.Signatures.empty()) {
        // Each signature with its printed name, its date and time and what it means.
        h += QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" "
                            "cellpadding=\"2\">")
                 .arg(Tr("Signatures")) +
             Row({Tr("Signed by"), Tr("Meaning"), Tr("Time"), Tr("Reason")}, true);
        for (const CertifiedSignature& sig : m.Signatures) {
            // A meaning other than "performed" or "reviewed" is shown as "approved".
            const QString meaning = sig.Meaning == "performed"  ? Tr("performed")
                                    : sig.Meaning == "reviewed" ? Tr("reviewed")
                                                                : Tr("approved");
            // Shows the full name with the account in parentheses, or the account alone when no
            // full name is recorded.
            h += Row({Html(Q(sig.FullName.empty() ? sig.Account
                                                  : sig.FullName + " (" + sig.Account + ")")),
                      meaning,
                      Html(LongTime(TimeOf(sig.Time))) + QStringLiteral(" (") +
                          Html(utc(TimeOf(sig.Time))) + QStringLiteral(")"),
                      Html(Q(sig.Reason))});
        }
        h += QStringLiteral("</table>");
    }
    // The closing rows always appear; an absent authoriser shows in red, matching the PDF's
    // diagonal mark.
    h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">") +
         Row({QStringLiteral("<b>%1</b>").arg(Tr("Performed by")), Html(Q(m.Performer))}) +
         Row({QStringLiteral("<b>%1</b>").arg(Tr("Authorised by")),
              m.Authoriser.empty() ? Warn(Tr("not yet authorised")) : Html(Q(m.Authoriser))}) +
         QStringLiteral("</table>");
    // ZX_VERSION is a string macro inserted as given. The certificate number is not escaped.
    h += QStringLiteral("<p style=\"color:#444\">%1</p></body></html>")
             .arg(Tr("Made by zentrix %1 from the records of %2 on %3 (%4). Certificate %5; made "
                     "again from the same records it reads the same but for its date of issue.")
                      .arg(QStringLiteral(ZX_VERSION), Html(Q(m.User)), Html(Q(m.Machine)),
                           Html(Q(m.Program)), Q(m.Number)));
    return h;
}

// Lays out the page with CertificateHtml, scales it onto one A4 page, and returns the PDF bytes,
// or an empty array if painting cannot begin or end.
QByteArray CertificatePdf(const CertificateModel& m) {

    // The writer and painter live in the inner block, so they are finished before the bytes are
    // returned.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&device);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The paper has no margins of its own; the 12 mm margin is applied by translating the
        // painter, which keeps the same offset on every side.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // At 300 dpi, A4 is about 2480 by 3508 pixels. A 12 mm margin is then about 142 pixels.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("zentrix " ZX_VERSION));
        writer.setTitle((m.What == CertificateModel::Work::Check
                             ? Tr("Calibration certificate")
                             : Tr("Configuration certificate")) +
                        QStringLiteral(" ") + Q(m.Number));
        // The document uses the same font and size as the HTML style and has no margin of its own,
        // so its width is exactly PageTextWidth.
        QTextDocument page;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8.5);
        page.setDefaultFont(font);
        page.setDocumentMargin(0);
        page.setTextWidth(PageTextWidth);
        // The picture is registered before the HTML is set, so the img element's "switches.png"
        // resolves to it.
        page.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("switches.png")),
                         SwitchPicture(m.InputRange, m.OutputRange, 6));
        // The HTML is built without the inline image so the resource above is used.
        page.setHtml(CertificateHtml(m, false));
        // One page: the text's width over the paper's less its margins, shrunk further only
        // where a long record of changes would run over.
        const QRectF paper = writer.pageLayout().fullRectPixels(writer.resolution());
        // The margin is scaled from the paper's width: 2480 × 12 / 210 ≈ 141.7 pixels.
        const double margin = paper.width() * 12.0 / 210.0;
        // Fitting to width gives (2480 − 283.4) / 703 ≈ 3.12. A document taller than about 3225 /
        // 3.12 ≈ 1033 of its pixels lowers the scale further, so the whole page still fits.
        double scale = (paper.width() - 2 * margin) / PageTextWidth;
        scale = std::min(scale, (paper.height() - 2 * margin) / page.size().height());
        QPainter painter;
        // If the painter cannot start on the writer, an empty byte array is returned.
        if (!painter.begin(&writer)) {
            return {};
        }
        painter.translate(margin, margin);
        painter.scale(scale, scale);
        page.drawContents(&painter);
        // The diagonal mark is drawn after the content, so it lies over the text.
        if (m.Authoriser.empty()) {
            // Until someone authorises it, the page says so across itself.
            painter.resetTransform();
            painter.translate(paper.width() / 2, paper.height() / 2);
            painter.rotate(-45);
            QFont mark(QStringLiteral("Liberation Sans"));
            // The font is a fourteenth of the paper's width, about 177 pixels at 300 dpi.
            mark.setPixelSize(static_cast<int>(paper.width() / 14));
            mark.setBold(true);
            painter.setFont(mark);
            // The fail colour at an alpha of 40 out of 255 keeps the text under the mark readable.
            painter.setPen(QColor(183, 28, 28, 40));
            const QString text = Tr("not yet authorised");
            // The text box is twice the paper's width around the centre, so a long translation is
            // not clipped before it is rotated.
            painter.drawText(
                QRectF(-paper.width(), -paper.height() / 8, 2 * paper.width(), paper.height() / 4),
                Qt::AlignCenter, text);
        }
        // A painter that cannot finish also yields an empty byte array rather than a partial PDF.
        if (!painter.end()) {
            return {};
        }
    }
    return bytes;
}

// Draws the SW1 and JP6 area at scale times its logical size: scale 4 gives 1088 by 208 pixels.
QImage SwitchPicture(int inputRange, int outputRange, int scale) {
    QImage image(PictureWidth * scale, PictureHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Scaling and then translating by (−8, −20) puts the picture's top-left at the image origin,
    // so the parts are placed in their own coordinates.
    painter.scale(scale, scale);
    painter.translate(-PictureLeft, -PictureTop);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    // SW1's parts are drawn first, then JP6's, each in its table's order, so later parts paint
    // over earlier ones.
    for (const auto& picture :
         {std::span<const PicturePart>(Sw1Picture), std::span<const PicturePart>(Jp6Picture)}) {
        for (const PicturePart& placed : picture) {
            // The window's Shape draws each part so: a black outline around its fill.
            const PicturePart p = Placed(placed, inputRange, outputRange);
            const QRect r(p.Left, p.Top, p.Width, p.Height);
            // The pen width is given in logical units divided by the scale, so the outline is
            // always 1.5 image pixels wide whatever the scale.
            painter.setPen(QPen(Qt::black, 1.0 / scale * 1.5));
            painter.setBrush(QColor(QString::fromLatin1(p.Fill)));
            switch (p.Shape) {
            case PartShape::Rect:
                // Rectangles are drawn without antialiasing and shrunk by one unit so the outline
                // stays inside the part's box.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.drawRect(QRectF(r).adjusted(0, 0, -1, -1));
                break;
            case PartShape::Circle:
                painter.setRenderHint(QPainter::Antialiasing, true);
                // Circles are inset by half a unit on the top and left and by one and a half on
                // the bottom and right, which keeps the antialiased outline inside the part's box.
                painter.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -1.5, -1.5));
                break;
            case PartShape::Text:
                painter.setRenderHint(QPainter::Antialiasing, true);
                // The text box is widened by 4 units on each side, so a caption a little wider
                // than its part is not clipped.
                painter.drawText(QRect(r.left() - 4, r.top(), r.width() + 8, r.height()),
                                 Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(p.Text));
                break;
            }
        }
    }
    // The painter is destroyed at return, after the image is copied out of the function.
    return image;
}

} // namespace zx
