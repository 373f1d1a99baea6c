/*
 * Builds and runs the bench program's main window. Its controls are made from the rows of
 * MainLayout, then found again by name into typed members, then connected to their handlers. The
 * serial port, packet reader, lamp control and link engine are built first, so the handlers can be
 * wired to them. The Input and Output groups reach the window only through the nested Line
 * adapter. On the first show the start-up sequence runs and the window is fitted to its screen,
 * scrolling its groups on a small one; the bench actions supply the keys KeyList lists and the
 * window's context menu.
 */
#include "TfrmMain.h"

#include "Accessible.h"
#include "AppIcon.h"
#include "BenchDesk.h"
#include "Hints.h"
#include "HouseLook.h"
#include "Layout.h"
#include "PlantRecords.h"
#include "Said.h"
#include "ScreenFit.h"
#include "SectionText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace zx {
namespace {

// Columns come as "caption:width:align" parts joined by "|": "State:60:C|Zero:50" gives a centred
// column 60 wide and a left-aligned one 50 wide. A missing width gives 0, and any align other than
// "C" is left.
std::vector<StatusList::Column> ParseColumns(const QString& text) {
    std::vector<StatusList::Column> columns;
    for (const QString& part : text.split(QLatin1Char('|'))) {
        const QStringList f = part.split(QLatin1Char(':'));
        columns.push_back({Said("Layout", f.value(0)), f.value(1).toInt(),
                           f.value(2) == QLatin1String("C") ? Qt::AlignHCenter : Qt::AlignLeft});
    }
    return columns;
}

// Makes one widget per row kind as a child of parent; BuildLayout then sets the row's name,
// geometry and texts.
QWidget* CreateControl(const LayoutRow& row, QWidget* parent) {
    // Captions in the technician's language; the English ones are the layout's own.
    const QString caption = Said("Layout", QString::fromUtf8(row.Caption));
    switch (row.Kind) {
    case ControlKind::Strip:
    case ControlKind::Container:
        return new Container(parent);
    case ControlKind::Separator:
        return new Bevel(parent);
    case ControlKind::Group:
        return new GroupBox(caption, parent);
    case ControlKind::StatusBar:
        // Three panels of these widths; panels 0 and 1 take the double-clicks and shortcuts that
        // WireHandlers connects.
        return new StatusPanels({94, 261, 150}, parent);
    case ControlKind::Label:
    case ControlKind::UnitLabel: {
        auto* label = new QLabel(caption, parent);
        // Plain text, so a caption is never read as markup.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::ValueLabel:
        return new ValueLabel(parent);
    case ControlKind::Button:
        return new QPushButton(caption, parent);
    case ControlKind::RangeList:
        return new RangeList(parent);
    case ControlKind::NumberEdit:
        return new NumberEdit(parent);
    case ControlKind::CalibrationEdit:
        return new CalibrationEdit(parent);
    case ControlKind::CodeSpinEdit:
        return new CodeSpinEdit(parent);
    case ControlKind::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlKind::StatusList: {
        auto* list = new StatusList(parent);
        list->SetColumns(ParseColumns(QString::fromUtf8(row.Extra)));
        return list;
    }
    case ControlKind::ShapeRect:
    case ControlKind::ShapeCircle:
        // The colour is parsed from the row's Extra text as a colour name.
        return new Shape(row.Kind == ControlKind::ShapeCircle ? Shape::Kind::Circle
                                                              : Shape::Kind::Rectangle,
                         QColor(QString::fromUtf8(row.Extra)), parent);
    case ControlKind::Toggle: {
        auto* toggle = new ToggleSwitch(parent);
        toggle->SetTexts(QStringLiteral("CAL"), QStringLiteral("RUN"));
        toggle->SetColors(clRed, clLime);
        return toggle;
    }
    case ControlKind::Lamp:
        return new Lamp(parent);
    }
    // Reached only for a kind outside the switch.
    return nullptr;
}

} // namespace

// What the Input and Output groups see of the window: the line, the status line, the
// technician, and the window-wide things their answers report.
class TfrmMain::Line final : public SectionLine {
public:
    // Holds a reference: the Line lives in the window's Line_ and is destroyed with it.
    explicit Line(TfrmMain& w) : W_(w) {}
    FrameCodec& Frame() override { return W_.Codec; }
    bool Send(RequestQueue::Sets choice) override { return W_.SendRequest(choice); }
    const RequestQueue& Waiting() const override { return W_.Requests(); }
    void Say(const QString& text, StatusKind kind) override { W_.ShowStatus(text, kind); }
    std::optional<float> Value(const QString& text) override { return W_.EditValue(text); }
    UserPrompts& Technician() override { return W_.Prompts(); }
    QWidget* Window() override { return &W_; }
    // FormReady becomes true only at the end of RunStartup, and ForgetModule leaves it as it is.
    bool Ready() const override { return W_.FormReady; }
    bool ReadingSteady() const override { return W_.Bench->LiveSteady(); }
    // The mode number goes to the CAL/RUN switch as it is.
    void ModeReported(std::uint8_t calMode) override { W_.SetToggle(calMode); }
    void TemperaturesReported(float ambient, float atCalibration) override {
        W_.pnlTemp->setText(section::Temperature(ambient));
        W_.pnlCalTemp->setText(section::Temperature(atCalibration));
    }
    bool Why(const QString& change, const std::string& before) override {
        return W_.AskReason(change, before);
    }
    // A range that has been read enables only its own group's controls.
    void InputShown() override { W_.EnableInputControls(); }
    void OutputShown() override { W_.EnableOutputControls(); }

private:
    TfrmMain& W_;
};

// Line_ is dereferenced in the initialisers of Input and Output, so it must be declared before
// them in the class, because members are initialised in declaration order.
TfrmMain::TfrmMain(DriverClock& clock, PortNamespace ports, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), Line_(std::make_unique<Line>(*this)), Input(*Line_, *this),
      Output(*Line_, *this), Clock_(clock), Prompts_(prompts) {
    // Read once, when the window is built.
    ReasonsRequired = StationAsksReasons();
    setObjectName(QStringLiteral("frmMain"));
    // Single fixed border; system menu and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The same 553 by 533 is the full size that FitInto works from.
    setFixedSize(553, 533);
    setFont(WindowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
    setWindowIcon(AppIcon());

    // The port comes first because the packet reader, lamp control and engine are all built on it;
    // each of them is given the window as parent.
    ComPort = new zx::ComPort(clock, std::move(ports), this);
    DataPacket = new zx::DataPacket(*ComPort, this);
    LightControl = new zx::LightControl(*ComPort, this);
    Engine = new zx::LinkEngine(*ComPort, *DataPacket, Codec, *this, this);

    // The order matters. BindControls finds the widgets BuildLayout made, WireHandlers connects
    // the bound members and the objects above, and the bench desk and its actions come last.
    BuildLayout();
    BindControls();
    WireHandlers();
    Bench = new BenchDesk(*this);
    AddBenchActions();
    // The calibration fields' buttons say which point they calibrate.
    beInpZero->Button()->setAccessibleName(Said("Layout", QStringLiteral("Calibrate input zero")));
    beInpFull->Button()->setAccessibleName(
        Said("Layout", QStringLiteral("Calibrate input full scale")));
}

TfrmMain::~TfrmMain() {
    // The children outlive this part of the object: a focus-out or a port event raised while
    // Qt takes them down must not reach a window that is already half gone.
    for (QObject* child : findChildren<QObject*>()) {
        // Only connections whose receiver is this window are cut; the children's links among
        // themselves stay.
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    // The calibration lists ask this window how to draw a cell, and may still lay themselves
    // out while Qt hides them on the way down.
    lvInpCalStat->SetCustomDrawSubItem({});
    lvOutCalStat->SetCustomDrawSubItem({});
}

// Rows are built in table order, so a row's parent must come before it; an empty parent name means
// the window. Each widget can be found by name in made as soon as it is built. Labels that lead
// fields and the tab positions are gathered for use after the loop.
void TfrmMain::BuildLayout() {
    QHash<QString, QWidget*> made;
    made.insert(QString(), this);
    QHash<QWidget*, std::vector<std::pair<int, QWidget*>>> childrenByTab;
    std::vector<std::pair<QLabel*, const char*>> leading;
    for (const LayoutRow& row : MainLayout()) {
        QWidget* parent = made.value(QString::fromUtf8(row.Parent));
        if (parent == nullptr) {
            // A parent that is named but not yet built stops construction with a logic_error.
            throw std::logic_error(std::string("layout: parent of ") + row.Name + " not built");
        }
        QWidget* w = CreateControl(row, parent);
        w->setObjectName(QString::fromUtf8(row.Name));
        w->setGeometry(row.Left, row.Top, row.Width, row.Height);
        if (row.Kind == ControlKind::Label) {
            // Labels size themselves to their caption, growing to the right; one that leads a
            // field grows to the left instead, keeping its gap to the field (a scaled or
            // fallback font is wider than the layout's).
            const int width = std::max(row.Width, w->sizeHint().width());
            const int left = FieldLedBy(row) != nullptr ? row.Left + row.Width - width : row.Left;
            w->setGeometry(left, row.Top, width, row.Height);
        }
        const QString hint = Said("Layout", QString::fromUtf8(row.Hint));
        SetHint(w, hint, row.Hints == HintMode::Shown);
        // Picture parts are spoken through their picture; unit labels get no spoken name of their
        // own.
        if (IsPicturePart(row)) {
            SpeakThroughPicture(w);
        } else if (row.Kind != ControlKind::UnitLabel) {
            w->setAccessibleName(Said("Layout", SpokenName(row)));
        }
        const std::string_view told = SpokenHint(row);
        // The spoken hint is translated and its CRLF line ends turned into LF; a keyboard way,
        // where the row has one, follows on a line of its own.
        QString description =
            Said("Layout", QString::fromUtf8(told.data(), static_cast<qsizetype>(told.size())))
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (const std::string_view way = KeyboardWay(row); !way.empty()) {
            description +=
                QStringLiteral("\n") +
                Said("Layout", QString::fromUtf8(way.data(), static_cast<qsizetype>(way.size())));
        }
        w->setAccessibleDescription(description);
        // Buddies are set after the loop, because the field a label leads may come later in the
        // table.
        if (const LayoutRow* field = FieldLedBy(row); field != nullptr) {
            leading.emplace_back(static_cast<QLabel*>(w), field->Name);
        }
        // Only rows with a tab of 0 or more take part in keyboard order, grouped by the parent
        // they were built in.
        if (row.Tab >= 0) {
            childrenByTab[parent].emplace_back(row.Tab, w);
        }
        // Keyed by object name; a repeated name replaces the earlier entry, so later rows find the
        // later widget.
        made.insert(w->objectName(), w);
    }
    // Keyboard order: the window's children by their tab, each group's children right after it.
    std::vector<QWidget*> chain;
    // Walks depth-first from the window, sorting each widget's children by tab; the sort is
    // stable, so equal tabs keep table order. A widget that takes no focus is left out of the
    // chain, but its children are still walked, so a group's fields follow it. For example, a
    // group with tab 1 and another with tab 2 put all of the first group's fields before the
    // second's.
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        auto children = childrenByTab.value(parent);
        std::stable_sort(children.begin(), children.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [tab, w] : children) {
            if (w->focusPolicy() != Qt::NoFocus) {
                chain.push_back(w);
            }
            walk(w);
        }
    };
    walk(this);
    // A caption leading a field labels it for a screen reader too.
    for (const auto& [label, field] : leading) {
        label->setBuddy(made.value(QString::fromUtf8(field)));
    }
    // Consecutive pairs link the chain: A to B, then B to C, gives the order A, B, C.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
    // Kept so FitInto can lay the same order again after moving the groups into its canvas.
    TabChain_ = chain;

    // The menus of the two calibration lists, each with one action; BindControls attaches them and
    // WireHandlers connects the actions.
    popInCal = new QMenu(this);
    popInCal->setObjectName(QStringLiteral("popInCal"));
    mnuClearInCal = popInCal->addAction(Said("Layout", QStringLiteral("Clear calibration flags")));
    mnuClearInCal->setObjectName(QStringLiteral("mnuClearInCal"));
    popOutCal = new QMenu(this);
    popOutCal->setObjectName(QStringLiteral("popOutCal"));
    mnuClearOutCal =
        popOutCal->addAction(Said("Layout", QStringLiteral("Clear calibration flags")));
    mnuClearOutCal->setObjectName(QStringLiteral("mnuClearOutCal"));
}

void TfrmMain::BindControls() {
    // The member's own pointer type picks the type findChild looks for, so a control with the
    // right name but of another class is not bound, and construction stops with a logic_error.
    auto bind = [this](auto*& member, const char* name) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
        member = findChild<T*>(QString::fromLatin1(name));
        if (member == nullptr) {
            throw std::logic_error(std::string("layout: no control ") + name + " of its kind");
        }
    };
#define ZX_BIND_CONTROL(Type, name) bind(name, #name);
    // Each entry that ZX_MAIN_CONTROLS passes to ZX_BIND_CONTROL becomes a bind of the member it
    // names, looked up under that same name.
    ZX_MAIN_CONTROLS(ZX_BIND_CONTROL)
#undef ZX_BIND_CONTROL
    lvInpCalStat->SetPopupMenu(popInCal);
    lvOutCalStat->SetPopupMenu(popOutCal);
}

void TfrmMain::WireHandlers() {
    // Every handler connected through on is first wrapped by Guarded, with this window as
    // receiver, so the connection ends when the window is destroyed.
    const auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, Guarded(handler));
    };
    on(btnGetPermInpRange, &QPushButton::clicked,
       [this] { btnGetPermInpRangeClick(btnGetPermInpRange); });
    // Key presses on this button reach eventFilter first.
    btnGetPermInpRange->installEventFilter(this); // key down: btnGetInpRangeKeyDown
    on(btnGetTempInpRange, &QPushButton::clicked,
       [this] { btnGetTempInpRangeClick(btnGetTempInpRange); });
    on(btnSetInputRange, &QPushButton::clicked,
       [this] { btnSetInputRangeClick(btnSetInputRange); });
    on(cmbInpRanges, &QComboBox::currentIndexChanged,
       [this] { cmbInpRangesPropertiesEditValueChanged(cmbInpRanges); });
    on(beInpZero, &CalibrationEdit::ButtonClicked,
       [this] { beInpZeroPropertiesButtonClick(beInpZero); });
    on(beInpFull, &CalibrationEdit::ButtonClicked,
       [this] { beInpFullPropertiesButtonClick(beInpFull); });
    on(edInpMin, &NumberEdit::Exit, [this] { edInpMinExit(edInpMin); });
    on(edInpMax, &NumberEdit::Exit, [this] { edInpMaxExit(edInpMax); });
    on(mnuClearInCal, &QAction::triggered, [this] { mnuClearInCalClick(mnuClearInCal); });
    // One callback serves both lists; the list is passed in, so the handler can tell which one is
    // being drawn.
    const auto draw = [this](StatusList* list, int row, int subItem, QColor& color) {
        lvInpCalStatCustomDrawSubItem(list, row, subItem, color);
    };
    lvInpCalStat->SetCustomDrawSubItem(draw);
    lvOutCalStat->SetCustomDrawSubItem(draw);

    on(btnGetPermOutRange, &QPushButton::clicked,
       [this] { btnGetPermOutRangeClick(btnGetPermOutRange); });
    on(btnGetTempOutRange, &QPushButton::clicked,
       [this] { btnGetTempOutRangeClick(btnGetTempOutRange); });
    on(btnSetOutRange, &QPushButton::clicked, [this] { btnSetOutRangeClick(btnSetOutRange); });
    on(cmbOutRanges, &QComboBox::currentIndexChanged,
       [this] { cmbOutRangesPropertiesEditValueChanged(cmbOutRanges); });
    on(seOutZero, &QSpinBox::valueChanged, [this] { seOutZeroPropertiesChange(seOutZero); });
    on(seOutFull, &QSpinBox::valueChanged, [this] { seOutFullPropertiesChange(seOutFull); });
    on(seOutZero, &CodeSpinEdit::Exit, [this] { seOutZeroExit(seOutZero); });
    on(seOutFull, &CodeSpinEdit::Exit, [this] { seOutFullExit(seOutFull); });
    on(edOutMin, &NumberEdit::Exit, [this] { edOutMinExit(edOutMin); });
    on(edOutMax, &NumberEdit::Exit, [this] { edOutMaxExit(edOutMax); });
    on(btnOutZero, &QPushButton::clicked, [this] { btnOutZeroClick(btnOutZero); });
    on(btnOutFull, &QPushButton::clicked, [this] { btnOutFullClick(btnOutFull); });
    on(mnuClearOutCal, &QAction::triggered, [this] { mnuClearOutCalClick(mnuClearOutCal); });

    on(calSwitch, &ToggleSwitch::Clicked, [this] { calSwitchClick(calSwitch); });
    // Only panels 0 and 1 have a task; a double-click on panel 2 does nothing.
    on(sbMain, &StatusPanels::PanelDoubleClicked, [this](int panel) {
        if (panel == 0) {
            sbMainPanels0DblClick(sbMain);
        } else if (panel == 1) {
            sbMainPanels1DblClick(sbMain);
        }
    });

    // The status panels' double-click tasks from the keyboard, without a control of their own.
    sbMain->Panel(0)->setAccessibleDescription(
        Said("Layout", QStringLiteral("Double-click or Ctrl+P to choose the COM port")));
    sbMain->Panel(1)->setAccessibleDescription(
        Said("Layout", QStringLiteral("Double-click or Ctrl+I to read the module's version")));
    // Shortcuts for the same two tasks as the double-clicks; their WhatsThis text is what KeyList
    // shows.
    const std::tuple<QKeyCombination, int, const char*> bindings[] = {
        {PortShortcut, 0, QT_TRANSLATE_NOOP("Bench", "Choose the module's COM port")},
        {VersionShortcut, 1, QT_TRANSLATE_NOOP("Bench", "Read the module's version")}};
    for (const auto& [keys, number, what] : bindings) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setWhatsThis(Said("Bench", QString::fromUtf8(what)));
        // Copied so each lambda captures its own panel number by value.
        const int panel = number;
        on(shortcut, &QShortcut::activated, [this, panel] {
            panel == 0 ? sbMainPanels0DblClick(sbMain) : sbMainPanels1DblClick(sbMain);
        });
    }
    on(ComPort, &ComPort::OnTriggerTimer,
       [this](quint16 handle) { ComPortTriggerTimer(ComPort, handle); });
    on(ComPort, &ComPort::DeviceLost, [this](const QString& reason) { ComPortDeviceLost(reason); });
    // The display trigger goes with the port, and so does a message being read.
    connect(ComPort, &ComPort::Closed, this, [this] {
        DisplayTrigger = 0;
        Status_.Reset();
    });
    on(DataPacket, &DataPacket::OnPacket,
       [this](const quint8* data, int size) { DataPacketPacket(DataPacket, data, size); });
    // The lamps follow the lamp control's lit states directly.
    connect(LightControl, &LightControl::TxLitChanged, LedTx, &Lamp::SetLit);
    connect(LightControl, &LightControl::RxLitChanged, LedRx, &Lamp::SetLit);
}

// Each action is translated under "Bench" and fires while this window is active. It is added to
// the window's action list, which KeyList lists and the context menu shows.
void TfrmMain::AddBenchActions() {
    // Beside the specified window, reached by keys and from the window's context menu.
    const auto add = [this](QAction*& action, const char* text, QKeySequence keys, const char* what,
                            const std::function<void()>& handler) {
        action = new QAction(Said("Bench", QString::fromUtf8(text)), this);
        action->setWhatsThis(Said("Bench", QString::fromUtf8(what)));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, Guarded(handler));
        addAction(action);
    };
    add(actLive, QT_TRANSLATE_NOOP("Bench", "Live reading"), QKeySequence(Qt::CTRL | Qt::Key_L),
        QT_TRANSLATE_NOOP("Bench", "Show or close the live reading"),
        [this] { Bench->ToggleLive(); });
    add(actMeter, QT_TRANSLATE_NOOP("Bench", "Meter on the output"),
        QKeySequence(Qt::CTRL | Qt::Key_M),
        QT_TRANSLATE_NOOP("Bench", "Show or close a meter's reading of the output, beside the "
                                   "DAC code driven (full mode)"),
        [this] { Bench->ToggleMeter(); });
    add(actOpenFile, QT_TRANSLATE_NOOP("Bench", "Open configuration file..."),
        QKeySequence(Qt::CTRL | Qt::Key_O),
        QT_TRANSLATE_NOOP("Bench", "Open a configuration file: compare, apply, "
                                   "verify, check, certificate"),
        [this] { Bench->OpenConfiguration(); });
    add(actSaveFile, QT_TRANSLATE_NOOP("Bench", "Save configuration to a new file..."),
        QKeySequence(Qt::CTRL | Qt::Key_S),
        QT_TRANSLATE_NOOP("Bench", "Save the module's configuration to a new file"),
        [this] { Bench->SaveConfiguration(); });
    add(actKeys, QT_TRANSLATE_NOOP("Bench", "Keys"), QKeySequence(Qt::Key_F1),
        QT_TRANSLATE_NOOP("Bench", "These keys"), [this] { Bench->ShowKeys(); });
}

// Gathers the window's actions that have a shortcut, then its direct QShortcut children, then
// three fixed entries for keys that belong to a control and so carry a Where text.
std::vector<KeyHelp> TfrmMain::KeyList() const {
    std::vector<KeyHelp> keys;
    for (const QAction* action : actions()) {
        if (!action->shortcut().isEmpty()) {
            keys.push_back({action->shortcut(), {}, action->whatsThis()});
        }
    }
    for (const QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
        keys.push_back({shortcut->key(), {}, shortcut->whatsThis()});
    }
    // Maps TShiftState bits to Qt modifiers: ssCtrl and ssShift with a key give Ctrl+Shift plus
    // that key.
    const auto chord = [](TShiftState shift, int key) {
        int combined = key;
        for (const auto& [flag, modifier] : {std::pair{ssCtrl, Qt::CTRL},
                                             {ssAlt, Qt::ALT},
                                             {ssShift, Qt::SHIFT},
                                             {ssMeta, Qt::META}}) {
            combined |= (shift & flag) != 0 ? static_cast<int>(modifier) : 0;
        }
        return QKeySequence(combined);
    };
    keys.push_back({chord(FullModeShift, FullModeKey),
                    Said("Bench", QStringLiteral("Read (programmed input)")),
                    Said("Bench", QStringLiteral("Full mode: calibration, DAC codes, CAL/RUN"))});
    keys.push_back({QKeySequence(CalibrationEdit::PressKeys),
                    Said("Bench", QStringLiteral("a calibration field (full mode)")),
                    Said("Bench", QStringLiteral("Calibrate at the value in the field"))});
    keys.push_back({QKeySequence(StatusList::MenuKeys),
                    Said("Bench", QStringLiteral("a calibration state list")),
                    Said("Bench", QStringLiteral("Open its menu (clear the calibration flags)"))});
    // Stable sort, with a before b only when a has no Where and b has one, so window-wide keys
    // come first and control keys after, each in the order gathered.
    std::stable_sort(keys.begin(), keys.end(), [](const KeyHelp& a, const KeyHelp& b) {
        return a.Where.isEmpty() && !b.Where.isEmpty();
    });
    return keys;
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    // The bench's menu opens on the window's own ground (a group, a caption, a value field):
    // a control keeps its own menu or none (a disabled calibration list opens nothing, an
    // enabled one its own), and the menu key on a control opens nothing of the window's.
    bool ground = isVisible() && event->reason() == QContextMenuEvent::Mouse;
    // Walks from the widget under the pointer up to the window. Each widget passed must be
    // enabled, take no focus and use the default menu policy, or the event is ignored. A point on
    // the window itself passes at once.
    for (const QWidget* w = childAt(event->pos()); ground && w != nullptr && w != this;
         w = w->parentWidget()) {
        ground = w->isEnabled() && w->focusPolicy() == Qt::NoFocus &&
                 w->contextMenuPolicy() == Qt::DefaultContextMenu;
    }
    if (!ground) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    // The menu lists the window's actions, the bench actions among them.
    menu.addActions(actions());
    menu.exec(event->globalPos());
}

void TfrmMain::setVisible(bool visible) {
    // Shown_ is set by RunStartup, so the start-up sequence and the first fit happen on the first
    // show only.
    if (visible && !Shown_) {
        // The start-up sequence runs before the window reaches the screen: the port dialog and
        // the no-port box come first.
        FormShow(this);
        // The window's own screen, or the primary one while it has none; with neither, the window
        // is not fitted.
        const QScreen* screen =
            this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            FitInto(screen->availableGeometry());
        }
    }
    QWidget::setVisible(visible);
    if (visible) {
        // The focus is seen from the first moment: the style frames it only in a window that
        // has had a keyboard focus change, and showing a window forgets one.
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
}

void TfrmMain::FitInto(const QRect& area) {
    const QMargins frame = FrameMargins(*this);
    // room is the available area less the window frame. If the full size fits, or room is not a
    // valid size, the window is only centred, raised by half the frame's top.
    const QSize whole(553, 533), room = area.size().shrunkBy(frame);
    if (!whole.boundedTo(room).isValid() || whole.boundedTo(room) == whole) {
        move(area.center() - QPoint(width() / 2, height() / 2) - QPoint(0, frame.top() / 2));
        return;
    }
    // A small screen (or a large scale): the groups scroll, the status line stays in sight.
    const int status = sbMain->height();
    // The scroll area is built once; a later call only resizes it. The four groups move into a
    // canvas at the same positions, the status bar is not moved into it, and the tab chain is laid
    // again for the moved widgets.
    if (Scroll_ == nullptr) {
        Scroll_ = new QScrollArea(this);
        Scroll_->setObjectName(QStringLiteral("scrlMain"));
        Scroll_->setFrameShape(QFrame::NoFrame);
        auto* canvas = new QWidget;
        canvas->setObjectName(QStringLiteral("frmMainCanvas"));
        // The canvas is the full window less the status bar's height.
        canvas->setFixedSize(whole.width(), whole.height() - status);
        for (QWidget* w :
             std::initializer_list<QWidget*>{pnlTop, grpGeneral, grpInput, grpOutput}) {
            const QPoint at = w->pos();
            w->setParent(canvas);
            w->move(at);
            w->show();
        }
        Scroll_->setWidget(canvas);
        Scroll_->show();
        for (std::size_t i = 1; i < TabChain_.size(); ++i) {
            setTabOrder(TabChain_[i - 1], TabChain_[i]);
        }
    }
    // The scroll bar takes its width beside the groups, not from them, where there is room.
    QSize fitted = whole.boundedTo(room);
    // With room 800 by 480, fitted is 553 by 480, which is shorter than 533, so the width becomes
    // 553 plus the scroll bar's width, capped at 800.
    if (fitted.height() < whole.height()) {
        const int bar = Scroll_->verticalScrollBar()->sizeHint().width();
        fitted.setWidth(std::min(whole.width() + bar, room.width()));
    }
    setFixedSize(fitted);
    Scroll_->setGeometry(0, 0, fitted.width(), fitted.height() - status);
    // The status bar sits at the foot, full width, below the scroll area.
    sbMain->setGeometry(0, fitted.height() - status, fitted.width(), status);
    // The window, frame included, is centred on the area and then kept inside it.
    move(KeepWithin(QRect(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2),
                          fitted.grownBy(frame)),
                    area)
             .topLeft());
}

void TfrmMain::SetRecordIdentity(Json identity) {
    Engine->SetRecordContext(std::move(identity));
    Retitle();
}

void TfrmMain::Retitle() {
    QString title = MainTitle + (FullMode ? QStringLiteral(" (full)") : QString());
    // In full mode with tag "PT-101" and order "42", the title is MainTitle followed by " (full) —
    // tag PT-101, work order 42"; an empty tag or order drops its part.
    const Json& identity = Engine->RecordContext();
    const std::string tag = JsonString(identity, "tag"), order = JsonString(identity, "order");
    if (!tag.empty()) {
        // translate returns the source text where no translation exists, so the English suffix
        // shows.
        title += QCoreApplication::translate("Bench", " — tag %1").arg(QString::fromStdString(tag));
    }
    if (!order.empty()) {
        title += QCoreApplication::translate("Bench", ", work order %1")
                     .arg(QString::fromStdString(order));
    }
    setWindowTitle(title);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // FormClose runs first, and the close is then always accepted.
    FormClose(this);
    event->accept();
}

// Only key presses on btnGetPermInpRange are handled here; everything else goes on to QWidget.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnGetPermInpRange && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifier keys and mouse buttons held at the moment of the key press are folded into
        // one TShiftState.
        TShiftState shift = 0;
        for (const auto& [modifier, flag] : {std::pair{Qt::ShiftModifier, ssShift},
                                             {Qt::AltModifier, ssAlt},
                                             {Qt::ControlModifier, ssCtrl},
                                             {Qt::MetaModifier, ssMeta}}) {
            shift |= key->modifiers().testFlag(modifier) ? flag : 0u;
        }
        for (const auto& [button, flag] : {std::pair{Qt::LeftButton, ssLeft},
                                           {Qt::RightButton, ssRight},
                                           {Qt::MiddleButton, ssMiddle}}) {
            shift |= QGuiApplication::mouseButtons().testFlag(button) ? flag : 0u;
        }
        int code = key->key();
        // The handler may set code to 0 to consume the key, and then the button never sees it; any
        // other code lets the press go on as usual.
        btnGetInpRangeKeyDown(watched, code, shift);
        if (code == 0) {
            return true; // swallowed
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zx
