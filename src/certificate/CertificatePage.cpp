// The page a quality engineer signs off for each module configured, verified or checked, made
// from its records alone: as HTML, and drawn as an A4 PDF.
#include "CertificatePage.h"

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
const QString None = QStringLiteral("\u2014");

QString Tr(const char* text) {
    return QCoreApplication::translate("CertificatePage", text);
}

QString Text(const Json& object, const char* key) {
    return QString::fromStdString(JsonString(object, key));
}

// Text for the page: escaped for HTML, and a control character shown as \xNN, so that no byte
// of a module's version text or of a typed name reaches the page raw.
QString Html(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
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
    const QLocale locale = CertificateLocale();
    if (std::fabs(value) >= 1e15) {
        return locale.toString(value, 'E', std::max(decimals, 1));
    }
    return locale.toString(value, 'f', decimals);
}

// A value with the decimals and the unit of the range it belongs to.
QString Value(const Json& value, const Json& side, bool input) {
    if (!value.is_number()) {
        return None;
    }
    const std::string caption = JsonString(side, "range");
    std::string_view pattern = "0.000", unit;
    if (const int code = input ? InputRangeNamed(caption) : OutputRangeNamed(caption); code >= 0) {
        pattern = input ? InputRanges[static_cast<std::size_t>(code)].DisplayFormat
                        : OutputRanges[static_cast<std::size_t>(code)].DisplayFormat;
        unit = input ? InputRanges[static_cast<std::size_t>(code)].UnitText
                     : OutputRanges[static_cast<std::size_t>(code)].UnitText;
    }
    const std::size_t point = pattern.find('.');
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    return Number(value.get<double>(), decimals) +
           (unit.empty() ? QString() : QStringLiteral("\u00A0") + QString::fromUtf8(unit));
}

QString Temperature(const Json& value) {
    return value.is_number() ? Number(value.get<double>(), 1) + QStringLiteral("\u00A0\u00B0C")
                             : None;
}

QString YesNo(const Json& value) {
    return value.is_boolean() ? (value.get<bool>() ? Tr("yes") : Tr("no")) : None;
}

QDateTime TimeOf(const Json& record) {
    return QDateTime::fromString(Text(record, "time"), Qt::ISODateWithMs);
}

QString LongTime(const QDateTime& time) {
    return CertificateLocale().toString(time.toLocalTime(), QLocale::LongFormat);
}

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
    return row + QStringLiteral("</tr>");
}

QString Warn(const QString& text) {
    return QStringLiteral("<b><span style=\"color:%1\">%2</span></b>")
        .arg(QLatin1String(FailColour), text);
}

// The module's answer to a recorded change, in a few words.
QString AnswerText(const Json& change) {
    const Json& answer = JsonMember(change, "answer");
    const std::string outcome = JsonString(change, "outcome");
    if (outcome == "unknown") {
        return Warn(Tr("unknown: ") + Html(Text(change, "reason")));
    }
    if (outcome != "answered") {
        return Warn(Html(QString::fromStdString(outcome)));
    }
    if (JsonMember(answer, "Status").is_number() &&
        JsonMember(answer, "Status").get<double>() == 0) {
        return Warn(Tr("refused (Status 0)"));
    }
    if (JsonMember(answer, "CalMode").is_number() && !JsonMember(answer, "RangeCode").is_number()) {
        return JsonMember(answer, "CalMode").get<double>() != 0 ? QStringLiteral("CAL")
                                                                : QStringLiteral("RUN");
    }
    const Json& code = JsonMember(answer, "RangeCode");
    if (!code.is_number_integer()) {
        return Tr("done");
    }
    const int c = code.get<int>();
    const std::string request = JsonString(JsonMember(change, "request"), "request");
    const bool input = request == "cmdProgramInputRange" || request == "cmdCalInputZero" ||
                       request == "cmdCalInputFull" || request == "cmdClearInputCalFlags";
    const Json side = {
        {"range", input ? (IsInputRangeCode(c)
                               ? std::string(InputRanges[static_cast<std::size_t>(c)].Caption)
                               : "")
                        : (IsOutputRangeCode(c)
                               ? std::string(OutputRanges[static_cast<std::size_t>(c)].Caption)
                               : "")}};
    QString text = Html(Text(side, "range")) + QStringLiteral(", ") +
                   Value(JsonMember(answer, "MinValue"), side, input) + Tr(" to ") +
                   Value(JsonMember(answer, "MaxValue"), side, input);
    if (!input) {
        text += JsonMember(answer, "Invert").is_number() &&
                        JsonMember(answer, "Invert").get<double>() != 0
                    ? Tr(", inverted")
                    : Tr(", not inverted");
    }
    return text;
}

// A side's calibration flags as found and as left; the configured range's row in bold.
QString CalibrationTable(const Json& found, const Json& left, bool input, int configured) {
    QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                                   "width=\"100%\">") +
                    Row({input ? Tr("Input range") : Tr("Output range"), Tr("Zero, found"),
                         Tr("FS, found"), Tr("Zero, left"), Tr("FS, left")},
                        true);
    const Json& f = JsonMember(JsonMember(found, input ? "input" : "output"), "calibration");
    const Json& l = JsonMember(JsonMember(left, input ? "input" : "output"), "calibration");
    const std::size_t ranges = input ? InputRanges.size() : OutputRanges.size();
    const auto flag = [](const Json& list, std::size_t i, const char* key) {
        if (!list.is_array() || i >= list.size() || !JsonMember(list[i], key).is_boolean()) {
            return None;
        }
        return JsonMember(list[i], key).get<bool>() ? QStringLiteral("OK")
                                                    : Warn(QStringLiteral("UNCAL"));
    };
    for (std::size_t i = 0; i < ranges; ++i) {
        QString caption =
            QString::fromUtf8(input ? InputRanges[i].Caption : OutputRanges[i].Caption);
        if (static_cast<int>(i) == configured) {
            caption = QStringLiteral("<b>%1</b>").arg(caption);
        }
        table += Row({caption, flag(f, i, "zeroCalibrated"), flag(f, i, "fullCalibrated"),
                      flag(l, i, "zeroCalibrated"), flag(l, i, "fullCalibrated")});
    }
    return table + QStringLiteral("</table>");
}

QString PictureData(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A table of test points as measured, with the value applied and read in the range's unit.
QString PointsTable(const QString& title, const Json& points, const Json& plan) {
    if (!points.is_array() || points.empty()) {
        return {};
    }
    const double tolerance =
        JsonMember(plan, "tolerance").is_number() ? plan["tolerance"].get<double>() : 0.0;
    QString table =
        QStringLiteral("<p><b>%1</b></p><table border=\"1\" cellspacing=\"0\" "
                       "cellpadding=\"2\" width=\"100%\">")
            .arg(title) +
        Row({Tr("Point"), Tr("Applied"), Tr("Reading (mean)"), Tr("Spread"), Tr("Readings"),
             Tr("Error"), Tr("U (k = 2)"), Tr("TUR"), Tr("Tolerance"), Tr("Verdict")},
            true);
    for (const Json& p : points) {
        const QString unit = QString::fromStdString(JsonString(p, "unit"));
        const auto value = [&](const char* key, int decimals) {
            return JsonMember(p, key).is_number()
                       ? Number(p[key].get<double>(), decimals) + QStringLiteral("\u00A0") + unit
                       : None;
        };
        const std::string verdict = JsonString(p, "verdict");
        const double guard = JsonMember(p, "guard").is_number() ? p["guard"].get<double>() : 0.0;
        // Each point's own uncertainty; unknown where the reference's is, never a zero.
        const Json& expanded = JsonMember(JsonMember(p, "uncertainty"), "expanded");
        const QString uncertainty =
            expanded.is_number() ? Number(expanded.get<double>(), 4) + QStringLiteral("\u00A0%")
                                 : Warn(Tr("unknown"));
        const Json& ratio = JsonMember(p, "ratio");
        const QString tur = ratio.is_number()
                                ? (ratio.get<double>() < 4.0
                                       ? Warn(Number(ratio.get<double>(), 1) + QStringLiteral(":1"))
                                       : Number(ratio.get<double>(), 1) + QStringLiteral(":1"))
                                : None;
        table += Row(
            {Number(JsonMember(p, "percent").is_number() ? p["percent"].get<double>() : 0.0, 1) +
                 QStringLiteral("\u00A0%"),
             value("applied", 4), value("mean", 4), value("spread", 4),
             QString::number(JsonMember(p, "readings").is_number() ? p["readings"].get<int>() : 0),
             (JsonMember(p, "error").is_number() && p["error"].get<double>() >= 0
                  ? QStringLiteral("+")
                  : QString()) +
                 Number(JsonMember(p, "error").is_number() ? p["error"].get<double>() : 0.0, 3) +
                 QStringLiteral("\u00A0%"),
             uncertainty, tur,
             QStringLiteral("\u00B1") + Number(tolerance, 3) + QStringLiteral("\u00A0%") +
                 (guard > 0 ? Tr(" (guard %1 %)").arg(Number(guard, 4)) : QString()),
             verdict == "pass"        ? Tr("pass")
             : verdict == "undecided" ? Warn(Tr("undecided"))
                                      : Warn(verdict == "unstable" ? Tr("unstable") : Tr("fail"))});
    }
    return table + QStringLiteral("</table>");
}

// SW1's levers as the range needs them, in the page's language: "1 down, 2 up, ...".
QString LeversInWords(int inputRange) {
    QStringList levers;
    int k = 1;
    for (const std::string& lever : Sw1Needed(inputRange)) {
        levers << (lever == "up" ? Tr("%1 up") : Tr("%1 down")).arg(k++);
    }
    return levers.join(QStringLiteral(", "));
}

// What the run was, for the title and the verdict's words.
QString WorkInWords(const Json& run) {
    const std::string change = JsonString(run, "change");
    // The window and the command-line tool do the same work: the run names neither.
    return change == "verify configuration" ? Tr("verified against its configuration file")
           : change == "check at test points"
               ? Tr("measured at test points against a reference")
               : Tr("configured from its configuration file and verified against it");
}

} // namespace

std::string CertificateNumber(const Json& run) {
    const std::string key =
        JsonString(run, "run") + "|" + JsonString(run, "port") + "|" + JsonString(run, "time");
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
    return "ZX-" + digest.left(5).toHex().toUpper().toStdString();
}

std::string CertificateFileName(const Json& run) {
    const std::string tag = JsonString(run, "tag");
    std::string name;
    if (tag.empty()) {
        name = "(" + JsonString(run, "port") + ")";
    } else {
        for (const char c : tag) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                               (c == '.' && !name.empty());
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += plain ? std::string(1, c) : std::string(escaped);
        }
    }
    return name + "_" + CertificateNumber(run);
}

QLocale CertificateLocale() {
    // Words and numbers in one language: the page's own when its translation is there.
    const QString translated = QCoreApplication::translate("CertificatePage", "Module certificate");
    return translated == QLatin1String("Module certificate")
               ? QLocale(QLocale::English, QLocale::UnitedKingdom)
               : QLocale();
}

QString CertificateHtml(const CertificateWork& work, bool inlineImage) {
    const Json& run = work.Run;
    const Json& asked = JsonMember(run, "asked");
    const Json& found = JsonMember(run, "asFound");
    const bool verify = JsonString(run, "change") == "verify configuration";
    const Json& left = verify ? found : JsonMember(run, "asLeft");
    const bool passed = JsonString(run, "outcome") == "passed";
    const QString tag = Text(run, "tag").isEmpty() ? Tr("(no tag)") : Text(run, "tag");
    const QDateTime when = TimeOf(run);
    const int inputRange = InputRangeNamed(JsonString(JsonMember(asked, "input"), "range"));
    const int outputRange = OutputRangeNamed(JsonString(JsonMember(asked, "output"), "range"));
    const QString language = CertificateLocale().name().left(2);

    QString h =
        QStringLiteral(
            "<!DOCTYPE html><html lang=\"%2\"><head><meta charset=\"utf-8\"><title>%3 %1</title>"
            "<style>@page{size:A4;margin:12mm}body{font-family:'Liberation Sans',Arial,"
            "sans-serif;font-size:8.5pt;color:#000;background:#fff;max-width:186mm;margin:8mm "
            "auto}h2{font-size:10pt;margin:8px 0 3px 0}table{border-collapse:collapse}"
            "td,th{padding:1px 5px;vertical-align:top;overflow-wrap:anywhere;"
            "word-break:break-word}</style></head><body>")
            .arg(Html(tag), language, Tr("Module certificate"));
    h += QStringLiteral("<p><span style=\"font-size:16pt;font-weight:bold\">%1</span><br>%2</p>")
             .arg(Tr("Module certificate"),
                  Tr("Zentrix signal-conditioning module, %1").arg(WorkInWords(run)));
    // The verdict first, large and in its colour, and every reason in words.
    QString reasons;
    if (passed) {
        reasons = Tr("The module can be used as it stands: it holds the configuration and mode "
                     "asked for, its switches are set for them, and both configured ranges are "
                     "calibrated.");
        if (JsonMember(run, "asLeftPoints").is_array()) {
            reasons +=
                QStringLiteral(" ") + Tr("Every test point as left lies within the tolerance.");
        }
    } else {
        const Json& list = JsonMember(run, "reasons");
        QStringList said;
        if (list.is_array()) {
            for (const Json& r : list) {
                said << Html(QString::fromStdString(r.is_string() ? r.get<std::string>() : ""));
            }
        }
        if (said.isEmpty()) {
            said << Html(Text(run, "reason"));
        }
        reasons =
            (JsonString(run, "outcome") == "not answering" ? Tr("Not answering") : Tr("Failed")) +
            QStringLiteral(" (%1): ").arg(Html(Text(run, "failedStep"))) +
            said.join(QStringLiteral("; "));
    }
    // A run against a reference nobody can trace passes nothing, and says why in its banner.
    const bool untraced = JsonMember(JsonMember(run, "reference"), "traceable").is_boolean() &&
                          !run["reference"]["traceable"].get<bool>();
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><tr><td align=\"center\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><span "
                        "style=\"color:#ffffff;font-size:30pt;font-weight:bold\">%2</span><br>"
                        "<span style=\"color:#ffffff;font-size:11pt\">%3</span></td></tr>"
                        "</table><p></p>")
             .arg(QLatin1String(passed ? PassColour : FailColour),
                  untraced ? Tr("NOT TRACEABLE")
                  : passed ? Tr("PASS")
                           : Tr("FAIL"),
                  reasons);

    const QString utc = when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    QString facts = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    const auto fact = [&facts](const QString& label, const QString& value) {
        facts += Row({QStringLiteral("<b>%1</b>").arg(label), value});
    };
    fact(Tr("Certificate"), QString::fromStdString(CertificateNumber(run)) + QStringLiteral(", ") +
                                Tr("page %1 of %2").arg(1).arg(1));
    fact(Tr("Module tag"), Html(tag));
    fact(Tr("Version text"), Html(Text(found, "version")));
    fact(Tr("Performed by"), Html(Text(run, "operator")));
    fact(Tr("Work order"), Html(Text(run, "order")));
    fact(Tr("Date"), Html(LongTime(when)) + QStringLiteral(" (") + Html(utc) + QStringLiteral(")"));
    fact(Tr("Machine and port"), Html(Text(run, "machine")) + QStringLiteral(", ") +
                                     Html(Text(run, "port")) + QStringLiteral(" (") +
                                     Html(Text(run, "device")) + QStringLiteral(")"));
    fact(Tr("Configuration"),
         Html(Text(run, "configurationFile")) +
             (Text(asked, "name").isEmpty()
                  ? QString()
                  : QStringLiteral(", \"") + Html(Text(asked, "name")) + QStringLiteral("\"")));
    fact(Tr("Its digest"), Html(Text(run, "configurationDigest")));
    fact(QStringLiteral("TA"), Temperature(JsonMember(found, "TA")) + Tr(" as found, ") +
                                   Temperature(JsonMember(left, "TA")) + Tr(" as left"));
    fact(QStringLiteral("TCAL"), Temperature(JsonMember(found, "TCAL")) + Tr(" as found, ") +
                                     Temperature(JsonMember(left, "TCAL")) + Tr(" as left"));
    h += facts + QStringLiteral("</table>");

    // Asked for, as found, as left: what differs from the file is marked, as found and as left.
    h += QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">")
             .arg(Tr("Configuration")) +
         Row({QString(), Tr("Asked for"), Tr("As found"), Tr("As left")}, true);
    const auto row = [&h](const QString& label, const QString& a, const QString& f,
                          const QString& l) {
        const auto marked = [&a](const QString& v) { return v == a || a == None ? v : Warn(v); };
        h += Row({QStringLiteral("<b>%1</b>").arg(label), a, marked(f), marked(l)});
    };
    for (const bool input : {true, false}) {
        const char* side = input ? "input" : "output";
        const Json &a = JsonMember(asked, side), &f = JsonMember(found, side),
                   &l = JsonMember(left, side);
        row(input ? Tr("Input range") : Tr("Output range"), Html(Text(a, "range")),
            Html(Text(f, "range")), Html(Text(l, "range")));
        row(input ? Tr("Input minimum") : Tr("Output minimum"),
            Value(JsonMember(a, "min"), a, input), Value(JsonMember(f, "min"), f, input),
            Value(JsonMember(l, "min"), l, input));
        row(input ? Tr("Input maximum") : Tr("Output maximum"),
            Value(JsonMember(a, "max"), a, input), Value(JsonMember(f, "max"), f, input),
            Value(JsonMember(l, "max"), l, input));
    }
    row(Tr("Output inverted"), YesNo(JsonMember(JsonMember(asked, "output"), "invert")),
        YesNo(JsonMember(JsonMember(found, "output"), "invert")),
        YesNo(JsonMember(JsonMember(left, "output"), "invert")));
    row(QStringLiteral("CAL/RUN"),
        asked.is_object() ? Html(QString::fromStdString(JsonString(asked, "mode", "RUN"))) : None,
        Html(Text(found, "mode")), Html(Text(left, "mode")));
    const auto set = [](const Json& state, const char* side) {
        const Json& ok = JsonMember(JsonMember(state, side), "rangeOk");
        return ok.is_boolean()
                   ? (ok.get<bool>() ? Tr("set for its range") : Warn(Tr("not set for its range")))
                   : None;
    };
    h += Row({QStringLiteral("<b>SW1</b>"), None, set(found, "input"), set(left, "input")});
    h += Row({QStringLiteral("<b>JP6</b>"), None, set(found, "output"), set(left, "output")});
    h += QStringLiteral("</table>");
    if (JsonMember(run, "differences").is_array() && !JsonMember(run, "differences").empty()) {
        QStringList listed;
        for (const Json& d : JsonMember(run, "differences")) {
            const auto shown = [](const Json& v) {
                return v.is_string()   ? Html(QString::fromStdString(v.get<std::string>()))
                       : v.is_number() ? Number(v.get<double>(), 3)
                                       : Html(QString::fromStdString(JsonText(v)));
            };
            listed << Tr("%1: file %2, module %3")
                          .arg(Html(Text(d, "field")), shown(JsonMember(d, "file")),
                               shown(JsonMember(d, "module")));
        }
        h += QStringLiteral("<p>%1 %2</p>")
                 .arg(Tr("Differences from the file:"), listed.join(QStringLiteral("; ")));
    }

    // Test points as found and as left, with the reference they were measured against.
    if (JsonMember(run, "asFoundPoints").is_array()) {
        const Json& reference = JsonMember(run, "reference");
        const Json& u = JsonMember(reference, "uncertainty");
        h += QStringLiteral("<h2>%1</h2>").arg(Tr("Measurement at test points"));
        h += QStringLiteral("<p>%1: %2. %3: %4.</p>")
                 .arg(Tr("Decision rule"), Html(Said("Phrases", JsonString(run, "rule"))),
                      Tr("Adjustment"), Html(Said("Phrases", JsonString(run, "adjustment"))));
        h += PointsTable(Tr("As found"), JsonMember(run, "asFoundPoints"), JsonMember(run, "plan"));
        if (JsonMember(run, "adjusted").is_boolean() && run["adjusted"].get<bool>()) {
            h += PointsTable(Tr("As left, after adjustment"), JsonMember(run, "asLeftPoints"),
                             JsonMember(run, "plan"));
        }
        const bool traceable =
            JsonMember(reference, "traceable").is_boolean() && reference["traceable"].get<bool>();
        QString traced =
            traceable ? Tr("on the register of references and in date: traceable")
                      : Warn(Tr("NOT TRACEABLE: %1").arg(Html(Text(reference, "untraceable"))));
        // The reference's expanded uncertainty as its certificate states it: a part of the value
        // and a floor, which decides near zero.
        QString stated = Warn(Tr("unknown"));
        if (JsonMember(u, "percent").is_number()) {
            stated = Number(u["percent"].get<double>(), 4) + QStringLiteral("\u00A0% ") +
                     Tr("of the value");
            const double volts = JsonMember(u, "volts").is_number() ? u["volts"].get<double>() : 0;
            const double milliamps =
                JsonMember(u, "milliamps").is_number() ? u["milliamps"].get<double>() : 0;
            if (volts > 0) {
                stated +=
                    QStringLiteral(" + ") + Number(volts * 1000, 4) + QStringLiteral("\u00A0mV");
            }
            if (milliamps > 0) {
                stated += QStringLiteral(" + ") + Number(milliamps * 1000, 4) +
                          QStringLiteral("\u00A0\u00B5A");
            }
            stated += QStringLiteral(" (k = 2)");
        }
        h += QStringLiteral("<p><b>%1</b>: %2, %3 %4; %5 %6, %7 %8; %9 %10. %11</p>")
                 .arg(Tr("Reference"), Html(Text(reference, "identity")), Tr("serial"),
                      Html(Text(reference, "serial")), Tr("calibration certificate"),
                      Html(Text(reference, "certificate")), Tr("due"), Html(Text(reference, "due")),
                      Tr("expanded uncertainty"), stated, traced);
        h += QStringLiteral("<p>%1</p>")
                 .arg(Tr("Each point's expanded uncertainty U (k = 2) combines the reference's, "
                         "the readings' standard error of the mean and the resolution of the "
                         "reading, in % of the span; TUR is the tolerance over U, and a ratio "
                         "below 4:1 is marked."));
    }

    // The switches as the configured ranges need them, drawn as the window draws them.
    const QString picture = inlineImage ? PictureData(SwitchPicture(inputRange, outputRange, 4))
                                        : QStringLiteral("switches.png");
    h += QStringLiteral("<h2>%6</h2><p><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"SW1 "
                        "%4; JP6 %5\"><br>SW1: %4; JP6: %5</p>")
             .arg(picture)
             .arg(PictureWidth * 2)
             .arg(PictureHeight * 2)
             .arg(Html(LeversInWords(inputRange)),
                  Html(QString::fromStdString(Jp6Needed(outputRange))),
                  Tr("Switches the configured ranges need"));

    // Input and output one above the other, each the page's width: side by side, a language
    // with longer words would have its captions broken inside them.
    h += QStringLiteral("<h2>%1</h2>").arg(Tr("Calibration of every range")) +
         CalibrationTable(found, left, true, inputRange) + QStringLiteral("<p></p>") +
         CalibrationTable(found, left, false, outputRange);

    if (!work.Changes.empty()) {
        h += QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">")
                 .arg(Tr("Changes made to the module")) +
             Row({Tr("Time"), Tr("Change"), Tr("The module's answer")}, true);
        for (const Json& c : work.Changes) {
            h += Row({Html(CertificateLocale().toString(TimeOf(c).toLocalTime().time(),
                                                        QLocale::LongFormat)),
                      Html(Said("Phrases", JsonString(c, "change"))), AnswerText(c)});
        }
        h += QStringLiteral("</table>");
    }
    h += QStringLiteral("<p style=\"color:#444\">%1</p></body></html>")
             .arg(Tr("Made by zentrix %1 from the records of %2 on %3 (%4). Certificate %5; made "
                     "again from the same records it reads the same.")
                      .arg(QStringLiteral(ZX_VERSION), Html(Text(run, "user")),
                           Html(Text(run, "machine")), Html(Text(run, "program")),
                           QString::fromStdString(CertificateNumber(run))));
    return h;
}

QByteArray CertificatePdf(const CertificateWork& work) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&device);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("zentrix " ZX_VERSION));
        writer.setTitle(Tr("Module certificate") + QStringLiteral(" ") +
                        QString::fromStdString(CertificateNumber(work.Run)));
        QTextDocument page;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8.5);
        page.setDefaultFont(font);
        page.setDocumentMargin(0);
        page.setTextWidth(PageTextWidth);
        const Json& asked = JsonMember(work.Run, "asked");
        page.addResource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("switches.png")),
            SwitchPicture(InputRangeNamed(JsonString(JsonMember(asked, "input"), "range")),
                          OutputRangeNamed(JsonString(JsonMember(asked, "output"), "range")), 6));
        page.setHtml(CertificateHtml(work, false));
        // One page: the text's width over the paper's less its margins, shrunk further only
        // where a long record of changes would run over.
        const QRectF paper = writer.pageLayout().fullRectPixels(writer.resolution());
        const double margin = paper.width() * 12.0 / 210.0;
        double scale = (paper.width() - 2 * margin) / PageTextWidth;
        scale = std::min(scale, (paper.height() - 2 * margin) / page.size().height());
        QPainter painter;
        if (!painter.begin(&writer)) {
            return {};
        }
        painter.translate(margin, margin);
        painter.scale(scale, scale);
        page.drawContents(&painter);
        if (!painter.end()) {
            return {};
        }
    }
    return bytes;
}

QImage SwitchPicture(int inputRange, int outputRange, int scale) {
    QImage image(PictureWidth * scale, PictureHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-PictureLeft, -PictureTop);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (const auto& picture :
         {std::span<const PicturePart>(Sw1Picture), std::span<const PicturePart>(Jp6Picture)}) {
        for (const PicturePart& placed : picture) {
            // The window's Shape draws each part so: a black outline around its fill.
            const PicturePart p = Placed(placed, inputRange, outputRange);
            const QRect r(p.Left, p.Top, p.Width, p.Height);
            painter.setPen(QPen(Qt::black, 1.0 / scale * 1.5));
            painter.setBrush(QColor(QString::fromLatin1(p.Fill)));
            switch (p.Shape) {
            case PartShape::Rect:
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.drawRect(QRectF(r).adjusted(0, 0, -1, -1));
                break;
            case PartShape::Circle:
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -1.5, -1.5));
                break;
            case PartShape::Text:
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawText(QRect(r.left() - 4, r.top(), r.width() + 8, r.height()),
                                 Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(p.Text));
                break;
            }
        }
    }
    return image;
}

} // namespace zx
