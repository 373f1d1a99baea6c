/*
 * Stands in for UserPrompts in tests: each call appends its text to a list of its own kind and a
 * tagged line to Events, so a test can check both which prompts came and in what order. Answers
 * come from public fields set beforehand instead of from a person.
 */
#pragma once

#include "UserPrompts.h"

#include <QStringList>

#include <stdexcept>

namespace zx::test {

// Counts beeps and records every box instead of showing it; confirmations get a set answer.
class FakePrompts final : public UserPrompts {
public:
    void Beep() override {
        ++Beeps;
        Events << QStringLiteral("beep");
    }
    void Information(QWidget*, const QString& text) override {
        Infos << text;
        Events << QStringLiteral("info: ") + text;
    }
    bool Confirm(QWidget*, const QString& text) override {
        Confirms << text;
        Events << QStringLiteral("confirm: ") + text;
        return ConfirmAnswer;
    }
    // Shares ConfirmAnswer with Confirm; only the list it lands in differs.
    bool ConfirmNoByDefault(QWidget*, const QString& text) override {
        SafeConfirms << text;
        Events << QStringLiteral("confirm, No the default: ") + text;
        return ConfirmAnswer;
    }
    // With ThrowOnError set, it throws before recording, so neither Errors nor Events show the
    // attempt.
    void Error(QWidget*, const QString& text) override {
        if (ThrowOnError) {
            throw std::runtime_error("the box could not be shown");
        }
        Errors << text;
        Events << QStringLiteral("error: ") + text;
    }

    QString FileToOpen(QWidget*, const QString& caption, const QString&) override {
        Events << QStringLiteral("open file: ") + caption;
        return OpenAnswer;
    }
    QString FileToSave(QWidget*, const QString& caption, const QString&) override {
        Events << QStringLiteral("save file: ") + caption;
        return SaveAnswer;
    }
    // Recorded only in Documents, not in Events, and always reported as opened.
    bool OpenDocument(const QString& path) override {
        Documents << path;
        return true;
    }

    // Ignores the title and choices and returns ReasonAnswer.
    QString Reason(QWidget*, const QString&, const QString& text, const QStringList&) override {
        Reasons << text;
        Events << QStringLiteral("reason: ") + text;
        return ReasonAnswer;
    }

    int Beeps = 0;
    QString ReasonAnswer = QStringLiteral("scheduled calibration");
    QStringList Reasons;
    QString OpenAnswer, SaveAnswer;
    QStringList Documents;
    bool ConfirmAnswer = true;
    bool ThrowOnError = false;
    QStringList Infos;
    QStringList Confirms;
    QStringList SafeConfirms; // asked with No the default
    QStringList Errors;
    // One tagged entry per call, in call order, for every prompt but OpenDocument.
    QStringList Events;
};

} // namespace zx::test
