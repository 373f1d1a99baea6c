#pragma once

#include "Signature.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zx {

class RecordBook;

// A run signed at the bench: what it did, the signatures it has so far, and a signature asked
// for: its meaning, the signer's account (fixed while that signer's session is continuous) and
// password, and a reason. The run's results stay in view in the dialog it was opened from.
class SignDialog : public QDialog {
    Q_OBJECT
public:
    SignDialog(RecordBook& book, const std::string& run, const QString& summary,
               SigningSession& session, QWidget* parent);

private:
    void Sign();
    void AnotherPerson();
    // The account field as the session leaves it: the signer's, fixed, or the one to type.
    void ShowSession();
    void ShowSignatures();

    RecordBook& Book_;
    std::string Run_;
    SigningSession& Session_;
    SignPolicy Policy_;
    QListWidget* Signatures_ = nullptr;
    QComboBox* Meaning_ = nullptr;
    QLineEdit* Account_ = nullptr;
    QPushButton* Another_ = nullptr;
    QLineEdit* Password_ = nullptr;
    QLineEdit* Reason_ = nullptr;
    QLabel* Outcome_ = nullptr;
    int Signed_ = 0; // signatures the run has
};

} // namespace zx
