#pragma once

#include "CalibrationEdit.h"
#include "Catalogue.h"
#include "CodeSpinEdit.h"
#include "ComPort.h"
#include "DataPacket.h"
#include "FrameCodec.h"
#include "GroupBox.h"
#include "InputSection.h"
#include "Lamp.h"
#include "LightControl.h"
#include "LinkEngine.h"
#include "MainFace.h"
#include "NumberEdit.h"
#include "OutputSection.h"
#include "RangeList.h"
#include "RequestQueue.h"
#include "SectionLine.h"
#include "Shape.h"
#include "StatusLine.h"
#include "StatusList.h"
#include "StatusPanels.h"
#include "ToggleSwitch.h"
#include "UserPrompts.h"
#include "ValueLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QScrollArea;

namespace zx {

class BenchDesk;

// Modifier and mouse-button states at a key press, as the full-mode chord sees them.
enum ShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
    ssMeta = 1u << 7, // the Windows/Super key: not part of the chord
};
using TShiftState = unsigned;

// The status panels' double-click tasks from the keyboard: choosing the port (panel 0) and
// reading the module's version (panel 1).
inline constexpr auto PortShortcut = Qt::CTRL | Qt::Key_P;
inline constexpr auto VersionShortcut = Qt::CTRL | Qt::Key_I;
// The chord on the Read button (programmed input) that offers full mode.
inline constexpr int FullModeKey = Qt::Key_F11;
inline constexpr TShiftState FullModeShift = ssCtrl | ssAlt | ssShift;

// One line of the keys the window answers to: the keys as the desktop writes them, where they
// work, and what they do.
struct KeyHelp {
    QKeySequence Keys;
    QString Where; // empty: anywhere in the window
    QString What;
};

inline const QString MainTitle =
    QStringLiteral("Zentrix Configuration & Calibration V1.71 - Halvorn");

// The main window. Its handlers keep their names; the Input and Output groups' behaviour lives
// in InputSection and OutputSection, the live reading, files and checks in BenchDesk, and the
// window itself keeps the line, the status line, the port, the mode and which controls are
// usable when.
class TfrmMain : public QWidget, public MainFace, public LinkEngine::Client {
    Q_OBJECT
public:
    TfrmMain(DriverClock& clock, PortNamespace ports, UserPrompts& prompts,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    UserPrompts& Prompts() const { return Prompts_; }
    DriverClock& Clock() const { return Clock_; }
    const PortNamespace& Ports() const { return ComPort->Ports(); }

    // ---- Frame codec -------------------------------------------------------------------------
    FrameCodec Codec;
    void BeginRequest(quint8 code) { Codec.BeginRequest(code); }
    void PutRaw(quint8 b) { Codec.PutRaw(b); }
    void PutEscaped(quint8 b) { Codec.PutEscaped(b); }
    void PutByte(unsigned value) { Codec.PutByte(value); }
    void PutWord(quint16 value) { Codec.PutWord(value); }
    void PutLong(float value) { Codec.PutLong(value); }
    quint8 Unescape(std::size_t count) { return Codec.Unescape(count); }
    quint8 GetByte() { return Codec.GetByte(); }
    quint16 GetWord() { return Codec.GetWord(); }
    float GetSingle() { return Codec.GetSingle(); }

    // ---- Components (the controls are the MainFace's) ----------------------------------------
    zx::ComPort* ComPort = nullptr;
    zx::DataPacket* DataPacket = nullptr;
    zx::LightControl* LightControl = nullptr;
    zx::LinkEngine* Engine = nullptr;
    // The live reading, configuration files, test points, certificates and the keys.
    zx::BenchDesk* Bench = nullptr;
    QAction* actLive = nullptr;
    QAction* actMeter = nullptr;
    QAction* actOpenFile = nullptr;
    QAction* actSaveFile = nullptr;
    QAction* actKeys = nullptr;

    // ---- The groups and the flags ----------------------------------------------------------
private:
    class Line;
    std::unique_ptr<Line> Line_; // what the groups see of the window

public:
    InputSection Input;
    OutputSection Output;
    bool FormReady = false;
    bool& InputEventsArmed = Input.EventsArmed;
    bool& OutputEventsArmed = Output.EventsArmed;
    bool FullMode = false;
    // Whether a full-mode change needs a reason (the station's policy, "signing": {"reasons":
    // true}).
    bool ReasonsRequired = false;
    // Asks the reason for a full-mode change where one is required; false when none was given.
    bool AskReason(const QString& change, const std::string& before);

    // ---- Application shell -------------------------------------------------------------------
    void FormShow(QObject* Sender);
    // The start-up sequence with its port step given: FormShow gives SelectPort, the port
    // dialog; harnesses that drive the window without a dialog give their own opening.
    void RunStartup(const std::function<bool()>& selectPort);
    // Another port, maybe another module: the window shows nothing of a module it has not
    // read. The fields go back to what start-up showed and the working controls wait for the
    // module's first status answer, as at start; full mode stays.
    void ForgetModule();
    void FormClose(QObject* Sender);
    bool SelectPort();
    // Once per run, before the port dialog: a link folder that is refused is said, with why
    // and the fix.
    void TellRefusedLinkFolder();
    int RunPortDialog(int& PortNumber);
    void sbMainPanels0DblClick(QObject* Sender);
    void DisableInputControls();
    void DisableOutputControls();
    void EnableInputControls();
    void EnableOutputControls();
    void EnterFullMode();
    void btnGetInpRangeKeyDown(QObject* Sender, int& Key, TShiftState Shift);
    // The keys the window really has: its actions and shortcuts as they are bound, and the
    // keys its controls take, from the constants those controls test. F1 shows this list.
    std::vector<KeyHelp> KeyList() const;

    // ---- Port connection -------------------------------------------------------------------
    // The display time of a message; the engine keeps the response time-out on a trigger of
    // its own, so that neither cuts the other short.
    quint16 DisplayTrigger = 0;
    void OpenPort(quint16 number);
    void ClosePort();

    // ---- Transaction engine and status line -------------------------------------------------
    // True when the request was written to the port, or waits for the one on the line.
    // choice names what the request sets, where a newer request may replace it.
    bool SendRequest(RequestQueue::Sets choice = RequestQueue::Sets::Nothing);
    const RequestQueue& Requests() const;
    void DataPacketPacket(QObject* Sender, const quint8* Data, int Size);
    void Dispatch(quint8 code);
    // The engine's outcomes, said on the status line.
    void Answered(std::uint8_t code, RequestQueue::Arrival how) override;
    void Leaving(const RequestQueue::Request& request) override;
    void NoResponse(const RequestQueue::Request& request) override;
    void TransmitQueueFull() override;
    bool HoldsLine() const override;
    void RecordFailed(const std::string& problem) override;
    void ShowStatus(const QString& text, StatusKind kind);
    void ComPortTriggerTimer(QObject* Sender, quint16 TriggerHandle);
    void ComPortDeviceLost(const QString& reason);
    // Every event handler runs guarded: what it throws ends up in HandlerFailed, not in an
    // abort.
    void HandlerFailed(const char* what);
    void RunGuarded(const std::function<void()>& handler);
    template <class F> struct GuardedHandler {
        TfrmMain* Window;
        F Handler;
        // Qt passes a handler as many of the signal's arguments as it takes.
        template <class... A, class = std::enable_if_t<std::is_invocable_v<const F&, A...>>>
        void operator()(A&&... args) const {
            Window->RunGuarded([&] { Handler(std::forward<A>(args)...); });
        }
    };
    template <class F> GuardedHandler<F> Guarded(F handler);

    // ---- Range catalogue displays -----------------------------------------------------------
    int& CurrentInputRange = Input.CurrentRange;
    void ShowInputRange(int code) { Input.ShowRange(code); }
    void ShowSwitchPattern(int code) { Input.ShowSwitches(code); }
    void ShowOutputRange(int code) { Output.ShowRange(code); }
    void ShowJumper(int code) { Output.ShowJumper(code); }

    // ---- Input section: the handlers, each the group's ---------------------------------------
    void FillInputRangeCombo() { Input.FillRangeList(); }
    void FillInputCalList() { Input.FillCalList(); }
    void ShowInputCalFlags(quint16 zero, quint16 full) { Input.ShowCalFlags(zero, full); }
    void ApplyActiveInputStatus() { Input.Apply(InputSection::View::Active); }
    void ApplyProgrammedInputStatus() { Input.Apply(InputSection::View::Programmed); }
    void ApplyInputStatus() { Input.Apply(InputSection::View::Both); }
    void ShowLiveInput(const InputRangeStatus& status) { Input.ShowLive(status); }
    bool InputLimitsInvalid() const { return Input.LimitsInvalid(); }
    void lvInpCalStatCustomDrawSubItem(StatusList* Sender, int row, int subItem, QColor& color) {
        Input.DrawCalCell(Sender, row, subItem, color);
    }
    void beInpZeroPropertiesButtonClick(QObject*) { Input.CalibrateZero(); }
    void beInpFullPropertiesButtonClick(QObject*) { Input.CalibrateFull(); }
    void btnGetPermInpRangeClick(QObject*) { Input.ReadProgrammed(); }
    void btnGetTempInpRangeClick(QObject*) { Input.ReadActive(); }
    void cmbInpRangesPropertiesEditValueChanged(QObject*) { Input.RangeChosen(); }
    void edInpMinExit(QObject*) { Input.MinLeft(); }
    void edInpMaxExit(QObject*) { Input.MaxLeft(); }
    void btnSetInputRangeClick(QObject*) { Input.Program(); }
    void mnuClearInCalClick(QObject*) { Input.ClearCalibration(); }

    // ---- Output section: the handlers, each the group's --------------------------------------
    void FillOutputRangeCombo() { Output.FillRangeList(); }
    void FillOutputCalList() { Output.FillCalList(); }
    void ShowOutputCalFlags(quint8 zero, quint8 full) { Output.ShowCalFlags(zero, full); }
    void ApplyActiveOutputStatus() { Output.Apply(OutputSection::View::Active); }
    void ApplyProgrammedOutputStatus() { Output.Apply(OutputSection::View::Programmed); }
    void ApplyOutputStatus() { Output.Apply(OutputSection::View::Both); }
    bool OutputLimitsInvalid() const { return Output.LimitsInvalid(); }
    void btnGetPermOutRangeClick(QObject*) { Output.ReadProgrammed(); }
    void btnGetTempOutRangeClick(QObject*) { Output.ReadActive(); }
    void cmbOutRangesPropertiesEditValueChanged(QObject*) { Output.RangeChosen(); }
    void seOutZeroPropertiesChange(QObject*) { Output.ZeroCodeChanged(); }
    void seOutFullPropertiesChange(QObject*) { Output.FullCodeChanged(); }
    void seOutZeroExit(QObject*) { Output.ZeroCodeLeft(); }
    void seOutFullExit(QObject*) { Output.FullCodeLeft(); }
    void edOutMinExit(QObject*) { Output.MinLeft(); }
    void edOutMaxExit(QObject*) { Output.MaxLeft(); }
    void btnOutZeroClick(QObject*) { Output.WriteZeroCode(); }
    void btnOutFullClick(QObject*) { Output.WriteFullCode(); }
    void btnSetOutRangeClick(QObject*) { Output.Program(); }
    void mnuClearOutCalClick(QObject*) { Output.ClearCalibration(); }

    // ---- General section -------------------------------------------------------------------
    void calSwitchClick(QObject* Sender);
    // Shows the module's reported mode on the switch and remembers it.
    void SetToggle(std::uint8_t calMode);
    void QueryCalMode();
    void ApplyCalMode();
    void sbMainPanels1DblClick(QObject* Sender);
    void RequestVersion();
    void ApplyVersion();
    void ApplyToolkitAck();

    // ---- Seams and helpers -------------------------------------------------------------------
    // Converts an edit's text for a request; on failure the box names the text and nullopt
    // tells the sender to send nothing.
    std::optional<float> EditValue(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void setVisible(bool visible) override;
    // Placed within a screen's free area, centred; where the window's fixed face does not fit
    // (a small screen, a large scale), its groups scroll and the status line stays in sight.
    void FitInto(const QRect& area);
    // The tag, operator and work order later records carry, shown in the title while in force.
    void SetRecordIdentity(Json identity);
    void Retitle();

private:
    void BuildLayout();
    void BindControls();
    void WireHandlers();
    void AddBenchActions();
    bool LineHeld() const;

    DriverClock& Clock_;
    UserPrompts& Prompts_;
    bool Shown_ = false;
    bool LinkFolderTold_ = false;
    QScrollArea* Scroll_ = nullptr;
    std::vector<QWidget*> TabChain_;
    QString ModuleVersion_; // the version text last read on this port
    StatusLine Status_;     // the status line's state between its messages
    // What start-up showed in the value fields, shown again when another port is opened.
    struct StartupFace {
        std::vector<std::pair<QLabel*, QPalette>> Labels;
        std::vector<QString> Texts;        // the labels' and then the edits' texts
        std::vector<QString> Descriptions; // the labels' descriptions
        std::vector<QLineEdit*> Edits;
        int ZeroCode = 0;
        int FullCode = 0;
        bool Invert = false;
    };
    StartupFace StartupFace_;
    std::uint8_t ReportedCalMode_ = 0;
};

template <class F> TfrmMain::GuardedHandler<F> TfrmMain::Guarded(F handler) {
    return {this, std::move(handler)};
}

} // namespace zx
