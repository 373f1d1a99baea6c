/*
 * Lets a technician sign a recorded run. The dialog lists the run's signatures as read back from
 * the record files, and collects a meaning, an account, a password and a reason, which go with the
 * station's signing policy to SignRun, whose outcome is shown. The signing session decides whether
 * the account field is fixed to the last signer or open for typing; a successful signature is
 * noted in the session, and "Another person" ends it. The record book is flushed around each read
 * and each signature, so the list and SignRun see every line written so far.
 */
#include "SignDialog.h"

#include "PlainLabel.h"
#include "RecordBook.h"
#include "RecordReader.h"
#include "Said.h"
#include "Signing.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace zx {
namespace {

QString Words(const char* english) {
    return Said("Signing", QString::fromUtf8(english));
}

// What a signature means, as the records hold it and as a person reads it.
const char* const Meanings[][2] = {
    {"performed", QT_TRANSLATE_NOOP("Signing", "Performed")},
    {"reviewed", QT_TRANSLATE_NOOP("Signing", "Reviewed")},
    {"approved", QT_TRANSLATE_NOOP("Signing", "Approved")},
};

// A meaning the table does not hold is shown as stored, untranslated.
QString MeaningShown(const std::string& meaning) {
    for (const auto& m : Meanings) {
        if (meaning == m[0]) {
            return Words(m[1]);
        }
    }
    return Utf8(meaning);
}

} // namespace

SignDialog::SignDialog(RecordBook& book, const std::string& run, const QString& summary,
                       SigningSession& session, QWidget* parent)
    : QDialog(parent), Book_(book), Run_(run), Session_(session) {
    setWindowTitle(Words("Sign run %1").arg(Utf8(run)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(summary, this));
    // A problem reading the station's policy is shown above the form; the dialog is still built
    // with the policy FromStation returned.
    std::string policyProblem;
    Policy_ = SignPolicy::FromStation(policyProblem);
    if (!policyProblem.empty()) {
        layout->addWidget(PlainLabel(Utf8(policyProblem), this));
    }

    layout->addWidget(PlainLabel(Words("Signatures of this run:"), this));
    Signatures_ = new QListWidget(this);
    Signatures_->setAccessibleName(Words("Signatures of this run"));
    Signatures_->setMinimumSize(460, 90);
    layout->addWidget(Signatures_);

    auto* form = new QFormLayout;
    Meaning_ = new QComboBox(this);
    // Each item shows the translated word and carries the stored one as its data, which Sign reads
    // back.
    for (const auto& m : Meanings) {
        Meaning_->addItem(Words(m[1]), QString::fromLatin1(m[0]));
    }
    Meaning_->setAccessibleName(Words("Meaning of the signature"));
    form->addRow(Words("&Meaning:"), Meaning_);
    auto* who = new QHBoxLayout;
    Account_ = new QLineEdit(this);
    Account_->setMaxLength(256);
    Account_->setAccessibleName(Words("Account"));
    Another_ = new QPushButton(Words("Another &person"), this);
    who->addWidget(Account_);
    who->addWidget(Another_);
    form->addRow(Words("A&ccount:"), who);
    Password_ = new QLineEdit(this);
    Password_->setEchoMode(QLineEdit::Password);
    Password_->setMaxLength(1024);
    Password_->setAccessibleName(Words("Password"));
    form->addRow(Words("&Password:"), Password_);
    Reason_ = new QLineEdit(this);
    Reason_->setMaxLength(500);
    Reason_->setPlaceholderText(Words("optional, e.g. results reviewed"));
    Reason_->setAccessibleName(Words("Reason"));
    form->addRow(Words("&Reason:"), Reason_);
    layout->addLayout(form);
    Outcome_ = PlainLabel(QString(), this);
    Outcome_->setAccessibleDescription(Words("Outcome"));
    layout->addWidget(Outcome_);

    auto* buttons = new QHBoxLayout;
    auto* sign = new QPushButton(Words("&Sign"), this);
    sign->setDefault(true);
    auto* close = new QPushButton(Words("Close"), this);
    buttons->addWidget(sign);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(sign, &QPushButton::clicked, this, [this] { Sign(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Another_, &QPushButton::clicked, this, [this] { AnotherPerson(); });

    // ShowSignatures counts Signed_, so it must run before the meaning is chosen; index 0 is
    // "performed" and index 2 is "approved".
    ShowSignatures();
    // A run nobody signed yet is signed first by who performed it; after that, most often the
    // approval is asked.
    Meaning_->setCurrentIndex(Signed_ == 0 ? 0 : 2);
    ShowSession();
}

// A non-empty account means the session is still current: the field is fixed to that signer, and
// only the password is left to type. Otherwise the system user name is offered in an editable
// field.
void SignDialog::ShowSession() {
    const std::string account = Session_.Account(SigningSession::Clock::now(), Policy_.Session);
    Account_->setReadOnly(!account.empty());
    Another_->setEnabled(!account.empty());
    Account_->setText(Utf8(account.empty() ? SystemUserName() : account));
    (account.empty() ? Account_ : Password_)->setFocus(Qt::OtherFocusReason);
}

void SignDialog::AnotherPerson() {
    Session_.End();
    ShowSession();
    // Cleared after ShowSession, which would otherwise have filled in the system user name.
    Account_->clear();
    Account_->setFocus(Qt::OtherFocusReason);
}

void SignDialog::ShowSignatures() {
    Signatures_->clear();
    Signed_ = 0;
    // Lines still held in the book are written first, so a signature just made appears in the
    // list.
    Book_.Flush(RecordBook::FlushBound);
    RecordReader::Only only;
    only.Run = Run_;
    // Reads only this run's records. Every record whose change is "signature" adds a line such as
    // "Approved by fullName (account), time: reason", and the callback returns true for each
    // record.
    const std::string problem = RecordReader::Read(
        Book_.Folder(), {},
        [this](const std::string&, const Json& r) {
            if (JsonString(r, "change") == "signature") {
                const Json& s = JsonMember(r, "signature");
                QString line = Words("%1 by %2, %3")
                                   .arg(MeaningShown(JsonString(s, "meaning")),
                                        Utf8(JsonString(s, "fullName").empty()
                                                 ? JsonString(s, "account")
                                                 : JsonString(s, "fullName") + " (" +
                                                       JsonString(s, "account") + ")"),
                                        Utf8(JsonString(r, "time")));
                if (!JsonString(s, "reason").empty()) {
                    line += QStringLiteral(": ") + Utf8(JsonString(s, "reason"));
                }
                Signatures_->addItem(line);
                ++Signed_;
            }
            return true;
        },
        [](const std::string&) {}, only);
    // A read problem takes the place of the "none yet" line, and Signed_ keeps whatever was
    // counted before it.
    if (!problem.empty()) {
        Signatures_->addItem(Utf8(problem));
    } else if (Signed_ == 0) {
        Signatures_->addItem(Words("none yet"));
    }
}

void SignDialog::Sign() {
    SignRequest ask;
    ask.Run = Run_;
    ask.Account = Account_->text().trimmed().toStdString();
    ask.Meaning = Meaning_->currentData().toString().toStdString();
    ask.Reason = Reason_->text().trimmed().toStdString();
    // Checked before the password is taken, so the typed password stays in its field.
    if (ask.Account.empty()) {
        Outcome_->setText(Words("Give the account that signs."));
        Account_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The password is kept in ask.Password only. The byte copy is zeroed and the field cleared at
    // once, so a failed attempt asks for it again.
    QByteArray password = Password_->text().toUtf8();
    ask.Password.assign(password.constData(), static_cast<std::size_t>(password.size()));
    std::memset(password.data(), 0, static_cast<std::size_t>(password.size()));
    Password_->clear();
    // The run's lines and earlier refusals are in the files before they are counted.
    Book_.Flush(RecordBook::FlushBound);
    Json signature;
    const Outcome outcome = SignRun(Book_, ask, Policy_, signature);
    // Zeroed right after SignRun, whatever the outcome.
    std::memset(ask.Password.data(), 0, ask.Password.size());
    // Writes whatever SignRun put in the book before the list is read again.
    Book_.Flush(RecordBook::FlushBound);
    if (outcome.Code != Done) {
        Outcome_->setText(Words("Not signed: %1").arg(Utf8(outcome.Message)));
        Password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The successful signer is noted in the session, so the ShowSession call below fixes the
    // account to them.
    Session_.Signed(ask.Account, SigningSession::Clock::now());
    Outcome_->setText(Words("Signed: %1 by %2.").arg(MeaningShown(ask.Meaning), Utf8(ask.Account)));
    Reason_->clear();
    ShowSignatures();
    ShowSession();
}

} // namespace zx
