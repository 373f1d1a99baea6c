#pragma once

#include <QLabel>
#include <QString>

#include <string_view>

namespace zx {

// Text from a file, a module or a person: UTF-8 in, shown as it is.
inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that shows names, reasons and outcomes as plain words, never as markup, wrapped.
inline QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace zx
