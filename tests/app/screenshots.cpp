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
#include "app/ui/splash.h"
#include "app/ui/yearset.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <iostream>

using namespace dw;
using namespace dw::testing;

namespace {

QString outputFolder;

void Save(QWidget& window, const char* name) {
    window.grab().save(outputFolder + "/" + name + ".png");
}

// Shows a dialog for a moment and pictures it.
void Picture(QDialog& dialog, const char* name) {
    dialog.show();
    QTest::qWait(50);
    Save(dialog, name);
    dialog.hide();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: datewise_screenshots OUTPUT_FOLDER [TREE]\n";
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    ui::UseDesignFont();

    WindowFixture fixture;
    for (const char* name : {"EDITOR.EXE", "PAYROLL.EXE", "REPORT.DLL", "SETUP.COM"}) {
        WriteBytes(fixture.tree / name, ProgramBytes(200000, {1000, 90000}));
    }
    WriteBytes(fixture.tree / "TOOLS/CALENDAR.EXE", ProgramBytes(600000, {4000}));
    WriteBytes(fixture.tree / "README.TXT", ProgramBytes(3000, {10}));
    ModalAnswerer answerer;
    ui::TMainForm& form = fixture.Open(answerer);
    if (argc == 3) {
        std::filesystem::copy_file(std::string(DATEWISE_BIN_DIR) + "/Pattern.KRV",
                                   fixture.home / "Pattern.KRV",
                                   std::filesystem::copy_options::overwrite_existing);
        form.EditDir->setText(QString::fromLocal8Bit(argv[2]));
    }
    answerer.Expect("InfoForm", [](QWidget* dialog) {
        QTest::qWait(50);
        Save(*dialog, "resultwindow");
        ButtonOf(dialog, "&OK")->click();
    });
    form.EBSearchOnlyClick();
    AwaitIdle(form);
    QTest::qWait(100);
    Save(form, "mainwindow-after-search");

    ui::TSplashForm splash;
    Picture(splash, "splash");
    ui::TAboutBox about;
    Picture(about, "about");
    ui::TOptionForm options;
    options.EditRecFile->setText(QString::fromStdString(form.LogFile));
    options.CheckOnlyExecIf->setChecked(true);
    options.CheckBackUpIf->setChecked(true);
    Picture(options, "options");
    options.Label6DblClick();
    Picture(options, "options-pattern-rows");
    ui::TYearSetForm years;
    Picture(years, "setrange");
    ui::TInfoBoxForm confirm;
    confirm.SetQuestion(QString::fromStdString("Found in file " + fixture.tree / "PAYROLL.EXE" +
                                               " at position 968,Do you want to modify now?"));
    Picture(confirm, "confirmation");
    ui::TModAskBox inUse;
    inUse.SetLabel(QString::fromStdString("file \"" + fixture.tree / "EDITOR.EXE" + "\" "));
    Picture(inUse, "inuse");
    ui::THelpForm help;
    help.Browser->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(DATEWISE_HELP_SOURCE)),
                            QTextDocument::HtmlResource);
    Picture(help, "help");
    std::cout << "pictures in " << outputFolder.toStdString() << "\n";
    return 0;
}
