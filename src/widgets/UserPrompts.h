#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace zx {

// The system's exclamation beep and the modal message boxes, behind one interface so that tests
// can answer the boxes and count the beeps.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void Beep() = 0;
    // "Information" caption, information icon, OK.
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // "Confirm" caption, question icon, Yes and No; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // The same with No the default, for a question whose Yes changes a module or skips a
    // safeguard: Enter never takes that step.
    virtual bool ConfirmNoByDefault(QWidget* parent, const QString& text) {
        return Confirm(parent, text);
    }
    // "Error" caption, error icon, OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A file the technician chooses to read, or names to be written anew; empty when the
    // dialog was cancelled.
    virtual QString FileToOpen(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString FileToSave(QWidget* parent, const QString& caption, const QString& filter) = 0;
    // Shows a document in the desktop's own viewer; false when none took it.
    virtual bool OpenDocument(const QString& path) = 0;
    // Why a change is made: one of the usual reasons, or one typed; empty when cancelled.
    virtual QString Reason(QWidget* parent, const QString& caption, const QString& text,
                           const QStringList& usual) = 0;
};

// The production prompts, one file per system: on Linux QApplication::beep and QMessageBox; on
// Windows the system's own MessageBeep and message boxes.
class SystemUserPrompts final : public UserPrompts {
public:
    void Beep() override;
    void Information(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    bool ConfirmNoByDefault(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    QString FileToOpen(QWidget* parent, const QString& caption, const QString& filter) override;
    QString FileToSave(QWidget* parent, const QString& caption, const QString& filter) override;
    bool OpenDocument(const QString& path) override;
    QString Reason(QWidget* parent, const QString& caption, const QString& text,
                   const QStringList& usual) override;
};

} // namespace zx
