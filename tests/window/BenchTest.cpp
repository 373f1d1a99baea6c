// The bench beside the window, against the virtual module: the live reading, a configuration
// file applied, verified and saved with the command-line tool's operation, and the German.
#include "BenchDesk.h"
#include "BenchDialogs.h"
#include "LiveReading.h"
#include "RecordBook.h"
#include "RecordReader.h"
#include "SimProcess.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zx::test {
namespace {

using namespace std::chrono_literals;

int Count(const std::string& trace, const std::string& what) {
    int n = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        n += line.find("] rx ") != std::string::npos && line.find(what) != std::string::npos;
    }
    return n;
}

// Runs step on the dialog of type D once it is the modal one on top, from the event loop that
// dialog's exec() runs.
template <class D> void WhenShown(const std::function<void(D&)>& step) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            step(*dialog);
        }
    });
    poll->start(20);
}

template <class W> W* Named(QWidget& parent, const QString& accessibleName) {
    for (W* w : parent.findChildren<W*>()) {
        if (w->accessibleName() == accessibleName || w->accessibleDescription() == accessibleName) {
            return w;
        }
    }
    return nullptr;
}

QPushButton* Button(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

class Bench : public ::testing::Test {
protected:
    Bench()
        : Sim({"--delay", "20", "--reading", "2.5", "--jp6", "mA"}),
          Window(Clock, PortNamespace(Sim.LinkFolder(), PrivateLockFolder(Sim.LinkFolder())),
                 Prompts) {}
    void SetUp() override {
        AnswerPortDialog("COM1");
        ShowActive(Window);
        ASSERT_TRUE(WaitUntil([&] { return Count(Sim.ErrorOutput(), "cmdQueryCalMode") > 0; }));
        ProcessEventsFor(100);
    }
    std::string Trace() { return Sim.ErrorOutput(); }

    SimProcess Sim;
    FakeClock Clock;
    FakePrompts Prompts;
    TfrmMain Window;
};

TEST_F(Bench, TheLiveReadingReadsOftenYieldsToTheTechnicianAndStopsWhenClosed) {
    // A right click on a group's ground offers the bench's keys; read and closed from inside.
    QStringList offered;
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) {
                offered << a->text();
            }
            menu->close();
        }
    });
    QContextMenuEvent ground(QContextMenuEvent::Mouse, QPoint(4, 40),
                             Window.grpGeneral->mapToGlobal(QPoint(4, 40)));
    QApplication::sendEvent(Window.grpGeneral, &ground);
    EXPECT_TRUE(offered.contains(Window.actLive->text())) << offered.join('|').toStdString();

    Window.actLive->trigger();
    ASSERT_TRUE(Window.Bench->LiveShown());
    // Until the module's own range is read, the list holds a placeholder: nothing is read
    // through it, and nothing is shown.
    ProcessEventsFor(600);
    EXPECT_EQ(Count(Trace(), "cmdReadActiveInput"), 0);
    EXPECT_FALSE(Window.Bench->Live()->Mean());
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.cmbInpRanges->isEnabled(); }, 500);
    }));
    ProcessEventsFor(300);
    const QString before = Window.sbMain->PanelText(2);
    const int first = Count(Trace(), "cmdReadActiveInput");
    ProcessEventsFor(2000);
    const int reads = Count(Trace(), "cmdReadActiveInput") - first;
    EXPECT_GE(reads, 8) << "at least four reads a second";
    // Said nowhere else: the status line stays as it was.
    EXPECT_EQ(Window.sbMain->PanelText(2), before);
    EXPECT_TRUE(Window.Bench->Live()->Stable()) << "a steady 2.5 V is stable";
    EXPECT_NEAR(*Window.Bench->Live()->Mean(), 2.5, 1e-6);

    // A click goes to the line next, whatever the live view reads: at most the live read
    // already written comes before it.
    const std::size_t mark = Trace().size();
    Window.btnGetPermInpRange->click();
    ASSERT_TRUE(WaitUntil(
        [&] { return Trace().find("cmdReadProgrammedInput", mark) != std::string::npos; }, 2000));
    const std::string between =
        Trace().substr(mark, Trace().find("cmdReadProgrammedInput", mark) - mark);
    EXPECT_LE(Count(between, "cmdReadActiveInput"), 1) << between;

    // Closed with Esc: no read follows.
    QTest::keyClick(Window.Bench->Live(), Qt::Key_Escape);
    EXPECT_FALSE(Window.Bench->LiveShown());
    ProcessEventsFor(400);
    const int after = Count(Trace(), "cmdReadActiveInput");
    ProcessEventsFor(1500);
    EXPECT_EQ(Count(Trace(), "cmdReadActiveInput"), after);
}

TEST_F(Bench, ALostModuleIsNeverStableAndItsLastReadingGrowsOld) {
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.cmbInpRanges->isEnabled(); }, 500);
    }));
    Window.actLive->trigger();
    QStringList heard; // what a screen reader is told
    QObject::connect(Window.Bench->Live(), &LiveReading::Announced,
                     [&heard](const QString& text, bool) { heard << text; });
    ASSERT_TRUE(WaitUntil([&] { return Window.Bench->Live()->Stable(); }, 3000));
    // Five readings a second, heard once: the value with its steadiness.
    ProcessEventsFor(1500);
    ASSERT_EQ(heard.size(), 1) << heard.join('|').toStdString();
    // One reading, one format: the live value is the window's own, whatever the language.
    Window.Bench->Live()->setLocale(QLocale(QLocale::German));
    ProcessEventsFor(400);
    EXPECT_EQ(Named<QLabel>(*Window.Bench->Live(), "Reading")->text().replace(QChar(0xA0), ' '),
              Window.pnlTempInpReading->text());
    EXPECT_TRUE(heard[0].startsWith("2.5")) << heard[0].toStdString();
    // The module goes quiet (its process stopped): the reading grows old within a moment, is
    // no longer stable, and that is heard at once.
    kill(Sim.Pid(), SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return !Window.Bench->Live()->Stable(); },
                          static_cast<int>(LiveReading::OldAfter.count()) + 1500));
    ASSERT_TRUE(WaitUntil([&] { return heard.size() == 2; }, 1000));
    EXPECT_TRUE(heard[1].startsWith("old")) << heard[1].toStdString();
    kill(Sim.Pid(), SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return Window.Bench->Live()->Stable(); }, 3000));
    // Unplugged: no reading at once, never the last one as if it were so.
    Sim.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !Window.ComPort->Open(); }, 3000));
    EXPECT_FALSE(Window.Bench->Live()->Stable());
    EXPECT_FALSE(Window.Bench->Live()->Mean());
    EXPECT_TRUE(heard.last().startsWith("No reading")) << heard.last().toStdString();
}

// The live reading yields to the technician's requests and goes on after them: a read skipped
// while a request waits for the line is tried again, never dropped for good.
TEST_F(Bench, TheLiveReadingGoesOnAfterTheLineWasBusy) {
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.cmbInpRanges->isEnabled(); }, 500);
    }));
    Window.actLive->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdReadActiveInput") >= 3; }, 3000));
    // The module pauses with a read on the line and another waiting behind it.
    kill(Sim.Pid(), SIGSTOP);
    ProcessEventsFor(300);
    Window.btnGetPermInpRange->click();
    Window.btnGetPermOutRange->click();
    ProcessEventsFor(600);
    kill(Sim.Pid(), SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdReadProgrammedOutput") > 0; }, 6000));
    const int after = Count(Trace(), "cmdReadActiveInput");
    ProcessEventsFor(1500);
    EXPECT_GE(Count(Trace(), "cmdReadActiveInput") - after, 4) << "the reads went on";
}

// The check dialog starts on the calibrator port this station used last.
TEST_F(Bench, TheCheckRemembersTheStationsCalibratorPort) {
    const auto device = std::filesystem::read_symlink(Sim.LinkFolder() / "com1");
    for (const char* name : {"com5", "com7"}) {
        std::filesystem::create_symlink(device, Sim.LinkFolder() / name);
    }
    const ConfigurationFile file{};
    const auto port = [&](int choose) {
        CheckDialog dialog(*Window.Bench, file, {}, &Window);
        auto* list = Named<QComboBox>(dialog, "The calibrator's COM port");
        const int shown = list->currentData().toInt();
        if (choose != 0) {
            list->setCurrentIndex(list->findData(choose));
        }
        return shown;
    };
    EXPECT_EQ(port(7), 5) << "the first port there, the first time";
    EXPECT_EQ(port(0), 7);
}

// F1 lists the keys the window really has, each doing what its line says where it says.
TEST_F(Bench, TheKeysShownAreTheKeysThatWork) {
    if (!WaitUntil([&] { return QApplication::activeWindow() == &Window; }, 2000)) {
        GTEST_SKIP() << "the display server gave the window no keyboard (a Wayland compositor "
                        "decides that itself)";
    }
    QStringList shown;
    WhenShown<KeysDialog>([&](KeysDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>();
        for (int r = 0; r < table->rowCount(); ++r) {
            shown << table->item(r, 0)->text() + " | " + table->item(r, 1)->text();
        }
        dialog.reject();
    });
    QTest::keyClick(&Window, Qt::Key_F1);
    const std::vector<KeyHelp> keys = Window.KeyList();
    for (const KeyHelp& key : keys) {
        EXPECT_TRUE(shown.contains(key.Keys.toString(QKeySequence::NativeText) + " | " + key.Where))
            << key.Keys.toString().toStdString();
        EXPECT_FALSE(key.What.isEmpty()) << key.Keys.toString().toStdString();
    }
    EXPECT_FALSE(shown.join('\n').contains("Ctrl+Shift+Alt+F "));

    // The control keys: the chord on Read asks for full mode; in full mode, Ctrl+Enter in a
    // calibration field asks to calibrate, and Shift+F10 on a state list opens its menu.
    const auto typed = [&](QWidget* on, const QKeySequence& sequence) {
        const QKeyCombination k = sequence[0];
        QTest::keyClick(on, k.key(), k.keyboardModifiers());
    };
    Prompts.ConfirmAnswer = true;
    // The keys that work on a control, by where they work.
    const auto on = [&](const char* where) {
        for (const KeyHelp& key : keys) {
            if (key.Where == where) {
                return key.Keys;
            }
        }
        ADD_FAILURE() << where;
        return QKeySequence();
    };
    typed(Window.btnGetPermInpRange, on("Read (programmed input)"));
    ASSERT_EQ(Prompts.Confirms.size(), 1);
    EXPECT_TRUE(Window.FullMode);
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.beInpZero->isEnabled(); }, 500);
    }));
    const int zero = Count(Trace(), "cmdCalInputZero");
    Window.beInpZero->setFocus();
    QTest::keyClick(Window.beInpZero, Qt::Key_Return);
    ProcessEventsFor(300);
    EXPECT_EQ(Count(Trace(), "cmdCalInputZero"), zero) << "a plain Enter never calibrates";
    typed(Window.beInpZero, on("a calibration field (full mode)"));
    EXPECT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdCalInputZero") > zero; }, 2000));
    QStringList menus;
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menus << menu->actions().value(0)->text();
            menu->close();
        }
    });
    typed(Window.lvInpCalStat, on("a calibration state list"));
    ProcessEventsFor(400);
    EXPECT_EQ(menus.size(), 1);

    // Every window-wide key fires the one binding it names, typed to the window; the handlers
    // are taken off so that nothing opens.
    std::map<QString, int> fired;
    for (QAction* action : Window.actions()) {
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered,
                         [&fired, action] { ++fired[action->shortcut().toString()]; });
    }
    for (QShortcut* shortcut : Window.findChildren<QShortcut*>()) {
        QObject::disconnect(shortcut, &QShortcut::activated, nullptr, nullptr);
        QObject::connect(shortcut, &QShortcut::activated,
                         [&fired, shortcut] { ++fired[shortcut->key().toString()]; });
    }
    Window.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Window; }, 2000));
    int windowWide = 0;
    for (const KeyHelp& key : keys) {
        if (key.Where.isEmpty()) {
            ++windowWide;
            QTest::keySequence(&Window, key.Keys);
            EXPECT_EQ(fired[key.Keys.toString()], 1) << key.Keys.toString().toStdString();
        }
    }
    EXPECT_EQ(windowWide, 7);
    EXPECT_EQ(fired.size(), 7u) << "a key bound but not listed";
}

TEST_F(Bench, CalibratingWhileTheReadingMovesIsConfirmedOnce) {
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.cmbInpRanges->isEnabled(); }, 500);
    }));
    Clock.Advance(3s);
    Window.actLive->trigger();
    // Too few readings yet to call it steady: asked, and No sends nothing.
    Prompts.ConfirmAnswer = false;
    const int zero = Count(Trace(), "cmdCalInputZero");
    Window.beInpZeroPropertiesButtonClick(Window.beInpZero);
    EXPECT_EQ(Prompts.SafeConfirms.size(), 1);
    ProcessEventsFor(200);
    EXPECT_EQ(Count(Trace(), "cmdCalInputZero"), zero);
    // Steady: calibrated without a question.
    ASSERT_TRUE(WaitUntil([&] { return Window.Bench->LiveSteady(); }, 3000));
    Window.beInpZeroPropertiesButtonClick(Window.beInpZero);
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdCalInputZero") > zero; }, 2000));
    EXPECT_EQ(Prompts.SafeConfirms.size(), 1);
}

TEST_F(Bench, WhereTheStationAsksReasonsAFullModeChangeWithoutOneSendsNothing) {
    QTemporaryDir dir;
    RecordBook book(dir.filePath("records").toStdString(), "zentrix");
    Window.Engine->SetRecords(&book);
    ASSERT_TRUE(WaitUntil([&] {
        Window.btnGetPermInpRange->click();
        return WaitUntil([&] { return Window.cmbInpRanges->isEnabled(); }, 500);
    }));
    Window.EnterFullMode();
    Window.ReasonsRequired = true;
    Clock.Advance(3s);
    Prompts.ReasonAnswer.clear(); // cancelled
    const int clears = Count(Trace(), "cmdClearInputCalFlags");
    Window.mnuClearInCalClick(nullptr);
    ProcessEventsFor(300);
    EXPECT_EQ(Count(Trace(), "cmdClearInputCalFlags"), clears) << "no reason, nothing sent";
    Prompts.ReasonAnswer = QStringLiteral("After repair");
    Window.mnuClearInCalClick(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdClearInputCalFlags") > clears; }));
    ProcessEventsFor(300);
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1)));
    Json cleared;
    const std::string problem = RecordReader::Read(
        dir.filePath("records").toStdString(), {},
        [&](const std::string&, const Json& r) {
            if (JsonString(JsonMember(r, "request"), "request") == "cmdClearInputCalFlags") {
                cleared = r;
            }
            return true;
        },
        [](const std::string&) {});
    ASSERT_EQ(problem, "");
    EXPECT_EQ(JsonString(cleared, "reason"), "After repair") << cleared.dump();
    EXPECT_EQ(JsonString(JsonMember(cleared, "before"), "zero"), "OK") << cleared.dump();
    EXPECT_EQ(Prompts.Reasons.size(), 2);
    Window.Engine->SetRecords(nullptr);
}

TEST_F(Bench, AFileIsAppliedWithItsTagVerifiedAndTheModuleSavedToANewFile) {
    QTemporaryDir dir;
    RecordBook book(dir.filePath("records").toStdString(), "zentrix");
    Window.Engine->SetRecords(&book);
    const QString file = dir.filePath("line.json");
    {
        std::ofstream(file.toStdString()) << R"({"schema": 1, "name": "Line 3",
            "input": {"range": "±10 V", "min": -5, "max": 5},
            "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": false}})";
    }
    Prompts.OpenAnswer = file;
    QStringList before, after, verified;
    WhenShown<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>();
        for (int r = 0; r < table->rowCount(); ++r) {
            before << table->item(r, 2)->text();
        }
        // The tag takes the keys first, once the desktop makes the dialog active.
        EXPECT_EQ(dialog.focusWidget(), Named<QLineEdit>(dialog, "Tag"));
        Named<QLineEdit>(dialog, "Tag")->setText("PT-7");
        Named<QLineEdit>(dialog, "Work order")->setText("WO-12");
        Button(dialog, "&Apply")->click(); // runs the operation, then comes back here
        for (int r = 0; r < table->rowCount(); ++r) {
            after << table->item(r, 2)->text();
        }
        after << Named<QLabel>(dialog, "Outcome")->text();
        Button(dialog, "&Verify")->click();
        verified << Named<QLabel>(dialog, "Outcome")->text();
        dialog.reject();
    });
    Window.actOpenFile->trigger();
    ASSERT_EQ(before.size(), 8);
    EXPECT_EQ(before[1].toStdString(), "-10.000\u00A0V  \u2260") << "as found, marked";
    ASSERT_EQ(after.size(), 9);
    EXPECT_EQ(after[1].toStdString(), "-5.000\u00A0V");
    EXPECT_EQ(after[3].toStdString(), "0-20 mA");
    EXPECT_EQ(after[5].toStdString(), "20.000\u00A0mA");
    EXPECT_TRUE(after[8].startsWith("Applied: PASS.")) << after[8].toStdString();
    ASSERT_EQ(verified.size(), 1);
    EXPECT_TRUE(verified[0].startsWith("Verified: PASS.")) << verified[0].toStdString();
    // The window has its port back and reads the module again, the tag in force in its title.
    EXPECT_TRUE(Window.ComPort->Open());
    EXPECT_TRUE(Window.windowTitle().endsWith(" \u2014 tag PT-7, work order WO-12"))
        << Window.windowTitle().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Window.pnlPermInpMin->text() == "-5.000 V"; }, 3000));

    // A change at the bench after the file carries its tag.
    Clock.Advance(3s);
    Window.calSwitchClick(Window.calSwitch);
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdSetCalMode") > 0; }));
    ProcessEventsFor(300);
    book.Flush(std::chrono::minutes(1));
    std::string lines;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.filePath("records").toStdString())) {
        if (entry.path().extension() == ".jsonl") {
            std::ifstream in(entry.path());
            lines.append(std::istreambuf_iterator<char>(in), {});
        }
    }
    int runs = 0, tagged = 0;
    std::istringstream all(lines);
    for (std::string line; std::getline(all, line);) {
        const Json record = Json::parse(line);
        const std::string change = JsonString(record, "change");
        runs += change == "apply configuration" || change == "verify configuration";
        tagged += JsonString(record, "tag") == "PT-7" && JsonString(record, "order") == "WO-12";
        if (change.find("mode") != std::string::npos) {
            EXPECT_EQ(JsonString(record, "tag"), "PT-7") << line;
        }
    }
    EXPECT_EQ(runs, 2) << lines;
    EXPECT_GE(tagged, 4) << lines;

    // Saved to a new file, named as a configuration file; never over an existing one, and a
    // taken name is refused before the module is read.
    Prompts.SaveAnswer = dir.filePath("saved");
    Window.actSaveFile->trigger();
    ASSERT_EQ(Prompts.Infos.size(), 1) << Prompts.Errors.join("\n").toStdString();
    std::ifstream saved(dir.filePath("saved.json").toStdString());
    const Json configuration = Json::parse(saved);
    EXPECT_EQ(JsonString(JsonMember(configuration, "output"), "range"), "0-20 mA");
    ProcessEventsFor(1000); // the window reads the module again after the first save
    const int reads = Count(Trace(), "cmdReadProgrammedInput");
    Window.actSaveFile->trigger();
    ASSERT_EQ(Prompts.Errors.size(), 1);
    EXPECT_TRUE(Prompts.Errors[0].startsWith("Nothing was saved: "))
        << Prompts.Errors[0].toStdString();
    ProcessEventsFor(200);
    EXPECT_EQ(Count(Trace(), "cmdReadProgrammedInput"), reads);
    // Another port: the tag is no longer in force.
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(Window.windowTitle(), MainTitle);
    Window.Engine->SetRecords(nullptr);
}

// A tagged module changed with no record of it between two connects: each connect says so,
// with who left it as it was; the records hold the difference once.
TEST_F(Bench, AModuleChangedOutsideTheToolIsNoticedOnEachConnectAndRecordedOnce) {
    QTemporaryDir dir;
    RecordBook book(dir.filePath("records").toStdString(), "zentrix");
    Window.Engine->SetRecords(&book);
    const QString file = dir.filePath("line.json");
    std::ofstream(file.toStdString()) << R"({"schema": 1,
        "input": {"range": "±10 V", "min": -5, "max": 5},
        "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": false}})";
    Prompts.OpenAnswer = file;
    const auto run = [&](const char* button) {
        WhenShown<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
            Named<QLineEdit>(dialog, "Tag")->setText("PT-8");
            Button(dialog, button)->click();
            dialog.reject();
        });
        Window.actOpenFile->trigger();
        ProcessEventsFor(300);
    };
    run("&Apply");
    run("&Verify");
    EXPECT_TRUE(Prompts.Infos.isEmpty()) << Prompts.Infos.join("\n").toStdString();
    // Another tool, as far as the records know: the module switched to CAL unrecorded.
    Window.Engine->SetRecords(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Window.pnlPermInpMin->text() == "-5.000 V"; }, 3000));
    const int switched = Count(Trace(), "cmdSetCalMode");
    Clock.Advance(3s);
    Window.calSwitch->SetOn(true);
    Window.calSwitchClick(Window.calSwitch);
    ASSERT_TRUE(WaitUntil([&] { return Count(Trace(), "cmdSetCalMode") > switched; }));
    ProcessEventsFor(300);
    Window.Engine->SetRecords(&book);
    run("&Verify");
    run("&Verify");
    ASSERT_EQ(Prompts.Infos.size(), 2);
    for (const QString& notice : Prompts.Infos) {
        EXPECT_TRUE(notice.startsWith("The module PT-8 was changed outside this tool"));
        EXPECT_TRUE(notice.contains(
            QString::fromStdString("mode \"RUN\" -> \"CAL\" (left so by " + SystemUserName())))
            << notice.toStdString();
    }
    book.Flush(std::chrono::minutes(1));
    int recorded = 0;
    RecordReader::Read(
        book.Folder(), {},
        [&](const std::string&, const Json& r) {
            recorded += JsonString(r, "change") == "changed outside the tool";
            return true;
        },
        [](const std::string&) {});
    EXPECT_EQ(recorded, 1);
    Window.Engine->SetRecords(nullptr);
}

// The texts the program marks for translation, read from its sources: its markers with their
// contexts, adjacent literals joined as the compiler joins them.
std::vector<std::pair<QString, QString>> MarkedTexts() {
    const QString literal = QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re");
    const struct {
        const char* File; // a part of the file's path; empty for any
        QString Marker;   // the expression before the text, its first group the context
        const char* Context;
    } markers[] = {
        {"", QStringLiteral(R"re(QT_TRANSLATE_NOOP\(\s*"(\w+)",\s*)re"), nullptr},
        {"", QStringLiteral(R"re(\bSaid\(\s*"(\w+)",\s*QStringLiteral\()re"), nullptr},
        {"", QStringLiteral(R"re(\btranslate\(\s*"(\w+)",\s*)re"), nullptr},
        {"window/Bench", QStringLiteral(R"re(\bWords\(())re"), "Bench"},
        {"window/SignDialog", QStringLiteral(R"re(\bWords\(())re"), "Signing"},
        {"certificate/", QStringLiteral(R"re(\bTr\(())re"), "CertificatePage"},
        {"LiveReading", QStringLiteral(R"re(\btr\(())re"), "zx::LiveReading"},
        {"window/", QStringLiteral(R"re(\bShowStatus\(\s*QStringLiteral\(())re"), "StatusLine"},
    };
    std::vector<std::pair<QString, QString>> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZX_SOURCE_DIR)) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        std::ifstream in(entry.path());
        QString code = QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
        code.replace(QRegularExpression(QStringLiteral("\"\\s*\\n\\s*\"")), QString());
        const std::string path = entry.path().generic_string();
        for (const auto& m : markers) {
            if (path.find(m.File) == std::string::npos) {
                continue;
            }
            const QRegularExpression expression(m.Marker + literal + QStringLiteral(R"(\s*[,)])"));
            for (const auto& match : expression.globalMatch(code)) {
                QString text = match.captured(2);
                text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"))
                    .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                    .replace(QStringLiteral("\\\""), QStringLiteral("\""));
                text.replace(QRegularExpression(QStringLiteral(R"(\\u([0-9A-Fa-f]{4}))")),
                             QString());
                texts.emplace_back(m.Context ? QString::fromLatin1(m.Context) : match.captured(1),
                                   text);
            }
        }
    }
    return texts;
}

// Every text the program marks for a person has a finished German translation.
// The bench's check of the whole loop: a calibrator on the module's input, a meter on its
// output, both on ports of their own; the output trimmed and shown beside the input.
class BenchLoop : public ::testing::Test {
protected:
    BenchLoop()
        : Sim({"--fast", "--wired-to", "50"}),
          Calibrator({"--calibrator", "--settle-ms", "50"}, 50, Sim.LinkFolder()),
          Meter({"--meter", "--wired-to", "1"}, 49, Sim.LinkFolder()),
          Window(Clock, PortNamespace(Sim.LinkFolder(), PrivateLockFolder(Sim.LinkFolder())),
                 Prompts) {}
    void SetUp() override {
        AnswerPortDialog("COM1");
        ShowActive(Window);
        ASSERT_TRUE(WaitUntil([&] { return Count(Sim.ErrorOutput(), "cmdQueryCalMode") > 0; }));
    }
    SimProcess Sim, Calibrator, Meter;
    FakeClock Clock;
    FakePrompts Prompts;
    TfrmMain Window;
};

TEST_F(BenchLoop, TheOutputIsReadByItsMeterTrimmedAndShownBesideTheInput) {
    QTemporaryDir dir;
    RecordBook book(dir.filePath("records").toStdString(), "zentrix");
    Window.Engine->SetRecords(&book);
    const QString references = dir.filePath("references.json");
    std::ofstream(references.toStdString()) << R"({"schema": 1, "references": [
            {"serial": "VC-1001", "certificate": "C-1", "due": "2099-06-30",
             "uncertainty": {"percent": 0.005, "volts": 0.00002}},
            {"serial": "VM-2001", "certificate": "C-2", "due": "2099-06-30",
             "uncertainty": {"percent": 0.003, "volts": 0.00001}}]})";
    std::string problem;
    const auto file = ParseConfiguration("loop.json", R"({"schema": 1,
        "input": {"range": "±10 V", "min": -10, "max": 10},
        "output": {"range": "±10 V", "min": -10, "max": 10, "invert": false},
        "check": {"points": [0, 100], "tolerance": 0.1, "output": true}})",
                                         problem);
    ASSERT_TRUE(file) << problem;
    CheckDialog dialog(*Window.Bench, *file, {}, &Window);
    auto* calibrator = Named<QComboBox>(dialog, "The calibrator's COM port");
    calibrator->setCurrentIndex(calibrator->findData(50));
    auto* meter = Named<QComboBox>(dialog, "The meter's COM port");
    meter->setCurrentIndex(meter->findData(49));
    bool offered = false;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        offered |= box->text().contains("output") && box->isChecked();
    }
    EXPECT_TRUE(offered) << "the file asks for the output: its meter is offered checked";
    Named<QLineEdit>(dialog, "The register of references")->setText(references);
    Button(dialog, "&Start")->click();
    auto* table = Named<QTableWidget>(dialog, "Test points");
    QStringList sides;
    for (int r = 0; r < table->rowCount(); ++r) {
        sides << table->item(r, 0)->text() + " " + table->item(r, 5)->text();
    }
    // A fresh module's output reads high at full scale; every point as left passes.
    EXPECT_EQ(sides.filter(QRegularExpression("^as found")).size(), 2);
    EXPECT_EQ(sides.filter(QRegularExpression("^as left pass")).size(), 2);
    EXPECT_TRUE(sides.contains("output as found fail")) << sides.join(';').toStdString();
    EXPECT_EQ(sides.filter(QRegularExpression("^output as left pass")).size(), 2)
        << sides.join(';').toStdString();
    const QString outcome = Named<QLabel>(dialog, "Outcome")->text();
    EXPECT_TRUE(outcome.startsWith("PASS")) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("Output trim: made: a point as found was beyond the adjust "
                                 "limit"))
        << outcome.toStdString();
    EXPECT_EQ(Count(Sim.ErrorOutput(), "cmdWriteOutputZero"), 1);
    EXPECT_EQ(Count(Meter.ErrorOutput(), "*RST"), 2) << "reset when identified and when done";
}

// A meter on the output beside the DAC codes, as a trim by hand needs: its reading follows the
// code driven in CAL, and it is reset when its view closes.
TEST_F(BenchLoop, AMetersReadingOfTheOutputIsShownBesideTheCodeDriven) {
    Window.Bench->ShowMeter(49);
    BenchMeter* meter = Window.Bench->Meter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return meter->Reading()->Mean().has_value(); }, 5000))
        << meter->Identity().toStdString();
    EXPECT_EQ(meter->Identity(), "Zentrix Instruments,VM-6510,VM-2001,1.0");
    EXPECT_NEAR(*meter->Reading()->Mean(), 0.0, 0.2) << "no input applied: about 0 V";
    Window.seOutFull->setValue(62258);
    EXPECT_EQ(meter->Code(), "DAC code driven: 62258 (full-scale)");
    // In CAL the output follows the code the window drives: the full-scale code reads high.
    BuildRequest(Window.Codec, {.Code = cmdSetCalMode, .Value = 1});
    ASSERT_TRUE(Window.Engine->Send(RequestQueue::Sets::Nothing));
    ASSERT_TRUE(WaitUntil([&] { return Count(Sim.ErrorOutput(), "cmdSetCalMode") > 0; }));
    BuildRequest(Window.Codec, {.Code = cmdSetOutputCode, .Range = 0, .DacCode = 62258});
    ASSERT_TRUE(Window.Engine->Send(RequestQueue::Sets::Nothing));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto mean = meter->Reading()->Mean();
            return mean && *mean > 9.9;
        },
        5000));
    meter->close();
    EXPECT_TRUE(meter->Ended());
    const std::string told = Meter.ErrorOutput();
    EXPECT_EQ(told.substr(told.rfind("rx ") + 3, 4), "CONF") << "*RST, then its setting asked";
    EXPECT_NE(told.rfind("rx *RST"), std::string::npos);
}

TEST(German, EveryMarkedTextHasAGermanTranslation) {
    QFile ts(QStringLiteral(ZX_TS_FILE));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    std::set<std::pair<QString, QString>> translated;
    QXmlStreamReader xml(&ts);
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().hasAttribute(QStringLiteral("type"));
            if (!xml.readElementText().isEmpty() && !unfinished) {
                source.remove(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]")));
                translated.insert({context, source});
            }
        }
    }
    const auto texts = MarkedTexts();
    EXPECT_GT(texts.size(), 300u);
    QStringList missing;
    for (auto [where, text] : texts) {
        text.remove(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]")));
        if (translated.count({where, text}) == 0) {
            missing << where + ": " + text;
        }
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without German:\n"
                                   << missing.join('\n').toStdString();
}

// Every text of the German file is one the program has, and the window speaks it whole.
TEST(German, EveryTextOfTheTranslationIsTheProgramsAndTheWindowSpeaksIt) {
    QFile ts(QStringLiteral(ZX_TS_FILE));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QString code;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZX_SOURCE_DIR)) {
        if (entry.path().extension() == ".cpp") {
            std::ifstream in(entry.path());
            code += QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    // Adjacent literals are one text; escapes as the compiler reads them.
    code.replace(QRegularExpression(QStringLiteral("\"\\s*\\n\\s*\"")), QString());
    code.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
    code.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    QXmlStreamReader xml(&ts);
    QString context;
    int sources = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            ++sources;
            // Hints are built of a few parts; their first line is in the code as written.
            const QString line = source.section(QStringLiteral("\r\n"), 0, 0);
            EXPECT_TRUE(code.contains(QStringLiteral("\"") + line) ||
                        code.contains(line + QStringLiteral("\"")))
                << context.toStdString() << ": " << source.toStdString();
        }
    }
    EXPECT_GT(sources, 300);

    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(ZX_QM_FILE)));
    QCoreApplication::installTranslator(&german);
    {
        FakeClock clock;
        FakePrompts prompts;
        TfrmMain window(clock, PortNamespace(std::filesystem::temp_directory_path()), prompts);
        EXPECT_EQ(window.grpInput->title(), " Eingang ");
        EXPECT_EQ(window.lblInpCalStat->text(), "Kalibrierstatus");
        EXPECT_TRUE(window.beInpZero->toolTip().startsWith("So kalibrieren Sie den Nullpunkt:"));
        EXPECT_EQ(window.actLive->text(), "Live-Messwert");
        window.ShowStatus("Success.", Success);
        EXPECT_EQ(window.sbMain->PanelText(2), "Keine COM-Schnittstelle !") << "no port: said so";
        window.EditValue("1,5x");
        ASSERT_EQ(prompts.Errors.size(), 1);
        EXPECT_EQ(prompts.Errors[0].toStdString(), "'1,5x' ist keine gültige Gleitkommazahl");
        // Every hint of the window is German.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->toolTip().isEmpty()) {
                EXPECT_FALSE(w->toolTip().contains(QStringLiteral("Press")))
                    << w->objectName().toStdString() << ": " << w->toolTip().toStdString();
            }
        }
    }
    QCoreApplication::removeTranslator(&german);
}

} // namespace
} // namespace zx::test
