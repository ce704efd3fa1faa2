#include "ui/mainform.h"

#include "commands/devicereg.h"
#include "commands/paths.h"
#include "commands/wholetree.h"
#include "log/logfile.h"
#include "platform/files.h"
#include "platform/format.h"
#include "scan/krvseek.h"
#include "ui/about.h"
#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/commandworker.h"
#include "ui/errorbox.h"
#include "ui/errordetail.h"
#include "ui/filechooser.h"
#include "ui/gauge.h"
#include "ui/helpform.h"
#include "ui/infounit.h"
#include "ui/option.h"
#include "ui/reportrows.h"
#include "ui/resultexport.h"
#include "ui/resultsmodel.h"
#include "ui/rundos.h"
#include "ui/splash.h"
#include "ui/textprinter.h"
#include "ui/yearset.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <random>

namespace dw::ui {

namespace {

// However fast a run reports, the screen is brought up to date at about its refresh rate.
constexpr int RefreshPeriodMs = 15;

constexpr int RecentTargetCount = 10;
const QString RecentTargetsKey = QStringLiteral("RecentTargets");
const QString GeometryKey = QStringLiteral("Window/Geometry");

// The options as they are kept between starts.
namespace OptionKeys {
const QString PatternFile = QStringLiteral("Options/PatternFile");
const QString SearchPatternFile = QStringLiteral("Options/SearchPatternFile");
const QString LogFile = QStringLiteral("Options/LogFile");
const QString OnlyExecFiles = QStringLiteral("Options/OnlyExecFiles");
const QString BackupModified = QStringLiteral("Options/BackupModified");
const QString OverwriteLog = QStringLiteral("Options/OverwriteLog");
} // namespace OptionKeys

// A command's name in its result window's title.
QString CommandName(ScanCommand command) {
    switch (command) {
    case ScanCommand::Fix:
        return QStringLiteral("Fix");
    case ScanCommand::Search:
        break;
    case ScanCommand::WideSearch:
        return QStringLiteral("Wide Search");
    case ScanCommand::Undo:
        return QStringLiteral("Undo");
    }
    return QStringLiteral("Search");
}

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// What the last message line says when the user stopped the run.
std::string StoppedLine(ScanCommand command) {
    switch (command) {
    case ScanCommand::Fix:
        return "Fix stopped by the user";
    case ScanCommand::Search:
        break;
    case ScanCommand::WideSearch:
        return "Wide Search stopped by the user";
    case ScanCommand::Undo:
        return "Undo stopped by the user";
    }
    return "Search stopped by the user";
}

// The log's write error as the engine raises it names neither the log nor the reason.
std::exception_ptr WithLogDetails(std::exception_ptr error, const std::string& logFile) {
    try {
        std::rethrow_exception(error);
    } catch (const TUserException& e) {
        return std::make_exception_ptr(TUserException(ExplainedError(e.what(), logFile)));
    } catch (...) {
        return error;
    }
}

// The one local path of a drag, if it carries exactly one.
std::optional<QString> DraggedPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().first().isLocalFile()) {
        return std::nullopt;
    }
    return data->urls().first().toLocalFile();
}

// A drop names a target: the file stays where it is, so the drop is a copy (or a link), never a
// move that a file manager would carry out by deleting the source.
void AcceptAsCopy(QDropEvent* event) {
    event->setDropAction(event->possibleActions() & Qt::LinkAction &&
                                 !(event->possibleActions() & Qt::CopyAction)
                             ? Qt::LinkAction
                             : Qt::CopyAction);
    event->accept();
}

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
    picture->setPixmap(QIcon(resource).pixmap(place.size()));
    return picture;
}

} // namespace

TMainForm::TMainForm(Setup setup)
    : setup_(std::move(setup)), questions_(this, [this](bool force) { RefreshScreen(force); }),
      repaints_(RefreshPeriodMs) {
    LoadPictures();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvane DateWise Plus"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.svg")));
    setAcceptDrops(true);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->resize(506, 342);
    setCentralWidget(client);
    Results = new ResultsModel(this);
    BuildToolbar(client);
    BuildTargetFields(client);
    BuildOutputArea(client);
    BuildHiddenButtons(client);
    BuildMenu();

    // At the designed size every control stands where it was drawn; a larger window gives the
    // room to the target fields, the message area and the status line.
    anchors_ = new Anchors(client, QSize(506, 342));
    anchors_->Pin(ToolPanel, Anchors::Left | Anchors::Right | Anchors::Top);
    for (QLineEdit* edit : {EditDir, EditFile}) {
        anchors_->Pin(edit, Anchors::Left | Anchors::Right | Anchors::Top);
    }
    for (QWidget* right : std::initializer_list<QWidget*>{Button2, SpeedButton1, Logo}) {
        anchors_->Pin(right, Anchors::Right | Anchors::Top);
    }
    anchors_->Pin(MemoMsg, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    anchors_->Pin(statusPanel_, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors_->Pin(Gauge->parentWidget(), Anchors::Right | Anchors::Bottom);
    resize(minimumSizeHint());

    lateRefresh_ = new QTimer(this);
    lateRefresh_->setSingleShot(true);
    lateRefresh_->setInterval(RefreshPeriodMs);
    connect(lateRefresh_, &QTimer::timeout, this, [this] { RefreshScreen(true); });

    recentTargets_ = new QStringListModel(this);
    targetCompleter_ = new QCompleter(recentTargets_, this);
    targetCompleter_->setObjectName(QStringLiteral("TargetCompleter"));
    // Only the earlier targets that begin with what is typed; the list opens as one types.
    targetCompleter_->setCompletionMode(QCompleter::PopupCompletion);
    targetCompleter_->setFilterMode(Qt::MatchStartsWith);
    targetCompleter_->setCaseSensitivity(Qt::CaseSensitive);
    EditDir->setCompleter(targetCompleter_);
    QStringList recent;
    for (const QString& target : OpenSettings()->value(RecentTargetsKey).toStringList()) {
        if (IsFolder(target)) {
            recent.append(target); // a folder gone since is no target to offer
        }
    }
    recentTargets_->setStringList(recent);
    connect(EditDir, &QLineEdit::editingFinished, this, [this] { SplitTypedFile(); });
    targetCompleter_->popup()->installEventFilter(this);
    questions_.OnQuestion([this](bool shown) { QuestionShown(shown); });
    worker_ = std::make_unique<CommandWorker>(*this, questions_);
}

TMainForm::~TMainForm() {
    // FormDestroy: a command still running is stopped and waited for.
    worker_.reset();
}

void TMainForm::BuildToolbar(QWidget* client) {
    ToolPanel = Panel(client, QFrame::Raised, {0, 0, 506, 61});
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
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
        {EBHelp, "EBHelp", "help", "Help Orvane DateWise", &TMainForm::HelpContentsClick},
    };
    int left = 4;
    for (const ButtonDesign& design : designs) {
        design.button = new QToolButton(ToolPanel);
        design.button->setObjectName(QString::fromLatin1(design.name));
        design.button->setGeometry(left, 4, 60, 52);
        design.button->setIcon(QIcon(QStringLiteral(":/images/%1.svg").arg(design.picture)));
        design.button->setIconSize(QSize(40, 40));
        design.button->setAutoRaise(true);
        design.button->setToolTip(QString::fromLatin1(design.hint));
        design.button->setFocusPolicy(Qt::NoFocus);
        connect(design.button, &QToolButton::clicked, this, [this, click = design.click] {
            Guarded(this, [this, click] { (this->*click)(); });
        });
        left += 62;
    }
}

void TMainForm::BuildTargetFields(QWidget* client) {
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
         &TMainForm::ChooseDirectoryClick},
        {ImageFile,
         EditFile,
         SpeedButton1,
         {"ImageFile", "EditFile", "SpeedButton1"},
         ":/images/file.svg",
         "File name or mask",
         103,
         &TMainForm::ChooseFileClick},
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
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = MemoMsg->font();
    bold.setBold(true);
    MemoMsg->setFont(bold);

    statusPanel_ = Panel(client, QFrame::Sunken, {1, 315, 393, 24});
    StatusLine = new QLabel(statusPanel_);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long path is cut
    StatusLine->installEventFilter(this); // the elided path follows the line's width
    ProgressFigures = new QLabel(statusPanel_);
    ProgressFigures->setObjectName(QStringLiteral("ProgressFigures"));
    ProgressFigures->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressFigures->setTextFormat(Qt::PlainText);
    ProgressFigures->hide();
    auto* statusRow = new QHBoxLayout(statusPanel_);
    // Inside the panel's frame: the status text at 4, 2, 385 x 20 as drawn.
    const int frame = statusPanel_->frameWidth();
    statusRow->setContentsMargins(4 - frame, 2 - frame, 4 - frame, 2 - frame);
    statusRow->setSpacing(8);
    statusRow->addWidget(StatusLine, 1);
    statusRow->addWidget(ProgressFigures);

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
    Printer1 = item(File1, "&Print Result", "Printer1", {}, &TMainForm::PrintResultClick);
    ClearRecent1 =
        item(File1, "Clear &Recent Targets", "ClearRecent1", {}, &TMainForm::ClearRecentTargets);
    Exit1 =
        item(File1, "E&xit", "Exit1", QKeySequence(Qt::ALT | Qt::Key_F4), &TMainForm::ExitClick);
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
        item(Commands1, "Run in &DOSBox...", "RunDosBox1", {}, &TMainForm::RunInDosBoxClick);
    StopKeys = new QAction(this);
    StopKeys->setObjectName(QStringLiteral("StopKeys"));
    StopKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Pause)});
    connect(StopKeys, &QAction::triggered, this, &TMainForm::BtnStopClick);
    addAction(StopKeys);
    Options1 = menu("&Options", "Options1");
    SetRange1 = item(Options1, "S&et Range", "SetRange1", {}, &TMainForm::SetRangeClick);
    Option1 = item(Options1, "&Option", "Option1", {}, &TMainForm::OptionsClick);
    Help1 = menu("&Help", "Help1");
    Content1 = item(Help1, "&Contents", "Content1", QKeySequence(Qt::Key_F1),
                    &TMainForm::HelpContentsClick);
    About1 = item(Help1, "&About", "About1", {}, &TMainForm::AboutClick);
    // Shortcuts work wherever the focus is, also in the edit fields.
    for (QAction* action : findChildren<QAction*>()) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

std::string TMainForm::Homepath() {
    if (HomeDir.empty()) {
        HomeDir = setup_.HomeDir.empty() ? ProgramHomeDir() : setup_.HomeDir;
    }
    return HomeDir;
}

std::string TMainForm::ScanPath() const {
    return JoinPath(EditDir->text().toStdString(), EditFile->text().toStdString());
}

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
    // The user's own folder, or the last folder a command ran on: never the whole system.
    const QString userHome = setup_.UserHome.empty() ? QDir::homePath() : Text(setup_.UserHome);
    const QStringList recent = RecentTargets();
    EditDir->setText(recent.isEmpty() ? userHome : recent.first());
    EditFile->setText(QStringLiteral("*.*"));
    PatternFile = JoinPath(Homepath(), "Pattern.KRV");
    SearchPatternFile = JoinPath(Homepath(), "Search.KRV");
    LogFile = JoinPath(WritableHomeDir(Homepath()), "KRVFind.Log");
    OnlyExecFiles = true;
    BackupModified = true;
    OverwriteLog = false;
    StartYear = DefaultStartYear;
    LoadSettings();
    {
        TSplashForm splash;
        splash.Timer1->start();
        splash.exec();
    }
    // An error here skips the rest; the program then runs on with what was set.
    Guarded(this, [this] {
        UpdateHostPathLines(Homepath());
        DeviceRegistered = DeviceLinePresent();
        if (!DeviceRegistered) {
            if (questions_.MessageBox(BoxKind::Confirmation, {ModalResult::Yes, ModalResult::No},
                                      std::string(AddDeviceQuestion)) == ModalResult::Yes) {
                RegisterDevice(StartYear);
            }
            TerminateApplication();
        }
    });
}

void TMainForm::RegisterDevice(std::int16_t year) {
    dw::RegisterDevice(year, Homepath(), DeviceRegistered, questions_);
}

// The command frame: one command at a time, a fresh scan run on the worker, the controls
// disabled; CommandFinished cleans up before any error is shown.
void TMainForm::RunCommandFrame(ScanCommand command) {
    if (Busy) {
        return;
    }
    SplitTypedFile();
    if (command != ScanCommand::Undo && !ConfirmWholeTree()) {
        return; // Undo has asked already
    }
    Busy = true;
    Seek = std::make_unique<TKRVSeek>(&worker_->RunDisplay(), &worker_->RunQuestions());
    command_ = command;
    runTarget_ = ScanPath();
    stopNoted_ = false;
    incompleteNoted_ = false;
    Results->Clear();
    meter_.Reset();
    runClock_.start();
    questionMs_ = 0;
    questionClock_.invalidate();
    // Nothing of the run before: the gauge starts at 0 and turns while the files are counted.
    gaugeValue_ = 0;
    Gauge->SetProgress(0);
    Gauge->SetBusy(true);
    ProgressFigures->clear();
    ProgressFigures->hide();
    RememberTarget();
    try {
        SetBusyControls(true);
        worker_->Start(command, *Seek, Options(), runTarget_,
                       [this](bool showResult, std::exception_ptr error) {
                           CommandFinished(showResult, error);
                       });
    } catch (...) {
        CommandFinished(false, std::current_exception());
    }
}

void TMainForm::CommandFinished(bool showResult, std::exception_ptr error) {
    if (showResult) {
        ShowResultWindow();
    }
    NoteStopped();
    NoteIncomplete();
    if (error) {
        error = WithLogDetails(error, LogFile);
        // The box goes when it is answered; the message area keeps what it said.
        if (const auto message = ErrorMessage(error)) {
            AppendMessage(*message);
        }
    }
    Seek.reset();
    Busy = false;
    SetBusyControls(false);
    // The figures and the turning gauge belong to the run: a stopped or ended run has none.
    Gauge->SetBusy(false);
    ProgressFigures->clear();
    ProgressFigures->hide();
    RefreshScreen(true);
    if (error) {
        HandleException(this, error);
    }
    if (closeWhenIdle_) {
        close();
    }
}

// A run the user stopped says so in its last line, so its totals are not read as a whole run's.
void TMainForm::NoteStopped() {
    if (Seek && Seek->StopRequested() && !stopNoted_) {
        stopNoted_ = true;
        AppendMessage(StoppedLine(command_));
    }
}

// A run that could not read everything says so, so its totals are not read as the whole tree's.
void TMainForm::NoteIncomplete() {
    if (Seek && Seek->Tally.UnreadableEntries > 0 && !incompleteNoted_) {
        incompleteNoted_ = true;
        AppendMessage(
            FormatShort("%d file(s) or folder(s) could not be read; the run is incomplete",
                        {Seek->Tally.UnreadableEntries}));
    }
}

void TMainForm::ShowResultWindow() {
    NoteStopped();
    NoteIncomplete();
    RefreshScreen(true);
    if (ApplicationTerminated()) {
        return; // the program is ending: the result window would close at once
    }
    // Each run has a window of its own; an earlier one stays open until the user closes it.
    auto* form = new TInfoForm(*this, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetCommand(command_);
    // "Search — /home/ann/dos": a whole folder by its name, else the file or mask too.
    std::string target = runTarget_;
    const std::string wholeFolder = std::string(1, PathDelim) + "*.*";
    if (target.size() > wholeFolder.size() && target.ends_with(wholeFolder)) {
        target.resize(target.size() - wholeFolder.size());
    }
    form->setWindowTitle(CommandName(command_) + QStringLiteral(" \u2014 ") + Text(target));
    InfoForm = form;
    form->show();
    // Over the main window like the earlier ones, a step down and right of them, so that each
    // shows its title.
    int earlier = 0;
    for (const TInfoForm* other : findChildren<TInfoForm*>(Qt::FindDirectChildrenOnly)) {
        earlier += other != form && other->isVisible() ? 1 : 0;
    }
    if (earlier > 0 && form->screen() != nullptr) {
        const QRect available = form->screen()->availableGeometry();
        QRect frame = form->frameGeometry().translated(24 * earlier, 24 * earlier);
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        form->move(frame.topLeft());
    }
}

void TMainForm::SetBusyControls(bool busy) {
    // Help stays at hand during a run: reading it changes nothing the run uses.
    for (QToolButton* button : {EBSearchFix, EBSearchOnly, EBWideSearch, EBUndoFix}) {
        button->setEnabled(!busy);
    }
    for (QAction* action : {SearchFix1, SearchOnly1, WideSearch1, UndoFix1, Option1, SetRange1}) {
        action->setEnabled(!busy);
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
    if (Busy) {
        return;
    }
    SplitTypedFile();
    if (ConfirmWholeTree() && ConfirmUndo()) {
        RunCommandFrame(ScanCommand::Undo);
    }
}

// A whole file system or the whole home folder is asked about once; a No starts nothing.
bool TMainForm::ConfirmWholeTree() {
    const std::string typed = EditDir->text().toStdString();
    // As the command will read it: an empty folder field stands for the root, a relative one for
    // a folder below the working folder.
    const std::string folder = typed.empty() ? std::string(1, PathDelim) : ExpandPath(typed);
    const std::string userHome =
        setup_.UserHome.empty() ? QDir::homePath().toStdString() : setup_.UserHome;
    const WholeTree kind = WholeTreeKind(folder, userHome);
    if (kind == WholeTree::None || std::find(wholeTreesAgreed_.begin(), wholeTreesAgreed_.end(),
                                             folder) != wholeTreesAgreed_.end()) {
        return true;
    }
    const std::string question =
        kind == WholeTree::FileSystemRoot
            ? FormatShort("\"%s\" is the root of a file system: the command goes through every "
                          "folder on it, other users' files too. Go on?",
                          {folder})
            : FormatShort("\"%s\" is your whole home folder: the command goes through every "
                          "folder in it. Go on?",
                          {folder});
    if (questions_.MessageBox(BoxKind::Confirmation, {ModalResult::No, ModalResult::Yes},
                              question) != ModalResult::Yes) {
        return false;
    }
    wholeTreesAgreed_.push_back(folder);
    return true;
}

// Undo rewrites every file the log names: the user sees how many changes before it starts. A log
// that cannot be read is left to the command, which reports it.
bool TMainForm::ConfirmUndo() {
    if (!FileExists(LogFile)) {
        return true;
    }
    int records = 0;
    try {
        TKRVSeek counting;
        LoadFindRecs(counting, counting.Logged, LogFile);
        // Only the changes Undo would put back: those of files inside the target.
        // The folder as the walk names the files it visits, "." and ".." resolved.
        std::string folder = ExpandPath(EditDir->text().toStdString());
        if (!folder.empty() && folder.back() != PathDelim) {
            folder += PathDelim;
        }
        const std::string mask = EditFile->text().toStdString();
        for (const auto& [path, record] : counting.Logged.FindRecList) {
            const auto slash = path.rfind(PathDelim);
            if (record && path.starts_with(FindRecKey(folder)) &&
                MaskMatches(mask, path.substr(slash + 1))) {
                ++records;
            }
        }
    } catch (...) {
        return true;
    }
    if (records == 0) {
        return true; // nothing to put back: the run only says so
    }
    const std::string question =
        FormatShort("Undo %d change(s) recorded in the log \"%s\"?", {records, LogFile});
    return questions_.MessageBox(BoxKind::Confirmation, {ModalResult::Yes, ModalResult::No},
                                 question) == ModalResult::Yes;
}

void TMainForm::BtnStopClick() {
    worker_->Stop();
}

void TMainForm::ChooseFileClick() {
    QString directory = EditDir->text();
    if (directory.size() > 1 && directory.endsWith(QLatin1Char(PathDelim))) {
        directory.chop(1); // a drive root keeps its separator
    }
    FileChoice choice;
    choice.Title = QStringLiteral("Define Files And Directories to Scan");
    choice.Filter = QStringLiteral(
        "All Files (*);;Executable Files (*.EXE *.COM *.OVL *.DLL *.LIB *.PLB *.exe *.com *.ovl "
        "*.dll *.lib *.plb)");
    choice.Directory = directory;
    choice.FileName = Text(ScanPath());
    if (const auto chosen = ChooseFile(this, choice)) {
        const QFileInfo file(*chosen);
        EditFile->setText(file.fileName());
        QString folder = file.absolutePath();
        if (!folder.endsWith(QLatin1Char(PathDelim))) {
            folder += QLatin1Char(PathDelim);
        }
        EditDir->setText(folder);
    }
}

void TMainForm::ChooseDirectoryClick() {
    // The host's letter case is kept: upper case would name a folder that does not exist.
    if (const auto chosen = ChooseDirectory(this, EditDir->text())) {
        EditDir->setText(*chosen);
    }
}

void TMainForm::ExitClick() {
    close();
}

void TMainForm::HelpContentsClick() {
    const std::string helpFile = JoinPath(Homepath(), std::string(HelpFileName));
    if (HelpForm == nullptr) {
        HelpForm = new THelpForm(this);
    }
    if (!HelpForm->ShowContents(Text(helpFile))) {
        ShowErrorBox(this, "Can not open the help file " + helpFile);
    }
}

void TMainForm::AboutClick() {
    TAboutBox about(this);
    about.exec();
}

void TMainForm::OptionsClick() {
    TOptionForm form(this);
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
    SaveOptions();
}

void TMainForm::SetRangeClick() {
    TYearSetForm form(this);
    // CONFIG.SYS holds the year the driver really gets; an earlier start may have written it.
    form.EditStartYear->setText(QString::number(DeviceLineYear().value_or(StartYear)));
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    StartYear = static_cast<std::int16_t>(StrToInt(form.EditStartYear->text()));
    RegisterDevice(StartYear);
}

void TMainForm::RunInDosBoxClick() {
    TRunDosForm form(this, DeviceLineYear().value_or(StartYear));
    // A target that names one file is the program one means to run.
    if (const QFileInfo target(Text(ScanPath())); target.isFile()) {
        form.EditProgram->setText(target.absoluteFilePath());
    }
    if (form.exec() == QDialog::Accepted) {
        StartDosboxWindow(this, form.Request(), Homepath());
    }
}

void TMainForm::PrintResultClick() {
    QPrintDialog dialog(&Printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    RefreshScreen(true);
    TextPrinter out(Printer);
    for (const QString& line : ReportLines(messages_)) {
        out.WriteLine(line);
    }
    out.Close();
}

void TMainForm::ReWritePattern() {
    if (Busy) {
        return; // the running command owns Seek
    }
    const std::pair<const char*, const char*> rewrites[] = {{"Pattern.Sav", "Pattern.KRV"},
                                                            {"Search.Sav", "Search.KRV"}};
    std::random_device seed;
    std::mt19937 random(seed());
    for (const auto& [source, target] : rewrites) {
        Seek = std::make_unique<TKRVSeek>(this, &questions_);
        try {
            Seek->LoadPatterns(JoinPath(Homepath(), source));
            WritePatterns(*Seek->Patterns, JoinPath(Homepath(), target), random);
        } catch (...) {
            Seek.reset();
            throw;
        }
        Seek.reset();
    }
}

QString TMainForm::MessageText() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(messages_.size()));
    for (const std::string& line : messages_) {
        lines.append(Text(line));
    }
    return lines.join(QLatin1Char('\n'));
}

ProgressMeter::Gauge TMainForm::GaugeNow() const {
    if (!Seek) {
        return {};
    }
    return {GaugeTotal(*Seek), GaugeDone(*Seek), Seek->Tally.CountedFiles,
            Seek->Tally.FilesSearched};
}

QString TMainForm::LatestStatus() const {
    return Text(statusText_);
}

void TMainForm::ShowStatus(const std::string& text) {
    statusText_ = text;
    if (Busy) {
        meter_.NoteStatus(GaugeNow(), WorkingMs());
    }
    ScreenChanged();
}

// The run's time without the time its questions waited for an answer.
std::int64_t TMainForm::WorkingMs() const {
    const std::int64_t waiting = questionClock_.isValid() ? questionClock_.elapsed() : 0;
    return runClock_.elapsed() - questionMs_ - waiting;
}

void TMainForm::QuestionShown(bool shown) {
    if (shown) {
        questionClock_.start();
    } else if (questionClock_.isValid()) {
        questionMs_ += questionClock_.elapsed();
        questionClock_.invalidate();
    }
    dirty_ = true;
    RefreshScreen(true); // the rate and time left go while the box waits, and come back after
}

void TMainForm::AppendMessage(const std::string& line) {
    messages_.push_back(line);
    ScreenChanged();
}

void TMainForm::ClearMessageArea() {
    messages_.clear();
    linesShown_ = 0;
    memoNeedsClear_ = true;
    ScreenChanged();
}

void TMainForm::ReportInstance(const InstanceReport& report) {
    Results->AddRow(ToResultRow(report));
}

void TMainForm::ReportRestore(const RestoreReport& report) {
    Results->AddRow(ToResultRow(report));
}

void TMainForm::ShowGauge(int percent) {
    if (Busy && Seek && Seek->StopRequested()) {
        return; // the walk adds the stopped file whole; the gauge stays where the run stopped
    }
    gaugeValue_ = percent;
    ScreenChanged();
}

void TMainForm::ScreenChanged() {
    dirty_ = true;
    RefreshScreen(false);
    if (dirty_ && !lateRefresh_->isActive()) {
        lateRefresh_->start(); // the last change reaches the screen even if nothing follows
    }
}

void TMainForm::RefreshScreen(bool force) {
    if (!dirty_ || (!force && !repaints_.Due())) {
        return;
    }
    ApplyPending(); // painted at the next paint: the command runs on its own thread
    repaints_.Restart();
}

void TMainForm::ApplyPending() {
    dirty_ = false;
    lateRefresh_->stop();
    if (memoNeedsClear_) {
        MemoMsg->clear();
        memoNeedsClear_ = false;
    }
    if (linesShown_ < messages_.size()) {
        QStringList fresh;
        for (std::size_t i = linesShown_; i < messages_.size(); ++i) {
            fresh.append(Text(messages_[i]));
        }
        MemoMsg->appendPlainText(fresh.join(QLatin1Char('\n')));
        linesShown_ = messages_.size();
    }
    ShowStatusText();
    if (Busy) {
        const ProgressMeter::Gauge gauge = GaugeNow();
        // A rate and a time left only while the run works: not while a question waits for the
        // user, and not once Stop was asked for.
        const bool working = !questionClock_.isValid() && !(Seek && Seek->StopRequested());
        const QString figures = meter_.Figures(statusText_, gauge, WorkingMs(), working);
        ProgressFigures->setText(figures);
        ProgressFigures->setVisible(!figures.isEmpty());
        Gauge->SetBusy(gauge.TotalKb < 0 || (gauge.TotalKb == 0 && gauge.CountedFiles == 0 &&
                                             command_ != ScanCommand::Undo));
    }
    Gauge->SetProgress(gaugeValue_);
}

// A long path is cut in its middle, where a folder's name matters least; the tool tip holds it
// whole.
void TMainForm::ShowStatusText() {
    const QString full = Text(statusText_);
    const QString shown =
        StatusLine->fontMetrics().elidedText(full, Qt::ElideMiddle, StatusLine->width());
    StatusLine->setText(shown);
    StatusLine->setToolTip(shown == full ? QString() : full);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (Busy) {
        // The program ends once the stopped command has returned and restored its files.
        event->ignore();
        closeWhenIdle_ = true;
        worker_->Stop();
        TerminateApplication();
        return;
    }
    if (HelpForm != nullptr) {
        HelpForm->close();
    }
    OpenSettings()->setValue(GeometryKey, saveGeometry()); // the next start opens here
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusLine && event->type() == QEvent::Resize) {
        ShowStatusText();
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ImageDir) {
            Guarded(this, [this] { ChooseDirectoryClick(); });
            return true;
        }
        if (watched == ImageFile) {
            Guarded(this, [this] { ChooseFileClick(); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == Logo) {
        Guarded(this, [this] { AboutClick(); });
        return true;
    }
    const bool targetField = watched == EditDir || watched == EditFile;
    const bool dragging = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                          event->type() == QEvent::Drop;
    if (targetField && dragging) {
        // A dropped file or folder becomes the target, not a file:// text in the field.
        auto* drop = static_cast<QDropEvent*>(event);
        if (DraggedPath(drop->mimeData())) {
            if (event->type() == QEvent::Drop) {
                dropEvent(drop);
            } else {
                AcceptAsCopy(drop);
            }
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && watched == targetCompleter_->popup() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept(); // Escape closes the list of earlier targets, and stops nothing
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride && targetField) {
        // The commands' shortcuts win over the edit fields' own keys, where the focus starts.
        // Ctrl+Z is Undo there too: Undo asks before it changes a file, so a slip costs a No.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : {SearchFix1, SearchOnly1, WideSearch1, UndoFix1}) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (DraggedPath(event->mimeData())) {
        AcceptAsCopy(event);
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (const auto path = DraggedPath(event->mimeData())) {
        SetTarget(*path);
        AcceptAsCopy(event);
    }
}

void TMainForm::SetTarget(const QString& path) {
    const QFileInfo target(path);
    if (target.isDir()) {
        // A folder means all of it: a mask kept from an earlier file target would find nothing.
        EditDir->setText(target.absoluteFilePath());
        EditFile->setText(QStringLiteral("*.*"));
        return;
    }
    QString folder = target.absolutePath();
    if (!folder.endsWith(QLatin1Char(PathDelim))) {
        folder += QLatin1Char(PathDelim);
    }
    EditDir->setText(folder);
    EditFile->setText(target.fileName());
}

std::unique_ptr<QSettings> TMainForm::OpenSettings() const {
    if (!setup_.SettingsFile.empty()) {
        return std::make_unique<QSettings>(Text(setup_.SettingsFile), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Orvane"),
                                       QStringLiteral("DateWise Plus"));
}

// A file path typed into the folder field is split as a dropped one is: its folder and its name.
void TMainForm::SplitTypedFile() {
    const QString typed = EditDir->text();
    if (!typed.isEmpty() && QFileInfo(typed).isFile()) {
        SetTarget(typed);
    }
}

void TMainForm::LoadSettings() {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    const auto text = [&settings](const QString& key, std::string& value) {
        if (settings->contains(key)) {
            value = CutShort(settings->value(key).toString().toStdString());
        }
    };
    const auto flag = [&settings](const QString& key, bool& value) {
        if (settings->contains(key)) {
            value = settings->value(key).toBool();
        }
    };
    text(OptionKeys::PatternFile, PatternFile);
    text(OptionKeys::SearchPatternFile, SearchPatternFile);
    text(OptionKeys::LogFile, LogFile);
    flag(OptionKeys::OnlyExecFiles, OnlyExecFiles);
    flag(OptionKeys::BackupModified, BackupModified);
    flag(OptionKeys::OverwriteLog, OverwriteLog);
    geometryRestored_ = restoreGeometry(settings->value(GeometryKey).toByteArray());
}

void TMainForm::SaveOptions() {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    // A file left at its default is not kept: the next start finds it beside the program, also
    // when the program has moved since.
    const auto file = [&settings](const QString& key, const std::string& value,
                                  const std::string& byDefault) {
        if (value == byDefault) {
            settings->remove(key);
        } else {
            settings->setValue(key, Text(value));
        }
    };
    file(OptionKeys::PatternFile, PatternFile, JoinPath(Homepath(), "Pattern.KRV"));
    file(OptionKeys::SearchPatternFile, SearchPatternFile, JoinPath(Homepath(), "Search.KRV"));
    file(OptionKeys::LogFile, LogFile, JoinPath(WritableHomeDir(Homepath()), "KRVFind.Log"));
    settings->setValue(OptionKeys::OnlyExecFiles, OnlyExecFiles);
    settings->setValue(OptionKeys::BackupModified, BackupModified);
    settings->setValue(OptionKeys::OverwriteLog, OverwriteLog);
}

// The folder of every command goes first into the target field's list of earlier targets; one
// that does not exist is no target to offer again.
void TMainForm::RememberTarget() {
    QStringList recent = recentTargets_->stringList();
    const QString target = EditDir->text();
    if (!IsFolder(target)) {
        return;
    }
    recent.removeAll(target);
    recent.prepend(target);
    while (recent.size() > RecentTargetCount) {
        recent.removeLast();
    }
    recentTargets_->setStringList(recent);
    OpenSettings()->setValue(RecentTargetsKey, recent);
}

QStringList TMainForm::RecentTargets() const {
    return recentTargets_->stringList();
}

void TMainForm::ClearRecentTargets() {
    recentTargets_->setStringList({});
    OpenSettings()->remove(RecentTargetsKey);
}

void TMainForm::showEvent(QShowEvent* event) {
    if (!geometryRestored_) {
        CenterOnFirstShow(*this);
    }
    QMainWindow::showEvent(event);
}

} // namespace dw::ui
