/*
 * Drives the main window against a pseudo-terminal that plays the module, and checks how requests
 * and answers move the status line, lamps, beeps, switch and range controls. Each Transactions
 * test starts with the port open and the beep count at zero. Sent() yields what the window has
 * written since the previous call, and the Answer helpers feed frames back. A fake clock stands in
 * for time: a success is still shown at 385 ms and gone by 440 ms, a failure is shown from 1980 ms
 * until 2035 ms, and an unanswered request times out between 4015 and 4070 ms. Other groups cover
 * starting without a port, bytes left from an earlier run, and the port dialog.
 */
#include "Hints.h"
#include "WindowFixture.h"

#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::test {
namespace {

using namespace std::chrono_literals;

// An input-range answer the window takes as a success. Tests copy it and change single fields to
// build other answers, while a default InputRangeStatus{} is taken as a refusal ("Failed.").
const InputRangeStatus GoodInput{1, 5, 1, 2.5f, 0x7FF, 0x7FF, -10.0f, 10.0f, 30.0f, 23.0f, 0};

class Transactions : public WindowFixture {
protected:
    // Opens the port and requires it to be open, so every test here can send. The beep count is
    // cleared so that each test counts only its own beeps.
    void SetUp() override {
        StartWithPort();
        ASSERT_TRUE(Window.ComPort->Open());
        Prompts.Beeps = 0;
    }
    // Presses the read button and requires the framed code-4 request to be all that was written.
    // Callers then answer with code 4, or let it time out.
    void Read() {
        Window.btnGetPermInpRange->click();
        ASSERT_EQ(Sent(), (Bytes{0x02, 0x04, 0x03}));
    }
    // Uses EXPECT rather than ASSERT, so a wrong colour is still reported alongside a wrong text
    // and the test goes on.
    void ExpectStatus(const char* text, const QColor& color) {
        EXPECT_EQ(StatusText(), text);
        EXPECT_EQ(StatusColor(), color);
    }
};

// Bare fixture without the Transactions SetUp, so the test itself decides how the window starts
// and can inspect the start-up query.
class StartUp : public WindowFixture {};

TEST_F(StartUp, OpensThePortAndAsksForCalRun) {
    StartWithPort(false);
    EXPECT_EQ(StartupQuery, (Bytes{0x02, 0x21, 0x00, 0x03}));
    EXPECT_EQ(Window.sbMain->PanelText(0), "COM1,9600,N,8,1");
    EXPECT_TRUE(Window.sbMain->PanelText(1).isEmpty());
    EXPECT_TRUE(StatusText().isEmpty()) << "the query shows no status";
    EXPECT_TRUE(Prompts.Infos.isEmpty());
    EXPECT_EQ(Clock.Slept(), 1000ms) << "two settle times of 500 ms";
    // A non-zero trigger means a time-out timer is registered for the open port; after a lost line
    // it goes back to 0.
    EXPECT_NE(Window.Engine->TimeoutTrigger(), 0);
    EXPECT_TRUE(Window.FormReady);
    EXPECT_TRUE(Window.InputEventsArmed);
    EXPECT_TRUE(Window.OutputEventsArmed);
    EXPECT_FALSE(Window.FullMode);
    EXPECT_EQ(Window.focusWidget(), Window.btnGetPermInpRange);
    EXPECT_EQ(Window.windowTitle(), MainTitle);
    EXPECT_TRUE(HintShown(Window.calSwitch));
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 0);
    EXPECT_EQ(Window.lvInpCalStat->RowCount(), 11);
    EXPECT_EQ(Window.lvOutCalStat->SubItem(1, 1), "N/A");
    EXPECT_EQ(Window.beInpFull->text(), "312.0");
    EXPECT_EQ(Window.sw12->y(), 29) << "range 0 pictured";
    EXPECT_EQ(Window.OutJumper->x(), 224);
    EXPECT_FALSE(Window.cmbInpRanges->isEnabled());
    // The module answers the CAL/RUN query with 0x01, which turns the switch to CAL without
    // writing any status.
    Answer({0x21, 0x01});
    EXPECT_TRUE(Window.calSwitch->On()) << "the module is in CAL";
    EXPECT_TRUE(StatusText().isEmpty());
}

// Timeline: the read is answered at t=0 and "Success." shows in green. At 385 ms it is still
// there, and by 440 ms it has given way to "Ready" and the Tx lamp is dark. No beep.
TEST_F(Transactions, AnsweredWithSuccessShowsGreenThenReady) {
    Read();
    ExpectStatus("Reading range...", clBlack);
    EXPECT_TRUE(Window.LedTx->Lit());
    AnswerInput(4, GoodInput);
    ExpectStatus("Success.", clGreen);
    Clock.Advance(385ms);
    EXPECT_EQ(StatusText(), "Success.");
    Clock.Advance(55ms);
    ExpectStatus("Ready", clBlack);
    EXPECT_FALSE(Window.LedTx->Lit());
    EXPECT_EQ(Prompts.Beeps, 0);
}

// A code-4 answer ending in 0x00 is a refusal. It shows red with one beep, holds until 1980 ms and
// is "Ready" by 2035 ms, which is four times as long as a success.
TEST_F(Transactions, AnsweredWithFailureShowsRedWithABeepThenReady) {
    Read();
    Answer({0x04, 0x00});
    ExpectStatus("Failed.", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    Clock.Advance(1980ms);
    EXPECT_EQ(StatusText(), "Failed.");
    Clock.Advance(55ms);
    ExpectStatus("Ready", clBlack);
}

// With no answer, the request text is still shown at 4015 ms and the time-out has fired by 4070
// ms. The error then holds for the same 2035 ms as a failure. A further 60 s brings no second
// time-out.
TEST_F(Transactions, UnansweredShowsNoResponseThenReady) {
    Read();
    Clock.Advance(4015ms);
    EXPECT_EQ(StatusText(), "Reading range...");
    Clock.Advance(55ms);
    ExpectStatus("No response !", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    Clock.Advance(1980ms);
    EXPECT_EQ(StatusText(), "No response !");
    Clock.Advance(55ms);
    ExpectStatus("Ready", clBlack);
    Clock.Advance(60s);
    EXPECT_EQ(Prompts.Beeps, 1) << "nothing more happens";
}

// Each request keeps its own deadline counted from its own send. The switch request leaves at t=0,
// and "Success." of the earlier read clears at 440 ms. The switch times out only at 4070 ms, and
// that first beep is its own.
TEST_F(Transactions, EveryRequestEndsOnceAfterItsOwnTime) {
    Read();
    AnswerInput(4, GoodInput);
    // The switch, thrown while "Success." shows, is never answered: its own 73 ticks end it.
    Window.calSwitch->SetOn(true);
    Window.calSwitchClick(Window.calSwitch);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x20, 0x01, 0x03}));
    Clock.Advance(440ms);
    ExpectStatus("Ready", clBlack);
    Clock.Advance(4015ms - 440ms);
    EXPECT_EQ(Prompts.Beeps, 0);
    Clock.Advance(55ms);
    ExpectStatus("No response !", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    EXPECT_FALSE(Window.calSwitch->On()) << "back to RUN, as the module said last";

    // An error shown while a request awaits does not cut that request's time short.
    Clock.Advance(2035ms);
    Read();
    // This error shows and beeps (beep 2) and is gone by 4015 ms, yet the read it interrupted
    // still times out at 4070 ms, giving beep 3.
    Window.HandlerFailed("a handler failed");
    Clock.Advance(4015ms);
    EXPECT_EQ(StatusText(), "Ready");
    Clock.Advance(55ms);
    ExpectStatus("No response !", clRed);
    EXPECT_EQ(Prompts.Beeps, 3);
}

// A late answer changes what the window pictures of the module, but the status line belongs to the
// request currently on the line.
TEST_F(Transactions, LateAnswersShowTheModulesStateButLeaveTheStatusLine) {
    Read();
    AnswerInput(4, GoodInput); // ±10 V
    Clock.Advance(440ms);
    // ±5 V goes unanswered in time; ±2.5 V is chosen; then both answers come, the late first.
    Window.cmbInpRanges->setCurrentIndex(4);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x06, 0x04, 0x03}));
    // 4070 ms lets the ±5 V request time out, and 2035 ms more lets its error clear, so the ±2.5 V
    // choice leaves at once.
    Clock.Advance(4070ms + 2035ms);
    Window.cmbInpRanges->setCurrentIndex(3);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x06, 0x10, 0xFC, 0x03}));
    InputRangeStatus late = GoodInput;
    late.RangeCode = 4;
    InputRangeStatus real = GoodInput;
    real.RangeCode = 3;
    real.MinValue = -2.5f;
    real.MaxValue = 2.5f;
    // The late ±5 V answer comes first and the ±2.5 V answer second, so the list and the SW1
    // picture end on the module's last word, ±2.5 V.
    AnswerInput(6, late);
    AnswerInput(6, real);
    EXPECT_EQ(Window.cmbInpRanges->currentText(), "\u00B12.5 V");
    EXPECT_EQ(Window.sw1->accessibleName().toStdString(),
              "SW1: 1 down, 2 up, 3 up, 4 down, 5 down, 6 down");
    // The set button programs from the range the module last reported, not from the late answer.
    Window.btnSetInputRange->click();
    const Bytes program = Sent();
    ASSERT_GT(program.size(), 3u);
    EXPECT_EQ(program[2], 0x10) << "S programs the module's range, ±2.5 V";

    // A late version answer while a read awaits: shown, and the read still gets its own.
    Clock.Advance(10s);
    Window.RequestVersion();
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Read();
    // The late version text lands in panel 1 while the status keeps speaking of the read.
    Answer({0x30, 'V', '9'});
    EXPECT_EQ(Window.sbMain->PanelText(1), "V9");
    EXPECT_EQ(StatusText(), "Reading range...");
    AnswerInput(4, GoodInput);
    ExpectStatus("Success.", clGreen);
}

// Two read buttons are pressed, so the output read queues behind the input read.
TEST_F(Transactions, CopiesAndFramesOfAnotherCodeAnswerNothing) {
    Read();
    Window.btnGetPermOutRange->click(); // waits for the read
    // Encodes a frame the way the module would, so that two whole frames can be delivered in a
    // single write.
    FrameCodec module;
    WriteInputRangeStatus(module, 4, GoodInput);
    const Bytes input = test::Sent(module);
    Bytes twice = input;
    twice.insert(twice.end(), input.begin(), input.end());
    // The first copy answers the input read and lets the output read leave. The second copy
    // carries code 4 and so does not answer the code-20 request now on the line.
    AnswerRaw(twice); // the module sent its answer twice, in one write
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x14, 0x03}));
    EXPECT_EQ(StatusText(), "Reading range...") << "the copy did not answer the output read";
    EXPECT_EQ(Window.pnlPermOutRange->text(), "N/A");

    // An answer with the input's code is no answer to the output read; a frame of a code the
    // catalogue does not know ends it at once: something other than the module answered.
    AnswerRaw(input);
    EXPECT_EQ(StatusText(), "Reading range...");
    // Code 0x09 is not in the catalogue, so the request on the line ends at once with a red
    // "Unknown response." and one beep.
    AnswerRaw({0x02, 0x09, 0x03});
    ExpectStatus("Unknown response.", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    // Unknown codes, an empty and an oversized frame with nothing on the line change nothing,
    // and no time-out follows the request already ended.
    Bytes oversized{0x02, 0x30};
    oversized.insert(oversized.end(), 200, 0x41);
    oversized.push_back(0x03);
    for (const Bytes& frame : {Bytes{0x02, 0xC8, 0x03}, Bytes{0x02, 0x03}, oversized}) {
        AnswerRaw(frame);
    }
    EXPECT_TRUE(Window.sbMain->PanelText(1).isEmpty());
    // After 4070 ms the error has gone to "Ready" with no time-out beep, because the output read
    // had already ended.
    Clock.Advance(4070ms);
    EXPECT_EQ(StatusText(), "Ready");
    EXPECT_EQ(Window.pnlPermOutRange->text(), "N/A");
    EXPECT_EQ(Prompts.Beeps, 1);
    // An empty frame ends a request as well; its own answer, coming after, is a late one.
    Window.btnGetPermOutRange->click();
    Sent();
    AnswerRaw({0x02, 0x03});
    ExpectStatus("Unknown response.", clRed);
    // The error has cleared, so the output answer that follows is late. With nothing else on the
    // line, it still reports "Success.".
    Clock.Advance(2035ms);
    OutputRangeStatus out{1, 0, 1, 3277, 62258, 0, 3, 1, -10.0f, 10.0f, 3277, 30.0f, 23.0f, 0};
    AnswerOutput(20, out);
    ExpectStatus("Success.", clGreen);
    EXPECT_EQ(Window.pnlPermOutRange->text(), "\u00B110 V");
}

// BuildRequest fills the window's codec and SendRequest puts the frame on the line. A code-16
// answer counts as a success even with three trailing zero bytes.
TEST_F(Transactions, CodeSixteenIsSuccessWhateverFollows) {
    BuildRequest(Window.Codec, {.Code = cmdSetOutputCode, .Range = 1, .DacCode = 7});
    Window.SendRequest();
    Sent();
    Answer({0x10, 0x00, 0x00, 0x00});
    ExpectStatus("Success.", clGreen);
}

// The hand's last choice in a list is never overwritten by an older answer, and queued requests
// leave in the order they were made.
TEST_F(Transactions, TheHandWinsAndRequestsKeepTheirOrder) {
    Read();
    AnswerInput(4, GoodInput);
    Window.btnGetPermOutRange->click();
    Sent();
    OutputRangeStatus out{1, 0, 1, 3277, 62258, 0, 3, 1, -10.0f, 10.0f, 3277, 30.0f, 23.0f, 0};
    AnswerOutput(20, out);
    // On the line: a read. Then range 1, a read of the active range 1, and range 0.
    Window.btnGetPermOutRange->click();
    Window.cmbOutRanges->setCurrentIndex(1);
    Window.btnGetTempOutRange->click();
    Window.cmbOutRanges->setCurrentIndex(0);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x14, 0x03}));
    AnswerOutput(20, out);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x16, 0x01, 0x03}));
    out.RangeCode = 1;
    // The answer for range 1 reports range 1, but the list stays at the newer choice, range 0,
    // which is still waiting.
    AnswerOutput(22, out);
    EXPECT_EQ(Window.cmbOutRanges->currentIndex(), 0) << "the newer choice waits: no jump back";
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x13, 0x01, 0x03}));
    AnswerOutput(19, out);
    EXPECT_EQ(Window.cmbOutRanges->currentIndex(), 0);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x16, 0x00, 0x03}));
    out.RangeCode = 0;
    AnswerOutput(22, out);
    EXPECT_EQ(Window.cmbOutRanges->currentIndex(), 0);

    // A slow wheel: ten notches while the first is on the line, from ±300 mV to ±30 mA.
    Clock.Advance(1s);
    Window.cmbInpRanges->setCurrentIndex(0);
    Sent();
    AnswerInput(6, InputRangeStatus{1, 0, 1, 0.0f, 0, 0, -300.0f, 300.0f, 30.0f, 23.0f, 0});
    // Notch 1 leaves at once. Notches 2 to 9 never leave: each later choice replaces the waiting
    // one, so only notch 10 follows.
    for (int notch = 1; notch <= 10; ++notch) {
        Window.cmbInpRanges->setCurrentIndex(notch);
        if (notch == 1) {
            EXPECT_EQ(Sent(), (Bytes{0x02, 0x06, 0x01, 0x03}));
        }
    }
    InputRangeStatus r = GoodInput;
    r.RangeCode = 1;
    AnswerInput(6, r);
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 10);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x06, 0x0A, 0x03})) << "only the last notch follows";
    r.RangeCode = 10;
    AnswerInput(6, r);
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 10);
}

// Each answer to a programming request (code 7) sends one toolkit-version frame, 0x33 0xAB, and no
// more.
TEST_F(Transactions, OneToolkitVersionPerProgrammingAnswer) {
    Read();
    AnswerInput(4, GoodInput);
    const Bytes version{0x02, 0x33, 0xAB, 0x03};
    // Request A times out, and its error clears, before B is sent.
    Window.btnSetInputRange->click(); // A: answered too late
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Window.btnSetInputRange->click(); // B
    Sent();
    // A lost answer costs one request: the next answer of the code is B's, whose version leaves.
    AnswerInput(7, GoodInput);
    EXPECT_EQ(Sent(), version);
    Answer({0x33, 0x01});
    InputRangeStatus own = GoodInput;
    own.Reading = 2.75f;
    // Reading 2.75 sets this answer apart from B's. It is matched to the lost request A, which
    // earns its own version write.
    AnswerInput(7, own); // A's after all: its fields name it
    EXPECT_EQ(Sent(), version) << "a second write, for the second answer";
    Answer({0x33, 0x01});
    // A repeated version answer and an unrequested code 7 pair with nothing, so nothing is
    // written.
    Answer({0x33, 0x01});      // a copy
    AnswerInput(7, GoodInput); // and a code 7 nobody asked for
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Transactions, ALostAnswerCostsOneRequestNeverTheNext) {
    Read();
    // The read is lost at 4070 ms, and 2035 ms later its error has cleared.
    Clock.Advance(4070ms);
    ExpectStatus("No response !", clRed);
    Clock.Advance(2035ms);
    // Three reads pressed after the lost one, each answered at once: each its own Success.
    for (float reading : {3.0f, 4.0f, 5.0f}) {
        Read();
        InputRangeStatus r = GoodInput;
        r.TA = reading;
        AnswerInput(4, r);
        ExpectStatus("Success.", clGreen);
        EXPECT_EQ(Window.pnlTemp->text().toStdString(),
                  QString::number(reading, 'f', 1).toStdString());
        Clock.Advance(440ms);
        EXPECT_EQ(StatusText(), "Ready") << "no time-out follows an answered read";
    }
    // The same for DAC steps: one lost, three answered at once, none held back by an error.
    const auto step = [this](std::uint16_t code) {
        BuildRequest(Window.Codec, {.Code = cmdSetOutputCode, .Range = 0, .DacCode = code});
        Window.SendRequest();
        return Sent();
    };
    ASSERT_FALSE(step(100).empty());
    // Step 100 is lost. After its time-out and error, steps 101 to 103 each leave at once,
    // succeed, and are followed by no time-out even 4070 ms later.
    Clock.Advance(4070ms + 2035ms);
    for (std::uint16_t code : {101, 102, 103}) {
        ASSERT_FALSE(step(code).empty()) << "step " << code << " leaves at once";
        Answer({0x10});
        ExpectStatus("Success.", clGreen);
        Clock.Advance(4070ms);
        EXPECT_EQ(StatusText(), "Ready");
    }

    // A: ±5 V lost; B: ±2.5 V refused; then A's late success. It shows the module's range but
    // never says Success. over B's refusal.
    Window.cmbInpRanges->setCurrentIndex(4);
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Window.cmbInpRanges->setCurrentIndex(3);
    Sent();
    // B's refusal. The late success of A that follows still moves the list to ±5 V, but it cannot
    // turn B's red "Failed." into "Success.".
    AnswerInput(6, InputRangeStatus{});
    ExpectStatus("Failed.", clRed);
    InputRangeStatus a = GoodInput;
    a.RangeCode = 4;
    AnswerInput(6, a);
    ExpectStatus("Failed.", clRed);
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 4) << "the module's own range is shown";
}
// When the module answers in order, the oldest unanswered request of that code takes the first
// answer.
TEST_F(Transactions, LateAnswersPairOldestFirstAndSpeak) {
    Read();
    AnswerInput(4, GoodInput);
    Clock.Advance(440ms);
    // A: ±5 V goes unanswered in time; B: ±2.5 V is chosen. The module answers in order: A's
    // success first, then its refusal of B, which is what the status line ends on.
    Window.cmbInpRanges->setCurrentIndex(4);
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Window.cmbInpRanges->setCurrentIndex(3);
    Sent();
    InputRangeStatus a = GoodInput;
    a.RangeCode = 4;
    // A's late success does not end B. The status still shows B's text until B's own refusal
    // arrives.
    AnswerInput(6, a);
    EXPECT_EQ(StatusText(), "Changing input range...") << "B's outcome is B's answer";
    AnswerInput(6, InputRangeStatus{});
    ExpectStatus("Failed.", clRed);

    // A late answer with nothing else on the line speaks as one in time; a late refusal speaks
    // whatever is on the line.
    Clock.Advance(2035ms);
    Window.btnGetPermOutRange->click();
    Sent();
    Clock.Advance(4070ms);
    ExpectStatus("No response !", clRed);
    Clock.Advance(2035ms);
    OutputRangeStatus out{1, 0, 1, 3277, 62258, 0, 3, 1, -10.0f, 10.0f, 3277, 30.0f, 23.0f, 0};
    // The output read timed out and its error cleared, so this late answer, with nothing on the
    // line, shows a green "Success.".
    AnswerOutput(20, out);
    ExpectStatus("Success.", clGreen);
    Clock.Advance(440ms);
    Window.btnSetInputRange->click();
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Read();
    // The set request was lost and a read is on the line. The late refusal still shows "Failed.",
    // even though the read is the request on the line.
    AnswerInput(7, InputRangeStatus{});
    ExpectStatus("Failed.", clRed);
    EXPECT_TRUE(Sent().empty()) << "the toolkit version waits until the refusal was read";
    AnswerInput(4, GoodInput);
    Clock.Advance(2035ms);
    // The version frame waits until the read is answered and the 2035 ms of the refusal have
    // passed.
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x33, 0xAB, 0x03}));

    // A late answer leaves the time-out of the request on the line running.
    Answer({0x33, 0x01});
    Clock.Advance(440ms);
    Window.RequestVersion();
    Sent();
    Clock.Advance(4070ms + 2035ms);
    Read();
    // The late version answer must not stop the read's deadline: the read still times out 4070 ms
    // after its send.
    Answer({0x30, 'V', '9'});
    Clock.Advance(4070ms);
    ExpectStatus("No response !", clRed);
}

// A waiting request stays queued while a failure is shown. It leaves at the same 2035 ms point
// where the error would give way to "Ready", and its own text replaces the error.
TEST_F(Transactions, AnErrorStaysReadableBeforeTheNextRequestLeaves) {
    Read();
    Window.btnGetPermOutRange->click();
    Answer({0x04, 0x00});
    ExpectStatus("Failed.", clRed);
    EXPECT_TRUE(Sent().empty());
    Clock.Advance(1980ms);
    EXPECT_EQ(StatusText(), "Failed.");
    Clock.Advance(55ms);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x14, 0x03}));
    ExpectStatus("Reading range...", clBlack);
}

// ThrowOnError makes the fake prompts throw when asked to show an error box. Setting a minimum of
// 4 above a maximum of 3 and pressing set leads the window to such a box. The throw is written to
// stderr with the program's prefix, shown in red with one beep, and nothing is sent.
TEST_F(Transactions, AHandlerThatThrowsIsSeenHeardAndLogged) {
    Read();
    AnswerInput(4, GoodInput);
    Prompts.ThrowOnError = true;
    Window.edInpMin->setText("4");
    Window.edInpMax->setText("3");
    testing::internal::CaptureStderr();
    Window.btnSetInputRange->click();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("zentrix: the box could not be shown"), std::string::npos) << said;
    ExpectStatus("the box could not be shown", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Transactions, OneRequestIsOnTheLineAtATimeAndTheLastChoiceWins) {
    Read();
    // Three range changes before the read is answered: only the last one will leave.
    Window.EnableInputControls();
    Window.cmbInpRanges->setCurrentIndex(1);
    Window.cmbInpRanges->setCurrentIndex(2);
    Window.cmbInpRanges->setCurrentIndex(3);
    EXPECT_TRUE(Sent().empty()) << "nothing leaves while the read awaits its answer";
    EXPECT_EQ(StatusText(), "Reading range...") << "the status speaks of the request under way";
    AnswerInput(4, GoodInput);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x06, 0x10, 0xFC, 0x03})) << "range 3, once";
    ExpectStatus("Changing input range...", clBlack);

    // A waiting request leaves when the one on the line times out, with its own time-out.
    Window.btnGetPermOutRange->click();
    EXPECT_TRUE(Sent().empty());
    // The range change times out after its 4070 ms. The queued output read waits out the 2035 ms
    // of that error before leaving.
    Clock.Advance(4070ms);
    EXPECT_EQ(Prompts.Beeps, 1) << "No response ! for the range change";
    EXPECT_TRUE(Sent().empty()) << "not while the error is read";
    Clock.Advance(2035ms);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x14, 0x03}));
    ExpectStatus("Reading range...", clBlack);
    Clock.Advance(4015ms);
    EXPECT_EQ(Prompts.Beeps, 1) << "the read's own 73 ticks run from its send";

    // A closed port drops what waits.
    Window.btnGetPermInpRange->click();
    Window.ComPort->SetOpen(false);
    EXPECT_EQ(Window.Requests().Waiting(), 0u);
    EXPECT_FALSE(Window.Requests().Awaiting());
}

TEST_F(Transactions, OtherTriggersNeverTouchTheStatusLine) {
    Read();
    // A trigger number that differs from the time-out trigger must be ignored by the status logic.
    Window.ComPortTriggerTimer(Window.ComPort,
                               static_cast<quint16>(Window.Engine->TimeoutTrigger() + 77));
    EXPECT_EQ(StatusText(), "Reading range...");
    Clock.Advance(500ms); // the lamps' triggers fire meanwhile
    EXPECT_EQ(StatusText(), "Reading range...");
}

// Opening the port again, after readying the dialog to answer "COM1", closes and reopens it.
TEST_F(Transactions, ChoosingTheOpenPortAgainReopensIt) {
    const quint16 before = Window.Engine->TimeoutTrigger();
    const auto slept = Clock.Slept();
    // Readies the port dialog's answer; the status-bar double-click then opens the dialog.
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_TRUE(Window.ComPort->Open());
    EXPECT_NE(Window.Engine->TimeoutTrigger(), before) << "a fresh trigger";
    EXPECT_EQ(Clock.Slept() - slept, 1000ms);
    ExpectStatus("COM port opened.", clBlack);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x21, 0x00, 0x03})) << "the module's CAL/RUN, as at start";
    Answer({0x21, 0x00});
    Read();
    AnswerInput(4, GoodInput);
    EXPECT_EQ(StatusText(), "Success.");
}

TEST_F(Transactions, AnotherPortShowsNothingOfThePreviousModule) {
    // Captures the texts the window shows before any module has been read, so the test can check
    // that the new port brings them back.
    const QString range = Window.pnlPermInpRange->text();
    const QString temperature = Window.pnlTemp->text();
    const QString minimum = Window.edInpMin->text();
    Read();
    AnswerInput(4, GoodInput);
    Window.btnGetPermOutRange->click();
    Sent();
    // This output answer sets values, such as the invert box, that must not survive the change of
    // port.
    AnswerOutput(20, {1, 1, 1, 3000, 60000, 1, 3, 1, 4.0f, 20.0f, 3277, 30.0f, 23.0f, 0});
    ASSERT_TRUE(Window.btnSetInputRange->isEnabled());
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(Window.pnlPermInpRange->text(), range);
    EXPECT_EQ(Window.pnlTemp->text(), temperature);
    EXPECT_EQ(Window.edInpMin->text(), minimum);
    EXPECT_EQ(Window.lvInpCalStat->SubItem(5, 0), "N/A");
    EXPECT_FALSE(Window.cbInvertOut->isChecked());
    // S cannot program this module with the last one's values until it has been read.
    EXPECT_FALSE(Window.btnSetInputRange->isEnabled());
    EXPECT_FALSE(Window.btnSetOutRange->isEnabled());
    EXPECT_FALSE(Window.cmbInpRanges->isEnabled());
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x21, 0x00, 0x03})) << "nothing else is sent";
}

TEST_F(Transactions, AnotherPortIsAskedWithRunAndShowsRunUntilItAnswers) {
    Read();
    // The read's answer reports CAL, so the switch turns on before the port changes.
    InputRangeStatus cal = GoodInput;
    cal.CalMode = 1; // this module reports CAL
    AnswerInput(4, cal);
    ASSERT_TRUE(Window.calSwitch->On());
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x21, 0x00, 0x03})) << "the query carries RUN";
    EXPECT_FALSE(Window.calSwitch->On());
    // The CAL/RUN query goes unanswered past its deadline, and the switch stays at RUN.
    Clock.Advance(4070ms);
    EXPECT_FALSE(Window.calSwitch->On()) << "a silent module leaves the switch at RUN";
}

TEST_F(Transactions, ARangeTheSwitchesDoNotMatchIsSaidInWords) {
    Read();
    InputRangeStatus wrong = GoodInput;
    // A RangeOk of 0 makes the range panel's accessible description say in words that SW1 does not
    // match. A good answer empties it again.
    wrong.RangeOk = 0;
    AnswerInput(4, wrong);
    EXPECT_TRUE(Window.pnlPermInpRange->accessibleDescription().contains("SW1 is not set"));
    Clock.Advance(440ms);
    Read();
    AnswerInput(4, GoodInput);
    EXPECT_TRUE(Window.pnlPermInpRange->accessibleDescription().isEmpty());
}

TEST_F(Transactions, ThePortDialogHasTheOpenPortChosen) {
    PtyPair other;
    // Links com3 to a second pseudo-terminal, so the window can be moved to COM3.
    std::filesystem::create_symlink(other.SlavePath(), Pty.LinkFolder() / "com3");
    AnswerPortDialog("COM3");
    Window.sbMainPanels0DblClick(Window.sbMain);
    ASSERT_EQ(Window.ComPort->ComNumber(), 3);
    int chosen = 0;
    // A zero-delay timer runs inside the modal dialog's own loop. It reads the preselected number
    // and cancels the dialog.
    QTimer::singleShot(0, [&chosen] {
        auto* dialog = qobject_cast<TfrmComSelect*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        chosen = dialog->SelectedPortNumber();
        dialog->btnCancel->click();
    });
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(chosen, 3) << "OK alone keeps the module on its port";
}

TEST_F(Transactions, ACalibrationUsesThePointsOfTheRangeItNames) {
    // Full mode, then a read of the programmed range ±10 V, followed by a switch of the active
    // range to ±5 V.
    Window.EnterFullMode();
    Read();
    AnswerInput(4, GoodInput); // ±10 V programmed and active
    Clock.Advance(440ms);
    Window.cmbInpRanges->setCurrentIndex(4); // ±5 V active
    Sent();
    InputRangeStatus five = GoodInput;
    five.RangeCode = 4;
    AnswerInput(6, five);
    Clock.Advance(440ms);
    // Reading the programmed range again must leave the list at the active ±5 V, so the full-scale
    // field shows 5.000.
    Read(); // the programmed range, ±10 V, is read again
    AnswerInput(4, GoodInput);
    EXPECT_EQ(Window.cmbInpRanges->currentIndex(), 4);
    EXPECT_EQ(Window.beInpFull->text(), "5.000") << "the full scale of the range in the list";
    Clock.Advance(440ms);
    Window.beInpFull->Button()->click();
    // The calibration frame names range 4 with a 5.0 full scale, taken from the list rather than
    // from the programmed ±10 V.
    EXPECT_EQ(Sent(), Built({.Code = cmdCalInputFull, .Range = 4, .FullScale = 5.0f}));
}

TEST_F(Transactions, TheToolkitVersionOutlivesAReopenOfTheSamePort) {
    Read();
    AnswerInput(4, GoodInput);
    Window.btnSetInputRange->click();
    Sent();
    // The refusal's version frame is held while "Failed." is shown, and a reopen of COM1 follows
    // at once.
    AnswerInput(7, InputRangeStatus{}); // refused: the version waits while "Failed." is read
    ExpectStatus("Failed.", clRed);
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    ASSERT_TRUE(Window.ComPort->Open());
    // The held version goes out first on the reopened port. The CAL/RUN query follows only after
    // the version is answered.
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x33, 0xAB, 0x03})) << "the programming's version, once";
    Answer({0x33, 0x01});
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x21, 0x00, 0x03}));
}

TEST_F(Transactions, CancellingTheDialogLeavesTheOpenPort) {
    QStringList listed;
    // An empty choice acts as Cancel. The list handed back shows which ports the dialog offered.
    AnswerPortDialog(QString(), &listed);
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_TRUE(listed.contains("COM1")) << "the port this program has open is listed";
    EXPECT_TRUE(Window.ComPort->Open());
    ExpectStatus("COM port opened.", clBlack);
}

TEST_F(Transactions, APortHeldElsewhereIsRefusedWithItsReason) {
    Window.ClosePort();
    // An exclusive flock on the device stands in for another program holding it. The lock is
    // released only after the dialog has run.
    const int held = open(Pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    QStringList listed;
    AnswerPortDialog("COM1", &listed);
    Window.sbMainPanels0DblClick(Window.sbMain);
    close(held);
    EXPECT_TRUE(listed.contains("COM1")) << "a busy port is listed";
    EXPECT_FALSE(Window.ComPort->Open());
    // Exactly one error box appears, naming the port, its path and the reason the open failed.
    ASSERT_EQ(Prompts.Errors.size(), 1);
    EXPECT_TRUE(Prompts.Errors[0].startsWith("Cannot open COM1 (" +
                                             QString::fromStdString(Pty.SlavePath()) + ")"));
    EXPECT_TRUE(Prompts.Errors[0].contains("in use by another program"));
    EXPECT_EQ(Window.sbMain->PanelText(0), "COM1,9600,N,8,1") << "panel 0 keeps its text";
    ExpectStatus("No COM port !", clRed);
    Window.btnGetPermInpRange->click();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Transactions, AStuckLineRefusesTheRequestInsteadOfEndingTheProgram) {
    // A backlog the device does not take and the driver cannot queue any more of.
    const Bytes backlog(1, 0x41);
    std::size_t queued = 0;
    try {
        for (; queued < 1000000; ++queued) {
            Window.ComPort->WriteBlock(backlog.data(), 1);
        }
    } catch (const ComPortError&) {
    }
    Window.btnGetPermInpRange->click();
    ExpectStatus("Transmit queue full !", clRed);
    EXPECT_EQ(Prompts.Beeps, 1);
    // All of the backlog can be read back, and nothing follows it, so the refused read added no
    // bytes.
    EXPECT_EQ(Pty.ReadExactly(queued, 10000).size(), queued);
    EXPECT_TRUE(Pty.ReadAvailable(100).empty()) << "the refused request queued nothing";
    // Once the error has cleared, a read goes out normally, so the port was not left unusable.
    Clock.Advance(2035ms);
    Read();
}

TEST_F(Transactions, AnswersAreHandledWhileAModalBoxRunsItsLoop) {
    Read();
    QString seenInsideTheBox;
    // A zero-delay timer fires inside box.exec(), so the answer is fed while the modal loop runs
    // and must be handled there.
    QTimer::singleShot(0, [&] {
        AnswerInput(4, GoodInput);
        seenInsideTheBox = StatusText();
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    QMessageBox box(QMessageBox::Information, "Information", "modal", QMessageBox::Ok);
    box.exec();
    EXPECT_EQ(seenInsideTheBox, "Success.");
}

TEST_F(Transactions, ALostDeviceLeavesNoComPortUntilThePortIsChosenAgain) {
    // The line dies before the event loop has noticed: the request's own write finds it gone,
    // and the request ends there rather than the program.
    Pty.CloseMaster();
    Window.btnGetPermInpRange->click();
    EXPECT_FALSE(Window.ComPort->Open());
    ExpectStatus("No COM port !", clRed);
    EXPECT_EQ(Window.Engine->TimeoutTrigger(), 0) << "the closed port's trigger names nothing";
    Clock.Advance(10s);
    EXPECT_EQ(StatusText(), "No COM port !") << "no time-out after the loss";
    EXPECT_EQ(Window.sbMain->PanelText(0), "COM1,9600,N,8,1");
    Window.btnGetPermInpRange->click();
    EXPECT_EQ(StatusText(), "No COM port !");

    // The adapter is plugged in again: COM1 names a line once more.
    PtyPair again;
    std::filesystem::remove(Pty.LinkFolder() / "com1");
    std::filesystem::create_symlink(again.SlavePath(), Pty.LinkFolder() / "com1");
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    ASSERT_EQ(again.ReadAvailable(50), (Bytes{0x02, 0x21, 0x00, 0x03}));
    // Answers the new line's CAL/RUN query with RUN. ProcessEventsFor(40) lets the window's event
    // loop read it.
    again.Write(EncodeFrame(Bytes{0x21, 0x00}.data(), 2));
    ProcessEventsFor(40);
    Window.btnGetPermInpRange->click();
    ASSERT_EQ(again.ReadAvailable(50), (Bytes{0x02, 0x04, 0x03}));
    again.Write(EncodeFrame(Bytes{0x04, 0x01, 0x05, 0x01}.data(), 4));
    ProcessEventsFor(40);
    EXPECT_EQ(StatusText(), "Success.");
}

TEST_F(Transactions, ClosingTheWindowReleasesThePortAtOnce) {
    // Counts the entries in the lock folder; the open port holds one.
    const auto locks = [this] {
        int count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(Pty.LockFolder())) {
            ++count;
        }
        return count;
    };
    ASSERT_EQ(locks(), 1) << "the open port's lock";
    const auto slept = Clock.Slept();
    Window.close();
    EXPECT_FALSE(Window.ComPort->Open());
    EXPECT_EQ(locks(), 0) << "no lock left behind";
    EXPECT_EQ(Clock.Slept() - slept, 500ms) << "only the module's settle time";
    // A second ComPort on the same link and lock folders opens COM1, which proves the closed
    // window released the lock.
    ComPort other(Clock, PortNamespace(Pty.LinkFolder(), Pty.LockFolder()));
    other.SetComNumber(1);
    ASSERT_NO_THROW(other.SetOpen(true));
    EXPECT_TRUE(other.Open()) << "another program has the port";
}

// The switch request sets no status text, and its 0x20 answer must also cancel its time-out.
TEST_F(Transactions, AnAnswerWithoutStatusTextLeavesNoTimeOutArmed) {
    Window.calSwitch->setEnabled(true);
    Window.calSwitchClick(Window.calSwitch);
    Sent();
    Answer({0x20, 0x01});
    Clock.Advance(5s);
    EXPECT_TRUE(StatusText().isEmpty()) << "no No response !";
    EXPECT_EQ(Prompts.Beeps, 0);
}

class NoPort : public WindowFixture {
protected:
    // Starts with no port, so the tests see the start-up warning and the requests refused without
    // a port.
    void SetUp() override { StartWithoutPort(); }
};

TEST_F(NoPort, StartUpBeepsAndSaysSoBeforeTheWindowAppears) {
    // The beep comes before the information box, and both appear before the window is ready.
    EXPECT_EQ(
        Prompts.Events,
        QStringList({"beep", "info: No COM port defined. Program will not communicate with the "
                             "unit."}));
    EXPECT_FALSE(Window.ComPort->Open());
    EXPECT_TRUE(StatusText().isEmpty());
    EXPECT_TRUE(Window.FormReady);
    EXPECT_FALSE(Window.cmbInpRanges->isEnabled());
}

TEST_F(NoPort, RequestsAreNotSentAndNoTimeOutComes) {
    Window.btnGetPermInpRange->click();
    EXPECT_EQ(StatusText(), "No COM port !");
    EXPECT_EQ(StatusColor(), clRed);
    Clock.Advance(10s);
    EXPECT_EQ(StatusText(), "No COM port !");
    EXPECT_EQ(Prompts.Beeps, 1) << "only start-up's";
    // Cancelling the dialog keeps the window without a port, so the status is unchanged.
    AnswerPortDialog(QString());
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(StatusText(), "No COM port !");
}

TEST_F(NoPort, APortChosenLaterWorks) {
    AnswerPortDialog("COM1");
    Window.sbMainPanels0DblClick(Window.sbMain);
    EXPECT_EQ(StatusText(), "COM port opened.");
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x21, 0x00, 0x03}));
    Answer({0x21, 0x00});
    Window.btnGetPermInpRange->click();
    EXPECT_EQ(Sent(), (Bytes{0x02, 0x04, 0x03}));
}

// Bare fixture so that a test can write to the device before the window starts.
class FreshStart : public WindowFixture {};

TEST_F(FreshStart, BytesWaitingBeforeThePortOpensAnswerNothing) {
    // A late version answer of an earlier run still sits in the device.
    const Bytes stale = EncodeFrame(Bytes{0x30, 'o', 'l', 'd'}.data(), 4);
    // The stale version frame waits in the device before the window opens the port. It must not
    // reach panel 1 or be paired with the start-up query.
    Pty.Write(stale);
    StartWithPort(false);
    EXPECT_EQ(StartupQuery, (Bytes{0x02, 0x21, 0x00, 0x03}));
    Answer({0x21, 0x01});
    EXPECT_TRUE(Window.sbMain->PanelText(1).isEmpty());
    EXPECT_TRUE(Window.calSwitch->On()) << "the module's own answer was taken";
}

TEST_F(FreshStart, ARefusedLinkFolderIsSaidOnceBeforeThePortDialog) {
    ::chmod(Pty.LinkFolder().c_str(), 0777);
    int saidBeforeDialog = -1;
    // Runs inside the dialog's modal loop, so it counts the boxes shown before the dialog appeared
    // and then closes the dialog.
    QTimer::singleShot(0, [&] {
        saidBeforeDialog = static_cast<int>(Prompts.Infos.size());
        static_cast<QDialog*>(QApplication::activeModalWidget())->reject();
    });
    Window.show();
    EXPECT_EQ(saidBeforeDialog, 1);
    ASSERT_FALSE(Prompts.Infos.isEmpty());
    const QString folder = QString::fromStdString(Pty.LinkFolder().string());
    EXPECT_EQ(Prompts.Infos.first(), "The port links in " + folder + " are not used: " + folder +
                                         " can be written by others (mode 0777). Fix: chmod 700 " +
                                         folder +
                                         ". Until then, COM numbers follow the built-in "
                                         "table (COM1-16 /dev/ttyS0-15, COM17-32 "
                                         "/dev/ttyUSB0-15, COM33-48 /dev/ttyACM0-15).");
    AnswerPortDialog(QString());
    Window.sbMainPanels0DblClick(Window.sbMain);
    // The folder warning is not repeated when the dialog opens again. The second box is the
    // no-port notice from start-up.
    EXPECT_EQ(Prompts.Infos.size(), 2) << "once per run, then the no-port box of start-up";
}

TEST(PortDialog, ListsPresentPortsInOrderAndReadsTheNumber) {
    PtyPair three(3);
    std::filesystem::create_symlink(three.SlavePath(), three.LinkFolder() / "com12");
    // A link pointing to a device that does not exist, which the dialog must leave out.
    std::filesystem::create_symlink("/dev/zx-gone", three.LinkFolder() / "com5");
    PtyPair other(1);
    std::filesystem::create_symlink(other.SlavePath(), three.LinkFolder() / "com1");
    const PortNamespace ports(three.LinkFolder());
    TfrmComSelect dialog(ports);
    QStringList entries;
    for (int i = 0; i < dialog.cbComPorts->count(); ++i) {
        entries << dialog.cbComPorts->itemText(i);
    }
    // Whatever real ports this machine has (COM1-48) may be listed too; ours must be in order.
    EXPECT_TRUE(entries.indexOf("COM1") < entries.indexOf("COM3"));
    EXPECT_TRUE(entries.indexOf("COM3") < entries.indexOf("COM12"));
    EXPECT_FALSE(entries.contains("COM5"));
    EXPECT_EQ(dialog.cbComPorts->currentIndex(), 0);
    EXPECT_EQ(dialog.windowTitle(), "Select COM Port");
    EXPECT_EQ(dialog.size(), QSize(258, 119));
    dialog.cbComPorts->setCurrentIndex(entries.indexOf("COM12"));
    EXPECT_EQ(dialog.SelectedPortNumber(), 12);
    EXPECT_EQ(dialog.btnOk->text(), "&OK");
    EXPECT_FALSE(dialog.btnOk->isDefault());
}

TEST(PortDialog, ItsFocusIsFramedFromTheStart) {
    PtyPair pty;
    const PortNamespace ports(pty.LinkFolder(), pty.LockFolder());
    TfrmComSelect dialog(ports);
    ShowActive(dialog);
    // Skips the test when no keyboard focus arrives within 2000 ms, because the frame comparison
    // needs focus.
    if (!WaitUntil([&] { return dialog.cbComPorts->hasFocus(); }, 2000)) {
        GTEST_SKIP() << "the display server gave the dialog no keyboard (a Wayland compositor "
                        "decides that itself)";
    }
    // Image of the list while it holds focus. Moving focus away must change it, which shows a
    // focus frame was drawn from the start.
    const QImage framed = dialog.cbComPorts->grab().toImage();
    dialog.btnOk->setFocus();
    EXPECT_NE(dialog.cbComPorts->grab().toImage(), framed) << "no focus frame when it opened";
}

TEST(PortDialog, OkOnAnEmptyListCountsAsCancel) {
    FakeClock clock;
    FakePrompts prompts;
    // A link folder that does not exist gives the window no link-based ports.
    TfrmMain window(clock, PortNamespace("/nonexistent/zx-ports"), prompts);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmComSelect*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cbComPorts->clear(); // as on a machine with no serial port at all
        dialog->btnOk->click();
    });
    // 77 is a marker: an unchanged number shows the dialog set no port, and the result matches a
    // cancel.
    int number = 77;
    EXPECT_EQ(window.RunPortDialog(number), 2);
    EXPECT_EQ(number, 77);
}

} // namespace
} // namespace zx::test
