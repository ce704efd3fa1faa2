// The windows at their designed size and grown: every control where it was drawn at first, the
// room of a larger window given to the fields, the message area and the memos; the pattern rows
// of Options with room of their own.

#include "ui/gauge.h"
#include "ui/infobox.h"
#include "ui/modask.h"
#include "ui/option.h"
#include "ui/yearset.h"
#include "windowfixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace dw::testing {

namespace {

// The shown controls of dialog that overlap another one or leave it; the frames are behind the
// others by design and the caption sits on the frame's edge.
QStringList Misplaced(QWidget& dialog) {
    // Complaints are gathered rather than stopping at the first, so one failing check names all
    // the controls found at fault; an empty list means none was.
    QStringList problems;
    std::vector<QWidget*> shown;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A QLabel is itself a QFrame, so labels are excepted here; otherwise they would be
        // skipped along with the bevels and never be checked. Text edits derive from QFrame too
        // and are skipped.
        if (child->isVisibleTo(&dialog) && qobject_cast<QFrame*>(child) != nullptr &&
            qobject_cast<QLabel*>(child) == nullptr) {
            continue; // a bevel
        }
        // isVisibleTo tells whether the child shows whenever the dialog does, so the controls of
        // hidden rows do not count as overlapping.
        if (child->isVisibleTo(&dialog) && child->objectName() != "Label1") {
            shown.push_back(child);
        }
    }
    for (QWidget* child : shown) {
        if (!dialog.rect().contains(child->geometry())) {
            problems << child->objectName() + " leaves the dialog";
        }
        if (auto* label = qobject_cast<QLabel*>(child);
            label != nullptr && label->width() < label->sizeHint().width()) {
            problems << child->objectName() + " is clipped";
        }
        for (QWidget* other : shown) {
            // Comparing the pointers takes each pair once, so an overlap gives one message instead
            // of two. Rectangles that merely touch do not intersect: x 0 to 9 beside x 10 to 19
            // passes.
            if (other != child && child < other &&
                child->geometry().intersects(other->geometry())) {
                problems << child->objectName() + " overlaps " + other->objectName();
            }
        }
    }
    return problems;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. Label size hints depend on the font, so it has to be set
    // before a window is built.
    void initTestCase() { ui::UseDesignFont(); }

    void theMainWindowGivesItsRoomToTheFieldsAndTheMessageArea() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The designed size is that of the central widget; the form itself is higher by whatever
        // lies around it.
        QCOMPARE(form.centralWidget()->size(), QSize(506, 342));
        const QRect memo = form.MemoMsg->geometry();
        QCOMPARE(memo, QRect(1, 137, 504, 171));
        QCOMPARE(form.StatusLine->geometry(), QRect(4, 2, 385, 20));
        QCOMPARE(form.Logo->geometry(), QRect(304, 64, 198, 71));

        form.resize(1600, 1000);
        // Waits in the event loop, since a window system may apply a resize only after the call
        // has returned.
        QTRY_COMPARE(form.width(), 1600);
        // The expected places below come from the growth really reached, so the height around the
        // central widget needs no fixed number. With the full width passed on, grown.width() is
        // 1600 - 506 = 1094.
        const QSize grown = form.centralWidget()->size() - QSize(506, 342);
        QVERIFY(grown.width() > 1000 && grown.height() > 600);
        // The top left corner stays and the right and bottom edges move, so the memo takes the
        // growth in both directions, while the logo only shifts right with its size unchanged.
        QCOMPARE(form.MemoMsg->geometry(), memo.adjusted(0, 0, grown.width(), grown.height()));
        QCOMPARE(form.Logo->geometry(), QRect(304 + grown.width(), 64, 198, 71));
        QCOMPARE(form.EditDir->width(), 240 + grown.width());
        QCOMPARE(form.StatusLine->width(), 385 + grown.width());
        const QWidget* gauge = form.Gauge->parentWidget();
        QCOMPARE(form.centralWidget()->rect().bottomRight() - gauge->geometry().bottomRight(),
                 QPoint(0, 2)); // in the corner, as drawn

        // form.height() less the central widget's height is the part around it; adding that to 342
        // brings the central widget back to its designed height.
        form.resize(506, 342 + form.height() - form.centralWidget()->height());
        QTRY_COMPARE(form.MemoMsg->geometry(), memo); // back where it was drawn
        form.showMaximized();
        // The maximized size depends on the screen, so the check asks only for more than the
        // designed width of 504.
        QTRY_VERIFY(form.MemoMsg->width() > 504);
    }

    void optionsGiveThePatternRowsRoomOfTheirOwn() {
        ui::TOptionForm options;
        options.show();
        QCOMPARE(options.size(), QSize(355, 200));
        QVERIFY2(Misplaced(options).isEmpty(), qPrintable(Misplaced(options).join("; ")));

        // Opening the pattern rows must make the dialog higher than 200; the overlap check then
        // runs again, because controls that were hidden before now count.
        options.TogglePatternRowsDblClick();
        QVERIFY(options.EditPattern->isVisible() && options.LabelEditSearch->isVisible());
        QVERIFY(options.height() > 200);
        QVERIFY2(Misplaced(options).isEmpty(), qPrintable(Misplaced(options).join("; ")));
        QVERIFY(options.LabelEditPattern->geometry().bottom() < options.EditPattern->y());
        QVERIFY(options.EditSearch->geometry().bottom() < options.OKBtn->y());

        // The second toggle must undo the first completely, including the place of the button that
        // had moved down.
        options.TogglePatternRowsDblClick();
        QCOMPARE(options.size(), QSize(355, 200));
        QCOMPARE(options.OKBtn->geometry(), QRect(151, 164, 75, 25));
    }

    void dialogsGrowFromTheirDesignedSize_data() {
        // The name picks the branch in the test function. The last branch there takes any name not
        // matched before it, so a new row needs a branch of its own.
        QTest::addColumn<QString>("name");
        QTest::newRow("options") << "options";
        QTest::newRow("set range") << "set range";
        QTest::newRow("confirmation") << "confirmation";
        QTest::newRow("in use") << "in use";
    }
    void dialogsGrowFromTheirDesignedSize() {
        QFETCH(QString, name);
        std::unique_ptr<QDialog> dialog;
        QSize designed;
        QWidget* stretched = nullptr; // grows with the dialog
        QWidget* below = nullptr;     // stays at the bottom
        if (name == "options") {
            auto options = std::make_unique<ui::TOptionForm>();
            // The member pointers are taken while the concrete type is still at hand. Moving the
            // unique_ptr hands over ownership without moving the dialog, so they stay valid.
            stretched = options->EditRecFile;
            below = options->OKBtn;
            dialog = std::move(options);
            designed = {355, 200};
        } else if (name == "set range") {
            auto years = std::make_unique<ui::TYearSetForm>();
            // No control is named as stretched for this dialog, so the width check at the end is
            // skipped.
            below = years->OKBtn;
            dialog = std::move(years);
            designed = {283, 157};
        } else if (name == "confirmation") {
            auto confirm = std::make_unique<ui::TInfoBoxForm>();
            stretched = confirm->LabelStr;
            below = confirm->BtnNo;
            dialog = std::move(confirm);
            designed = {366, 148};
        } else {
            auto inUse = std::make_unique<ui::TModAskBox>();
            stretched = inUse->Memo1;
            below = inUse->BtnSkip;
            dialog = std::move(inUse);
            designed = {377, 233};
        }
        dialog->show();
        QCOMPARE(dialog->size(), designed);
        QCOMPARE(dialog->minimumSize(), designed);
        const int widthBefore = stretched != nullptr ? stretched->width() : 0;
        // For options the button starts at y 164 of 200, a gap of 36; at a height of 300 it has to
        // be at y 264.
        const int gapBelow = designed.height() - below->y();
        dialog->resize(designed + QSize(200, 100));
        QCOMPARE(dialog->height() - below->y(), gapBelow);
        if (stretched != nullptr) {
            QCOMPARE(stretched->width(), widthBefore + 200);
        }
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::LayoutTest)
#include "layout_test.moc"
