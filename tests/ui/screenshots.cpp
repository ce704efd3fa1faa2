// Takes pictures of the windows for a look at them: the main window and the result window after
// a Search, a Wide Search, a Fix answered Yes, No and No all, and its Undo, over a small tree;
// then every dialog. Usage: datewise_screenshots OUTPUT_FOLDER [TREE] (run under xvfb-run
// or with QT_QPA_PLATFORM=offscreen). With TREE, the Search runs over it with the shipped
// patterns; without, over a small made-up tree.

#include "ui/about.h"
#include "ui/helpform.h"
#include "ui/infobox.h"
#include "ui/infounit.h"
#include "ui/modask.h"
#include "ui/option.h"
#include "ui/resultsview.h"
#include "ui/rundos.h"
#include "ui/splash.h"
#include "ui/yearset.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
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

// The whole screen, for where the windows open on it.
void SaveScreen(const char* name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->size();
    screen->grabWindow(0).save(QStringLiteral("%1/%2-%3x%4.png")
                                   .arg(outputFolder, QLatin1String(name))
                                   .arg(size.width())
                                   .arg(size.height()));
}

// The result window of the run that has just ended, on its Instances tab; the record view and
// an enlarged window too when all is set.
void PictureResult(const QString& name, bool all) {
    if (ui::InfoForm == nullptr) {
        std::cerr << "no result window for " << name.toStdString() << "\n";
        return;
    }
    ui::TInfoForm& info = *ui::InfoForm;
    QTest::qWait(50);
    if (all) {
        Save(info, name.toUtf8().constData());
    }
    info.Views->setCurrentWidget(info.Results);
    QTest::qWait(50);
    Save(info, (name + "-instances").toUtf8().constData());
    if (all) {
        info.resize(1200, 600);
        QTest::qWait(50);
        Save(info, (name + "-instances-enlarged").toUtf8().constData());
    }
    info.close();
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
    {
        ModalAnswerer starting; // gone before the Fix: it would close the questions unanswered
        fixture.Open(starting);
        starting.AllAnswered();
    }
    ui::TMainForm& form = *fixture.form;
    if (argc == 3) {
        // The sources too: the patterns' meanings are read from their comments.
        for (const char* name : {"Pattern.KRV", "Pattern.Sav", "Search.KRV", "Search.Sav"}) {
            std::filesystem::copy_file(std::string(DATEWISE_BIN_DIR) + "/" + name,
                                       fixture.home / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        form.EditDir->setText(QString::fromLocal8Bit(argv[2]));
    }
    form.EBSearchOnlyClick();
    AwaitIdle(form);
    QTest::qWait(100);
    Save(form, "mainwindow-after-search");
    SaveScreen("screen-after-search");
    form.resize(1600, 1000);
    QTest::qWait(100);
    Save(form, "mainwindow-enlarged");
    form.resize(506, 342);
    PictureResult("resultwindow", true);

    form.EBWideSearchClick();
    AwaitIdle(form);
    PictureResult("resultwindow-widesearch", false);

    {
        // A Fix as a user answers it: the first question pictured, then Yes, No and No all.
        ModalAnswerer fixing;
        fixing
            .Expect(QStringLiteral("InfoBoxForm"),
                    [](QWidget* box) {
                        Save(*box, "confirmation-fix");
                        ButtonOf(box, QStringLiteral("&Yes"))->click();
                    })
            .Press(QStringLiteral("InfoBoxForm"), QStringLiteral("&No"))
            .Press(QStringLiteral("InfoBoxForm"), QStringLiteral("N&o All"));
        form.EBSearchFixClick();
        AwaitIdle(form);
        fixing.AllAnswered();
        PictureResult("resultwindow-fix", false);
    }
    {
        ModalAnswerer undoing;
        undoing.Expect(QStringLiteral("MessageBox"), [](QWidget* box) {
            Save(*box, "undo-confirmation");
            ButtonOf(box, QStringLiteral("&Yes"))->click();
        });
        form.EBUndoFixClick();
        AwaitIdle(form);
        undoing.AllAnswered();
        PictureResult("resultwindow-undo", false);
    }

    ui::TSplashForm splash;
    Picture(splash, "splash");
    ui::TAboutBox about;
    Picture(about, "about");
    ui::TOptionForm options;
    options.EditRecFile->setText(QString::fromStdString(form.LogFile));
    options.CheckOnlyExecIf->setChecked(true);
    options.CheckBackUpIf->setChecked(true);
    Picture(options, "options");
    options.TogglePatternRowsDblClick();
    Picture(options, "options-pattern-rows");
    options.show();
    options.resize(600, 400);
    QTest::qWait(50);
    Save(options, "options-enlarged");
    options.hide();
    ui::TYearSetForm years;
    Picture(years, "setrange");
    ui::TRunDosForm dos(nullptr, 1950);
    Picture(dos, "rundos");
    ui::TInfoBoxForm confirm;
    confirm.SetQuestion(QString::fromStdString("Found in file " + fixture.tree / "PAYROLL.EXE" +
                                               " at position 968,Do you want to modify now?"));
    Picture(confirm, "confirmation");
    ui::TInfoBoxForm detailed;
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
    help.Browser->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(DATEWISE_HELP_SOURCE)),
                            QTextDocument::HtmlResource);
    Picture(help, "help");
    std::cout << "pictures in " << outputFolder.toStdString() << "\n";
    return 0;
}
