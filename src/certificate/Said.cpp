#include "Said.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <vector>

namespace zx {
namespace {

// Messages made of words and a value: the pattern is translated, the values are put back.
struct Pattern {
    const char* Context;
    const char* English;
};
constexpr Pattern Patterns[] = {
    {"TfrmMain", QT_TRANSLATE_NOOP("TfrmMain", "'%1' is not a valid floating point value")},
    {"TfrmMain", QT_TRANSLATE_NOOP("TfrmMain", "Invalid input range. Valid range must be "
                                               "between %1 to %2")},
    {"TfrmMain", QT_TRANSLATE_NOOP("TfrmMain", "Invalid output range. Valid range must be "
                                               "between %1 to %2")},
    {"Bench", QT_TRANSLATE_NOOP("Bench", "as found at %1 %")},
    {"Bench", QT_TRANSLATE_NOOP("Bench", "as left at %1 %")},
    {"Phrases", QT_TRANSLATE_NOOP("Phrases", "none: not usable as found (%1)")},
    {"Phrases", QT_TRANSLATE_NOOP("Phrases", "failed: %1")},
    {"Phrases", QT_TRANSLATE_NOOP("Phrases", "its input range %1 is not calibrated (%2)")},
    {"Phrases", QT_TRANSLATE_NOOP("Phrases", "its output range %1 is not calibrated (%2)")},
};

// Phrases the operations write into outcomes and records, said whole (one context for the
// window and the certificate): how a check adjusted, by which rule it decided, what was not
// calibrated. The command-line tool and the records keep them in English; a person at the
// window or reading a certificate reads them in their language.
[[maybe_unused]] constexpr const char* Phrases[] = {
    QT_TRANSLATE_NOOP("Phrases", "made: a point as found was beyond the adjust limit"),
    QT_TRANSLATE_NOOP("Phrases", "made, as asked (--adjust always)"),
    QT_TRANSLATE_NOOP("Phrases", "none (--adjust never)"),
    QT_TRANSLATE_NOOP("Phrases", "none: every point as found was within the adjust limit"),
    QT_TRANSLATE_NOOP("Phrases", "none: every output point as found was within the adjust limit"),
    QT_TRANSLATE_NOOP("Phrases", "zero and full scale UNCAL"),
    QT_TRANSLATE_NOOP("Phrases", "zero UNCAL"),
    QT_TRANSLATE_NOOP("Phrases", "full scale UNCAL"),
    QT_TRANSLATE_NOOP("Phrases", "simple acceptance"),
    QT_TRANSLATE_NOOP(
        "Phrases", "guard-banded by the expanded uncertainty of the measurement (ILAC-G8), k = 2"),
    QT_TRANSLATE_NOOP("Phrases", "check started"),
    QT_TRANSLATE_NOOP("Phrases", "check at test points"),
    QT_TRANSLATE_NOOP("Phrases", "apply configuration"),
    QT_TRANSLATE_NOOP("Phrases", "verify configuration"),
    QT_TRANSLATE_NOOP("Phrases", "ask for CAL/RUN mode"),
    QT_TRANSLATE_NOOP("Phrases", "calibrate input full scale"),
    QT_TRANSLATE_NOOP("Phrases", "calibrate input zero"),
    QT_TRANSLATE_NOOP("Phrases", "choose the input range"),
    QT_TRANSLATE_NOOP("Phrases", "choose the output range"),
    QT_TRANSLATE_NOOP("Phrases", "clear input calibration flags"),
    QT_TRANSLATE_NOOP("Phrases", "clear output calibration flags"),
    QT_TRANSLATE_NOOP("Phrases", "drive the output DAC code"),
    QT_TRANSLATE_NOOP("Phrases", "make input range permanent"),
    QT_TRANSLATE_NOOP("Phrases", "make output range permanent"),
    QT_TRANSLATE_NOOP("Phrases", "switch CAL/RUN mode"),
    QT_TRANSLATE_NOOP("Phrases", "write output full-scale DAC code"),
    QT_TRANSLATE_NOOP("Phrases", "write output zero DAC code"),
    QT_TRANSLATE_NOOP("Phrases", "write toolkit version"),
};

const std::vector<std::pair<const Pattern*, QRegularExpression>>& Compiled() {
    static const auto compiled = [] {
        std::vector<std::pair<const Pattern*, QRegularExpression>> all;
        for (const Pattern& p : Patterns) {
            // The words escaped, each %n a group of its own.
            QString expression;
            const QStringList words =
                QString::fromUtf8(p.English).split(QRegularExpression(QStringLiteral("%\\d")));
            for (qsizetype i = 0; i < words.size(); ++i) {
                expression += (i > 0 ? QStringLiteral("(.*)") : QString()) +
                              QRegularExpression::escape(words[i]);
            }
            all.emplace_back(
                &p, QRegularExpression(QStringLiteral("\\A") + expression + QStringLiteral("\\z"),
                                       QRegularExpression::DotMatchesEverythingOption));
        }
        return all;
    }();
    return compiled;
}

} // namespace

QString Said(const char* context, const QString& english) {
    if (english.isEmpty()) {
        return english;
    }
    const QByteArray source = english.toUtf8();
    const QString whole = QCoreApplication::translate(context, source.constData());
    if (whole != english) {
        return whole;
    }
    for (const auto& [pattern, expression] : Compiled()) {
        if (qstrcmp(pattern->Context, context) != 0) {
            continue;
        }
        const QRegularExpressionMatch match = expression.match(english);
        if (!match.hasMatch()) {
            continue;
        }
        // One pass over the translation: a value that itself holds "%2" stays as typed.
        const QString translated = QCoreApplication::translate(context, pattern->English);
        QString out;
        for (qsizetype i = 0; i < translated.size(); ++i) {
            if (translated[i] == QLatin1Char('%') && i + 1 < translated.size() &&
                translated[i + 1].isDigit()) {
                // A phrase's value that is itself a phrase is said too ("zero UNCAL"); any
                // other value (what a person typed, a number) stays exactly as it was.
                const QString value = match.captured(translated[i + 1].digitValue());
                const QByteArray part = value.toUtf8();
                out += value.isEmpty() || qstrcmp(context, "Phrases") != 0
                           ? value
                           : QCoreApplication::translate(context, part.constData());
                ++i;
            } else {
                out += translated[i];
            }
        }
        return out;
    }
    return english;
}

QString Said(const char* context, const std::string& english) {
    return Said(context, QString::fromStdString(english));
}

} // namespace zx
