// The bench's dialogs: an operation under way, the keys, a configuration file against the
// module, and the check at test points.
#include "BenchDialogs.h"

#include "AfterTheFact.h"
#include "LiveReading.h"
#include "NumberFormat.h"
#include "PlainLabel.h"
#include "PortNamespace.h"
#include "RangeNames.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "ReferenceRegister.h"
#include "Said.h"
#include "TagRules.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <set>
#include <utility>

namespace zx {
namespace {

QString Words(const char* english) {
    return Said("Bench", QString::fromUtf8(english));
}

// Builds a read-only table without row numbers. A click selects a whole row, and the column count
// comes from the headers, so an AddRow call with as many cells fills every column.
QTableWidget* Table(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns as wide as what they hold, the last taking the rest: nothing scrolls sideways
    // that the dialog's width can show.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Appends the row at the bottom of the table. A marked row, such as a field that differs or a
// point that did not pass, is drawn bold in dark red in every cell, so it stands out without
// reading its last column.
void AddRow(QTableWidget* table, const QStringList& cells, bool marked = false) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (marked) {
            item->setForeground(QColor(183, 28, 28));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        table->setItem(row, c, item);
    }
}

// A value of the file or the module as the technician reads it: numbers in the range's
// decimals and the window's language, with the unit.
QString Shown(const Json& value, std::string_view pattern, std::string_view unit) {
    // A boolean, such as whether the output is inverted, shows as the translated yes or no rather
    // than true or false.
    if (value.is_boolean()) {
        return value.get<bool>() ? Words("yes") : Words("no");
    }
    if (value.is_number()) {
        // The decimals are counted after the point in the range's display pattern. For "0.000" the
        // point is at index 1 of 5 characters, which gives 5 - 1 - 1 = 3 decimals. A pattern
        // without a point, including the empty pattern passed for fields that are not numbers,
        // gives 0.
        const std::size_t point = pattern.find('.');
        const int decimals =
            point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
        // The default locale sets the decimal separator. The unit is joined by a no-break space so
        // the value and its unit never wrap apart.
        return QLocale().toString(value.get<double>(), 'f', decimals) +
               (unit.empty() ? QString() : QStringLiteral("\u00A0") + Utf8(unit));
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    // A JSON null, an object or an array shows as not read. For example, every module cell shows
    // this way when the module could not be read.
    return Words("(not read)");
}

} // namespace

// ---- An operation under way ------------------------------------------------------------------

JobDialog::JobDialog(QWidget* parent, const QString& title) : QDialog(parent) {
    // The title is also the accessible name. Modality keeps the rest of the window from taking
    // input while the operation runs.
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    // Top to bottom the layout holds the step line, the readings (inserted at index 1 by
    // ShowReadings when first asked for), the reference box and the Stop button.
    auto* layout = new QVBoxLayout(this);
    Step_ = PlainLabel(Words("Starting..."), this);
    Step_->setAccessibleName(Words("Step"));
    layout->addWidget(Step_);
    Source_ = new QGroupBox(Words("The reference"), this);
    auto* source = new QHBoxLayout(Source_);
    SourceText_ = PlainLabel(QString(), Source_);
    SourceValue_ = new QLineEdit(Source_);
    SourceValue_->setAccessibleName(Words("Value applied"));
    auto* applied = new QPushButton(Words("Applied"), Source_);
    source->addWidget(SourceText_, 1);
    source->addWidget(SourceValue_);
    source->addWidget(applied);
    // The reference box stays hidden until AskSource asks for a value, and it hides again once a
    // value is taken.
    Source_->hide();
    layout->addWidget(Source_);
    connect(applied, &QPushButton::clicked, this, [this] {
        // The value the source shows, typed as the technician reads it.
        bool ok = false;
        // The window's locale is tried first. The C locale is the fallback, so a dot decimal is
        // still read when the locale's own form fails to parse.
        double value = QLocale().toDouble(SourceValue_->text(), &ok);
        if (!ok) {
            value = QLocale::c().toDouble(SourceValue_->text(), &ok);
        }
        // Only a finite number goes on. Otherwise the prompt is replaced by the message, and the
        // question stays open with its answer still pending.
        if (!ok || !std::isfinite(value)) {
            SourceText_->setText(Words("'%1' is not a number: type what the source shows.")
                                     .arg(SourceValue_->text()));
            return;
        }
        // Nothing typed becomes a point on the module unchecked: a slip is asked again.
        if (const std::string refused = Refusal_ ? Refusal_(value) : std::string();
            !refused.empty()) {
            SourceText_->setText(
                Words("Not taken: %1.").arg(Said("Bench", QString::fromStdString(refused))) +
                QStringLiteral("\n") + Asked_);
            SourceValue_->setFocus();
            SourceValue_->selectAll();
            return;
        }
        // The answer is taken out with std::exchange before it is called, so it runs at most once.
        // A second click, a later Finished or a Stop finds it empty.
        Source_->hide();
        if (auto answer = std::exchange(Answer_, nullptr)) {
            answer(value);
        }
    });
    // Stop goes through the overridden reject, so Esc and the title bar's close button stop the
    // operation the same way instead of closing the dialog.
    Stop_ = new QPushButton(Words("Stop"), this);
    layout->addWidget(Stop_, 0, Qt::AlignRight);
    connect(Stop_, &QPushButton::clicked, this, &JobDialog::reject);
    setMinimumWidth(460);
}

void JobDialog::Step(const QString& text) {
    Step_->setText(text);
}

// The reading widget is made on the first call and placed just under the step line. Later calls
// only set its caption, unit, pattern and range, so the dialog shows one reading at a time. The
// dialog owns the widget, and it is returned for the caller to feed.
LiveReading* JobDialog::ShowReadings(const QString& caption, std::string_view unit,
                                     std::string_view pattern, double min, double max) {
    if (Readings_ == nullptr) {
        Readings_ = new LiveReading(this, false);
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, Readings_);
    }
    Readings_->SetRange(caption, unit, pattern, min, max);
    return Readings_;
}

// The answer and the refusal are kept until a value is accepted, or the dialog finishes or is
// stopped. A second AskSource made before then replaces the pending answer without calling it.
void JobDialog::AskSource(const QString& text, double value,
                          const std::function<std::string(double)>& refusal,
                          const std::function<void(std::optional<double>)>& answer) {
    Answer_ = answer;
    Refusal_ = refusal;
    Asked_ = text;
    SourceText_->setText(text);
    // The expected value is prefilled to six significant digits, so 12.3456789 shows as 12.3457.
    // It is selected so that typing replaces it.
    SourceValue_->setText(QLocale().toString(value, 'g', 6));
    Source_->show();
    SourceValue_->setFocus();
    SourceValue_->selectAll();
}

// Finished_ is set first, so a reject that comes afterwards closes the dialog at once. A question
// still pending is answered with no value, which keeps the rule that each answer is called exactly
// once.
void JobDialog::Finished() {
    Finished_ = true;
    if (auto answer = std::exchange(Answer_, nullptr)) {
        answer(std::nullopt);
    }
    accept();
}

// Before Finished, reject does not close the dialog. It disables Stop, answers any pending
// question with no value and emits StopAsked, and closing is left to Finished once the work has
// ended. After Finished it is a plain reject.
void JobDialog::reject() {
    if (Finished_) {
        QDialog::reject();
        return;
    }
    // Stopping takes a moment: the request on the line ends, the source goes to standby.
    Step_->setText(Words("Stopping..."));
    Stop_->setEnabled(false);
    if (auto answer = std::exchange(Answer_, nullptr)) {
        answer(std::nullopt);
    }
    emit StopAsked();
}

// ---- The keys --------------------------------------------------------------------------------

KeysDialog::KeysDialog(QWidget* parent, const std::vector<KeyHelp>& keys) : QDialog(parent) {
    setWindowTitle(Words("Keys"));
    auto* layout = new QVBoxLayout(this);
    auto* table = Table({Words("Key"), Words("Where"), Words("What it does")}, this);
    table->setAccessibleName(Words("Keys"));
    // The caller's keys come first, in the platform's native key text. The common keys follow with
    // an empty Where column.
    for (const KeyHelp& key : keys) {
        AddRow(table, {key.Keys.toString(QKeySequence::NativeText), key.Where, key.What});
    }
    // The desktop's own keys, the same in every window.
    const std::pair<const char*, const char*> common[] = {
        {QT_TRANSLATE_NOOP("Bench", "Tab, Shift+Tab"),
         QT_TRANSLATE_NOOP("Bench", "Move between the controls")},
        {QT_TRANSLATE_NOOP("Bench", "Space"),
         QT_TRANSLATE_NOOP("Bench", "Press the button that has the focus")},
        {QT_TRANSLATE_NOOP("Bench", "Esc"),
         QT_TRANSLATE_NOOP("Bench", "Close the live reading or a dialog")},
    };
    for (const auto& [key, what] : common) {
        AddRow(table, {Words(key), QString(), Words(what)});
    }
    // Resized after every row is in, so each column fits its longest text. Table's stretch setting
    // still lets the last column take the rest of the width.
    table->resizeColumnsToContents();
    table->setMinimumSize(640, 340);
    layout->addWidget(table);
    layout->addWidget(PlainLabel(Words("A right click on the window offers the same."), this));
    // Close is a rejecting button, so it leaves the dialog the same way as Esc does.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// ---- A configuration file against the module -------------------------------------------------

ConfigurationDialog::ConfigurationDialog(BenchDesk& bench, const ConfigurationFile& file,
                                         const ModuleResult& found, QWidget* parent)
    : QDialog(parent), Bench_(bench), File_(file) {
    setWindowTitle(Words("Configuration file %1").arg(QString::fromStdString(file.Name)));
    auto* layout = new QVBoxLayout(this);
    // The heading is the file name, then the configuration's own name after a dash and its comment
    // on a new line, each only when it is not empty.
    const Configuration& c = file.Values;
    QString about = QString::fromStdString(file.Name);
    if (!c.Name.empty()) {
        about += QStringLiteral(" \u2014 ") + QString::fromStdString(c.Name);
    }
    if (!c.Comment.empty()) {
        about += QStringLiteral("\n") + QString::fromStdString(c.Comment);
    }
    layout->addWidget(PlainLabel(about, this));

    auto* identity = new QGroupBox(Words("The module"), this);
    auto* form = new QFormLayout(identity);
    Tag_ = new QLineEdit(identity);
    // The box caps the tag at 64 characters. Which characters are allowed is checked in Who.
    Tag_->setMaxLength(64);
    // Prefilled with the system user name.
    Operator_ = new QLineEdit(QString::fromStdString(SystemUserName()), identity);
    Order_ = new QLineEdit(identity);
    Customer_ = new QLineEdit(identity);
    Ambient_ = new QLineEdit(identity);
    Ambient_->setPlaceholderText(
        Words("as measured, temperature and humidity; empty: not recorded"));
    form->addRow(Words("&Tag:"), Tag_);
    // The due line sits under the tag. It stays empty until ShowDue finds a record, and it is
    // refreshed on editingFinished, that is, on Enter or when the focus leaves the tag.
    Due_ = PlainLabel(QString(), identity);
    Due_->setAccessibleName(Words("Calibration due"));
    form->addRow(QString(), Due_);
    connect(Tag_, &QLineEdit::editingFinished, this, [this] { ShowDue(); });
    form->addRow(Words("&Operator:"), Operator_);
    form->addRow(Words("Work o&rder:"), Order_);
    form->addRow(Words("C&ustomer:"), Customer_);
    form->addRow(Words("A&mbient conditions:"), Ambient_);
    Tag_->setAccessibleName(Words("Tag"));
    Operator_->setAccessibleName(Words("Operator"));
    // Who performs is the account the window runs under: shown, not typed.
    Operator_->setReadOnly(true);
    Order_->setAccessibleName(Words("Work order"));
    Customer_->setAccessibleName(Words("Customer"));
    Ambient_->setAccessibleName(Words("Ambient conditions"));
    layout->addWidget(identity);

    Table_ = Table({Words("Field"), Words("File"), Words("Module")}, this);
    Table_->setAccessibleName(Words("The module against the file"));
    Table_->setMinimumSize(520, 270);
    // Stretch replaces the ResizeToContents mode that Table set, so the three columns share the
    // width equally.
    Table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(Table_);
    Outcome_ = PlainLabel(QString(), this);
    // Its name is what it says; the description says what it is.
    Outcome_->setAccessibleDescription(Words("Outcome"));
    layout->addWidget(Outcome_);

    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(Words("&Apply"), this);
    auto* verify = new QPushButton(Words("&Verify"), this);
    auto* check = new QPushButton(Words("&Check..."), this);
    Certificate_ = new QPushButton(Words("C&ertificate"), this);
    auto* close = new QPushButton(Words("Close"), this);
    // As the default button, Apply runs when Enter is pressed in one of the identity boxes.
    apply->setDefault(true);
    apply->setAutoDefault(true);
    // Certificate and Sign act on Done_, the last run from this dialog. They stay off until a run
    // has opened the module.
    Certificate_->setEnabled(false);
    Sign_ = new QPushButton(Words("Si&gn..."), this);
    Sign_->setEnabled(false);
    for (QPushButton* b : {apply, verify, check, Certificate_, Sign_, close}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(verify, &QPushButton::clicked, this, [this] { Verify(); });
    connect(check, &QPushButton::clicked, this, [this] { Check(); });
    // The lambda reads Done_ when it is clicked, so it always uses the latest run, whichever
    // button produced it.
    connect(Certificate_, &QPushButton::clicked, this, [this] { Bench_.ShowCertificate(Done_); });
    connect(Sign_, &QPushButton::clicked, this,
            [this] { Bench_.SignRunShown(Done_, Outcome_->text(), this); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The tag is typed or scanned first: the keyboard starts there.
    setTabOrder(Tag_, Operator_);
    setTabOrder(Operator_, Order_);
    setTabOrder(Order_, Customer_);
    setTabOrder(Customer_, Ambient_);
    setTabOrder(Ambient_, apply);
    Tag_->setFocus(Qt::TabFocusReason);
    // Shows the module as it was read before the dialog opened, on its as-found side.
    ShowModule(found, false, Words("As found; nothing was changed or recorded."));
}

// Fills eight rows comparing the file's values with the module's. With asLeft, the module column
// shows the result's as-left JSON when it has one, and otherwise the as-found JSON.
void ConfigurationDialog::ShowModule(const ModuleResult& r, bool asLeft, const QString& outcome) {
    const Configuration& c = File_.Values;
    const Json wanted = ConfigurationJson(c);
    const Json& module = asLeft && !r.AsLeft.is_null() ? r.AsLeft : r.AsFound;
    // The fields the result names as differing, keyed like "output.max". This matches the key
    // built for each row below.
    std::set<std::string> differ;
    for (const Json& d : r.Differ.List()) {
        differ.insert(JsonString(d, "field"));
    }
    // A null side means the top level. A missing side or key gives a JSON null, which Shown prints
    // as not read.
    const auto member = [](const Json& j, const char* side, const char* key) -> Json {
        const Json& s = side == nullptr ? j : JsonMember(j, side);
        return s.is_object() && s.contains(key) ? s[key] : Json(nullptr);
    };
    // Each side's numbers in the decimals and unit of the range that side names.
    const auto shape = [](const Json& j, const char* side) {
        const std::string range = JsonString(JsonMember(j, side), "range");
        if (std::string_view(side) == "input") {
            const int code = InputRangeNamed(range);
            return code < 0 ? std::pair<std::string_view, std::string_view>{"0.000", ""}
                            : std::pair{InputRanges[static_cast<std::size_t>(code)].DisplayFormat,
                                        InputRanges[static_cast<std::size_t>(code)].UnitText};
        }
        const int code = OutputRangeNamed(range);
        return code < 0 ? std::pair<std::string_view, std::string_view>{"0.000", ""}
                        : std::pair{OutputRanges[static_cast<std::size_t>(code)].DisplayFormat,
                                    OutputRanges[static_cast<std::size_t>(code)].UnitText};
    };
    struct Field {
        const char* Name;
        const char* Side;
        const char* Key;
        bool Number;
    };
    const Field fields[] = {
        {QT_TRANSLATE_NOOP("Bench", "Input range"), "input", "range", false},
        {QT_TRANSLATE_NOOP("Bench", "Input minimum"), "input", "min", true},
        {QT_TRANSLATE_NOOP("Bench", "Input maximum"), "input", "max", true},
        {QT_TRANSLATE_NOOP("Bench", "Output range"), "output", "range", false},
        {QT_TRANSLATE_NOOP("Bench", "Output minimum"), "output", "min", true},
        {QT_TRANSLATE_NOOP("Bench", "Output maximum"), "output", "max", true},
        {QT_TRANSLATE_NOOP("Bench", "Output inverted"), "output", "invert", false},
        {QT_TRANSLATE_NOOP("Bench", "Mode"), nullptr, "mode", false},
    };
    Table_->setRowCount(0);
    for (const Field& f : fields) {
        // For example, "input.min" for a field under a side, or just "mode" for the top-level
        // field.
        const std::string key = f.Side == nullptr ? f.Key : std::string(f.Side) + "." + f.Key;
        Json fileValue = member(wanted, f.Side, f.Key);
        // When the file names no mode, its column shows RUN.
        if (key == "mode" && fileValue.is_null()) {
            fileValue = "RUN";
        }
        // When the chosen module JSON is null, every module cell shows as not read.
        const Json moduleValue = module.is_null() ? Json(nullptr) : member(module, f.Side, f.Key);
        // Fields that are not numbers get an empty pattern and unit. Shown does not use either for
        // strings or booleans.
        const auto [filePattern, fileUnit] =
            f.Number ? shape(wanted, f.Side) : std::pair<std::string_view, std::string_view>{};
        const auto [modulePattern, moduleUnit] =
            f.Number && !module.is_null() ? shape(module, f.Side)
                                          : std::pair<std::string_view, std::string_view>{};
        // Besides the colour, a differing module cell gets a not-equal sign, so the mark does not
        // rest on colour alone.
        const bool marked = differ.count(key) > 0;
        AddRow(Table_,
               {Words(f.Name), Shown(fileValue, filePattern, fileUnit),
                Shown(moduleValue, modulePattern, moduleUnit) +
                    (marked ? QStringLiteral("  \u2260") : QString())},
               marked);
    }
    QString text = outcome;
    // A pass adds the line that the module is usable. Anything else lists the reasons, using the
    // single Reason when the list is empty. When both are empty, only the outcome line shows.
    if (r.What == Verdict::Passed) {
        text += QStringLiteral("\n") + Words("The module holds the file and can be used as it "
                                             "stands.");
    } else {
        for (const std::string& reason : r.Reasons.empty() && !r.Reason.empty()
                                             ? std::vector<std::string>{r.Reason}
                                             : r.Reasons) {
            text += QStringLiteral("\n\u2022 ") + QString::fromStdString(reason);
        }
    }
    Outcome_->setText(text);
}

void ConfigurationDialog::ShowDue() {
    // An empty tag or a missing record book clears the line. Otherwise the station's records are
    // searched for the tag as of today's local date.
    const std::string tag = Tag_->text().trimmed().toStdString();
    RecordBook* book = Bench_.Window().Engine->Records();
    const auto due = tag.empty() || book == nullptr
                         ? std::nullopt
                         : DueOfTag(StationRecords(book->Folder()), tag, LocalDate());
    if (!due) {
        Due_->clear();
        return;
    }
    // Past its date, the tag says so in words and colour alike.
    Due_->setText(
        due->Overdue
            ? Words("Calibration overdue since %1 (certificate %2)")
                  .arg(QString::fromStdString(due->Due), QString::fromStdString(due->Certificate))
            : Words("Next calibration due %1 (certificate %2)")
                  .arg(QString::fromStdString(due->Due), QString::fromStdString(due->Certificate)));
    // The style is cleared when the tag is not overdue, so the red from an earlier overdue tag
    // does not stay.
    Due_->setStyleSheet(due->Overdue ? QStringLiteral("color: #a00000; font-weight: bold")
                                     : QString());
}

// Fills the identity from the boxes, trimmed. Each non-empty value goes through TagProblem, and
// the first problem found is shown with the field's name, as in "The work order" followed by the
// problem and a full stop, and stops the run. Empty values skip the check.
bool ConfigurationDialog::Who(BenchDesk::Identity& who) {
    who.Tag = Tag_->text().trimmed().toStdString();
    who.Operator = Operator_->text().trimmed().toStdString();
    who.Order = Order_->text().trimmed().toStdString();
    who.Customer = Customer_->text().trimmed().toStdString();
    who.Ambient = Ambient_->text().trimmed().toStdString();
    for (const auto& [value, name] : {std::pair{&who.Tag, Words("The tag")},
                                      {&who.Operator, Words("The operator")},
                                      {&who.Order, Words("The work order")},
                                      {&who.Customer, Words("The customer")},
                                      {&who.Ambient, Words("The ambient conditions")}}) {
        if (!value->empty()) {
            if (const std::string problem = TagProblem(*value); !problem.empty()) {
                Bench_.Window().Prompts().Error(this, name + QStringLiteral(" ") +
                                                          QString::fromStdString(problem) +
                                                          QStringLiteral("."));
                return false;
            }
        }
    }
    // A missing tag has to be confirmed, and No is the default. Declining puts the focus back on
    // the tag and runs nothing.
    if (who.Tag.empty() &&
        !Bench_.Window().Prompts().ConfirmNoByDefault(
            this, Words("No tag was given: the records and the certificate will name the module "
                        "by its port only. Go on without a tag?"))) {
        Tag_->setFocus();
        return false;
    }
    return true;
}

void ConfigurationDialog::Apply() {
    BenchDesk::Identity who;
    if (!Who(who)) {
        return;
    }
    // Runs and records the apply. When it did not run, the table and outcome stay as they were.
    Done_ = Bench_.RunFile("apply", File_, who, true);
    if (Done_.Ran) {
        // Shown as left, because the apply changes the module. A verdict other than pass or fail
        // reads as FAIL with the verdict's own text in brackets.
        ShowModule(Done_.Result, true,
                   Done_.Result.What == Verdict::Passed ? Words("Applied: PASS.")
                   : Done_.Result.What == Verdict::Failed
                       ? Words("Applied: FAIL.")
                       : Words("Applied: FAIL (%1).").arg(Words(VerdictText(Done_.Result.What))));
        // The certificate and signature need a run that opened the module. Any other verdict
        // enables both.
        Certificate_->setEnabled(Done_.Result.What != Verdict::NotOpened);
        Sign_->setEnabled(Done_.Result.What != Verdict::NotOpened);
    }
}

void ConfigurationDialog::Verify() {
    BenchDesk::Identity who;
    if (!Who(who)) {
        return;
    }
    // Runs and records the verify. The result is shown from the as-found side of the module.
    Done_ = Bench_.RunFile("verify", File_, who, true);
    if (Done_.Ran) {
        ShowModule(Done_.Result, false,
                   Done_.Result.What == Verdict::Passed ? Words("Verified: PASS.")
                   : Done_.Result.What == Verdict::Failed
                       ? Words("Verified: FAIL.")
                       : Words("Verified: FAIL (%1).").arg(Words(VerdictText(Done_.Result.What))));
        Certificate_->setEnabled(Done_.Result.What != Verdict::NotOpened);
        Sign_->setEnabled(Done_.Result.What != Verdict::NotOpened);
    }
}

void ConfigurationDialog::Check() {
    BenchDesk::Identity who;
    if (!Who(who)) {
        return;
    }
    // The check runs in its own modal dialog. Its result replaces Done_ only when it ran, so a
    // check closed without running keeps the previous run for the certificate and the signature.
    CheckDialog dialog(Bench_, File_, who, this);
    dialog.exec();
    if (dialog.Result().Ran) {
        Done_ = dialog.Result();
        ShowModule(Done_.Result, true,
                   Done_.Result.What == Verdict::Passed ? Words("Checked: PASS.")
                   : Done_.Result.What == Verdict::Failed
                       ? Words("Checked: FAIL.")
                       : Words("Checked: FAIL (%1).").arg(Words(VerdictText(Done_.Result.What))));
        Certificate_->setEnabled(Done_.Result.What != Verdict::NotOpened);
        Sign_->setEnabled(Done_.Result.What != Verdict::NotOpened);
    }
}

// ---- The check at the bench -----------------------------------------------------------------

CheckDialog::CheckDialog(BenchDesk& bench, const ConfigurationFile& file,
                         const BenchDesk::Identity& who, QWidget* parent)
    : QDialog(parent), Bench_(bench), File_(file), Who_(who) {
    setWindowTitle(Words("Check at test points"));
    auto* layout = new QVBoxLayout(this);
    // A file without a check plan gets a default-constructed one. Points are shown to four
    // significant digits, so 12.5 shows as "12.5 %".
    const CheckPlan plan = file.Values.Check.value_or(CheckPlan{});
    QStringList points;
    for (const double p : plan.Points) {
        points << QLocale().toString(p, 'g', 4) + QStringLiteral("\u00A0%");
    }
    layout->addWidget(PlainLabel(
        Words("Test points %1 of the span; tolerance %2 % of the span; %3.")
            .arg(points.join(QStringLiteral(", ")), QLocale().toString(plan.Tolerance, 'g', 4),
                 Said("Phrases", DecisionRuleText(plan))),
        this));

    auto* source = new QGroupBox(Words("The reference"), this);
    auto* form = new QFormLayout(source);
    UseCalibrator_ = new QRadioButton(Words("A programmable &calibrator on"), source);
    CalibratorPort_ = new QComboBox(source);
    CalibratorPort_->setAccessibleName(Words("The calibrator's COM port"));
    // The module's own port, or 0 when it is closed, is left out of the list. The scan covers COM1
    // up to the highest number, and only available ports are listed.
    const int module = Bench_.Window().ComPort->Open() ? Bench_.Window().ComPort->ComNumber() : 0;
    for (int n = 1; n <= PortNamespace::HighestComNumber; ++n) {
        if (n != module && PortAvailable(Bench_.Window().Ports(), n)) {
            CalibratorPort_->addItem(QStringLiteral("COM%1").arg(n), n);
        }
    }
    auto* handHeld = new QRadioButton(Words("A &hand-held reference, serial number"), source);
    Serial_ = new QLineEdit(source);
    Serial_->setAccessibleName(Words("The reference's serial number"));
    form->addRow(UseCalibrator_, CalibratorPort_);
    form->addRow(handHeld, Serial_);
    // The station's calibrator stays on its port from one check to the next.
    const int last = StationSettings().value(QStringLiteral("check/calibratorPort")).toInt();
    if (const int at = CalibratorPort_->findData(last); at >= 0) {
        CalibratorPort_->setCurrentIndex(at);
    }
    // Connected only after the restore, so setting the saved port does not write it back. Each
    // later change is saved at once.
    connect(CalibratorPort_, &QComboBox::currentIndexChanged, this, [this] {
        StationSettings().setValue(QStringLiteral("check/calibratorPort"),
                                   CalibratorPort_->currentData().toInt());
    });
    (CalibratorPort_->count() > 0 ? UseCalibrator_ : handHeld)->setChecked(true);
    // The output read at every point and trimmed by a meter on a port of its own.
    UseMeter_ = new QCheckBox(Words("The module's &output, read by a meter on"), source);
    MeterPort_ = new QComboBox(source);
    MeterPort_->setAccessibleName(Words("The meter's COM port"));
    // The meter is offered the same free ports as the calibrator, each with its port number as
    // data.
    for (int i = 0; i < CalibratorPort_->count(); ++i) {
        MeterPort_->addItem(CalibratorPort_->itemText(i), CalibratorPort_->itemData(i));
    }
    form->addRow(UseMeter_, MeterPort_);
    const int lastMeter = StationSettings().value(QStringLiteral("check/meterPort")).toInt();
    if (const int at = MeterPort_->findData(lastMeter); at >= 0) {
        MeterPort_->setCurrentIndex(at);
    }
    connect(MeterPort_, &QComboBox::currentIndexChanged, this, [this] {
        StationSettings().setValue(QStringLiteral("check/meterPort"),
                                   MeterPort_->currentData().toInt());
    });
    // Ticked only when the plan checks the output and a port exists for the meter.
    UseMeter_->setChecked(plan.Output && MeterPort_->count() > 0);
    Register_ =
        new QLineEdit(QString::fromStdString(ReferenceRegister::DefaultFile().string()), source);
    Register_->setAccessibleName(Words("The register of references"));
    form->addRow(Words("&Register:"), Register_);
    Untraceable_ =
        new QCheckBox(Words("Measure without a traceable reference (untraceable)"), source);
    form->addRow(Untraceable_);
    // The item data is the AdjustPolicy as an int, which Start casts back.
    Adjust_ = new QComboBox(source);
    Adjust_->addItem(Words("Adjust where a point is beyond the limit"),
                     static_cast<int>(AdjustPolicy::WhenNeeded));
    Adjust_->addItem(Words("Always adjust"), static_cast<int>(AdjustPolicy::Always));
    Adjust_->addItem(Words("Never adjust (a test only)"), static_cast<int>(AdjustPolicy::Never));
    Adjust_->setAccessibleName(Words("Adjustment"));
    form->addRow(Words("&Adjustment:"), Adjust_);
    layout->addWidget(source);

    Points_ = Table({Words("Side"), Words("Point"), Words("Applied"), Words("Read"),
                     Words("Error % of span"), Words("Result")},
                    this);
    Points_->setAccessibleName(Words("Test points"));
    Points_->setMinimumSize(600, 220);
    Points_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(Points_);
    Outcome_ = PlainLabel(QString(), this);
    // Its name is what it says; the description says what it is.
    Outcome_->setAccessibleDescription(Words("Outcome"));
    layout->addWidget(Outcome_);
    auto* buttons = new QHBoxLayout;
    Start_ = new QPushButton(Words("&Start"), this);
    Start_->setDefault(true);
    Certificate_ = new QPushButton(Words("C&ertificate"), this);
    Certificate_->setEnabled(false);
    auto* close = new QPushButton(Words("Close"), this);
    Sign_ = new QPushButton(Words("Si&gn..."), this);
    Sign_->setEnabled(false);
    for (QPushButton* b : {Start_, Certificate_, Sign_, close}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Start_, &QPushButton::clicked, this, [this] { Start(); });
    connect(Certificate_, &QPushButton::clicked, this, [this] { Bench_.ShowCertificate(Done_); });
    connect(Sign_, &QPushButton::clicked, this,
            [this] { Bench_.SignRunShown(Done_, Outcome_->text(), this); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CheckDialog::Start() {
    BenchDesk::CheckOptions options;
    // A calibrator needs a port. Data 0 only arises when the list is empty. A hand-held reference
    // needs its serial number instead.
    if (UseCalibrator_->isChecked()) {
        options.CalibratorCom = CalibratorPort_->currentData().toInt();
        if (options.CalibratorCom == 0) {
            Bench_.Window().Prompts().Error(this, Words("No COM port is there for a calibrator."));
            return;
        }
    } else {
        options.Serial = Serial_->text().trimmed().toStdString();
        if (options.Serial.empty()) {
            Bench_.Window().Prompts().Error(this,
                                            Words("Give the serial number of the reference."));
            Serial_->setFocus();
            return;
        }
    }
    // With the meter ticked, a port is required for it in the same way.
    if (UseMeter_->isChecked()) {
        options.MeterCom = MeterPort_->currentData().toInt();
        if (options.MeterCom == 0) {
            Bench_.Window().Prompts().Error(this, Words("No COM port is there for a meter."));
            return;
        }
    }
    options.Register = Register_->text().toStdString();
    options.Untraceable = Untraceable_->isChecked();
    options.Adjust = static_cast<AdjustPolicy>(Adjust_->currentData().toInt());
    // The whole check runs inside this call and returns its outcome. When nothing ran and the
    // reference was not refused, the table and outcome stay as they were.
    const BenchDesk::CheckDone done = Bench_.RunCheck(File_, Who_, options);
    if (!done.D.Ran && !done.Refused) {
        return;
    }
    // The file's range indexes pick the patterns and units used to show applied values. Means are
    // always shown with four decimals in the range's unit.
    const IRange& input = InputRanges[static_cast<std::size_t>(File_.Values.InputRange)];
    const ORange& output = OutputRanges[static_cast<std::size_t>(File_.Values.OutputRange)];
    Points_->setRowCount(0);
    const auto show = [&](const char* side, const std::vector<PointResult>& points,
                          bool outputSide = false) {
        const std::string_view pattern = outputSide ? output.DisplayFormat : input.DisplayFormat;
        const std::string_view unit = outputSide ? output.UnitText : input.UnitText;
        for (const PointResult& p : points) {
            AddRow(Points_,
                   {Words(side), QLocale().toString(p.Percent, 'f', 1) + QStringLiteral("\u00A0%"),
                    Shown(Json(p.Applied), pattern, unit), Shown(Json(p.Mean), "0.0000", unit),
                    QLocale().toString(p.Error, 'f', 3), Words(PointVerdictText(p.What))},
                   p.What != PointResult::Verdict::Pass);
        }
    };
    show(QT_TRANSLATE_NOOP("Bench", "as found"), done.AsFound);
    // The as-left rows, for both input and output, appear only when something was adjusted or
    // trimmed.
    if (done.Adjusted || done.Trimmed) {
        show(QT_TRANSLATE_NOOP("Bench", "as left"), done.AsLeft);
    }
    show(QT_TRANSLATE_NOOP("Bench", "output as found"), done.OutputFound, true);
    if (done.Adjusted || done.Trimmed) {
        show(QT_TRANSLATE_NOOP("Bench", "output as left"), done.OutputLeft, true);
    }
    QString text;
    // A refusal, or a problem met before the module was read (no as-found JSON), reads as not
    // checked. Done_ and the buttons keep the previous run in that case.
    if (done.Refused || (!done.Problem.empty() && done.D.Result.AsFound.is_null())) {
        text = Words("Not checked: ") + QString::fromStdString(done.Problem);
    } else {
        text = done.D.Result.What == Verdict::Passed
                   ? Words("PASS: as left within tolerance, and the module can be used as it "
                           "stands.")
                   : Words("FAIL (%1):").arg(Words(VerdictText(done.D.Result.What)));
        // Reasons, the adjustment, the trim and any late problem follow the verdict line in that
        // order. The problem goes last because it says what ended the check early.
        for (const std::string& reason : done.D.Result.Reasons) {
            text += QStringLiteral("\n\u2022 ") + QString::fromStdString(reason);
        }
        if (!done.Adjustment.empty()) {
            text += QStringLiteral("\n") + Words("Adjustment: ") + Said("Phrases", done.Adjustment);
        }
        if (!done.Trimming.empty()) {
            text += QStringLiteral("\n") + Words("Output trim: ") + Said("Phrases", done.Trimming);
        }
        if (!done.Problem.empty()) {
            text += QStringLiteral("\n") + QString::fromStdString(done.Problem);
        }
        // Only a check that reached the module becomes the run that Certificate and Sign act on.
        Done_ = done.D;
        Certificate_->setEnabled(done.D.Result.What != Verdict::NotOpened);
        Sign_->setEnabled(done.D.Result.What != Verdict::NotOpened);
    }
    Outcome_->setText(text);
}

// An INI file in the user's scope, so each account at the station keeps its own remembered ports.
// Each call makes a fresh object over the same file.
QSettings StationSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("zentrix"),
                     QStringLiteral("zentrix"));
}

} // namespace zx
