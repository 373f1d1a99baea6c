// zentrix-cli certificate: the page a quality engineer signs off for each module configured by
// apply, made from its records alone.
#include "Certificate.h"

#include "Cli.h"
#include "HardwarePicture.h"
#include "ModuleText.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "RecordReader.h"
#include "Report.h"
#include "SystemEnd.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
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

QString Text(const Json& object, const char* key) {
    return QString::fromStdString(JsonString(object, key));
}

// All record text is escaped here before it enters the HTML, so markup in a tag or a reason shows
// as text.
QString Html(const QString& text) {
    return text.toHtmlEscaped();
}

// A value in the reader's own locale, with the decimals and the unit of the range it belongs to.
QString Value(const Json& value, const Json& side, bool input) {
    // Anything that is not a number, a missing member included, shows as a dash.
    if (!value.is_number()) {
        return QStringLiteral("\u2014");
    }
    const std::string caption = JsonString(side, "range");
    // An unknown range caption keeps the three-decimal pattern and no unit.
    std::string_view pattern = "0.000", unit;
    if (const int code = input ? InputRangeNamed(caption) : OutputRangeNamed(caption); code >= 0) {
        pattern = input ? InputRanges[static_cast<std::size_t>(code)].DisplayFormat
                        : OutputRanges[static_cast<std::size_t>(code)].DisplayFormat;
        unit = input ? InputRanges[static_cast<std::size_t>(code)].UnitText
                     : OutputRanges[static_cast<std::size_t>(code)].UnitText;
    }
    // The decimals count the pattern's characters after the point. For "0.00", the point is at
    // index 1 of 4 characters, giving 4 − 1 − 1 = 2; a pattern with no point gives 0.
    const std::size_t point = pattern.find('.');
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    // The number uses the current locale's separators; a no-break space keeps the unit on the
    // value's line.
    return QLocale().toString(value.get<double>(), 'f', decimals) +
           (unit.empty() ? QString() : QStringLiteral("\u00A0") + QString::fromUtf8(unit));
}

// Temperatures always show one decimal and degrees Celsius, or a dash when not a number.
QString Temperature(const Json& value) {
    return value.is_number()
               ? QLocale().toString(value.get<double>(), 'f', 1) + QStringLiteral("\u00A0\u00B0C")
               : QStringLiteral("\u2014");
}

QString YesNo(const Json& value) {
    return value.is_boolean() ? (value.get<bool>() ? QStringLiteral("yes") : QStringLiteral("no"))
                              : QStringLiteral("\u2014");
}

QDateTime TimeOf(const Json& record) {
    // Record times are ISO 8601 with milliseconds; a time that cannot be parsed gives an invalid
    // QDateTime.
    return QDateTime::fromString(Text(record, "time"), Qt::ISODateWithMs);
}

// "2026-12-13T08:25:01.123Z" as it goes into a file name: 20261213T082501Z.
std::string FileTime(const Json& record) {
    return TimeOf(record).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
}

std::string FileSafe(const std::string& text) {
    std::string safe;
    // Each byte outside letters, digits, '-', '.' and '_' becomes '_', so "A 1/2" gives "A_1_2"; a
    // multibyte character becomes one underscore per byte.
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        safe += plain ? c : '_';
    }
    // An empty result or one starting with '.' gets a leading '_': "" becomes "_" and ".x" becomes
    // "_.x", so a name is never empty or hidden.
    return safe.empty() || safe[0] == '.' ? "_" + safe : safe;
}

// Cells go in unescaped: callers escape text themselves, since some cells carry markup such as
// Warn's.
QString Row(const QStringList& cells, bool header = false) {
    QString row = QStringLiteral("<tr>");
    for (const QString& cell : cells) {
        row += header ? QStringLiteral("<th align=\"left\">%1</th>").arg(cell)
                      : QStringLiteral("<td>%1</td>").arg(cell);
    }
    return row + QStringLiteral("</tr>");
}

// Marks a value that needs attention in bold, in the failure red.
QString Warn(const QString& text) {
    return QStringLiteral("<b><span style=\"color:%1\">%2</span></b>")
        .arg(QLatin1String(FailColour), text);
}

// The module's answer to a recorded change, in a few words.
QString AnswerText(const Json& change) {
    const Json& answer = JsonMember(change, "answer");
    const std::string outcome = JsonString(change, "outcome");
    // Any outcome but answered is a warning: unknown carries its reason, any other outcome shows
    // as its own word.
    if (outcome == "unknown") {
        return Warn(QStringLiteral("unknown: ") + Html(Text(change, "reason")));
    }
    if (outcome != "answered") {
        return Warn(Html(QString::fromStdString(outcome)));
    }
    // An answered change with Status 0 is shown as refused.
    if (JsonMember(answer, "Status").is_number() &&
        JsonMember(answer, "Status").get<double>() == 0) {
        return Warn(QStringLiteral("refused (Status 0)"));
    }
    const Json& code = JsonMember(answer, "RangeCode");
    // Without an integer RangeCode the answer is simply done. With one, the request name decides
    // whether it is an input or an output range.
    if (!code.is_number_integer()) {
        return QStringLiteral("done");
    }
    const int c = code.get<int>();
    const bool input =
        JsonString(JsonMember(change, "request"), "request") == "cmdProgramInputRange";
    // A side object shaped as Value expects, so the answer's limits take that range's decimals and
    // unit. A code outside the table gives an empty caption and three decimals.
    const Json side = {
        {"range", input ? (IsInputRangeCode(c)
                               ? std::string(InputRanges[static_cast<std::size_t>(c)].Caption)
                               : "")
                        : (IsOutputRangeCode(c)
                               ? std::string(OutputRanges[static_cast<std::size_t>(c)].Caption)
                               : "")}};
    QString text = Html(Text(side, "range")) + QStringLiteral(", ") +
                   Value(JsonMember(answer, "MinValue"), side, input) + QStringLiteral(" to ") +
                   Value(JsonMember(answer, "MaxValue"), side, input);
    // Only output answers carry Invert; a missing or zero value reads as not inverted.
    if (!input) {
        text += JsonMember(answer, "Invert").is_number() &&
                        JsonMember(answer, "Invert").get<double>() != 0
                    ? QStringLiteral(", inverted")
                    : QStringLiteral(", not inverted");
    }
    return text;
}

// A side's calibration flags as found and as left.
QString CalibrationTable(const Json& found, const Json& left, const char* side, bool input) {
    QString table =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">") +
        Row({QString::fromLatin1(side), QStringLiteral("Zero, found"), QStringLiteral("FS, found"),
             QStringLiteral("Zero, left"), QStringLiteral("FS, left")},
            true);
    // found and left are whole module states; each side's calibration list is indexed like that
    // side's range table.
    const Json& f = JsonMember(JsonMember(found, input ? "input" : "output"), "calibration");
    const Json& l = JsonMember(JsonMember(left, input ? "input" : "output"), "calibration");
    const std::size_t ranges = input ? InputRanges.size() : OutputRanges.size();
    // A missing list, a list shorter than the ranges or a non-boolean flag shows a dash; false
    // shows UNCAL in red.
    const auto flag = [](const Json& list, std::size_t i, const char* key) {
        if (!list.is_array() || i >= list.size() || !JsonMember(list[i], key).is_boolean()) {
            return QStringLiteral("\u2014");
        }
        return JsonMember(list[i], key).get<bool>() ? QStringLiteral("OK")
                                                    : Warn(QStringLiteral("UNCAL"));
    };
    // One row per range in the table, whether or not the records hold flags for it.
    for (std::size_t i = 0; i < ranges; ++i) {
        table += Row({QString::fromUtf8(input ? InputRanges[i].Caption : OutputRanges[i].Caption),
                      flag(f, i, "zeroCalibrated"), flag(f, i, "fullCalibrated"),
                      flag(l, i, "zeroCalibrated"), flag(l, i, "fullCalibrated")});
    }
    return table + QStringLiteral("</table>");
}

// Embeds the image as a base64 PNG data URL, so the HTML certificate stands alone as one file.
QString PictureData(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// One certificate's input: the run record and the changes recorded under that run and port.
struct Made {
    Json Run;
    std::vector<Json> Changes;
};

// Writes a file whole or not at all.
bool WriteWhole(const std::filesystem::path& path, const QByteArray& bytes, std::string& problem) {
    // The bytes go to path.part and are renamed onto path only after all are written and flushed;
    // on an open, write or flush failure the part file is removed.
    const std::filesystem::path part = path.string() + ".part";
    QFile file(QString::fromStdString(part.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        problem = part.string() + ": " + file.errorString().toStdString();
        file.close();
        std::filesystem::remove(part);
        return false;
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error) {
        problem = path.string() + ": " + error.message();
        std::filesystem::remove(part, error);
        return false;
    }
    return true;
}

bool WritePdf(const std::filesystem::path& path, const Made& m, std::string& problem) {
    const std::filesystem::path part = path.string() + ".part";
    {
        QPdfWriter writer(QString::fromStdString(part.string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("zentrix-cli " ZX_VERSION));
        writer.setTitle(QStringLiteral("Module certificate ") + Text(m.Run, "tag"));
        QTextDocument page;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8.5);
        page.setDefaultFont(font);
        page.setDocumentMargin(0);
        page.setTextWidth(PageTextWidth);
        const Json& asked = JsonMember(m.Run, "asked");
        // Registered as switches.png, the name CertificateHtml uses when inlineImage is false;
        // scale 6 makes it 1632 by 312 pixels.
        page.addResource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("switches.png")),
            SwitchPicture(InputRangeNamed(JsonString(JsonMember(asked, "input"), "range")),
                          OutputRangeNamed(JsonString(JsonMember(asked, "output"), "range")), 6));
        page.setHtml(CertificateHtml(m.Run, m.Changes, false));
        // One page: the text's width over the paper's less its margins, shrunk further only
        // where a long record of changes would run over.
        const QRectF paper = writer.pageLayout().fullRectPixels(writer.resolution());
        // The margin is 12 mm as a share of the 210 mm width. At 300 dpi the page is about 2480
        // pixels wide, so the margin is about 142. The 703-pixel text width then scales by about
        // (2480 − 284) / 703 ≈ 3.12.
        const double margin = paper.width() * 12.0 / 210.0;
        double scale = (paper.width() - 2 * margin) / PageTextWidth;
        // The height bound can only shrink the page: a document taller than the printable height
        // is scaled down to fit one page, never split.
        scale = std::min(scale, (paper.height() - 2 * margin) / page.size().height());
        QPainter painter(&writer);
        painter.translate(margin, margin);
        painter.scale(scale, scale);
        page.drawContents(&painter);
        // Failure to finish the painter is kept and acted on after the writer is destroyed.
        if (!painter.end()) {
            problem = part.string() + ": cannot be written";
        }
    }
    std::error_code error;
    // A part file that is missing or empty also counts as a failed write.
    if (!problem.empty() || !std::filesystem::exists(part, error) ||
        std::filesystem::file_size(part, error) == 0) {
        problem = problem.empty() ? part.string() + ": cannot be written" : problem;
        std::filesystem::remove(part, error);
        return false;
    }
    std::filesystem::rename(part, path, error);
    if (error) {
        problem = path.string() + ": " + error.message();
        return false;
    }
    return true;
}

// Why a run record makes no certificate, or empty.
std::string Unfit(const Json& run) {
    // A run that never opened the module or holds no as-found state has nothing to certify. One
    // cut short by a signal is refused too. Other failed runs still get a FAIL certificate.
    const std::string outcome = JsonString(run, "outcome");
    if (outcome == "not opened" || JsonMember(run, "asFound").is_null()) {
        return "the apply on " + JsonString(run, "port") + " read nothing from the module (" +
               outcome + ": " + JsonString(run, "reason") + ")";
    }
    if (outcome == "interrupted") {
        return "the apply on " + JsonString(run, "port") + " was cut short by a signal";
    }
    return {};
}

} // namespace

QImage SwitchPicture(int inputRange, int outputRange, int scale) {
    // The image is the picture's size times scale. Scaling first and then shifting by the crop's
    // corner places part coordinates directly.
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
            // Dividing by the scale keeps the outline 1.5 image pixels wide whatever the scale.
            painter.setPen(QPen(Qt::black, 1.0 / scale * 1.5));
            painter.setBrush(QColor(QString::fromLatin1(p.Fill)));
            switch (p.Shape) {
            case PartShape::Rect:
                painter.setRenderHint(QPainter::Antialiasing, false);
                // Rectangles are drawn unsmoothed and one unit smaller so the outline stays inside
                // the part's box; circles are inset by half a unit and smoothed.
                painter.drawRect(QRectF(r).adjusted(0, 0, -1, -1));
                break;
            case PartShape::Circle:
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -1.5, -1.5));
                break;
            case PartShape::Text:
                painter.setRenderHint(QPainter::Antialiasing, true);
                // The text box is widened by 4 on each side, so a caption slightly wider than its
                // part stays centred rather than clipped.
                painter.drawText(QRect(r.left() - 4, r.top(), r.width() + 8, r.height()),
                                 Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(p.Text));
                break;
            }
        }
    }
    return image;
}

QString CertificateHtml(const Json& run, const std::vector<Json>& changes, bool inlineImage) {
    const Json& asked = JsonMember(run, "asked");
    const Json& found = JsonMember(run, "asFound");
    const Json& left = JsonMember(run, "asLeft");
    // Only the outcome passed gives PASS. Every other outcome is FAIL with its failed step and
    // reason, and not answering gets its own words.
    const bool passed = JsonString(run, "outcome") == "passed";
    const QString tag = Text(run, "tag").isEmpty() ? QStringLiteral("(no tag)") : Text(run, "tag");
    const QDateTime when = TimeOf(run);
    const int inputRange = InputRangeNamed(JsonString(JsonMember(asked, "input"), "range"));
    const int outputRange = OutputRangeNamed(JsonString(JsonMember(asked, "output"), "range"));

    QString h =
        QStringLiteral(
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Module "
            "certificate %1</title><style>body{font-family:'Liberation Sans',Arial,sans-serif;"
            "font-size:8.5pt;color:#000;background:#fff;max-width:190mm;margin:8mm auto}"
            "h2{font-size:10pt;margin:8px 0 3px 0}table{border-collapse:collapse}"
            "td,th{padding:1px 5px;vertical-align:top}</style></head><body>")
            .arg(Html(tag));
    h += QStringLiteral("<p><span style=\"font-size:16pt;font-weight:bold\">Module "
                        "certificate</span><br>Zentrix signal-conditioning module, configured "
                        "with zentrix-cli apply and verified against its configuration file</p>");
    // The verdict first, large and in its colour, and in words.
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><tr><td align=\"center\" "
                        "bgcolor=\"%1\" style=\"background:%1\"><span "
                        "style=\"color:#ffffff;font-size:30pt;font-weight:bold\">%2</span><br>"
                        "<span style=\"color:#ffffff;font-size:11pt\">%3</span></td></tr>"
                        "</table>")
             .arg(QLatin1String(passed ? PassColour : FailColour),
                  passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
                  passed ? QStringLiteral("The module holds the configuration asked for, and "
                                          "its switches are set for it.")
                         : QStringLiteral("%1 at %2: %3")
                               .arg(JsonString(run, "outcome") == "not answering"
                                        ? QStringLiteral("Not answering")
                                        : QStringLiteral("Failed"),
                                    Html(Text(run, "failedStep")), Html(Text(run, "reason"))));
    h += QStringLiteral("<p></p>");

    // The apply time is shown in the reader's locale and again in UTC.
    const QString local = QLocale().toString(when.toLocalTime(), QLocale::LongFormat);
    const QString utc = when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    QString facts = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    const auto fact = [&facts](const char* label, const QString& value) {
        facts += Row({QStringLiteral("<b>%1</b>").arg(QLatin1String(label)), value});
    };
    fact("Module tag", Html(tag));
    fact("Version text", Html(Text(found, "version")));
    fact("Operator", Html(Text(run, "operator")));
    fact("Work order", Html(Text(run, "order")));
    fact("Applied", Html(local) + QStringLiteral(" (") + Html(utc) + QStringLiteral(")"));
    fact("Machine and port", Html(Text(run, "machine")) + QStringLiteral(", ") +
                                 Html(Text(run, "port")) + QStringLiteral(" (") +
                                 Html(Text(run, "device")) + QStringLiteral(")"));
    fact("Configuration",
         Html(Text(run, "configurationFile")) +
             (Text(asked, "name").isEmpty()
                  ? QString()
                  : QStringLiteral(", \"") + Html(Text(asked, "name")) + QStringLiteral("\"")));
    fact("Its digest", Html(Text(run, "configurationDigest")));
    fact("TA", Temperature(JsonMember(found, "TA")) + QStringLiteral(" as found, ") +
                   Temperature(JsonMember(left, "TA")) + QStringLiteral(" as left"));
    fact("TCAL", Temperature(JsonMember(found, "TCAL")) + QStringLiteral(" as found, ") +
                     Temperature(JsonMember(left, "TCAL")) + QStringLiteral(" as left"));
    h += facts + QStringLiteral("</table>");

    // Asked for, as found, as left: what differs from the file is marked in the last column.
    h += QStringLiteral("<h2>Configuration</h2><table border=\"1\" cellspacing=\"0\" "
                        "cellpadding=\"2\">") +
         Row({QString(), QStringLiteral("Asked for"), QStringLiteral("As found"),
              QStringLiteral("As left")},
             true);
    // The last cell is marked red when its text differs from Asked for, unless Asked for is a
    // dash. Values compare as formatted text, so equal numbers printed alike match.
    const auto row = [&h](const char* label, const QString& a, const QString& f, const QString& l) {
        h += Row({QStringLiteral("<b>%1</b>").arg(QLatin1String(label)), a, f,
                  l == a || a == QStringLiteral("\u2014") ? l : Warn(l)});
    };
    for (const bool input : {true, false}) {
        const char* side = input ? "input" : "output";
        const Json &a = JsonMember(asked, side), &f = JsonMember(found, side),
                   &l = JsonMember(left, side);
        row(input ? "Input range" : "Output range", Html(Text(a, "range")), Html(Text(f, "range")),
            Html(Text(l, "range")));
        row(input ? "Input minimum" : "Output minimum", Value(JsonMember(a, "min"), a, input),
            Value(JsonMember(f, "min"), f, input), Value(JsonMember(l, "min"), l, input));
        row(input ? "Input maximum" : "Output maximum", Value(JsonMember(a, "max"), a, input),
            Value(JsonMember(f, "max"), f, input), Value(JsonMember(l, "max"), l, input));
    }
    row("Output inverted", YesNo(JsonMember(JsonMember(asked, "output"), "invert")),
        YesNo(JsonMember(JsonMember(found, "output"), "invert")),
        YesNo(JsonMember(JsonMember(left, "output"), "invert")));
    // Nothing is asked for CAL/RUN, so its first cell is a dash and its as-left value is never
    // marked.
    row("CAL/RUN", QStringLiteral("\u2014"), Html(Text(found, "mode")), Html(Text(left, "mode")));
    // Each side's recorded rangeOk decides whether its switch is set for the range; a missing
    // value shows a dash.
    const auto set = [](const Json& state, const char* side) {
        const Json& ok = JsonMember(JsonMember(state, side), "rangeOk");
        return ok.is_boolean() ? (ok.get<bool>() ? QStringLiteral("set for its range")
                                                 : Warn(QStringLiteral("not set for its range")))
                               : QStringLiteral("\u2014");
    };
    h += Row({QStringLiteral("<b>SW1</b>"), QStringLiteral("\u2014"), set(found, "input"),
              set(left, "input")});
    h += Row({QStringLiteral("<b>JP6</b>"), QStringLiteral("\u2014"), set(found, "output"),
              set(left, "output")});
    h += QStringLiteral("</table>");
    // Each difference is appended as " field: file X, module Y;", and the last semicolon is
    // chopped before the paragraph closes.
    if (JsonMember(run, "differences").is_array() && !JsonMember(run, "differences").empty()) {
        h += QStringLiteral("<p>Differences from the file:");
        for (const Json& d : JsonMember(run, "differences")) {
            const auto shown = [](const Json& v) {
                return v.is_string()   ? Html(QString::fromStdString(v.get<std::string>()))
                       : v.is_number() ? QLocale().toString(v.get<double>())
                                       : Html(QString::fromStdString(JsonText(v)));
            };
            h += QStringLiteral(" %1: file %2, module %3;")
                     .arg(Html(Text(d, "field")), shown(JsonMember(d, "file")),
                          shown(JsonMember(d, "module")));
        }
        h.chop(1);
        h += QStringLiteral("</p>");
    }

    // The switches as the configured ranges need them, drawn as the window draws them.
    const QString picture = inlineImage ? PictureData(SwitchPicture(inputRange, outputRange, 4))
                                        : QStringLiteral("switches.png");
    // The picture is shown at twice its base size, 544 by 104, whatever scale the image was drawn
    // at.
    h += QStringLiteral("<h2>Switches the configured ranges need</h2><p><img src=\"%1\" "
                        "width=\"%2\" height=\"%3\" alt=\"SW1 levers %4; JP6 %5\"><br>SW1: "
                        "levers %4; JP6: %5</p>")
             .arg(picture)
             .arg(PictureWidth * 2)
             .arg(PictureHeight * 2)
             .arg(Html(QString::fromStdString(Sw1Words(inputRange))),
                  Html(QString::fromStdString(Jp6Needed(outputRange))));

    // The input and output calibration tables sit side by side in one row.
    h += QStringLiteral("<h2>Calibration of every range</h2><table cellspacing=\"0\" "
                        "cellpadding=\"0\"><tr><td>") +
         CalibrationTable(found, left, "Input range", true) +
         QStringLiteral("</td><td>&nbsp;&nbsp;&nbsp;</td><td>") +
         CalibrationTable(found, left, "Output range", false) +
         QStringLiteral("</td></tr></table>");

    if (!changes.empty()) {
        h += QStringLiteral("<h2>Changes made to the module</h2><table border=\"1\" "
                            "cellspacing=\"0\" cellpadding=\"2\">") +
             Row({QStringLiteral("Time"), QStringLiteral("Change"),
                  QStringLiteral("The module's answer")},
                 true);
        // Change times show only the local time of day.
        for (const Json& c : changes) {
            h += Row({Html(QLocale().toString(TimeOf(c).toLocalTime().time(), QLocale::LongFormat)),
                      Html(Text(c, "change")), AnswerText(c)});
        }
        h += QStringLiteral("</table>");
    }
    // The footer gives when the certificate was made, not the apply time, and the user, machine
    // and program recorded with the run.
    h += QStringLiteral("<p style=\"color:#444\">Made by zentrix-cli %1 on %2 from the records "
                        "of %3 on %4 (%5).</p></body></html>")
             .arg(QStringLiteral(ZX_VERSION),
                  Html(QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat)),
                  Html(Text(run, "user")), Html(Text(run, "machine")), Html(Text(run, "program")));
    return h;
}

int RunCertificate(const Options& o) {
    Report out(o.Json);
    out.Object()["command"] = "certificate";
    // Exactly one of --tag, --order and --last is needed, and at least one of --pdf and --html.
    // Each given must be an existing folder, all checked before the records are read.
    const int ways = (o.Tag ? 1 : 0) + (o.Order ? 1 : 0) + (o.Last ? 1 : 0);
    if (ways != 1) {
        return out.Print(Usage, "name the modules once: --tag TAG, --order TEXT or --last");
    }
    if (!o.Pdf && !o.Html) {
        return out.Print(Usage, "give --pdf DIR, --html DIR or both");
    }
    for (const auto* dir : {&o.Pdf, &o.Html}) {
        std::error_code error;
        if (*dir && !std::filesystem::is_directory(**dir, error)) {
            return out.Print(Usage, **dir + " is not a folder");
        }
    }
    const std::filesystem::path folder = RecordBook::DefaultFolder();
    const auto broken = [](const std::string& line) {
        std::fprintf(stderr, "zentrix-cli: records: %s\n", line.c_str());
    };
    // First the run lines wanted (for a module, its last run), then the changes of those runs.
    std::map<std::string, Json> runs; // by module: its tag, or its port without one
    std::string lastRun;
    // The first pass keeps only apply configuration lines. A later matching line replaces an
    // earlier one under the same module key, so each module ends with the last matching run read.
    // Returning false stops the reading on a signal.
    std::string problem = RecordReader::Read(
        folder, {},
        [&](const std::string&, const Json& r) {
            if (JsonString(r, "change") != "apply configuration") {
                return !SystemEndAsked();
            }
            const std::string module =
                JsonString(r, "tag").empty() ? JsonString(r, "port") : JsonString(r, "tag");
            if ((o.Tag && JsonString(r, "tag") == *o.Tag) ||
                (o.Order && JsonString(r, "order") == *o.Order)) {
                runs[module] = r;
            } else if (o.Last) {
                // For --last the map is emptied whenever a line of another run arrives, so it ends
                // with the modules of the last run read.
                if (JsonString(r, "run") != lastRun) {
                    runs.clear();
                    lastRun = JsonString(r, "run");
                }
                runs[module] = r;
            }
            return !SystemEndAsked();
        },
        broken);
    if (SystemEndAsked()) {
        return out.Print(Interrupted, "ended by a signal; no certificate was made");
    }
    if (!problem.empty()) {
        return out.Print(RecordsFailed, problem);
    }
    if (runs.empty()) {
        return out.Print(NoCertificate,
                         o.Tag ? "no apply of a module tagged \"" + *o.Tag + "\" in the records"
                         : o.Order
                             ? "no apply for the work order \"" + *o.Order + "\" in the records"
                             : "no apply in the records");
    }
    // Changes are matched by run identifier and port, so an untagged module's changes are found as
    // well.
    std::set<std::pair<std::string, std::string>> wanted; // run, port
    for (const auto& [module, r] : runs) {
        wanted.insert({JsonString(r, "run"), JsonString(r, "port")});
    }
    std::map<std::pair<std::string, std::string>, std::vector<Json>> changes;
    problem = RecordReader::Read(
        folder, {},
        [&](const std::string&, const Json& r) {
            const std::pair key{JsonString(r, "run"), JsonString(r, "port")};
            // The second pass keeps every other line of a wanted run and port. A line without a
            // run identifier never matches, and broken lines are not reported a second time.
            if (JsonString(r, "change") != "apply configuration" && !key.first.empty() &&
                wanted.contains(key)) {
                changes[key].push_back(r);
            }
            return !SystemEndAsked();
        },
        [](const std::string&) {});
    if (!problem.empty()) {
        return out.Print(RecordsFailed, problem);
    }

    // A refused run sets NoCertificate but the others still go on. A failed write returns at once
    // with OutputLost, and files already written stay.
    Json made = Json::array(), refused = Json::array();
    std::string firstProblem;
    int exit = Done;
    for (const auto& [module, r] : runs) {
        const Json who = {{"tag", JsonString(r, "tag")}, {"port", JsonString(r, "port")}};
        if (const std::string why = Unfit(r); !why.empty()) {
            refused.push_back({{"tag", who["tag"]}, {"port", who["port"]}, {"reason", why}});
            out.Line(module, "no certificate: " + why);
            exit = NoCertificate;
            firstProblem = firstProblem.empty() ? module + ": " + why : firstProblem;
            continue;
        }
        const Made m{r, changes[{JsonString(r, "run"), JsonString(r, "port")}]};
        // The name joins the file-safe module key and the run's UTC time: tag A-1001 gives A-1001_
        // followed by yyyyMMddTHHmmssZ.
        const std::string name = FileSafe(module) + "_" + FileTime(r);
        const bool passed = JsonString(r, "outcome") == "passed";
        Json entry = {
            {"tag", who["tag"]}, {"port", who["port"]}, {"verdict", passed ? "PASS" : "FAIL"}};
        std::string written, why;
        if (o.Pdf) {
            const auto path = std::filesystem::path(*o.Pdf) / (name + ".pdf");
            if (!WritePdf(path, m, why)) {
                return out.Print(OutputLost, why);
            }
            entry["pdf"] = path.string();
            written += "  " + path.string();
        }
        if (o.Html) {
            const auto path = std::filesystem::path(*o.Html) / (name + ".html");
            if (!WriteWhole(path, CertificateHtml(r, m.Changes, true).toUtf8(), why)) {
                return out.Print(OutputLost, why);
            }
            entry["html"] = path.string();
            written += "  " + path.string();
        }
        made.push_back(entry);
        out.Line(module, std::string(passed ? "PASS" : "FAIL") + written);
    }
    out.Object()["certificates"] = made;
    out.Object()["refused"] = refused;
    // The message names only the first refused module; every refused one is listed under refused.
    return out.Print(exit, exit == Done ? "" : "no certificate for " + firstProblem);
}

} // namespace zx
