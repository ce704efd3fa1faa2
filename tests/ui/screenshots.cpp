// Takes pictures of the windows for a look at them: the main window as it starts and the question
// before a Search of the whole home folder, the main window and the result window after a Search,
// a Wide Search beside it, a Fix answered Yes, No and No all (the main window while a question
// waits), its Undo, over a small tree; then every dialog, the refusals of Set Range and Options,
// and the help window over the main window. Usage: datewise_screenshots OUTPUT_FOLDER [TREE [HOME]]
// (run under xvfb-run or with QT_QPA_PLATFORM=offscreen). With TREE, the commands run over it with
// the shipped patterns; without, over a small made-up tree. HOME stands for the user's home folder,
// the first target.

#include "support/dosimage.h"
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
#include <QLineEdit>
#include <QPointer>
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
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: datewise_screenshots OUTPUT_FOLDER [TREE [HOME]]\n";
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    ui::UseDesignFont();

    WindowFixture fixture;
    for (const char* name : {"EDITOR.EXE", "PAYROLL.EXE", "REPORT.DLL", "SETUP.COM"}) {
        WriteBytes(fixture.tree / name, MzProgram(ProgramBytes(200000, {1000, 90000})));
    }
    WriteBytes(fixture.tree / "TOOLS/CALENDAR.EXE", MzProgram(ProgramBytes(600000, {4000})));
    WriteBytes(fixture.tree / "README.TXT", ProgramBytes(3000, {10}));
    WriteBytes(fixture.userHome / "GAMES/OLDGAME.EXE", ProgramBytes(2000));
    if (argc == 4) {
        fixture.userHomePath = argv[3];
    }
    // The tree the pictures name.
    const std::string tree = argc >= 3 ? std::string(argv[2]) : fixture.tree.Path();
    {
        ModalAnswerer starting; // gone before the Fix: it would close the questions unanswered
        fixture.Start(starting);
        fixture.form->show();
        QTest::qWait(100);
        Save(*fixture.form, "mainwindow-start");
        // The first click over the whole home folder asks first.
        starting.Expect(QStringLiteral("MessageBox"), [](QWidget* box) {
            Save(*box, "wholetree-question");
            ButtonOf(box, QStringLiteral("&No"))->click();
        });
        fixture.form->EBSearchOnlyClick();
        starting.AllAnswered();
        fixture.form->EditDir->setText(QString::fromStdString(tree));
    }
    ui::TMainForm& form = *fixture.form;
    if (argc >= 3) {
        // The sources too: the patterns' meanings are read from their comments.
        for (const char* name : {"Pattern.KRV", "Pattern.Sav", "Search.KRV", "Search.Sav"}) {
            std::filesystem::copy_file(std::string(DATEWISE_BIN_DIR) + "/" + name,
                                       fixture.home / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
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
    QTest::qWait(50);
    if (ui::InfoForm != nullptr) {
        Save(*ui::InfoForm, "resultwindow");
        ui::InfoForm->showMaximized();
        ui::InfoForm->Views->setCurrentWidget(ui::InfoForm->Results);
        QTest::qWait(100);
        Save(*ui::InfoForm, "resultwindow-instances-maximised");
        ui::InfoForm->showNormal();
        ui::InfoForm->Views->setCurrentIndex(0);
        QTest::qWait(50);
    }
    // A second command keeps the first one's window.
    QPointer<ui::TInfoForm> searchWindow = ui::InfoForm;
    form.EBWideSearchClick();
    AwaitIdle(form);
    QTest::qWait(100);
    SaveScreen("screen-two-result-windows");
    PictureResult("resultwindow-widesearch", false);
    ui::InfoForm = searchWindow.data();
    PictureResult("resultwindow", true);

    {
        // A Fix as a user answers it: the first question pictured, then Yes, No and No all.
        ModalAnswerer fixing;
        fixing
            .Expect(QStringLiteral("InfoBoxForm"),
                    [&form](QWidget* box) {
                        Save(*box, "confirmation-fix");
                        QTest::qWait(700);
                        form.RefreshScreen(true);
                        Save(form, "mainwindow-during-question");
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
    {
        ModalAnswerer refusing;
        refusing.Expect(QStringLiteral("ErrorBox"), [](QWidget* box) {
            Save(*box, "setrange-refused");
            ButtonOf(box, QStringLiteral("OK"))->click();
        });
        years.EditEndYear->setText(QStringLiteral("2199"));
        years.show();
        years.OKBtn->click();
        refusing.AllAnswered();
        years.hide();
    }
    {
        ModalAnswerer refusing;
        refusing.Expect(QStringLiteral("ErrorBox"), [](QWidget* box) {
            Save(*box, "options-log-refused");
            ButtonOf(box, QStringLiteral("OK"))->click();
        });
        ui::TOptionForm badLog;
        badLog.EditRecFile->setText(QString::fromStdString(tree + "/gone/KRVFind.Log"));
        badLog.show();
        badLog.OKBtn->click();
        refusing.AllAnswered();
    }
    ui::TRunDosForm dos(nullptr, 1950);
    dos.EditProgram->setText(QString::fromStdString(tree + "/TOOLS/CALENDAR.EXE"));
    Picture(dos, "rundos");
    ui::TInfoBoxForm confirm;
    confirm.SetQuestion(QString::fromStdString("Found in file " + tree + "/PAYROLL.EXE" +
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
    inUse.SetLabel(QString::fromStdString("file \"" + tree + "/EDITOR.EXE" + "\" "));
    Picture(inUse, "inuse");
    ui::THelpForm help;
    help.Browser->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(DATEWISE_HELP_SOURCE)),
                            QTextDocument::HtmlResource);
    Picture(help, "help");
    // From the main window, where the program opens it: over it and inside the screen.
    std::filesystem::copy_file(DATEWISE_HELP_SOURCE, fixture.home / "ZENTARO.HLP",
                               std::filesystem::copy_options::overwrite_existing);
    form.HelpContentsClick();
    QTest::qWait(200);
    SaveScreen("screen-help");
    form.HelpForm->close();
    std::cout << "pictures in " << outputFolder.toStdString() << "\n";
    return 0;
}
