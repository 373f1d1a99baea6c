/*
 * Translates a message into the technician's language in two steps. First the whole text is looked
 * up as it stands. Where that leaves it unchanged, the text is matched against a small table of
 * patterns with %n markers, so a message built with values is translated through its pattern and
 * the captured values are put into the translated pattern. The patterns are compiled to anchored
 * regular expressions once, on first use, and kept for the rest of the run.
 */
#include "Said.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <vector>

namespace zx {
namespace {

// Messages made of words and a value: the pattern is translated, the values are put back.
struct Pattern {
    // Compared with the caller's context by qstrcmp, so a pattern is tried only for its own
    // context.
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
};

// Each %n becomes a capture group between the escaped words. For example, "as found at %1 %"
// splits into "as found at " and " %", giving \Aas found at (.*) %\z, and "as found at 42.5 %"
// then captures "42.5".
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
    // A translator's entry for the exact text wins over any pattern.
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
                // "%1" takes group 1, and group n is the n-th value in the English text, so a
                // translation may place the values in another order. A "%" not followed by a
                // digit, like the trailing one in "%1 %", is copied as it is.
                out += match.captured(translated[i + 1].digitValue());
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
