// People signing a run at the bench window, their passwords checked by PAM through pam_wrapper
// (preloaded by the suite) and a password file of the test's own: the machine's accounts are
// never touched.
#include "SignDialog.h"
#include "Catalogue.h"
#include "RecordBook.h"
#include "RecordReader.h"
#include "Signing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace zx {
namespace {

namespace fs = std::filesystem;

// Looks up a child by accessible name and, for buttons, also by its text; the first match wins,
// and none records a test failure and returns null.
template <typename W> W* Named(QWidget& dialog, const QString& name) {
    for (W* w : dialog.findChildren<W*>()) {
        bool found = w->accessibleName() == name;
        if constexpr (std::is_same_v<W, QPushButton>) {
            found = found || w->text() == name;
        }
        if (found) {
            return w;
        }
    }
    ADD_FAILURE() << "no " << name.toStdString();
    return nullptr;
}

// The outcome label is found by its accessible description; an empty string means no such label.
QString Outcome(QWidget& dialog) {
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
        if (l->accessibleDescription() == QStringLiteral("Outcome")) {
            return l->text();
        }
    }
    return {};
}

class SignAtTheBench : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the preloaded wrapper the test is skipped, unless ZX_REQUIRE_PROOFS is set,
        // which makes it fail instead.
        if (std::getenv("PAM_WRAPPER") == nullptr) {
            if (std::getenv("ZX_REQUIRE_PROOFS") != nullptr) {
                FAIL() << "pam_wrapper is not preloaded (libpam-wrapper)";
            }
            GTEST_SKIP() << "pam_wrapper is not preloaded (libpam-wrapper)";
        }
        const fs::path home = Dir.path().toStdString();
        fs::create_directories(home / "pam.d");
        fs::create_directories(home / ".config" / "zentrix");
        // Each line is account, password and service, for this user and a second account.
        std::ofstream(home / "passdb") << Me << ":rootpw:zentrix\nanna:annapw:zentrix\n";
        // The same module line from ZX_PAM_MATRIX, pointed at the password file, serves both the
        // auth and account stacks.
        const std::string matrix = std::string(std::getenv("ZX_PAM_MATRIX")) +
                                   " passdb=" + (home / "passdb").string() + "\n";
        std::ofstream(home / "pam.d" / "zentrix")
            << "auth required " << matrix << "account required " << matrix;
        const fs::path station = home / ".config" / "zentrix" / "station.json";
        // The station names the second account as approver and sets a ten-minute session, which
        // the last checks rely on.
        std::ofstream(station) << R"({"signing": {"approvers": ["anna"], "session": 10}})";
        fs::permissions(station, fs::perms::owner_read | fs::perms::owner_write);
        setenv("PAM_WRAPPER_SERVICE_DIR", (home / "pam.d").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        RecordPlace place;
        place.Port = "COM17";
        place.Context = {{"run", "r1"}, {"tag", "PT-1"}};
        Book.Write(place, {.Code = cmdProgramInputRange, .Range = 3}, RecordOutcome::NoAnswer());
        Book.WriteRun(place, {{"change", "apply configuration"},
                              {"outcome", "passed"},
                              {"asked", {{"input", {{"range", "±10 V"}}}}}});
        // The run's records must reach the folder before a dialog reads them.
        ASSERT_TRUE(Book.Flush(std::chrono::seconds(10)));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Signs in the dialog as it stands: the account typed where it may be, the password.
    void Sign(SignDialog& d, const char* meaning, const QString& password,
              const QString& account = {}) {
        // Meaning, account when given, then password, then the Sign button, in the order a person
        // fills the dialog.
        auto* m = Named<QComboBox>(d, "Meaning of the signature");
        m->setCurrentIndex(m->findText(QString::fromLatin1(meaning)));
        if (!account.isEmpty()) {
            Named<QLineEdit>(d, "Account")->setText(account);
        }
        Named<QLineEdit>(d, "Password")->setText(password);
        Named<QPushButton>(d, "&Sign")->click();
    }
    // Counts the records whose "change" field equals the given text.
    int Lines(const char* change) {
        int n = 0;
        RecordReader::Read(
            Book.Folder(), {},
            [&](const std::string&, const Json& r) {
                n += JsonString(r, "change") == change;
                return true;
            },
            [](const std::string&) {});
        return n;
    }

    // Declared before Book, so the temporary folder exists when Book is built inside it.
    QTemporaryDir Dir;
    RecordBook Book{fs::path(Dir.path().toStdString()) / "records", "zentrix"};
    SigningSession Session;
    const std::string Me = SystemUserName();
};

TEST_F(SignAtTheBench, ThePerformerSignsAnotherPersonApprovesAndASessionAsksOnlyThePassword) {
    const QString me = QString::fromStdString(Me);
    {
        SignDialog d(Book, "r1", "Tag PT-1: applied", Session, nullptr);
        auto* account = Named<QLineEdit>(d, "Account");
        EXPECT_EQ(account->text(), me);
        EXPECT_FALSE(account->isReadOnly()) << "the first signature asks for the account";
        EXPECT_EQ(Named<QComboBox>(d, "Meaning of the signature")->currentText(), "Performed");
        Sign(d, "Performed", "guess");
        // A wrong password leaves the outcome starting with "Not signed:" and empties the password
        // field.
        EXPECT_TRUE(Outcome(d).startsWith("Not signed:")) << Outcome(d).toStdString();
        EXPECT_TRUE(Named<QLineEdit>(d, "Password")->text().isEmpty());
        Sign(d, "Performed", "rootpw");
        EXPECT_EQ(Outcome(d), "Signed: Performed by " + me + ".");
        EXPECT_TRUE(account->isReadOnly()) << "the session holds the signer";
        auto* list = Named<QListWidget>(d, "Signatures of this run");
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().startsWith("Performed by "))
            << list->item(0)->text().toStdString();
    }
    // The same window later: the signer's session goes on, the approval is what is asked next,
    // and the performer's own approval is refused.
    SignDialog d(Book, "r1", "Tag PT-1: applied", Session, nullptr);
    EXPECT_TRUE(Named<QLineEdit>(d, "Account")->isReadOnly());
    EXPECT_EQ(Named<QLineEdit>(d, "Account")->text(), me);
    EXPECT_EQ(Named<QComboBox>(d, "Meaning of the signature")->currentText(), "Approved");
    Sign(d, "Approved", "rootpw");
    EXPECT_TRUE(Outcome(d).contains("cannot approve it")) << Outcome(d).toStdString();
    // Another person takes the keyboard: their account and their password.
    Named<QPushButton>(d, "Another &person")->click();
    EXPECT_FALSE(Named<QLineEdit>(d, "Account")->isReadOnly());
    Sign(d, "Approved", "annapw", "anna");
    EXPECT_EQ(Outcome(d), "Signed: Approved by anna.");
    EXPECT_EQ(Named<QListWidget>(d, "Signatures of this run")->count(), 2);
    EXPECT_EQ(Lines("signature"), 2);
    EXPECT_EQ(Lines("signature refused"), 1) << "the wrong password is recorded";

    // A session lasts the station's minutes after its last signature, no longer.
    const auto now = SigningSession::Clock::now();
    // The session counts from the last signature: at 9 of 10 minutes it still names the approver,
    // at 11 it names no one.
    EXPECT_EQ(Session.Account(now + std::chrono::minutes(9), std::chrono::minutes(10)), "anna");
    EXPECT_EQ(Session.Account(now + std::chrono::minutes(11), std::chrono::minutes(10)), "");
}

} // namespace
} // namespace zx
