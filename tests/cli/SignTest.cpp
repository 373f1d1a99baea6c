// People signing runs with their own accounts, checked by PAM through pam_wrapper and a
// password file of the test's own: the machine's accounts are never touched.
#include "Catalogue.h"
#include "CliHome.h"
#include "RecordBook.h"

#include <QFile>

#include <map>

namespace zx::test {
namespace {

class Signing : public ::testing::Test, public CliHome {
protected:
    // Skips every test when libpam_wrapper or pam_matrix is missing, unless ZX_REQUIRE_PROOFS is
    // set, in which case the missing library fails the test. Otherwise it builds a PAM service
    // directory and an approver policy inside Home(), then records two runs for the tests to sign.
    void SetUp() override {
        const std::string wrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
        const std::string matrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
        if (!fs::exists(wrapper) || !fs::exists(matrix)) {
            if (std::getenv("ZX_REQUIRE_PROOFS") != nullptr) {
                FAIL() << "pam_wrapper is not installed (libpam-wrapper)";
            }
            GTEST_SKIP() << "pam_wrapper is not installed (libpam-wrapper)";
        }
        const fs::path pam = Home() / "pam.d";
        fs::create_directories(pam);
        // Each line gives an account, its password and the service "zentrix", which matches the
        // pam.d file written below; the current user performs with rootpw, anna approves and bob
        // is outside the policy.
        File("passdb", Me + ":" + "rootpw:zentrix\nanna:annapw:zentrix\nbob:bobpw:zentrix\n");
        File("pam.d/zentrix",
             "auth required " + matrix + " passdb=" + (Home() / "passdb").string() +
                 "\naccount required " + matrix + " passdb=" + (Home() / "passdb").string() + "\n");
        // LD_PRELOAD loads the wrapper into each CLI process, and the service dir sends its PAM
        // lookups to the test's pam.d instead of the machine's. ASan's link-order check is
        // switched off because the preloaded wrapper comes ahead of the sanitizer runtime.
        Environment = {{"LD_PRELOAD", QString::fromStdString(wrapper)},
                       {"PAM_WRAPPER", "1"},
                       // Deep binding cannot run under the sanitizers; this pam_wrapper reads
                       // the switch under uid_wrapper's name, later ones under their own.
                       {"PAM_WRAPPER_DISABLE_DEEPBIND", "1"},
                       {"UID_WRAPPER_DISABLE_DEEPBIND", "1"},
                       {"PAM_WRAPPER_SERVICE_DIR", QString::fromStdString(pam.string())},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
        fs::create_directories(Home() / ".config" / "zentrix");
        // Only anna is listed as an approver, so bob's approval is refused by policy rather than
        // by PAM.
        const fs::path station =
            File(".config/zentrix/station.json", R"({"signing": {"approvers": ["anna"]}})");
        fs::permissions(station, fs::perms::owner_read | fs::perms::owner_write);
        // Two runs of a module, as apply writes them.
        RecordBook book(Records(), "zentrix-cli");
        // Each run gets a command record and a run record on COM17, with context run "r1" and tag
        // "A-r1", and likewise for r2; the signing tests address runs by these names and tags.
        for (const char* run : {"r1", "r2"}) {
            RecordPlace place;
            place.Port = "COM17";
            place.Context = {{"run", run}, {"tag", std::string("A-") + run}};
            book.Write(place, {.Code = cmdProgramInputRange, .Range = 3},
                       RecordOutcome::NoAnswer());
            book.WriteRun(place, {{"change", "apply configuration"},
                                  {"outcome", "passed"},
                                  {"asked", {{"input", {{"range", "±10 V"}}}}},
                                  {"asFound", {{"version", "V"}, {"mode", "RUN"}}},
                                  {"asLeft", {{"version", "V"}, {"mode", "RUN"}}}});
        }
        // Records are written asynchronously; without this wait the CLI could read a book that is
        // not yet complete.
        ASSERT_TRUE(book.Flush(std::chrono::seconds(10)));
    }
    // Overwrites any existing file at Home()/name and returns its path. The parent directory must
    // already exist, which is why pam.d and .config/zentrix are created first.
    fs::path File(const std::string& name, const std::string& text) {
        std::ofstream(Home() / name) << text;
        return Home() / name;
    }
    // The CLI reads the password from standard input. It is cleared after the call so later Cli
    // runs, such as certificate or verify, receive no input.
    Ran Sign(const QString& account, const QByteArray& password, QStringList more) {
        Input = password + "\n";
        const Ran ran = Cli(QStringList{"--account", account, "--json"} + more);
        Input.clear();
        return ran;
    }
    const std::string Me = SystemUserName();
};

TEST_F(Signing, PerformedByOneAccountApprovedByAnotherAndPrintedOnTheCertificate) {
    const QString me = QString::fromStdString(Me);
    EXPECT_EQ(Sign(me, "rootpw", {"sign", "--run", "r1", "--meaning", "performed"}).Exit, 0);
    // Made before anyone approved it, the certificate is a draft of its own name.
    const fs::path out = Home() / "certificates";
    fs::create_directories(out);
    // Each call writes the A-r1 certificate into the same directory and maps every file there by
    // its stem. Files from earlier calls stay, so the second call returns the draft and the issued
    // page together.
    const auto page = [&] {
        EXPECT_EQ(
            Cli({"certificate", "--tag", "A-r1", "--html", QString::fromStdString(out.string())})
                .Exit,
            0);
        std::map<std::string, QString> pages;
        for (const auto& f : fs::directory_iterator(out)) {
            QFile file(QString::fromStdString(f.path().string()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            pages[f.path().stem().string()] = QString::fromUtf8(file.readAll());
        }
        return pages;
    };
    const auto drafts = page();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_TRUE(drafts.begin()->first.ends_with("_draft")) << drafts.begin()->first;
    EXPECT_TRUE(drafts.begin()->second.contains(QStringLiteral("not yet authorised")));
    // Exit 15 covers every refusal here: the policy refusals below, a wrong password and a locked
    // account.
    EXPECT_EQ(Sign(me, "rootpw", {"approve", "--run", "r1"}).Exit, 15)
        << "the performer cannot approve their own run";
    EXPECT_EQ(Sign("bob", "bobpw", {"approve", "--run", "r1"}).Exit, 15)
        << "bob is not among the approvers";
    const Ran wrong = Sign("anna", "guess", {"approve", "--run", "r1"});
    EXPECT_EQ(wrong.Exit, 15);
    EXPECT_NE(wrong.Out.toStdString().find("not accepted"), std::string::npos);
    const Ran approved =
        Sign("anna", "annapw", {"approve", "--run", "r1", "--reason", "results reviewed"});
    EXPECT_EQ(approved.Exit, 0) << approved.Out.toStdString() << approved.Err.toStdString();

    // Expects two signatures, the performer's and anna's, plus one recorded refusal from the wrong
    // password. The two policy refusals add no records.
    int refused = 0, signatures = 0;
    for (const Json& r : Read(Records())) {
        refused += r["change"] == "signature refused";
        signatures += r["change"] == "signature";
    }
    EXPECT_EQ(refused, 1) << "the wrong password is recorded; the policy's refusals sign nothing";
    EXPECT_EQ(signatures, 2);
    const Ran verified = Cli({"records", "--verify", "--json"});
    EXPECT_EQ(verified.Exit, 0) << verified.Out.toStdString();

    // Made again once approved: the issued certificate beside the draft, never the draft.
    const auto pages = page();
    ASSERT_EQ(pages.size(), 2u);
    // The map is ordered by stem and holds exactly two pages, so the issued page is whichever
    // entry is not the draft.
    const QString& html =
        pages.begin()->first.ends_with("_draft") ? pages.rbegin()->second : pages.begin()->second;
    EXPECT_TRUE(html.contains(QStringLiteral("Signatures")));
    EXPECT_TRUE(html.contains(QStringLiteral("anna")));
    EXPECT_TRUE(html.contains(QStringLiteral("results reviewed")));
    EXPECT_FALSE(html.contains(QStringLiteral("not yet authorised")));
}

TEST_F(Signing, RepeatedFailuresLockSigningAndASignatureMovedToAnotherRunIsFound) {
    // Three wrong passwords in a row lock anna, and the correct password is then refused with
    // "signing is locked".
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Sign("anna", "guess", {"approve", "--run", "r1"}).Exit, 15);
    }
    const Ran locked = Sign("anna", "annapw", {"approve", "--run", "r1"});
    EXPECT_EQ(locked.Exit, 15);
    EXPECT_NE(locked.Out.toStdString().find("signing is locked"), std::string::npos)
        << locked.Out.toStdString();

    // A signature of r1 written again as r2's, through the writer itself: the chain is whole,
    // the signature is not r2's.
    ASSERT_EQ(Sign(QString::fromStdString(Me), "rootpw",
                   {"sign", "--run", "r1", "--meaning", "performed"})
                  .Exit,
              0);
    // Keeps the last signature record in the book, which here is the performer's signature of r1.
    Json moved;
    for (const Json& r : Read(Records())) {
        if (r["change"] == "signature") {
            moved = r;
        }
    }
    {
        // Appends through a fresh writer so the chain stays valid. Verification must then fail
        // with exit 13, because the signature content belongs to r1 and not to r2.
        RecordBook book(Records(), "zentrix-cli");
        RecordPlace place;
        place.Port = "COM17";
        place.Context = {{"run", "r2"}, {"tag", "A-r2"}};
        book.WriteRun(place, {{"change", "signature"}, {"signature", moved["signature"]}});
        ASSERT_TRUE(book.Flush(std::chrono::seconds(10)));
    }
    const Ran verified = Cli({"records", "--verify", "--json"});
    EXPECT_EQ(verified.Exit, 13);
    EXPECT_NE(verified.Out.toStdString().find("does not match the records of run r2"),
              std::string::npos)
        << verified.Out.toStdString();
}

} // namespace
} // namespace zx::test
