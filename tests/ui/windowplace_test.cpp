// The windows in their place and readable: dialogs over the main window and inside its screen,
// the help window no larger than the screen, the instances table's columns, Save as following
// the chosen type, the question box that keeps its height and names the instance by one number.

#include "ui/helpform.h"
#include "ui/infobox.h"
#include "ui/infounit.h"
#include "ui/option.h"
#include "ui/resultsmodel.h"
#include "ui/resultsview.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace dw::testing {

namespace {

using ui::ResultAction;
using ui::ResultRow;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::vector<ResultRow> Rows() {
    const std::string comment =
        "compares a two-digit year with 99 to decide the century, " + std::string(400, 'c');
    return {
        {"/srv/a/PAYROLL.EXE", 1000, 968, 0, "SUB1900", "year minus 1900", SubBytes, SubFixed,
         "16-bit Windows (NE)", ResultAction::Changed, ""},
        {"/srv/a/PAYROLL.EXE", 90, 58, 0, "SUB1900", comment, SubBytes, "", "16-bit Windows (NE)",
         ResultAction::AnsweredNo, "answered No"},
        {"/srv/b/EDITOR.EXE", 200000, 199968, 1, "CMP99", comment, SubBytes, "",
         "32-bit Windows (PE)", ResultAction::AnsweredNo, "answered No All"},
        {"/srv/b/EDITOR.EXE", 5000, 4968, 0, "SUB1900", "", SubBytes, "", "DOS (MZ)",
         ResultAction::NotChanged, "32-bit program"},
    };
}

void Fill(ui::ResultsView& view) {
    for (const ResultRow& row : Rows()) {
        view.Model->AddRow(row);
    }
}

// Answers the save dialog as a user does: picks the type in its list, types a bare name.
ModalAnswerer::Action SaveAs(const QString& filterStart, const QString& path) {
    return [filterStart, path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files != nullptr);
        auto* types = files->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(types != nullptr);
        for (int i = 0; i < types->count(); ++i) {
            if (types->itemText(i).startsWith(filterStart)) {
                types->setCurrentIndex(i);
                emit types->activated(i);
                emit types->textActivated(types->itemText(i));
            }
        }
        // The name typed as a user types it, without a suffix.
        files->setDirectory(QFileInfo(path).absolutePath());
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        name->setText(QFileInfo(path).fileName());
        static_cast<QDialog*>(files)->accept(); // as the Save button does
    };
}

QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
}

} // namespace

class WindowPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    // A dialog opens over the main window wherever that stands, inside the screen's area.
    void dialogsOpenOverTheMainWindow() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const QRect screen = form.screen()->availableGeometry();
        form.move(screen.topLeft() + QPoint(10, 10));
        QTest::qWait(20);
        QPoint optionsCentre;
        answerer.Expect("OptionForm", [&optionsCentre](QWidget* dialog) {
            optionsCentre = dialog->frameGeometry().center();
            static_cast<ui::TOptionForm*>(dialog)->CancelBtn->click();
        });
        form.Option1->trigger();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY2((optionsCentre - form.frameGeometry().center()).manhattanLength() < 8,
                 qPrintable(QStringLiteral("%1,%2").arg(optionsCentre.x()).arg(optionsCentre.y())));

        // Near the screen's corner a larger window is pushed inside, title bar first.
        form.move(screen.right() - 100, screen.bottom() - 60);
        QTest::qWait(20);
        QRect infoPlace;
        answerer.Expect("MessageBox", [&infoPlace](QWidget* box) {
            infoPlace = box->frameGeometry();
            ButtonOf(box, "&No")->click();
        });
        form.EditDir->setText("/");
        form.EBSearchOnlyClick();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY2(screen.contains(infoPlace), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(infoPlace.x())
                                                            .arg(infoPlace.y())
                                                            .arg(infoPlace.width())
                                                            .arg(infoPlace.height())));
    }

    // However large the help window was made, it opens within its screen, its title bar on it.
    void theHelpWindowFitsItsScreen() {
        WindowFixture fixture;
        WriteBytes(fixture.home / "ZENTARO.HLP", "<html><body>Contents</body></html>");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const QRect screen = form.screen()->availableGeometry();
        form.HelpForm = new ui::THelpForm(&form);
        form.HelpForm->resize(screen.width() * 2, screen.height() * 2);
        form.HelpContentsClick();
        QTest::qWait(20);
        QVERIFY(form.HelpForm->isVisible());
        QVERIFY(form.HelpForm->height() < screen.height());
        QVERIFY(form.HelpForm->width() < screen.width());
        QVERIFY(form.HelpForm->frameGeometry().top() >= screen.top());
        form.HelpForm->close();
    }

    // Long texts are cut and shown whole as tool tips, every column stays within reach, and
    // what was done stands next to the file, said once.
    void theTableCanBeRead() {
        ui::ResultsView view;
        Fill(view);
        view.resize(900, 300);
        view.show();
        view.FitColumns();
        QTest::qWait(20);
        QHeaderView* header = view.Table->horizontalHeader();
        QCOMPARE(header->visualIndex(ui::ResultsModel::File), 0);
        QCOMPARE(header->visualIndex(ui::ResultsModel::Action), 1);
        for (int column = 0; column < ui::ResultsModel::Count - 1; ++column) {
            QVERIFY2(
                header->sectionSize(column) <= 260,
                qPrintable(QStringLiteral("%1: %2").arg(column).arg(header->sectionSize(column))));
        }
        QStringList actions;
        for (int row = 0; row < view.Shown->rowCount(); ++row) {
            actions << view.Shown->index(row, ui::ResultsModel::Action).data().toString();
        }
        QCOMPARE(actions, (QStringList{"changed", "answered No", "answered No All",
                                       "not changed: 32-bit program"}));

        // Enlarged far beyond the columns, as maximised: every header still shows, side by side.
        view.resize(1900, 900);
        QTest::qWait(20);
        int right = 0;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            QVERIFY(!header->isSectionHidden(column) && header->sectionSize(column) > 0);
            QCOMPARE(header->sectionViewportPosition(column), right);
            right += header->sectionSize(column);
        }
        QCOMPARE(right, header->viewport()->width());
        view.resize(900, 300);
        QTest::qWait(20);

        // The comment is cut; its tool tip holds it whole.
        const QModelIndex comment = view.Shown->index(1, ui::ResultsModel::Comment);
        view.Table->scrollTo(comment);
        const QRect cell = view.Table->visualRect(comment);
        QHelpEvent tip(QEvent::ToolTip, cell.center(),
                       view.Table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.Table->viewport(), &tip);
        QTRY_COMPARE(QToolTip::text(), comment.data().toString());
        QToolTip::hideText();
    }

    // The type chosen in the dialog decides, and a bare name gets that type's suffix.
    void saveAsFollowsTheChosenType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("JSON lines") << "JSON lines"
                                    << "out.jsonl"
                                    << "{\"action\":\"changed\"";
        QTest::newRow("text report") << "Text report"
                                     << "out.txt"
                                     << "   Orvane DateWise Scan result   ";
        QTest::newRow("CSV") << "CSV"
                             << "out.csv"
                             << "path,offset,context";
    }
    void saveAsFollowsTheChosenType() {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(QString, firstLine);
        TempDir out;
        ui::ResultsView view;
        Fill(view);
        view.show();
        ModalAnswerer answerer;
        answerer.Expect("FileDialog", SaveAs(type, Q(out / "out")));
        view.SaveAs();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QVERIFY(!std::filesystem::exists(out / "out"));
        const QStringList lines = FileLines(Q(out / file.toStdString()));
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(firstLine),
                 qPrintable(lines.join('\n')));
    }

    // With a filter set, Save as asks whether the hidden rows go too.
    void saveAsWithAFilterAsksWhichRows_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows"); // -1: nothing saved
        QTest::newRow("all") << "&All rows" << 4;
        QTest::newRow("shown") << "&Shown rows" << 2;
        QTest::newRow("cancel") << "Cancel" << -1;
    }
    void saveAsWithAFilterAsksWhichRows() {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        TempDir out;
        ui::ResultsView view;
        Fill(view);
        view.show();
        QTest::keyClicks(view.Filter, "EDITOR");
        QCOMPARE(view.Shown->rowCount(), 2);
        ModalAnswerer answerer;
        answerer.Expect("FileDialog", SaveAs("CSV", Q(out / "out.csv")));
        answerer.Press("SaveRowsBox", answer);
        view.SaveAs();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[1].text,
                 QStringLiteral("The filter shows 2 of the 4 rows. Save all rows or only the "
                                "shown ones?"));
        const QString saved = Q(out / "out.csv");
        if (rows < 0) {
            QVERIFY(!QFile::exists(saved));
        } else {
            QCOMPARE(FileLines(saved).size(), rows + 1); // and the header
        }
    }

    void openingAFolderWithoutALauncherSaysSo() {
        ui::ResultsView view;
        Fill(view);
        view.show();
        view.OpenFolder = [](const QString&) { return false; };
        view.Table->selectRow(0);
        ModalAnswerer answerer;
        answerer.Press("ErrorBox", "OK");
        view.BtnOpenFolder->click();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[0].text,
                 QStringLiteral("Can not open the folder /srv/a: no program to show folders is "
                                "set up."));
    }

    // From one question to the next the box keeps its height, so its buttons stay under the
    // mouse; details longer than its area scroll inside it.
    void theQuestionBoxKeepsItsHeight() {
        ui::ModifyDetails brief{"SUB1900", "", SubBytes, SubFixed, "DOS (MZ)", 1000};
        ui::ModifyDetails lengthy = brief;
        for (int i = 0; i < 40; ++i) {
            lengthy.PatternComment += "a two-digit year read with its century ";
        }
        QList<QRect> yesPlaces;
        QList<int> heights;
        bool scrolls = false;
        ModalAnswerer answerer;
        for (int i = 0; i < 2; ++i) {
            answerer.Expect("InfoBoxForm", [&](QWidget* dialog) {
                auto* box = static_cast<ui::TInfoBoxForm*>(dialog);
                yesPlaces << box->BtnYes->geometry();
                heights << box->height();
                scrolls = scrolls || box->LabelDetails->height() > box->DetailsArea->height();
                box->BtnNo->click();
            });
        }
        const QString question(
            "Found in file /srv/A.EXE at position 1000,Do you want to modify now?");
        ui::TInfoBoxForm::Ask(nullptr, question, brief);
        ui::TInfoBoxForm::Ask(nullptr, question, lengthy);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(heights[0], heights[1]);
        QCOMPARE(yesPlaces[0], yesPlaces[1]);
        QVERIFY(scrolls);
    }

    // The question and its details name the instance by the same number: its file offset, as
    // the instances table does.
    void theQuestionNamesTheInstanceByItsOffset() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(4000, {1000}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QString question;
        QString details;
        answerer.Expect("InfoBoxForm", [&](QWidget* dialog) {
            auto* box = static_cast<ui::TInfoBoxForm*>(dialog);
            question = box->LabelStr->text();
            details = box->LabelDetails->text();
            box->BtnNo->click();
        });
        answerer.Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(question, Q("Found in file " + fixture.tree / "A.COM" +
                             " at position 1000,Do you want to modify now?"));
        QVERIFY2(details.contains("Offset: 1000 (0x3e8)"), qPrintable(details));
        QCOMPARE(form.Results->Rows().front().Offset, 1000);
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::WindowPlaceTest)
#include "windowplace_test.moc"
