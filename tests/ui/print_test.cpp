// Printing the message area to a PDF file: the header, the rule, every line, the rule again;
// checked in the text of the PDF.

#include "ui/infounit.h"
#include "windowfixture.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace dw::testing {

namespace {

// The expected text is written out here rather than taken from the program, so a change to the
// printed header or rule fails these tests.
const QString Header = QStringLiteral("Orvane DateWise Scan result");
const QString Rule = QString(38, QLatin1Char('='));

// The lines of the PDF's text, without empty ones and surrounding blanks.
QStringList PdfLines(const QString& pdf) {
    // Needs the pdftotext tool on the path; the final "-" sends the text to standard output. If
    // the tool is absent, hangs or fails, the single line returned matches no expected page and
    // shows up in the failure message.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        return {"pdftotext failed"};
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n')) {
        // No form feeds between pages; ligatures such as "fi" read as their letters.
        const QString trimmed =
            line.trimmed().remove(QChar(0x0C)).normalized(QString::NormalizationForm_KC);
        if (!trimmed.isEmpty()) {
            lines << trimmed;
        }
    }
    return lines;
}

// Takes the number after "Pages:", which is six characters long. Without such a line, also when
// pdfinfo could not run, the result is -1 and a check for more than one page fails.
int PdfPages(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {pdf});
    pdfinfo.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(pdfinfo.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("Pages:")) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

void PrintTo(ui::TMainForm& form, const QString& pdf) {
    // The printer belongs to the form, and the result window's Print goes through it too, so this
    // one setting serves both. Call it before the print command.
    form.Printer.setOutputFormat(QPrinter::PdfFormat);
    form.Printer.setOutputFileName(pdf);
}

void AcceptPrintDialog(ModalAnswerer& answerer) {
    // Queues an answer for one print dialog, so it is needed once before each print command. The
    // cast is unchecked and relies on the object name the step waits for.
    answerer.Expect("PrintDialog",
                    [](QWidget* dialog) { static_cast<QPrintDialog*>(dialog)->accept(); });
}

} // namespace

class PrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    void printsHeaderRuleEveryLineAndRule() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The third line begins with blanks, which the expected list below has to drop because
        // PdfLines trims what it reads.
        const QStringList lines = {"Search Y2K without Fix in files \"/srv/*.*\"",
                                   "Count 3 file(s),0.06 MB are scanning", "  1 /srv/A.EXE,68",
                                   "3 File(s) Searched 1 instance(s) found in 1 File(s)"};
        for (const QString& line : lines) {
            form.AppendMessage(line.toStdString());
        }
        const QString menuPdf = QString::fromStdString(fixture.tree / "menu.pdf");
        PrintTo(form, menuPdf);
        AcceptPrintDialog(answerer);
        form.Printer1->trigger();
        // Looking at Unexpected as well makes an error box fail the test here, before the PDF is
        // read.
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // With four messages the list has seven entries: header, rule, the four lines and the
        // closing rule.
        QStringList expected{Header, Rule};
        for (const QString& line : lines) {
            expected << line.trimmed(); // the text of a PDF has no leading blanks
        }
        expected << Rule;
        QCOMPARE(PdfLines(menuPdf), expected);

        // The result window's Print gives the same, whatever its memo shows.
        const QString windowPdf = QString::fromStdString(fixture.tree / "window.pdf");
        PrintTo(form, windowPdf);
        ui::TInfoForm info(form);
        // A different text in the memo shows that the print takes the form's message area and not
        // what the window displays.
        info.MemoMsg->setPlainText("something else");
        AcceptPrintDialog(answerer);
        info.BtnPrint->click();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Comparing two outputs is enough because the first was already checked against the
        // expected lines; two failed extractions could otherwise pass as equal.
        QCOMPARE(PdfLines(windowPdf), PdfLines(menuPdf));
    }

    void emptyMessageAreaPrintsHeaderAndTwoRules() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.ClearMessageArea();
        const QString pdf = QString::fromStdString(fixture.tree / "empty.pdf");
        PrintTo(form, pdf);
        AcceptPrintDialog(answerer);
        form.PrintResultClick();
        // The parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(PdfLines(pdf), (QStringList{Header, Rule, Rule}));
    }

    void cancelPrintsNothing() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.AppendMessage("a line");
        const QString pdf = QString::fromStdString(fixture.tree / "cancel.pdf");
        PrintTo(form, pdf);
        answerer.Expect("PrintDialog",
                        [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        form.PrintResultClick();
        // Confirms that the dialog really came up and was rejected; without this, a command that
        // did nothing would also leave no file.
        QVERIFY(answerer.AllAnswered());
        QVERIFY(!QFileInfo::exists(pdf));
    }

    void wideLinesGoOnBelowAndLongAreasFillMorePages() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QString wide;
        for (int i = 0; i < 60; ++i) {
            // Gives w00- to w59-, 240 characters without a blank. The trimming in PdfLines
            // therefore takes nothing from the pieces, and the numbers reveal a lost or repeated
            // part.
            wide += QStringLiteral("w%1-").arg(i, 2, 10, QLatin1Char('0'));
        }
        form.AppendMessage(wide.toStdString());
        for (int i = 0; i < 150; ++i) {
            form.AppendMessage(QStringLiteral("line %1").arg(i).toStdString());
        }
        const QString pdf = QString::fromStdString(fixture.tree / "long.pdf");
        PrintTo(form, pdf);
        form.Printer.setPageSize(QPageSize(QPageSize::A5)); // narrow and short
        AcceptPrintDialog(answerer);
        form.PrintResultClick();

        const QStringList printed = PdfLines(pdf);
        QVERIFY(PdfPages(pdf) > 1);
        const int firstRule = static_cast<int>(printed.indexOf(Rule));
        const int line0 = static_cast<int>(printed.indexOf("line 0"));
        QVERIFY2(line0 - firstRule > 2, qPrintable(printed.mid(0, 8).join('\n')));
        QCOMPARE(printed.mid(firstRule + 1, line0 - firstRule - 1).join(QString()), wide);
        QCOMPARE(printed.count(), line0 + 150 + 1);
        QCOMPARE(printed.last(), Rule);
        QCOMPARE(printed[printed.size() - 2], QStringLiteral("line 149"));
    }

    void printerErrorIsShownInTheErrorBox_data() {
        QTest::addColumn<bool>("fromResultWindow");
        QTest::newRow("Print Result menu item") << false;
        QTest::newRow("result window's Print button") << true;
    }
    void printerErrorIsShownInTheErrorBox() {
        QFETCH(bool, fromResultWindow);
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The folder does not exist, so the printer cannot create its file and printing fails
        // after the dialog was accepted.
        PrintTo(form, QString::fromStdString(fixture.tree / "no-such-folder/x.pdf"));
        AcceptPrintDialog(answerer);
        // Steps are answered in the order given, so this one has to follow that of the print
        // dialog.
        answerer.Press("ErrorBox", "OK");
        if (fromResultWindow) {
            ui::TInfoForm info(form);
            info.BtnPrint->click();
        } else {
            form.Printer1->trigger();
        }
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Index 2 counts from the fixture's start: this test queues two steps, the print dialog
        // and the error box, so one answer from opening the form comes before them.
        QCOMPARE(answerer.Answered[2].caption, QStringLiteral("Orvane DateWise Plus"));
    }
};

} // namespace dw::testing

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(dw::testing::PrintTest)
#include "print_test.moc"
