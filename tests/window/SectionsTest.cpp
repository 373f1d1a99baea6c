/*
 * Tests of the window's input and output sections against a module simulated through the fixture's
 * port, clock and prompt counters. Each test works the controls and compares the bytes read with
 * Sent or Passed to expected frames, or feeds answers through AnswerInput, AnswerOutput or Answer
 * and checks the labels, colours, enablement and status text that follow. Requests time out on the
 * fixture's Clock, so tests advance it before the next request may leave. FirstReads fills both
 * sections with one answered input read and one answered output read before most tests start.
 */
#include "Frames.h"
#include "WindowFixture.h"

#include <QTest>
#include <QToolButton>

#include <bit>

namespace zx::test {
namespace {

// Joins the parts in order, so a frame can be written as fixed bytes around Single(...) encodings;
// an empty list gives an empty Bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Only the range and the third field change between calls; the fixed values come back as text in
// the reader tests: 2.5 as "2.500 V" and -9.0 as "-9.000 V" in range 5, and 31.25 as "31.3" with
// one decimal.
InputRangeStatus Input(quint8 range, quint8 ok = 1) {
    return {1, range, ok, 2.5f, 0x0001, 0x07FF, -9.0f, 9.5f, 31.25f, 23.5f, 0};
}
// With range 0 the readers show the codes 1000 and 61000, a reading of "5.000 V" and limits
// "-9.000 V" and "8.000".
OutputRangeStatus Output(quint8 range, quint8 ok = 1) {
    return {1, range, ok, 1000, 61000, 1, 3, 1, -9.0f, 8.0f, 46000, 29.5f, 22.5f, 1};
}

// Every test here starts with the port open and a beep count of zero, so a test's Beeps check
// counts only the failures it caused itself.
class Sections : public WindowFixture {
protected:
    void SetUp() override {
        StartWithPort();
        Prompts.Beeps = 0;
    }
    // These tests answer a request only where the answer is their subject. A request read
    // here is left unanswered until its time is out and its "No response !" has been read,
    // so that the next one leaves.
    Bytes Passed(int waitMs = 50) {
        // Sent waits up to waitMs for the bytes that left.
        Bytes bytes = Sent(waitMs);
        if (!bytes.empty()) {
            // 4070 + 2035 = 6105 ms, advanced only when something was sent, so an empty read
            // leaves the clock and any pending timer untouched.
            Clock.Advance(std::chrono::milliseconds(4070 + 2035));
        }
        return bytes;
    }
    // Unless full is true, the input calibration buttons stay disabled (see
    // TheFirstProgrammedReadFillsBothHalvesAndEnables), so tests that click them pass true.
    void FirstReads(bool full = false) {
        if (full) {
            // The Ctrl+Alt+Shift+F11 chord goes to the read button before the first read is sent.
            QTest::keyClick(Window.btnGetPermInpRange, Qt::Key_F11,
                            Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        }
        Window.btnGetPermInpRange->click();
        // Range 5 is what later checks rely on: the ±10 V limits and a full scale of "10.000".
        AnswerInput(4, Input(5));
        Window.btnGetPermOutRange->click();
        AnswerOutput(20, Output(0));
        // Drops whatever the two answers left to read, so each test's first Sent or Passed sees
        // only its own request.
        Sent();
        // One second on the clock before the test's own requests start.
        Clock.Advance(std::chrono::seconds(1));
    }
};

// ---- Requests on the wire ------------------------------------------------------------------

TEST_F(Sections, InputRequestsCarryTheControlsValues) {
    // The combo change here is the user's, so it sends a request, unlike the selections the
    // readers make from an answer.
    FirstReads(true);
    Window.cmbInpRanges->setCurrentIndex(3); // the user's choice: a range change
    EXPECT_EQ(StatusText(), "Changing input range...");
    // Passed both reads the frame and lets it time out, so the next request in the test can leave.
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x06, 0x10, 0xFC, 0x03}));

    Window.btnGetTempInpRange->click();
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x10, 0xFC, 0x10, 0xFC, 0x03}));

    Window.beInpZero->Button()->click();
    EXPECT_EQ(StatusText(), "Calibrating input ZS...");
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x01, 0x10, 0xFC, 0x03}));

    // beInpFull shows the full scale of the range last reported (5), sent with the combo's 3.
    ASSERT_EQ(Window.beInpFull->text(), "10.000");
    Window.beInpFull->Button()->click();
    EXPECT_EQ(Passed(), Cat({{0x02, 0x10, 0xFD, 0x10, 0xFC}, Single(10.0f), {0x03}}));

    Window.edInpMin->setText("-5");
    Window.edInpMax->setText("5.");
    Window.btnSetInputRange->click();
    EXPECT_EQ(StatusText(), "Setting range...");
    EXPECT_EQ(Passed(), Cat({{0x02, 0x07, 0x10, 0xFC}, Single(-5.0f), Single(5.0f), {0x03}}));
    // Sending the range keeps the input events armed.
    EXPECT_TRUE(Window.InputEventsArmed);

    // The status is captured so the check below proves the menu item leaves it as it was.
    const QString before = StatusText();
    Window.mnuClearInCal->trigger();
    EXPECT_EQ(StatusText(), before) << "clearing shows no Busy text";
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x05, 0x03}));
}

// The four pairs are refused for different reasons: -10.001 is below the range, 3 to 3 has no
// width, 4 to 3 is reversed and 10.5 is above; each shows the same text once.
TEST_F(Sections, RefusedLimitsShowTheBoxAndSendNothing) {
    FirstReads();
    const QString limits = "Invalid input range. Valid range must be between -10.000 to 10.000";
    for (const auto& [minimum, maximum] : std::vector<std::pair<const char*, const char*>>{
             {"-10.001", "5"}, {"3", "3"}, {"4", "3"}, {"-1", "10.5"}}) {
        Window.edInpMin->setText(minimum);
        Window.edInpMax->setText(maximum);
        Window.btnSetInputRange->click();
        EXPECT_TRUE(Passed().empty()) << minimum << " " << maximum;
    }
    EXPECT_EQ(Prompts.Errors, QStringList(4, limits));
    // The limits -10 and 10 themselves pass, so the check is strict only outside them.
    Window.edInpMin->setText("-10");
    Window.edInpMax->setText("10");
    Window.btnSetInputRange->click();
    EXPECT_FALSE(Passed().empty()) << "the limits themselves are accepted";
}

// The parse failure is named with the text as typed, and the Busy text set before parsing is not
// cleared.
TEST_F(Sections, ATextThatIsNoNumberIsNamedAndNothingIsSent) {
    FirstReads(true);
    Window.edInpMin->setText("-");
    Window.edInpMax->setText("5");
    Window.btnSetInputRange->click();
    EXPECT_EQ(Prompts.Errors, QStringList{"'-' is not a valid floating point value"});
    EXPECT_TRUE(Passed().empty());
    EXPECT_EQ(StatusText(), "Setting range...") << "the Busy text stays";
    EXPECT_TRUE(Window.InputEventsArmed);

    // The output full-scale write and the output range programming each refuse the bad maximum on
    // their own, so the count reaches three, one per attempt.
    Window.edOutMax->setText("-");
    Window.btnOutFull->click();
    EXPECT_TRUE(Passed().empty());
    EXPECT_EQ(StatusText(), "Writing DAC FS...");
    Window.btnSetOutRange->click();
    EXPECT_TRUE(Passed().empty());
    EXPECT_EQ(Prompts.Errors.size(), 3);
}

// Leaving an emptied edit, by moving the focus, fills it with the limit of the range in force:
// range 0 gives -300.0 and 300.0 for the input, output range 0 gives -10.000.
TEST_F(Sections, EmptiedLimitEditsTakeTheRangeLimitsOnExit) {
    FirstReads();
    Window.ShowInputRange(0);
    Window.edInpMin->setFocus();
    Window.edInpMin->clear();
    Window.edInpMax->setFocus();
    EXPECT_EQ(Window.edInpMin->text(), "-300.0");
    Window.edInpMax->clear();
    Window.edOutMin->setFocus();
    EXPECT_EQ(Window.edInpMax->text(), "300.0");
    Window.edOutMin->clear();
    Window.edOutMax->setFocus();
    EXPECT_EQ(Window.edOutMin->text(), "-10.000");
    // After an active output answer for range 1, the same emptying gives 0.000, so the output
    // limit follows the last answered range.
    OutputRangeStatus r = Output(1);
    Window.btnGetTempOutRange->click();
    AnswerOutput(19, r);
    Window.edOutMin->setFocus();
    Window.edOutMin->clear();
    Window.edOutMax->setFocus();
    EXPECT_EQ(Window.edOutMin->text(), "0.000");
}

TEST_F(Sections, OutputRequestsCarryTheControlsValues) {
    FirstReads(true);
    Window.seOutZero->setValue(4099); // each change drives the DAC, no Busy text
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x10, 0xEF, 0x00, 0x10, 0xFC, 0x10, 0xEF, 0x03}));
    // One step up from 61000 drives code 61001.
    Window.seOutFull->stepUp();
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x10, 0xEF, 0x00, 0x49, 0xEE, 0x03})); // 61001

    Window.edOutMin->setText("-50"); // the DAC writes do not check the limits
    Window.cbInvertOut->setChecked(false);
    Window.btnOutZero->click();
    EXPECT_EQ(StatusText(), "Writing DAC ZS...");
    // The frame carries the edits' values, -50 and 8, as they stand, with no range check.
    EXPECT_EQ(Passed(), Cat({{0x02, 0x11, 0x00, 0x10, 0xFC, 0x10, 0xEF},
                             Single(-50.0f),
                             Single(8.0f),
                             {0x00, 0x03}}));

    Window.cbInvertOut->setChecked(true); // ticking sends nothing by itself
    EXPECT_TRUE(Passed().empty());
    Window.btnSetOutRange->click();
    EXPECT_TRUE(Passed().empty()) << "-50 is below the range";
    EXPECT_EQ(Prompts.Errors.last(),
              "Invalid output range. Valid range must be between -10.000 to 10.000");
    Window.edOutMin->setText("-10.000"); // exactly the range's limits are accepted
    Window.edOutMax->setText("10.000");
    const QString before = StatusText();
    Window.btnSetOutRange->click();
    EXPECT_EQ(StatusText(), before) << "programming shows no Busy text";
    // Only the exact limits are accepted; the frame holds -10 and 10 with the invert box's state
    // after them.
    EXPECT_EQ(Passed(), Cat({{0x02, 0x17, 0x00}, Single(-10.0f), Single(10.0f), {0x01, 0x03}}));

    // A user change of the output combo sends at once, with a Busy text.
    Window.cmbOutRanges->setCurrentIndex(1);
    EXPECT_EQ(StatusText(), "Changing range...");
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x16, 0x01, 0x03}));
    Window.mnuClearOutCal->trigger();
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x15, 0x03}));
}

TEST_F(Sections, AnEmptiedSpinEditGoesToZeroOnExit) {
    FirstReads(true);
    Window.seOutFull->setFocus();
    Window.seOutFull->Editor()->clear();
    // Emptying alone drives nothing; the value is applied only when the focus leaves.
    EXPECT_TRUE(Passed().empty()) << "nothing while the text is empty";
    Window.edOutMin->setFocus();
    EXPECT_EQ(Window.seOutFull->value(), 0);
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x10, 0xEF, 0x00, 0x00, 0x00, 0x03}));
    Window.seOutFull->setFocus(); // emptied while it already holds 0: still drives code 0
    Window.seOutFull->Editor()->clear();
    Window.edOutMin->setFocus();
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x10, 0xEF, 0x00, 0x00, 0x00, 0x03}));
}

// Plain Return and keypad Enter, as pressed when tabbing, send nothing; Ctrl with either Enter key
// sends the zero-scale calibration.
TEST_F(Sections, OnlyCtrlEnterCalibratesFromTheKeyboard) {
    FirstReads(true);
    QTest::keyClick(Window.beInpZero, Qt::Key_Return); // out of habit, tabbing through
    QTest::keyClick(Window.beInpFull, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(Passed().empty());
    QTest::keyClick(Window.beInpZero, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x01, 0x05, 0x03}));
    QTest::keyClick(Window.beInpZero, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x01, 0x05, 0x03})) << "Ctrl with the keypad's Enter";
}

TEST_F(Sections, GeneralRequests) {
    FirstReads(true);
    // The click lands at (20, 10) inside the switch; the frame carries the state the press
    // produced.
    QTest::mouseClick(Window.calSwitch, Qt::LeftButton, {}, QPoint(20, 10));
    // Sent, not Passed, because the answer follows straight away.
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x20, 0x01, 0x03})) << "the state after the press";
    // An answer of 0 turns the switch off even though the press had turned it on.
    Answer({0x20, 0x00});
    EXPECT_FALSE(Window.calSwitch->On()) << "the module's answer wins";
    // Double-clicking the status bar's panel asks for the version with a Busy text.
    Window.sbMainPanels1DblClick(Window.sbMain);
    EXPECT_EQ(StatusText(), "Reading version...");
    EXPECT_EQ(Passed(), (Bytes{0x02, 0x30, 0x03}));
}

// ---- Readers ---------------------------------------------------------------------------------

TEST_F(Sections, TheFirstProgrammedReadFillsBothHalvesAndEnables) {
    Window.btnGetPermInpRange->click();
    Sent();
    // The third field is 0 and CalMode 1, so the panels turn red and the cal switch reads on.
    InputRangeStatus r = Input(5, 0);
    r.CalMode = 1;
    AnswerInput(4, r);
    EXPECT_EQ(Window.pnlPermInpRange->text(), "\u00B110 V");
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 5);
    // The readers select the reported range in the combo without sending a range change.
    EXPECT_TRUE(Sent().empty()) << "selecting the reported range sends nothing";
    EXPECT_EQ(Window.pnlPermInpRange->FontColor(), clRed);
    EXPECT_EQ(Window.pnlTempInpReading->FontColor(), clRed);
    EXPECT_EQ(Window.pnlTempInpReading->text(), "2.500 V");
    EXPECT_EQ(Window.pnlPermInpReading->text(), "2.500 V");
    EXPECT_EQ(Window.pnlPermInpMin->text(), "-9.000 V");
    EXPECT_EQ(Window.edInpMax->text(), "9.500");
    // 31.25 shows rounded to one decimal.
    EXPECT_EQ(Window.pnlTemp->text(), "31.3");
    EXPECT_EQ(Window.pnlCalTemp->text(), "23.5");
    EXPECT_TRUE(Window.calSwitch->On());
    EXPECT_EQ(Window.lvInpCalStat->SubItem(0, 0), "OK");
    EXPECT_EQ(Window.lvInpCalStat->SubItem(1, 0), "UNCAL");
    EXPECT_EQ(Window.lvInpCalStat->SubItem(10, 1), "OK");
    EXPECT_EQ(Window.lvInpCalStat->CellColor(0, 1), clGreen);
    EXPECT_EQ(Window.lvInpCalStat->CellColor(1, 1), clRed);
    EXPECT_EQ(Window.sw15->y(), 29);
    EXPECT_TRUE(Window.cmbInpRanges->isEnabled());
    EXPECT_TRUE(Window.btnSetOutRange->isEnabled());
    // Without FirstReads(true) the calibration buttons stay off even after a good read.
    EXPECT_FALSE(Window.beInpZero->isEnabled()) << "not in normal mode";
    EXPECT_TRUE(Window.InputEventsArmed);
    EXPECT_EQ(StatusText(), "Success.");
}

// A second programmed read fills only the programmed panels; the active reading, its colour and
// the combo keep what the first read gave.
TEST_F(Sections, LaterProgrammedReadsRefreshOnlyTheProgrammedHalf) {
    Window.btnGetPermInpRange->click();
    AnswerInput(4, Input(5));
    Window.btnGetPermInpRange->click();
    InputRangeStatus r = Input(0, 0);
    r.Reading = -12.34f;
    AnswerInput(4, r);
    EXPECT_EQ(Window.pnlPermInpRange->text(), "\u00B1300 mV");
    // -12.34 in range 0 shows as "-12.3 mV", one decimal in the millivolt range.
    EXPECT_EQ(Window.pnlPermInpReading->text(), "-12.3 mV");
    EXPECT_EQ(Window.pnlPermInpRange->FontColor(), clRed);
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 5) << "the combo keeps the active range";
    EXPECT_EQ(Window.pnlTempInpReading->text(), "2.500 V");
    EXPECT_EQ(Window.pnlTempInpReading->FontColor(), clBlack);
    EXPECT_EQ(Window.edInpMin->text(), "-9.000");
    // SW1 follows the programmed range; the calibration points, the units and the limit checks
    // stay with the range in the list, which a calibration or programming names.
    EXPECT_EQ(Window.sw1->accessibleName().toStdString(),
              "SW1: 1 down, 2 up, 3 up, 4 down, 5 down, 6 down");
    EXPECT_EQ(Window.lblInpMinUnit->text(), "V");
    EXPECT_EQ(Window.beInpFull->text(), "10.000");
    // CurrentInputRange stays at 5 from the first read.
    EXPECT_EQ(Window.CurrentInputRange, 5);
}

// The combo change sends a code 6 request; the module's answer names range 8, which the combo
// takes without sending again.
TEST_F(Sections, ActiveAnswersLeaveTheProgrammedHalf) {
    Window.btnGetPermInpRange->click();
    AnswerInput(4, Input(5));
    Window.cmbInpRanges->setCurrentIndex(7);
    Sent();
    AnswerInput(6, Input(8, 0));
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 8) << "the module's range wins";
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Window.pnlTempInpReading->FontColor(), clRed);
    EXPECT_EQ(Window.pnlPermInpRange->FontColor(), clBlack);
    EXPECT_EQ(Window.pnlPermInpRange->text(), "\u00B110 V");
    EXPECT_EQ(Window.pnlTempInpReading->text(), "2.500 mA");
    Window.btnGetTempInpRange->click();
    // An answer with the third field 1 turns the active reading black again.
    AnswerInput(3, Input(8, 1));
    EXPECT_EQ(Window.pnlTempInpReading->FontColor(), clBlack) << "black again";
}

// Two malformed bodies, an input range of 255 and an output range of 2 each leave the panels as
// they were and beep once, four in all.
TEST_F(Sections, StatusZeroAndUnknownRangesChangeOnlyTheStatusLine) {
    Window.btnGetPermInpRange->click();
    AnswerInput(4, Input(5));
    const QString before = Window.pnlPermInpRange->text();
    for (const Bytes& body : {Bytes{0x04, 0x00, 0x02, 0x01}, Bytes{0x04}}) {
        Window.btnGetPermInpRange->click();
        Answer(body);
        EXPECT_EQ(StatusText(), "Failed.");
        // 2035 ms lets the Failed status be read before the next request leaves.
        Clock.Advance(std::chrono::milliseconds(2035)); // read before the next request leaves
    }
    InputRangeStatus bad = Input(255);
    Window.btnGetPermInpRange->click();
    AnswerInput(4, bad);
    EXPECT_EQ(StatusText(), "Failed.");
    Clock.Advance(std::chrono::milliseconds(2035));
    OutputRangeStatus badOut = Output(2);
    Window.btnGetPermOutRange->click();
    AnswerOutput(20, badOut);
    EXPECT_EQ(StatusText(), "Failed.");
    EXPECT_EQ(Window.pnlPermInpRange->text(), before);
    EXPECT_EQ(Window.pnlPermOutRange->text(), "N/A");
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 5);
    EXPECT_FALSE(Window.cmbOutRanges->isEnabled());
    EXPECT_EQ(Prompts.Beeps, 4);
}

// With the third field 0 the programmed range, both readings and the active range label turn red.
TEST_F(Sections, OutputReadersFillTheirHalves) {
    Window.btnGetPermOutRange->click();
    Sent();
    AnswerOutput(20, Output(0, 0));
    EXPECT_EQ(Window.pnlPermOutRange->text(), "\u00B110 V");
    EXPECT_EQ(Window.pnlOutZeroP->text(), "1000");
    EXPECT_EQ(Window.pnlOutFsP->text(), "61000");
    EXPECT_EQ(Window.seOutZero->value(), 1000);
    EXPECT_EQ(Window.pnlPermOut->text(), "5.000 V");
    EXPECT_EQ(Window.pnlTempOut->text(), "5.000 V");
    EXPECT_EQ(Window.pnlPermOutMin->text(), "-9.000 V");
    EXPECT_EQ(Window.edOutMax->text(), "8.000");
    EXPECT_EQ(Window.pnlOutInvertP->text(), "Yes");
    EXPECT_TRUE(Window.cbInvertOut->isChecked());
    // All three are ValueLabel widgets, so the cast reads their font colour.
    for (QWidget* w : std::initializer_list<QWidget*>{Window.pnlPermOutRange, Window.pnlPermOut,
                                                      Window.pnlTempOut}) {
        EXPECT_EQ(static_cast<ValueLabel*>(w)->FontColor(), clRed);
    }
    EXPECT_EQ(Window.lblTempOutRange->palette().color(QPalette::WindowText), clRed);
    EXPECT_EQ(Window.lvOutCalStat->SubItem(0, 1), "OK");
    EXPECT_EQ(Window.lvOutCalStat->SubItem(1, 1), "UNCAL");
    EXPECT_EQ(Window.pnlCalTemp->text(), "22.5");
    EXPECT_TRUE(Window.calSwitch->On());
    // Setting the spin edits from the answer drives no DAC write.
    EXPECT_TRUE(Sent().empty()) << "setting the spin edits sends nothing";
    EXPECT_TRUE(Window.cmbOutRanges->isEnabled());
    // The active output read button waits for an input read.
    EXPECT_FALSE(Window.btnGetTempOutRange->isEnabled()) << "the input enables that one";

    // A later programmed read leaves the active half alone.
    OutputRangeStatus p = Output(1);
    p.Invert = 0;
    p.ZeroCode = p.FullCode = 5000; // no slope
    Window.btnGetPermOutRange->click();
    AnswerOutput(20, p);
    // Equal zero and full codes give no slope, so the programmed output shows "N/A".
    EXPECT_EQ(Window.pnlPermOut->text(), "N/A");
    EXPECT_EQ(Window.pnlOutInvertP->text(), "No");
    // The invert box and spin edits keep the first answer's values.
    EXPECT_TRUE(Window.cbInvertOut->isChecked());
    EXPECT_EQ(Window.seOutZero->value(), 1000);
    EXPECT_EQ(Window.pnlTempOut->text(), "5.000 V");
    EXPECT_EQ(Window.OutJumper->x(), 191) << "the picture follows the programmed range";
    EXPECT_EQ(StatusText(), "Success.");

    // An active answer leaves the programmed half alone.
    OutputRangeStatus a = Output(1);
    a.OutputCode = 16000;
    Window.btnGetPermInpRange->click();
    AnswerInput(4, Input(5)); // enables the output range buttons
    Window.btnGetTempOutRange->click();
    Sent();
    // Code 19 is the active answer: it fills the active panels and the combo, sends nothing, and
    // arms the output events.
    AnswerOutput(19, a);
    EXPECT_EQ(Window.pnlTempOut->text(), "5.000 mA");
    EXPECT_EQ(Window.pnlPermOut->text(), "N/A");
    EXPECT_EQ(Window.cmbOutRanges->currentIndex(), 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Window.OutputEventsArmed);
}

// A programming answer, failed or not, is followed once by a toolkit version write, sent only
// after 2035 ms so the status can be read first.
TEST_F(Sections, ProgrammingAnInputRangeSendsTheToolkitVersionWhateverItsStatus) {
    Window.btnGetPermInpRange->click();
    AnswerInput(4, Input(5));
    Window.edInpMin->setText("-1");
    Window.edInpMax->setText("1");
    Window.btnSetInputRange->click();
    Sent();
    Answer({0x07, 0x00});
    EXPECT_EQ(StatusText(), "Failed.") << "readable before the version is written";
    EXPECT_TRUE(Sent().empty());
    Clock.Advance(std::chrono::milliseconds(2035));
    EXPECT_EQ(StatusText(), "Setting Toolkit version...");
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x33, 0xAB, 0x03}));
    Answer({0x33, 0x00});
    // A failing version answer shows the error in red.
    EXPECT_EQ(StatusText(), "Error occured while performing the operation !");
    EXPECT_EQ(StatusColor(), clRed);
    Clock.Advance(std::chrono::milliseconds(2035));
    Window.btnSetInputRange->click();
    Sent();
    AnswerInput(7, Input(5));
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x33, 0xAB, 0x03}));
    Answer({0x33, 0x01});
    EXPECT_EQ(StatusText(), "Success.");
    // Once per programming answer: a code 7 in answer to the toolkit version, or one the
    // module sends on its own, answers nothing and writes nothing.
    Window.btnSetInputRange->click();
    Sent();
    AnswerInput(7, Input(5));
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x33, 0xAB, 0x03}));
    // A second code 7 arriving while the version write is pending changes nothing and sends
    // nothing.
    AnswerInput(7, Input(3));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Window.pnlPermInpRange->text(), "\u00B110 V");
    EXPECT_EQ(StatusText(), "Setting Toolkit version...");
}

TEST_F(Sections, VersionTextLosesTrailingControlsOnly) {
    Window.sbMainPanels1DblClick(Window.sbMain);
    Bytes body{0x30};
    // The inner 0x01 byte stays, since only trailing characters are dropped.
    for (char c : std::string("V 2.0  beta\x01x")) {
        body.push_back(static_cast<quint8>(c));
    }
    // A space, a NUL, a tab and 0x1F end the body and all are removed.
    body.insert(body.end(), {0x20, 0x00, 0x09, 0x1F});
    Answer(body);
    EXPECT_EQ(Window.sbMain->PanelText(1), QString::fromLatin1("V 2.0  beta\x01x"));
    EXPECT_EQ(StatusText(), "Success.");
    // The module's text is shown as it is, never as markup.
    const std::string markup = "<b>Mod</b> &lt;v2&gt;";
    Window.sbMainPanels1DblClick(Window.sbMain);
    body.assign({0x30});
    body.insert(body.end(), markup.begin(), markup.end());
    Answer(body);
    const QLabel* panel = Window.sbMain->Panel(1);
    EXPECT_EQ(panel->text(), QString::fromStdString(markup));
    EXPECT_GE(panel->sizeHint().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
}

// Mode 2 shows the switch as on, and a click at (20, 45) sends 0, so the frame only ever carries 0
// or 1.
TEST_F(Sections, CalModeTwoShowsCalAndAClickStillSendsZeroOrOne) {
    FirstReads(true);
    Window.QueryCalMode();
    Sent();
    Answer({0x21, 0x02});
    EXPECT_TRUE(Window.calSwitch->On());
    QTest::mouseClick(Window.calSwitch, Qt::LeftButton, {}, QPoint(20, 45));
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x20, 0x00, 0x03}));
}

// While FormReady is false the cells keep the palette's text colour; once true, an "N/A" cell
// turns black and the caption column stays plain.
TEST_F(Sections, CellsAreColouredOnlyOnceStartUpIsDone) {
    Window.FormReady = false;
    const QColor plain = Window.lvInpCalStat->palette().color(QPalette::Text);
    EXPECT_EQ(Window.lvInpCalStat->CellColor(0, 1), plain);
    Window.FormReady = true;
    EXPECT_EQ(Window.lvInpCalStat->CellColor(0, 1), clBlack) << "N/A is black";
    EXPECT_EQ(Window.lvInpCalStat->CellColor(0, 0), plain) << "captions are not coloured";
}

} // namespace
} // namespace zx::test
