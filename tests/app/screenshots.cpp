// Takes pictures of the windows for a look at them: the main window after a Search over a small
// tree, and every dialog. Usage: datewise_screenshots OUTPUT_FOLDER [TREE] (run under xvfb-run
// or with QT_QPA_PLATFORM=offscreen). With TREE, the Search runs over it with the shipped
// patterns; without, over a small made-up tree.

#include "app/ui/about.h"
#include "app/ui/helpform.h"
#include "app/ui/infobox.h"
#include "app/ui/infounit.h"
#include "app/ui/modask.h"
#include "app/ui/option.h"
#include "app/ui/resultsmodel.h"
#include "app/ui/resultsview.h"
#include "app/ui/splash.h"
#include "app/ui/yearset.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <iostream>

using namespace dw;
using namespace dw::testing;

namespace {

// Set once in main before the first picture; Save puts it in front of each file name.
QString outputFolder;

// Draws the widget as it stands at this moment, so layout and painting must have settled before
// the call. The name is given without its extension.
void Save(QWidget& window, const char* name) {
    window.grab().save(outputFolder + "/" + name + ".png");
}

// Shows a dialog for a moment and pictures it.
void Picture(QDialog& dialog, const char* name) {
    dialog.show();
    // Runs the event loop for 50 ms, in which the dialog gets its layout and first paint; a plain
    // sleep would leave those events waiting.
    QTest::qWait(50);
    Save(dialog, name);
    dialog.hide();
}

} // namespace

// Builds the sample tree, runs the search, then pictures the main window, the result window and
// the dialogs one after another. The order matters: later pictures reuse the form, the rows and
// the dialog text prepared earlier.
int main(int argc, char** argv) {
    // Must exist before any widget is created.
    QApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: datewise_screenshots OUTPUT_FOLDER [TREE]\n";
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    ui::UseDesignFont();

    WindowFixture fixture;
    for (const char* name : {"EDITOR.EXE", "PAYROLL.EXE", "REPORT.DLL", "SETUP.COM"}) {
        // The offsets 1000 and 90000 return in the made-up result rows below, so those rows point
        // at places named here.
        WriteBytes(fixture.tree / name, ProgramBytes(200000, {1000, 90000}));
    }
    WriteBytes(fixture.tree / "TOOLS/CALENDAR.EXE", ProgramBytes(600000, {4000}));
    WriteBytes(fixture.tree / "README.TXT", ProgramBytes(3000, {10}));
    ModalAnswerer answerer;
    ui::TMainForm& form = fixture.Open(answerer);
    // The pattern file and the folder are both changed before the search starts. The sample tree
    // is still built, because the made-up rows and the dialog texts name its files.
    if (argc == 3) {
        std::filesystem::copy_file(std::string(DATEWISE_BIN_DIR) + "/Pattern.KRV",
                                   fixture.home / "Pattern.KRV",
                                   std::filesystem::copy_options::overwrite_existing);
        form.EditDir->setText(QString::fromLocal8Bit(argv[2]));
    }
    // Rows as a Fix hands them over, one of each outcome.
    const std::pair<ui::ResultAction, const char*> outcomes[] = {
        {ui::ResultAction::Changed, ""},
        {ui::ResultAction::AnsweredNo, ""},
        {ui::ResultAction::NotChanged, "32-bit program"},
        {ui::ResultAction::Reported, ""},
    };
    std::vector<ui::ResultRow> rows;
    int next = 0;
    for (const char* name : {"EDITOR.EXE", "PAYROLL.EXE", "REPORT.DLL", "SETUP.COM"}) {
        for (const std::int64_t offset : {1000, 90000}) {
            // Goes round the four outcomes: the first file gets Changed and AnsweredNo, the second
            // NotChanged and Reported, and the last two files repeat this. The eight rows thus
            // show each outcome twice.
            const auto& [action, reason] = outcomes[next++ % 4];
            // The number after offset lies 32 below it, so 1000 gives 968. Fixed bytes are filled
            // in for Changed rows alone; the others get an empty text.
            rows.push_back({fixture.tree / name, offset, offset - 32, 0, "SUB1900",
                            "two-digit year: subtracts 1900", SubBytes,
                            action == ui::ResultAction::Changed ? SubFixed : "",
                            "16-bit Windows (NE)", action, reason});
        }
    }
    form.EBSearchOnlyClick();
    // The search goes on after the click returns, so the picture has to wait until the form is
    // idle.
    AwaitIdle(form);
    QTest::qWait(100);
    Save(form, "mainwindow-after-search");
    form.resize(1600, 1000);
    QTest::qWait(100);
    Save(form, "mainwindow-enlarged");
    // Ends the enlarged view before the remaining windows are pictured.
    form.resize(506, 342);
    // The result window is reached through a global pointer, which is null when there is no such
    // window; its pictures are then left out.
    if (ui::InfoForm != nullptr) {
        ui::TInfoForm& info = *ui::InfoForm;
        for (const ui::ResultRow& row : rows) { // until the engine reports its instances
            info.Results->Model->AddRow(row);
        }
        QTest::qWait(50);
        Save(info, "resultwindow");
        // Switches from the view shown at first to the table of instances, which now holds the
        // rows added above.
        info.Views->setCurrentWidget(info.Results);
        QTest::qWait(50);
        Save(info, "resultwindow-instances");
        info.resize(1200, 600);
        // Fits the columns to the rows after the window has been widened, so the enlarged picture
        // shows the longer texts.
        info.Results->Table->resizeColumnsToContents();
        QTest::qWait(50);
        Save(info, "resultwindow-instances-enlarged");
        info.close();
    }

    // Its timer is not started here, so the splash cannot close itself while it is being pictured.
    ui::TSplashForm splash;
    Picture(splash, "splash");
    ui::TAboutBox about;
    Picture(about, "about");
    ui::TOptionForm options;
    options.EditRecFile->setText(QString::fromStdString(form.LogFile));
    options.CheckOnlyExecIf->setChecked(true);
    options.CheckBackUpIf->setChecked(true);
    Picture(options, "options");
    // Called directly in place of a real double click; the same dialog is then pictured a second
    // time in its new state.
    options.Label6DblClick();
    Picture(options, "options-pattern-rows");
    // Picture has hidden the dialog, so it is shown again for the enlarged view and hidden by hand
    // afterwards.
    options.show();
    options.resize(600, 400);
    QTest::qWait(50);
    Save(options, "options-enlarged");
    options.hide();
    ui::TYearSetForm years;
    Picture(years, "setrange");
    ui::TInfoBoxForm confirm;
    // The / binds tighter than the +, so the path is joined first and the text is put round it.
    confirm.SetQuestion(QString::fromStdString("Found in file " + fixture.tree / "PAYROLL.EXE" +
                                               " at position 968,Do you want to modify now?"));
    Picture(confirm, "confirmation");
    ui::TInfoBoxForm detailed;
    // Takes the question back from the first dialog, so the two pictures differ only by the
    // details.
    detailed.SetQuestion(confirm.LabelStr->text());
    detailed.SetDetails({"SUB1900", "two-digit year: subtracts 1900", SubBytes, SubFixed,
                         "16-bit Windows (NE)", 1000});
    Picture(detailed, "confirmation-details");
    detailed.show();
    detailed.resize(600, 300);
    QTest::qWait(50);
    Save(detailed, "confirmation-enlarged");
    detailed.hide();
    ui::TModAskBox inUse;
    inUse.SetLabel(QString::fromStdString("file \"" + fixture.tree / "EDITOR.EXE" + "\" "));
    Picture(inUse, "inuse");
    ui::THelpForm help;
    // The type is given outright, so the page is read as HTML whatever the file is called.
    help.Browser->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(DATEWISE_HELP_SOURCE)),
                            QTextDocument::HtmlResource);
    Picture(help, "help");
    std::cout << "pictures in " << outputFolder.toStdString() << "\n";
    return 0;
}
