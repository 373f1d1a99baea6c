// Which controls are usable when, and the hidden chord that unlocks full mode.
#include "Said.h"
#include "TfrmMain.h"

namespace zx {

// Turns every input control off whatever the mode, including the full-mode ones; both disablers
// also turn calSwitch off.
void TfrmMain::DisableInputControls() {
    pnlTempInpReading->setEnabled(false);
    beInpZero->setEnabled(false);
    beInpFull->setEnabled(false);
    edInpMin->setEnabled(false);
    edInpMax->setEnabled(false);
    cmbInpRanges->setEnabled(false);
    btnGetTempInpRange->setEnabled(false);
    btnSetInputRange->setEnabled(false);
    lvInpCalStat->setEnabled(false);
    mnuClearInCal->setEnabled(false);
    calSwitch->setEnabled(false);
}

void TfrmMain::DisableOutputControls() {
    cmbOutRanges->setEnabled(false);
    btnGetTempOutRange->setEnabled(false);
    btnSetOutRange->setEnabled(false);
    seOutZero->setEnabled(false);
    seOutFull->setEnabled(false);
    btnOutZero->setEnabled(false);
    btnOutFull->setEnabled(false);
    pnlTempOut->setEnabled(false);
    edOutMin->setEnabled(false);
    edOutMax->setEnabled(false);
    cbInvertOut->setEnabled(false);
    lvOutCalStat->setEnabled(false);
    mnuClearOutCal->setEnabled(false);
    calSwitch->setEnabled(false);
}

// Range controls come on in any mode; the calibration points, the CAL switch and the clear menu
// come on only in full mode, else they keep their state.
void TfrmMain::EnableInputControls() {
    pnlTempInpReading->setEnabled(true);
    // The output group's range buttons follow the input: making an input range permanent also
    // makes the output range permanent.
    btnGetTempOutRange->setEnabled(true);
    btnSetOutRange->setEnabled(true);
    edInpMin->setEnabled(true);
    edInpMax->setEnabled(true);
    cmbInpRanges->setEnabled(true);
    btnGetTempInpRange->setEnabled(true);
    btnSetInputRange->setEnabled(true);
    lvInpCalStat->setEnabled(true);
    if (!FullMode) {
        return;
    }
    beInpZero->setEnabled(true);
    beInpFull->setEnabled(true);
    calSwitch->setEnabled(true);
    mnuClearInCal->setEnabled(true);
}

// Unlike the input, this leaves the output range buttons alone; EnableInputControls is what turns
// them on.
void TfrmMain::EnableOutputControls() {
    cmbOutRanges->setEnabled(true);
    pnlTempOut->setEnabled(true);
    edOutMin->setEnabled(true);
    edOutMax->setEnabled(true);
    cbInvertOut->setEnabled(true);
    lvOutCalStat->setEnabled(true);
    if (!FullMode) {
        return;
    }
    seOutZero->setEnabled(true);
    seOutFull->setEnabled(true);
    btnOutZero->setEnabled(true);
    btnOutFull->setEnabled(true);
    mnuClearOutCal->setEnabled(true);
    calSwitch->setEnabled(true);
}

// Retitle runs after the flag is set, so the title can show the new mode.
void TfrmMain::EnterFullMode() {
    FullMode = true;
    Retitle();
}

void TfrmMain::btnGetInpRangeKeyDown(QObject*, int& Key, TShiftState Shift) {
    // Only the exact chord acts, and only while not yet in full mode; any other key passes
    // untouched.
    if (Shift != FullModeShift || Key != FullModeKey || FullMode) {
        return;
    }
    Prompts_.Beep();
    if (Prompts_.Confirm(this,
                         Said("TfrmMain", QStringLiteral("Do you want to switch to full mode?")))) {
        EnterFullMode();
        // The key is consumed only when the switch is confirmed; after a refusal it goes on as
        // pressed.
        Key = 0;
    }
}

} // namespace zx
