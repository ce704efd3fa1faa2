// The result window's instances table: rows as a run hands them over, sorted and filtered,
// copied, saved as CSV, JSON lines and the text report and read back, the folder of a row opened.

#include "ui/infounit.h"
#include "ui/resultexport.h"
#include "ui/resultsmodel.h"
#include "ui/resultsview.h"
#include "windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace dw::testing {

namespace {

using ui::ResultAction;
using ui::ResultRow;

// A Fix over two files with an answer of each kind, and an Undo row.
std::vector<ResultRow> FixRows() {
    // The order matters: the offsets 1000, 90, 200000, 5000 are sorted neither as numbers nor as
    // text, so a test can tell run order from sorted order. In each row the second number is the
    // first less 32, which shows at once if the two columns are swapped.
    return {
        {"/srv/a/PAYROLL.EXE", 1000, 968, 0, "SUB1900", "year minus 1900", SubBytes, SubFixed,
         "16-bit Windows (NE)", ResultAction::Changed, ""},
        {"/srv/a/PAYROLL.EXE", 90, 58, 0, "SUB1900", "year minus 1900", SubBytes, "",
         "16-bit Windows (NE)", ResultAction::AnsweredNo, ""},
        {"/srv/b/EDITOR.EXE", 200000, 199968, 1, "CMP99", "compares with 99, \"two digits\"",
         std::string("\x3D\x63\x00", 3), "", "32-bit Windows (PE)", ResultAction::NotChanged,
         "32-bit program"},
        {"/srv/b/EDITOR.EXE", 5000, 4968, 0, "SUB1900", "", SubBytes, SubFixed, "DOS (MZ)",
         ResultAction::Restored, ""},
    };
}

// Rows go in one by one through the model, at its end, so they keep the order of the vector. The
// same view comes back, not a copy.
ui::ResultsView& Filled(ui::ResultsView& view, const std::vector<ResultRow>& rows) {
    for (const ResultRow& row : rows) {
        view.Model->AddRow(row);
    }
    return view;
}

// Reads through Shown and not through Model, so the cells come in the order of the current sort
// and without the rows the filter hides.
QStringList ShownColumn(const ui::ResultsView& view, ui::ResultsModel::Column column) {
    QStringList cells;
    for (int row = 0; row < view.Shown->rowCount(); ++row) {
        cells << view.Shown->index(row, column).data().toString();
    }
    return cells;
}

// One CSV line split into fields, quotes undone.
QStringList CsvFields(const QString& line) {
    // One empty field is there from the start, so fields.last() is valid at the first character.
    // An empty line gives one empty field, and a comma at the end gives an empty last one.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // This case must come before the plain quote below, or a doubled quote would close the
        // field and open it again and be lost. In "a ""b""" the first quote opens, each pair adds
        // one quote and is skipped as a whole, and the last one closes, leaving a "b".
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.last() += '"';
            ++i;
        } else if (c == '"') {
            // The quote itself is dropped. While quoted is set a comma is text, so the comment
            // with "99, " in it stays one field.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// Splits only at CR LF, so a file written with bare line feeds comes back as one line and fails
// the checks on its lines. Empty pieces are dropped, both the one after the last line end and any
// blank line between. A file that does not open gives an empty list.
QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class ResultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    void rowsShowWhatWasDoneAndWhy() {
        ui::ResultsView view;
        Filled(view, FixRows());
        // The action and its reason share one cell, joined by a colon. A row without a reason
        // shows the action alone.
        QCOMPARE(
            ShownColumn(view, ui::ResultsModel::Action),
            (QStringList{"changed", "answered no", "not changed: 32-bit program", "restored"}));
        // Bytes, and the 16-bit instructions they decode into.
        QCOMPARE(ShownColumn(view, ui::ResultsModel::Found).first(),
                 QStringLiteral("2D 6C 07 (sub ax, 0x76c)"));
        // The three bytes are two instructions, two bytes for the int and one for the nop, which
        // together fill the place of the three-byte sub. Rows with nothing written must show an
        // empty cell.
        const QString fix = QStringLiteral("CD 81 90 (int 0x81; nop)");
        QCOMPARE(ShownColumn(view, ui::ResultsModel::Written), (QStringList{fix, "", "", fix}));
        QCOMPARE(ShownColumn(view, ui::ResultsModel::Position).first(), QStringLiteral("968"));
    }

    void sortedByNumberAndFilteredByText_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("offsets"); // shown, in order
        // Sorted as text these would come as 1000, 200000, 5000, 90.
        QTest::newRow("offsets as numbers")
            << int(ui::ResultsModel::Offset) << "" << QStringList{"90", "1000", "5000", "200000"};
        // The whole path is compared: by bare name EDITOR.EXE would come before PAYROLL.EXE. Rows
        // of the same file compare equal and must stay as they were added, 1000 before 90.
        QTest::newRow("by file, run order kept within")
            << int(ui::ResultsModel::File) << "" << QStringList{"1000", "90", "200000", "5000"};
        // The cell reads "answered no", so the match must ignore case.
        QTest::newRow("filter on the action")
            << int(ui::ResultsModel::Offset) << "ANSWERED" << QStringList{"90"};
        QTest::newRow("filter on a folder")
            << int(ui::ResultsModel::Offset) << "/srv/b/" << QStringList{"5000", "200000"};
        // The bytes are matched as the table shows them, with spaces between, here in the Written
        // column of two rows.
        QTest::newRow("filter on the bytes")
            << int(ui::ResultsModel::Offset) << "CD 81" << QStringList{"1000", "5000"};
        QTest::newRow("nothing matches")
            << int(ui::ResultsModel::Offset) << "no such" << QStringList{};
    }
    void sortedByNumberAndFilteredByText() {
        QFETCH(int, column);
        QFETCH(QString, filter);
        QFETCH(QStringList, offsets);
        ui::ResultsView view;
        Filled(view, FixRows());
        // The sort is set before the filter is typed, so the order must survive each change of the
        // filter.
        view.Table->sortByColumn(column, Qt::AscendingOrder);
        QTest::keyClicks(view.Filter, filter);
        QCOMPARE(ShownColumn(view, ui::ResultsModel::Offset), offsets);
        QCOMPARE(static_cast<int>(view.ShownRows().size()), offsets.size());
    }

    void selectedRowsAreCopiedAndTheirFolderOpened() {
        ui::ResultsView view;
        Filled(view, FixRows());
        view.show();
        QVERIFY(!view.BtnCopy->isEnabled() && !view.BtnOpenFolder->isEnabled());
        view.Table->sortByColumn(ui::ResultsModel::Offset, Qt::DescendingOrder);
        auto* selection = view.Table->selectionModel();
        for (const int row : {0, 2}) { // 200000 and 1000
            // Select adds to what is already selected, so the second pass keeps the first row.
            // Rows widens the one cell to its whole row.
            selection->select(view.Shown->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QVERIFY(view.BtnCopy->isEnabled());
        view.BtnCopy->click();
        const QStringList copied =
            QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        // The line of column names and the two selected rows. They follow the order shown, so
        // 200000 comes before 1000.
        QCOMPARE(copied.size(), 3);
        QVERIFY(copied[0].startsWith("File\tOffset\tPosition\tPattern"));
        QVERIFY(copied[1].startsWith("/srv/b/EDITOR.EXE\t200000\t199968\tCMP99"));
        QVERIFY(copied[2].startsWith("/srv/a/PAYROLL.EXE\t1000\t968\tSUB1900"));

        QStringList opened;
        // Stands in for the real opening of a folder, so the test starts no file manager and can
        // see what was asked for.
        view.OpenFolder = [&opened](const QString& folder) {
            opened << folder;
            return true;
        };
        view.BtnOpenFolder->click();
        // The selected rows lie in two folders, yet just one is opened, that of the upper row.
        QCOMPARE(opened, QStringList{"/srv/b"});
    }

    void savedCsvAndJsonReadBackAsTheShownRows() {
        TempDir out;
        ui::ResultsView view;
        Filled(view, FixRows());
        QTest::keyClicks(view.Filter, "EDITOR"); // what is shown is what is saved
        const QString csv = QString::fromStdString(out / "results.csv");
        const QString json = QString::fromStdString(out / "results.jsonl");
        QVERIFY(view.Save(csv, ui::ExportFormat::Csv));
        QVERIFY(view.Save(json, ui::ExportFormat::JsonLines));

        const QStringList csvLines = FileLines(csv);
        QCOMPARE(csvLines.size(), 3);
        QCOMPARE(CsvFields(csvLines[0]),
                 (QStringList{"path", "offset", "context", "pattern", "comment", "found", "written",
                              "format", "action", "reason"}));
        // The file keeps action and reason in fields of their own, and the bytes as bare hex
        // without the decoded instructions. The zero byte at the end of 3D 63 00 must come through
        // as well.
        QCOMPARE(CsvFields(csvLines[1]),
                 (QStringList{"/srv/b/EDITOR.EXE", "200000", "199968", "CMP99",
                              "compares with 99, \"two digits\"", "3D6300", "",
                              "32-bit Windows (PE)", "not changed", "32-bit program"}));

        QFile file(json);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> jsonLines = file.readAll().split('\n');
        QCOMPARE(jsonLines.size(), 3); // two objects and the end of the last line
        QJsonParseError error;
        const QJsonObject first = QJsonDocument::fromJson(jsonLines[0], &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(first.value("path").toString(), QStringLiteral("/srv/b/EDITOR.EXE"));
        // toInteger gives 0 for a JSON string, so this also checks that the offset is written as a
        // number.
        QCOMPARE(first.value("offset").toInteger(), 200000);
        QCOMPARE(first.value("context").toInteger(), 199968);
        QCOMPARE(first.value("comment").toString(),
                 QStringLiteral("compares with 99, \"two digits\""));
        QCOMPARE(first.value("action").toString(), QStringLiteral("not changed"));
        QCOMPARE(first.value("reason").toString(), QStringLiteral("32-bit program"));
        const QJsonObject second = QJsonDocument::fromJson(jsonLines[1]).object();
        QCOMPARE(second.value("found").toString(), QStringLiteral("2D6C07"));
        QCOMPARE(second.value("written").toString(), QStringLiteral("CD8190"));
        QCOMPARE(second.value("action").toString(), QStringLiteral("restored"));
        // The same ten names as the CSV columns: this row has an empty comment and an empty
        // reason, and both keys must still be there.
        QCOMPARE(second.keys().size(), 10);
    }

    void theTextReportHoldsThePrintedLines() {
        TempDir out;
        ui::ResultsView view;
        // The view has no rows here, so the report's text can come only from the messages.
        view.Messages = {"Search Y2K without Fix in files \"/srv/*.*\"", "1 File(s) Searched"};
        const QString report = QString::fromStdString(out / "report.txt");
        QVERIFY(view.Save(report, ui::ExportFormat::TextReport));
        QCOMPARE(FileLines(report),
                 (QStringList{"   Orvane DateWise Scan result   ", QString(38, '='),
                              "Search Y2K without Fix in files \"/srv/*.*\"", "1 File(s) Searched",
                              QString(38, '=')}));
    }

    void aSaveThatFailsNamesTheFileAndTheReason() {
        TempDir out;
        ui::ResultsView view;
        Filled(view, FixRows());
        ModalAnswerer answerer;
        // The answer is set up before the save, because the error box opens while Save is still
        // running.
        answerer.Press("ErrorBox", "OK");
        const QString path = QString::fromStdString(out / "no folder/results.csv");
        QVERIFY(!view.Save(path, ui::ExportFormat::Csv));
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        const QString text = answerer.Answered[0].text;
        // The fixed words around the path take 19 characters, so a text longer than the path plus
        // 20 has at least two characters of reason.
        QVERIFY2(text.startsWith("File " + path + " Write Error: ") &&
                     text.size() > path.size() + 20,
                 qPrintable(text));
    }

    void theResultWindowIsTitledForItsCommandAndCopiesTheRun() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        for (const ResultRow& row : FixRows()) {
            form.Results->AddRow(row);
        }
        form.AppendMessage("first line");
        ui::TInfoForm info(form);
        // Before any SetCommand the window is titled as a search.
        QCOMPARE(info.LabelTitle->text(), QStringLiteral("Orvane DateWise Search Record"));
        const std::pair<ScanCommand, const char*> titles[] = {
            {ScanCommand::Fix, "Orvane DateWise Fix Record"},
            {ScanCommand::WideSearch, "Orvane DateWise Wide Search Record"},
            {ScanCommand::Undo, "Orvane DateWise Undo Record"},
            {ScanCommand::Search, "Orvane DateWise Search Record"},
        };
        for (const auto& [command, title] : titles) {
            info.SetCommand(command);
            QCOMPARE(info.LabelTitle->text(), QString::fromLatin1(title));
        }
        QCOMPARE(info.Results->Model->rowCount(), 4);
        QCOMPARE(info.Results->Messages, form.MessageLines());
        // The next run's rows do not reach a window that is open already.
        form.Results->Clear();
        // Still four rows after the main window's were cleared: the result window holds its own
        // copy.
        QCOMPARE(info.Results->Model->rowCount(), 4);
        QCOMPARE(info.Views->currentWidget(), info.MemoMsg); // opens on the designed view
    }

    void theResultWindowStaysOpenBesideAnIdleMainWindow() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.EXE", ProgramBytes(4000, {100}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY(!form.Busy);
        QVERIFY(ui::InfoForm != nullptr);
        QVERIFY(ui::InfoForm->isVisible() && !ui::InfoForm->isModal());
        QCOMPARE(ui::InfoForm->size(), QSize(458, 322));
        QVERIFY(ui::InfoForm->MemoMsg->lineWrapMode() != QPlainTextEdit::NoWrap);
        // Grown, the text takes the room and the buttons stay below it.
        ui::InfoForm->resize(900, 700);
        QVERIFY(ui::InfoForm->Views->width() > 850 && ui::InfoForm->Views->height() > 600);
        QVERIFY(ui::InfoForm->BtnOk->geometry().top() > ui::InfoForm->Views->geometry().bottom());
        // A second run opens a window of its own and keeps the first, each titled with its
        // command and target.
        QPointer<ui::TInfoForm> first = ui::InfoForm;
        // Naming one file makes the second target differ from the first, so the two window titles
        // can be told apart.
        form.EditFile->setText("A.EXE");
        form.EBWideSearchClick();
        AwaitIdle(form);
        QVERIFY(ui::InfoForm != nullptr && ui::InfoForm != first.data());
        // Lets pending events run, so that a first window wrongly closed or set to be deleted by
        // the second run would be gone before the check.
        QTest::qWait(50);
        QVERIFY(!first.isNull() && first->isVisible());
        const QString tree = QString::fromStdString(fixture.tree.Path());
        QCOMPARE(first->windowTitle(), QString::fromUtf8("Search \u2014 ") + tree);
        QCOMPARE(ui::InfoForm->windowTitle(),
                 QString::fromUtf8("Wide Search \u2014 ") + tree + "/A.EXE");
        ui::InfoForm->close();
        // The pointer to the latest window must be null as soon as close returns. The earlier
        // window's own deletion may come later, so that check below is retried.
        QVERIFY(ui::InfoForm == nullptr);
        first->close();
        QTRY_VERIFY(first.isNull());
    }
};

} // namespace dw::testing

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(dw::testing::ResultsTest)
#include "results_test.moc"
