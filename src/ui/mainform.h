#pragma once

// The main window: the state every command works on, the toolbar, the target fields, the message
// area, status line and gauge (the engine's display), the menu and the command handlers.

#include "commands/rundriver.h"
#include "ui/progressmeter.h"
#include "ui/throttle.h"
#include "ui/windowquestions.h"
#include "run/output.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPrinter>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCompleter;
class QSettings;
class QStringListModel;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace dw {
class TKRVSeek;
}

namespace dw::ui {

class Anchors;
class CommandWorker;
class ResultsModel;
class TGauge;
class THelpForm;

class TMainForm : public QMainWindow, public Display {
    Q_OBJECT
public:
    struct Setup {
        std::string HomeDir;      // empty: the folder that holds the program
        std::string SettingsFile; // options, window place, recent targets; empty: the user's
        std::string UserHome;     // the first target; empty: the user's home folder
    };

    explicit TMainForm(Setup setup = {});
    ~TMainForm() override; // FormDestroy

    // State shared by all commands.
    std::unique_ptr<TKRVSeek> Seek;
    std::string HomeDir;
    bool Busy = false;
    bool DeviceRegistered = false;
    std::string PatternFile;
    std::string SearchPatternFile;
    std::string LogFile;
    bool OnlyExecFiles = true;
    bool BackupModified = true;
    bool OverwriteLog = false;
    std::int16_t StartYear = 1950;

    std::string Homepath();
    std::string ScanPath() const;
    RunOptions Options();

    // Controls.
    QFrame* ToolPanel;
    QToolButton* EBSearchFix;
    QToolButton* EBSearchOnly;
    QToolButton* EBWideSearch;
    QToolButton* EBUndoFix;
    QToolButton* EBStop;
    QToolButton* EBHelp;
    QLabel* ImageDir;
    QLineEdit* EditDir;
    QPushButton* Button2;
    QLabel* ImageFile;
    QLineEdit* EditFile;
    QPushButton* SpeedButton1;
    QLabel* Logo;
    QPlainTextEdit* MemoMsg;
    QLabel* StatusLine;
    QLabel* ProgressFigures; // files, sizes, rate and time left, beside the status text
    TGauge* Gauge;
    QPushButton* BtnWritePattern;
    QPushButton* Button3;
    QPushButton* BtnTest;

    QMenu* File1;
    QMenu* Commands1;
    QMenu* Options1;
    QMenu* Help1;
    QAction* Printer1;
    QAction* ClearRecent1; // forgets the earlier targets
    QAction* Exit1;
    QAction* SearchFix1;
    QAction* UndoFix1;
    QAction* SearchOnly1;
    QAction* WideSearch1;
    QAction* Stop1;
    QAction* SetRange1;
    QAction* RunDosBox1; // a dated run of a repaired program
    QAction* Option1;
    QAction* Content1;
    QAction* About1;
    QAction* StopKeys; // Escape and Ctrl+Break, outside the menu

    // The instances of the latest run, for the result window's table.
    ResultsModel* Results;

    QPrinter Printer; // what the print dialog chooses and keeps for the next time
    THelpForm* HelpForm = nullptr;

    // Handlers.
    void FormCreate();
    void EBSearchFixClick();
    void EBSearchOnlyClick();
    void EBWideSearchClick();
    void EBUndoFixClick();
    void BtnStopClick();
    void ChooseFileClick();
    void ChooseDirectoryClick();
    void ExitClick();
    void HelpContentsClick();
    void AboutClick();
    void OptionsClick();
    void SetRangeClick();
    void RunInDosBoxClick();
    void PrintResultClick();
    void ReWritePattern();
    void RegisterDevice(std::int16_t year);

    // A folder becomes EditDir with the mask "*.*"; a file (or a path with a mask) EditDir and
    // EditFile. Dropped paths, a file path typed into EditDir and the one given on the command
    // line come here.
    void SetTarget(const QString& path);
    // The targets of earlier commands that still exist, latest first.
    QStringList RecentTargets() const;
    void ClearRecentTargets();
    QCompleter* TargetCompleter() const { return targetCompleter_; }

    // The message area, line by line, as it stands now.
    const std::vector<std::string>& MessageLines() const { return messages_; }
    QString MessageText() const;
    QString LatestStatus() const;
    // The running command's gauge and count, for the progress figures.
    ProgressMeter::Gauge GaugeNow() const;

    // Puts what the engine wrote on the screen; without force at most once per refresh period.
    void RefreshScreen(bool force);

    // Display.
    void ShowStatus(const std::string& text) override;
    void AppendMessage(const std::string& line) override;
    void ClearMessageArea() override;
    void ShowGauge(int percent) override;
    void ReportInstance(const InstanceReport& report) override;
    void ReportRestore(const RestoreReport& report) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolbar(QWidget* client);
    void BuildTargetFields(QWidget* client);
    void BuildOutputArea(QWidget* client);
    void BuildMenu();
    void BuildHiddenButtons(QWidget* client);
    void SetBusyControls(bool busy);
    void RunCommandFrame(ScanCommand command);
    void CommandFinished(bool showResult, std::exception_ptr error);
    void ShowResultWindow();
    void NoteStopped();
    void NoteIncomplete();
    bool ConfirmUndo();
    bool ConfirmWholeTree();
    void SplitTypedFile();
    void RememberTarget();
    std::unique_ptr<QSettings> OpenSettings() const;
    void LoadSettings();
    void SaveOptions();
    void QuestionShown(bool shown);
    void ShowStatusText();
    std::int64_t WorkingMs() const;
    void ScreenChanged();
    void ApplyPending();

    Setup setup_;
    WindowQuestions questions_;
    bool closeWhenIdle_ = false;
    ScanCommand command_ = ScanCommand::Search;
    std::string runTarget_; // the target the running command was started on
    bool stopNoted_ = false;
    bool incompleteNoted_ = false;
    std::vector<std::string> wholeTreesAgreed_; // asked once each
    bool geometryRestored_ = false;

    Anchors* anchors_;
    QFrame* statusPanel_;
    QStringListModel* recentTargets_;
    QCompleter* targetCompleter_;
    ProgressMeter meter_;
    QElapsedTimer runClock_;
    // The time a question waits for its answer is no working time.
    QElapsedTimer questionClock_;
    std::int64_t questionMs_ = 0;

    std::vector<std::string> messages_;
    std::size_t linesShown_ = 0;
    bool memoNeedsClear_ = false;
    std::string statusText_;
    int gaugeValue_ = 0;
    bool dirty_ = false;
    Throttle repaints_;
    QTimer* lateRefresh_;
    std::unique_ptr<CommandWorker> worker_; // last: it goes first, while the rest still stands
};

} // namespace dw::ui
