/*
 * Builds the main window in code and connects its toolbar, menu and fields to the commands. A
 * command click goes through Guarded to RunCommandFrame, which makes a fresh TKRVSeek and starts
 * it on the worker; CommandFinished releases it and enables the controls again. Messages, status
 * and gauge values are stored in members first, and RefreshScreen copies them to the widgets at a
 * limited rate. Busy keeps a second command or a pattern rewrite from replacing Seek during a run.
 * FormCreate must follow the constructor, as it sets the paths and options the commands use.
 */
#include "app/ui/mainform.h"

#include "app/devicereg.h"
#include "app/paths.h"
#include "app/ui/about.h"
#include "app/ui/application.h"
#include "app/ui/commandworker.h"
#include "app/ui/errorbox.h"
#include "app/ui/filechooser.h"
#include "app/ui/gauge.h"
#include "app/ui/helpform.h"
#include "app/ui/infounit.h"
#include "app/ui/option.h"
#include "app/ui/rundos.h"
#include "app/ui/splash.h"
#include "app/ui/textprinter.h"
#include "app/ui/yearset.h"
#include "platform/format.h"
#include "scan/krvseek.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <random>

namespace dw::ui {

namespace {

// However fast a run reports, the screen is brought up to date at about its refresh rate.
constexpr int RefreshPeriodMs = 15;

const QString PrintHeader = QStringLiteral("   Orvane DateWise Scan result   ");
const QString PrintRule = QString(38, QLatin1Char('='));

// fromStdString reads the bytes as UTF-8; bytes that are not valid UTF-8 show as replacement
// characters.
QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

QFrame* Panel(QWidget* parent, QFrame::Shadow shadow, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setGeometry(place);
    return panel;
}

QLabel* Picture(QWidget* parent, const char* name, const QString& resource, const QRect& place) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(place);
    // Going through QIcon draws the vector image at the label's own size instead of scaling a
    // finished bitmap.
    picture->setPixmap(QIcon(resource).pixmap(place.size()));
    return picture;
}

} // namespace

// questions_ gets a way to refresh the screen, because output may still be waiting in the members
// when a question comes up.
TMainForm::TMainForm(Setup setup)
    : setup_(std::move(setup)), questions_(this, [this](bool force) { RefreshScreen(force); }),
      repaints_(RefreshPeriodMs) {
    // Called before the first ":/images/" path is used, which is the window icon below.
    LoadPictures();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvane DateWise Plus"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.svg")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(506, 342);
    setCentralWidget(client);
    BuildToolbar(client);
    BuildTargetFields(client);
    BuildOutputArea(client);
    BuildHiddenButtons(client);
    BuildMenu();
    // The window takes its size from the layout, the fixed client area plus the menu bar, and the
    // user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    lateRefresh_ = new QTimer(this);
    lateRefresh_->setSingleShot(true);
    lateRefresh_->setInterval(RefreshPeriodMs);
    // Forced, since the timer's interval has already served as the wait.
    connect(lateRefresh_, &QTimer::timeout, this, [this] { RefreshScreen(true); });
    // Created last: it gets this form and questions_, and both must be ready before a command can
    // start.
    worker_ = std::make_unique<CommandWorker>(*this, questions_);
}

// The worker goes first, while Seek, questions_ and the widgets that a running command depends on
// still exist. Left to the members' own destruction, this would hang on the order of their
// declaration.
TMainForm::~TMainForm() {
    // FormDestroy: a command still running is stopped and waited for.
    worker_.reset();
}

void TMainForm::BuildToolbar(QWidget* client) {
    ToolPanel = Panel(client, QFrame::Raised, {0, 0, 506, 61});
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    // One row of the toolbar. The button is a reference to the form's member, so the loop below
    // fills EBSearchFix and the others while it creates them.
    struct ButtonDesign {
        QToolButton*& button;
        const char* name;
        const char* picture;
        const char* hint;
        void (TMainForm::*click)();
    };
    const ButtonDesign designs[] = {
        {EBSearchFix, "EBSearchFix", "fix", "Search Fix Year 2000 Problem in files",
         &TMainForm::EBSearchFixClick},
        {EBSearchOnly, "EBSearchOnly", "search", "only Search Year 2000 Problem in files",
         &TMainForm::EBSearchOnlyClick},
        {EBWideSearch, "EBWideSearch", "widesearch",
         "Search possible Year 2000 Problem in Select files", &TMainForm::EBWideSearchClick},
        {EBUndoFix, "EBUndoFix", "undo", "Undo Orvane DateWise Modified Files",
         &TMainForm::EBUndoFixClick},
        {EBStop, "EBStop", "stop", "Stop Currenct Search Process", &TMainForm::BtnStopClick},
        {EBHelp, "EBHelp", "help", "Help Orvane DateWise", &TMainForm::HelpContents1Click},
    };
    // Each button is 60 wide with a gap of 2, so they start at 4, 66, 128, 190, 252 and 314.
    int left = 4;
    for (const ButtonDesign& design : designs) {
        design.button = new QToolButton(ToolPanel);
        design.button->setObjectName(QString::fromLatin1(design.name));
        design.button->setGeometry(left, 4, 60, 52);
        design.button->setIcon(QIcon(QStringLiteral(":/images/%1.svg").arg(design.picture)));
        design.button->setIconSize(QSize(40, 40));
        design.button->setAutoRaise(true);
        design.button->setToolTip(QString::fromLatin1(design.hint));
        // A click on the toolbar leaves the focus in the field where the user was typing.
        design.button->setFocusPolicy(Qt::NoFocus);
        // The method pointer is copied into the lambda: designs is gone when this function
        // returns, long before the first click.
        connect(design.button, &QToolButton::clicked, this, [this, click = design.click] {
            Guarded(this, [this, click] { (this->*click)(); });
        });
        left += 62;
    }
}

void TMainForm::BuildTargetFields(QWidget* client) {
    // Like ButtonDesign, the references let one loop create the widgets of both rows and store
    // them in the form's members; the chooser's method is again copied into its lambda.
    struct Row {
        QLabel*& picture;
        QLineEdit*& edit;
        QPushButton*& chooser;
        const char* names[3];
        const char* resource;
        const char* tip;
        int top;
        void (TMainForm::*choose)();
    };
    const Row rows[] = {
        {ImageDir,
         EditDir,
         Button2,
         {"ImageDir", "EditDir", "Button2"},
         ":/images/folder.svg",
         "Directory to scan",
         70,
         &TMainForm::Button2Click},
        {ImageFile,
         EditFile,
         SpeedButton1,
         {"ImageFile", "EditFile", "SpeedButton1"},
         ":/images/file.svg",
         "File name or mask",
         103,
         &TMainForm::Button1Click},
    };
    for (const Row& row : rows) {
        row.picture = Picture(client, row.names[0], QString::fromLatin1(row.resource),
                              {6, row.top + 1, 20, 20});
        row.edit = new QLineEdit(client);
        row.edit->setObjectName(QString::fromLatin1(row.names[1]));
        row.edit->setGeometry(30, row.top, 240, 22);
        row.edit->setToolTip(QString::fromLatin1(row.tip));
        row.chooser = new QPushButton(QStringLiteral("..."), client);
        row.chooser->setObjectName(QString::fromLatin1(row.names[2]));
        row.chooser->setGeometry(272, row.top, 24, 22);
        connect(row.chooser, &QPushButton::clicked, this, [this, choose = row.choose] {
            Guarded(this, [this, choose] { (this->*choose)(); });
        });
    }

    Logo = Picture(client, "Logo", QStringLiteral(":/images/logo.svg"), {304, 64, 198, 71});

    // Labels have no clicked signal, so eventFilter watches them for mouse events, and the two
    // edit fields for shortcut keys. The casts give the list one common type.
    for (QObject* watched : {static_cast<QObject*>(ImageDir), static_cast<QObject*>(ImageFile),
                             static_cast<QObject*>(Logo), static_cast<QObject*>(EditDir),
                             static_cast<QObject*>(EditFile)}) {
        watched->installEventFilter(this);
    }
}

void TMainForm::BuildOutputArea(QWidget* client) {
    MemoMsg = new QPlainTextEdit(client);
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    MemoMsg->setGeometry(1, 137, 504, 171);
    MemoMsg->setReadOnly(true);
    MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QPlainTextEdit wraps long lines by default, so no horizontal bar is needed.
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = MemoMsg->font();
    bold.setBold(true);
    MemoMsg->setFont(bold);

    auto* statusPanel = Panel(client, QFrame::Sunken, {1, 315, 393, 24});
    StatusLine = new QLabel(QStringLiteral("StatusLine"), statusPanel);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setGeometry(4, 2, 385, 20);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Text such as a file name with "<" or "&" is shown as it is, not read as markup.
    StatusLine->setTextFormat(Qt::PlainText);
    // Must match the label's first text: ApplyPending writes statusText_ on every refresh, also on
    // one caused by a message alone, and an empty string would wipe the label.
    statusText_ = "StatusLine";

    auto* gaugePanel = Panel(client, QFrame::Sunken, {396, 314, 110, 26});
    Gauge = new TGauge(gaugePanel);
    Gauge->setGeometry(2, 2, 106, 22);
}

void TMainForm::BuildHiddenButtons(QWidget* client) {
    // Never shown: the pattern rewrite cannot be started from the window.
    BtnWritePattern = new QPushButton(QStringLiteral("Write Pattern"), client);
    BtnWritePattern->setObjectName(QStringLiteral("BtnWritePattern"));
    Button3 = new QPushButton(QStringLiteral("Button3"), client);
    Button3->setObjectName(QStringLiteral("Button3"));
    BtnTest = new QPushButton(QStringLiteral("Test"), client);
    BtnTest->setObjectName(QStringLiteral("BtnTest"));
    for (QPushButton* hidden : {BtnWritePattern, Button3, BtnTest}) {
        hidden->hide();
    }
    for (QPushButton* rewrite : {BtnWritePattern, Button3}) {
        connect(rewrite, &QPushButton::clicked, this,
                [this] { Guarded(this, [this] { ReWritePattern(); }); });
    }
}

void TMainForm::BuildMenu() {
    // Creates one menu entry whose handler runs inside Guarded, as with the toolbar; an empty key
    // sequence leaves it without a shortcut.
    auto item = [this](QMenu* menu, const char* caption, const char* name,
                       const QKeySequence& shortcut, void (TMainForm::*handler)()) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
        return action;
    };
    auto menu = [this](const char* caption, const char* name) {
        QMenu* created = menuBar()->addMenu(QString::fromLatin1(caption));
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    File1 = menu("&File", "File1");
    Printer1 = item(File1, "&Print Result", "Printer1", {}, &TMainForm::Printer1Click);
    Exit1 =
        item(File1, "E&xit", "Exit1", QKeySequence(Qt::ALT | Qt::Key_F4), &TMainForm::Exit1Click);
    Commands1 = menu("&Commands", "Commands1");
    SearchFix1 = item(Commands1, "F&ix", "SearchFix1", QKeySequence(Qt::CTRL | Qt::Key_R),
                      &TMainForm::EBSearchFixClick);
    UndoFix1 = item(Commands1, "&Undo", "UndoFix1", QKeySequence(Qt::CTRL | Qt::Key_Z),
                    &TMainForm::EBUndoFixClick);
    SearchOnly1 = item(Commands1, "Sea&rch", "SearchOnly1", QKeySequence(Qt::CTRL | Qt::Key_F),
                       &TMainForm::EBSearchOnlyClick);
    WideSearch1 = item(Commands1, "&Wide Search", "WideSearch1", QKeySequence(Qt::CTRL | Qt::Key_W),
                       &TMainForm::EBWideSearchClick);
    Stop1 = item(Commands1, "&Stop", "Stop1", {}, &TMainForm::BtnStopClick);
    Commands1->addSeparator();
    RunDosBox1 =
        item(Commands1, "Run in &DOSBox...", "RunDosBox1", {}, &TMainForm::RunDosBox1Click);
    Options1 = menu("&Options", "Options1");
    SetRange1 = item(Options1, "S&et Range", "SetRange1", {}, &TMainForm::SetYear1Click);
    Option1 = item(Options1, "&Option", "Option1", {}, &TMainForm::Option1Click);
    Help1 = menu("&Help", "Help1");
    Content1 = item(Help1, "&Contents", "Content1", QKeySequence(Qt::Key_F1),
                    &TMainForm::HelpContents1Click);
    About1 = item(Help1, "&About", "About1", {}, &TMainForm::About1Click);
    // Shortcuts work wherever the focus is, also in the edit fields.
    for (QAction* action : findChildren<QAction*>()) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

// A folder given in setup_ wins over the program's own. The result is kept in HomeDir, so the
// choice is made once and all paths build on the same folder.
std::string TMainForm::Homepath() {
    if (HomeDir.empty()) {
        HomeDir = setup_.HomeDir.empty() ? ProgramHomeDir() : setup_.HomeDir;
    }
    return HomeDir;
}

std::string TMainForm::ScanPath() const {
    return JoinPath(EditDir->text().toStdString(), EditFile->text().toStdString());
}

// A copy of the settings as they stand when the command starts.
RunOptions TMainForm::Options() {
    RunOptions options;
    options.HomeDir = WritableHomeDir(Homepath()); // where COPYFILE.BAT goes
    options.PatternFile = PatternFile;
    options.SearchPatternFile = SearchPatternFile;
    options.LogFile = LogFile;
    options.OnlyExecFiles = OnlyExecFiles;
    options.BackupModified = BackupModified;
    options.OverwriteLog = OverwriteLog;
    return options;
}

void TMainForm::FormCreate() {
    // A home of "C:/DW" gives "C:/"; a home without a colon has no drive part, which leaves the
    // separator alone, the root folder.
    EditDir->setText(Text(DrivePart(Homepath()) + PathDelim));
    EditFile->setText(QStringLiteral("*.*"));
    // The pattern files are looked for in the program's own folder; the log is written to, so its
    // folder comes from WritableHomeDir.
    PatternFile = JoinPath(Homepath(), "Pattern.KRV");
    SearchPatternFile = JoinPath(Homepath(), "Search.KRV");
    LogFile = JoinPath(WritableHomeDir(Homepath()), "KRVFind.Log");
    OnlyExecFiles = true;
    BackupModified = true;
    OverwriteLog = false;
    StartYear = DefaultStartYear;
    {
        // The inner block ends the splash form before the device question can appear. Its timer
        // has to be started first, because exec does not return until the form closes.
        TSplashForm splash;
        splash.Timer1->start();
        splash.exec();
    }
    // An error here skips the rest; the program then runs on with what was set.
    Guarded(this, [this] {
        UpdateHostPathLines(Homepath());
        DeviceRegistered = DeviceLinePresent();
        if (!DeviceRegistered) {
            // Without a device line the program ends after either answer; Yes only adds the line
            // first, for the next start to find.
            if (questions_.MessageBox(BoxKind::Confirmation, {ModalResult::Yes, ModalResult::No},
                                      std::string(AddDeviceQuestion)) == ModalResult::Yes) {
                RegisterDevice(StartYear);
            }
            TerminateApplication();
        }
    });
}

void TMainForm::RegisterDevice(std::int16_t year) {
    // The dw:: is needed, as the member of the same name hides the function.
    dw::RegisterDevice(year, Homepath(), DeviceRegistered, questions_);
}

// The command frame: one command at a time, a fresh scan run on the worker, the controls
// disabled; CommandFinished cleans up before any error is shown.
void TMainForm::RunCommandFrame(ScanCommand command) {
    if (Busy) {
        return;
    }
    // Set before the first step that can throw, so that CommandFinished has a matching state to
    // undo.
    Busy = true;
    // The form owns the object while the worker uses it by reference, so it must stay until
    // CommandFinished resets it.
    Seek = std::make_unique<TKRVSeek>(&worker_->RunDisplay(), &worker_->RunQuestions());
    try {
        SetBusyControls(true);
        // Options and ScanPath are evaluated here, on the window's thread, because Qt widgets must
        // not be read from another one.
        worker_->Start(command, *Seek, Options(), ScanPath(),
                       [this](bool showResult, std::exception_ptr error) {
                           CommandFinished(showResult, error);
                       });
    } catch (...) {
        // A failed start ends like a finished command, otherwise Busy would stay set and the
        // controls disabled.
        CommandFinished(false, std::current_exception());
    }
}

void TMainForm::CommandFinished(bool showResult, std::exception_ptr error) {
    // The result window runs modally before the cleanup, so Busy still blocks a new command until
    // the user closes it.
    if (showResult) {
        ShowResultWindow();
    }
    Seek.reset();
    Busy = false;
    SetBusyControls(false);
    RefreshScreen(true);
    if (error) {
        HandleException(this, error);
    }
    // closeEvent put off a close during the run; with Busy now false this one is accepted.
    if (closeWhenIdle_) {
        close();
    }
}

void TMainForm::ShowResultWindow() {
    RefreshScreen(true);
    if (ApplicationTerminated()) {
        return; // the program is ending: the result window would close at once
    }
    TInfoForm form(*this, this);
    // The form lives on the stack, so the pointer holds only during exec and is cleared right
    // after it.
    InfoForm = &form;
    form.exec();
    InfoForm = nullptr;
}

void TMainForm::SetBusyControls(bool busy) {
    // EBStop is left out and stays enabled, while its menu entry Stop1 below is enabled just
    // during a run.
    for (QToolButton* button : {EBSearchFix, EBSearchOnly, EBWideSearch, EBUndoFix, EBHelp}) {
        button->setEnabled(!busy);
    }
    for (QAction* action : {SearchFix1, SearchOnly1, WideSearch1, UndoFix1, Option1, SetRange1}) {
        action->setEnabled(!busy);
    }
    Help1->setEnabled(!busy);
    Help1->menuAction()->setEnabled(!busy);
    for (QAction* action : Help1->actions()) {
        action->setEnabled(!busy); // a disabled menu keeps its items' shortcuts from firing
    }
    Stop1->setEnabled(busy);
}

void TMainForm::EBSearchFixClick() {
    RunCommandFrame(ScanCommand::Fix);
}
void TMainForm::EBSearchOnlyClick() {
    RunCommandFrame(ScanCommand::Search);
}
void TMainForm::EBWideSearchClick() {
    RunCommandFrame(ScanCommand::WideSearch);
}
void TMainForm::EBUndoFixClick() {
    RunCommandFrame(ScanCommand::Undo);
}

void TMainForm::BtnStopClick() {
    // Leaves Busy and the controls alone; CommandFinished resets them.
    worker_->Stop();
}

void TMainForm::Button1Click() {
    QString directory = EditDir->text();
    if (directory.size() > 1 && directory.endsWith(QLatin1Char(PathDelim))) {
        directory.chop(1); // a drive root keeps its separator
    }
    FileChoice choice;
    choice.Title = QStringLiteral("Define Files And Directories to Scan");
    // Each extension is listed in both cases, since the host may tell them apart in file names.
    choice.Filter = QStringLiteral(
        "All Files (*);;Executable Files (*.EXE *.COM *.OVL *.DLL *.LIB *.PLB *.exe *.com *.ovl "
        "*.dll *.lib *.plb)");
    choice.Directory = directory;
    choice.FileName = Text(ScanPath());
    if (const auto chosen = ChooseFile(this, choice)) {
        const QFileInfo file(*chosen);
        EditFile->setText(file.fileName());
        QString folder = file.absolutePath();
        // absolutePath ends with a separator only for a root folder, where a second one would give
        // "//".
        if (!folder.endsWith(QLatin1Char(PathDelim))) {
            folder += QLatin1Char(PathDelim);
        }
        EditDir->setText(folder);
    }
}

void TMainForm::Button2Click() {
    // The host's letter case is kept: upper case would name a folder that does not exist.
    if (const auto chosen = ChooseDirectory(this, EditDir->text())) {
        EditDir->setText(*chosen);
    }
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::HelpContents1Click() {
    const std::string helpFile = JoinPath(Homepath(), std::string(HelpFileName));
    // Created at the first request and reused afterwards; this form is its parent and deletes it.
    if (HelpForm == nullptr) {
        HelpForm = new THelpForm(this);
    }
    if (!HelpForm->ShowContents(Text(helpFile))) {
        ShowErrorBox(this, "Can not open the help file " + helpFile);
    }
}

void TMainForm::About1Click() {
    TAboutBox about(this);
    about.exec();
}

void TMainForm::Option1Click() {
    TOptionForm form(this);
    // The dialog works on copies of the settings: they go back to the members only after it is
    // accepted, so Cancel changes nothing.
    form.EditPattern->setText(Text(PatternFile));
    form.EditSearch->setText(Text(SearchPatternFile));
    form.EditRecFile->setText(Text(LogFile));
    form.CheckOnlyExecIf->setChecked(OnlyExecFiles);
    form.CheckBackUpIf->setChecked(BackupModified);
    form.CheckOverWriteRecFile->setChecked(OverwriteLog);
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    PatternFile = CutShort(form.EditPattern->text().toStdString());
    SearchPatternFile = CutShort(form.EditSearch->text().toStdString());
    LogFile = CutShort(form.EditRecFile->text().toStdString());
    OnlyExecFiles = form.CheckOnlyExecIf->isChecked();
    BackupModified = form.CheckBackUpIf->isChecked();
    OverwriteLog = form.CheckOverWriteRecFile->isChecked();
}

void TMainForm::SetYear1Click() {
    TYearSetForm form(this);
    form.EditStartYear->setText(QString::number(StartYear));
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    StartYear = static_cast<std::int16_t>(StrToInt(form.EditStartYear->text()));
    // Accepting the dialog registers the new year at once, beyond keeping it in StartYear.
    RegisterDevice(StartYear);
}

void TMainForm::RunDosBox1Click() {
    // The year on the device line comes first; StartYear stands in when there is none.
    TRunDosForm form(this, DeviceLineYear().value_or(StartYear));
    if (form.exec() == QDialog::Accepted) {
        StartDosboxWindow(this, form.Request(), Homepath());
    }
}

void TMainForm::Printer1Click() {
    // The dialog changes Printer itself, so its settings are offered again at the next print.
    QPrintDialog dialog(&Printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    RefreshScreen(true);
    TextPrinter out(Printer);
    out.WriteLine(PrintHeader);
    out.WriteLine(PrintRule);
    // Prints the stored lines, not the memo's text, so the wrapping on the screen does not matter.
    for (const std::string& line : messages_) {
        out.WriteLine(Text(line));
    }
    out.WriteLine(PrintRule);
    out.Close();
}

void TMainForm::ReWritePattern() {
    if (Busy) {
        return; // the running command owns Seek
    }
    const std::pair<const char*, const char*> rewrites[] = {{"Pattern.Sav", "Pattern.KRV"},
                                                            {"Search.Sav", "Search.KRV"}};
    std::random_device seed;
    // One generator runs on through both files, so the second does not repeat the first one's
    // random numbers.
    std::mt19937 random(seed());
    for (const auto& [source, target] : rewrites) {
        Seek = std::make_unique<TKRVSeek>(this, &questions_);
        try {
            Seek->LoadPatterns(JoinPath(Homepath(), source));
            Seek->WritePatterns(JoinPath(Homepath(), target), random);
        } catch (...) {
            // Seek must not outlive a failed rewrite. The exception also ends the loop, so a
            // failure with the first file leaves the second target untouched.
            Seek.reset();
            throw;
        }
        Seek.reset();
    }
}

// Built from messages_, so it includes lines the memo does not show yet.
QString TMainForm::MessageText() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(messages_.size()));
    for (const std::string& line : messages_) {
        lines.append(Text(line));
    }
    return lines.join(QLatin1Char('\n'));
}

QString TMainForm::LatestStatus() const {
    return Text(statusText_);
}

// This and the next three methods only store the change and report it to ScreenChanged. They have
// to run on the window's thread, since ScreenChanged may update the widgets at once.
void TMainForm::ShowStatus(const std::string& text) {
    statusText_ = text;
    ScreenChanged();
}

void TMainForm::AppendMessage(const std::string& line) {
    messages_.push_back(line);
    ScreenChanged();
}

void TMainForm::ClearMessageArea() {
    messages_.clear();
    // Must go back to 0 together with the list: with 10 still noted as shown, the first 10 new
    // lines would never reach the memo.
    linesShown_ = 0;
    // The memo keeps its old text until the next refresh, so a clear followed by new lines costs
    // one update.
    memoNeedsClear_ = true;
    ScreenChanged();
}

void TMainForm::ShowGauge(int percent) {
    gaugeValue_ = percent;
    ScreenChanged();
}

void TMainForm::ScreenChanged() {
    dirty_ = true;
    RefreshScreen(false);
    // dirty_ is still set if the refresh was not due. A timer already running is left alone,
    // because restarting it at every change would put the update off for as long as changes keep
    // coming.
    if (dirty_ && !lateRefresh_->isActive()) {
        lateRefresh_->start(); // the last change reaches the screen even if nothing follows
    }
}

void TMainForm::RefreshScreen(bool force) {
    // force skips the waiting time but not the test for changes. An unforced call 5 ms after the
    // last refresh returns and leaves dirty_ set for a later one.
    if (!dirty_ || (!force && !repaints_.Due())) {
        return;
    }
    ApplyPending(); // painted at the next paint: the command runs on its own thread
    repaints_.Restart();
}

void TMainForm::ApplyPending() {
    dirty_ = false;
    // This refresh covers what the timer was waiting to show.
    lateRefresh_->stop();
    // Comes before the appending, as a clear and new lines can both be waiting.
    if (memoNeedsClear_) {
        MemoMsg->clear();
        memoNeedsClear_ = false;
    }
    // Adds only what is new, in a single call: with 120 lines shown and 125 stored, the last five
    // are joined and appended together.
    if (linesShown_ < messages_.size()) {
        QStringList fresh;
        for (std::size_t i = linesShown_; i < messages_.size(); ++i) {
            fresh.append(Text(messages_[i]));
        }
        MemoMsg->appendPlainText(fresh.join(QLatin1Char('\n')));
        linesShown_ = messages_.size();
    }
    StatusLine->setText(Text(statusText_));
    Gauge->SetProgress(gaugeValue_);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (Busy) {
        // The program ends once the stopped command has returned and restored its files.
        event->ignore();
        // Set before Stop, so that CommandFinished finds it however soon the command ends.
        // TerminateApplication in turn makes ShowResultWindow skip the result window.
        closeWhenIdle_ = true;
        worker_->Stop();
        TerminateApplication();
        return;
    }
    if (HelpForm != nullptr) {
        HelpForm->close();
    }
    event->accept();
}

// Returning true ends an event here; whatever is not handled goes on to QMainWindow.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ImageDir) {
            Guarded(this, [this] { Button2Click(); });
            return true;
        }
        if (watched == ImageFile) {
            Guarded(this, [this] { Button1Click(); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == Logo) {
        Guarded(this, [this] { About1Click(); });
        return true;
    }
    // Qt sends this event to the focused widget before it tries shortcuts, and a widget that
    // accepts it keeps the key for itself. Ignoring it and returning true hides it from the edit
    // field, so the menu's action fires.
    if (event->type() == QEvent::ShortcutOverride && (watched == EditDir || watched == EditFile)) {
        // The menu's shortcuts win over the edit fields' own keys (Ctrl+Z is Undo here).
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Only the shortcuts with Ctrl and a letter are compared; F1 and Alt+F4 are not editing
        // keys of a line edit.
        for (QAction* action : {SearchFix1, UndoFix1, SearchOnly1, WideSearch1}) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event) {
    CenterOnFirstShow(*this);
    QMainWindow::showEvent(event);
}

} // namespace dw::ui
