// The General group: CAL/RUN, temperatures, the version text and the toolkit version.
#include "TfrmMain.h"

#include "Catalogue.h"
#include "NumberText.h"
#include "Said.h"

#include <utility>

namespace zx {

void TfrmMain::SetToggle(std::uint8_t calMode) {
    // Any non-zero mode shows as CAL; the switch itself only ever sends 0 or 1.
    ReportedCalMode_ = calMode;
    calSwitch->SetOn(calMode != 0);
}

std::optional<float> TfrmMain::EditValue(const QString& text) {
    const SingleConversion value = TextToSingle(text.toStdString());
    if (!value.Ok) {
        Prompts_.Error(this, Said("TfrmMain", value.Message()));
        return std::nullopt;
    }
    return value.Value;
}

bool TfrmMain::AskReason(const QString& change, const std::string& before) {
    if (!FullMode || !ReasonsRequired) {
        return true;
    }
    const QStringList usual = {Said("Bench", QStringLiteral("Scheduled calibration")),
                               Said("Bench", QStringLiteral("Out of tolerance as found")),
                               Said("Bench", QStringLiteral("After repair")),
                               Said("Bench", QStringLiteral("New range for the application")),
                               Said("Bench", QStringLiteral("Correcting an earlier change"))};
    const QString reason = Prompts_.Reason(
        this, Said("Bench", QStringLiteral("Reason for the change")), change, usual);
    if (reason.isEmpty()) {
        return false; // no reason, no change: nothing goes on the line
    }
    Engine->SetNextWhy(reason.toStdString(), before);
    return true;
}

void TfrmMain::calSwitchClick(QObject*) {
    const bool cal = calSwitch->On();
    if (!AskReason(cal ? Said("Bench", QStringLiteral("Switch the module to CAL"))
                       : Said("Bench", QStringLiteral("Switch the module to RUN")),
                   Json{{"mode", ReportedCalMode_ != 0 ? "CAL" : "RUN"}}.dump())) {
        SetToggle(ReportedCalMode_); // the switch goes back to what the module said last
        return;
    }
    BuildRequest(Codec,
                 {.Code = cmdSetCalMode, .Value = static_cast<quint8>(calSwitch->On() ? 1 : 0)});
    SendRequest();
}

void TfrmMain::QueryCalMode() {
    BuildRequest(Codec,
                 {.Code = cmdQueryCalMode, .Value = static_cast<quint8>(calSwitch->On() ? 1 : 0)});
    SendRequest();
}

void TfrmMain::ApplyCalMode() {
    SetToggle(ReadCalMode(Codec));
}

void TfrmMain::sbMainPanels1DblClick(QObject*) {
    RequestVersion();
}

void TfrmMain::RequestVersion() {
    ShowStatus(QStringLiteral("Reading version..."), Busy);
    BuildRequest(Codec, {.Code = cmdReadVersion});
    SendRequest();
}

void TfrmMain::ApplyVersion() {
    const std::string text = ReadVersionText(Codec);
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (!ModuleVersion_.isEmpty() && shown != ModuleVersion_) {
        // Another module on the same cable: its changes are not the last tag's.
        SetRecordIdentity(Json::object());
    }
    ModuleVersion_ = shown;
    sbMain->SetPanelText(1, shown);
    ShowStatus(QStringLiteral("Success."), Success);
}

void TfrmMain::ApplyToolkitAck() {
    if (ReadToolkitAck(Codec) != 0) {
        // Where the programming's own "Success." was said, this one is only shown: one outcome
        // heard per programming. After a refused programming it is said, so that the last
        // outcome heard is the one the status line shows last.
        const auto unsaid = Status_.UnsaidWhile(Status_.Unsaid() ||
                                                sbMain->SaidText(2) == QStringLiteral("Success."));
        ShowStatus(QStringLiteral("Success."), Success);
    } else {
        ShowStatus(QStringLiteral("Error occured while performing the operation !"), Error);
    }
}

} // namespace zx
