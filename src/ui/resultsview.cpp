/*
 * Shows the rows of a run in a table and lets the user filter, sort, copy and save them or open a
 * file's folder. Rows enter through Model, pass through the proxy Shown, which sorts and filters,
 * and reach Table; a row number taken from the table is therefore a proxy row and must go through
 * mapToSource before it indexes Model->Rows(). SaveAs settles path, format and which rows, then
 * leaves the writing to Save. SelectionChanged keeps the buttons in step with the selection and
 * the row count.
 */
#include "ui/resultsview.h"

#include "ui/dialogparts.h"
#include "ui/errorbox.h"
#include "ui/filechooser.h"
#include "ui/resultsmodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace dw::ui {

namespace {

// One format the save dialog offers. The filter text is also the key by which SaveAs recognises
// the user's choice, so no two entries may share it.
struct SaveChoice {
    const char* filter;
    const char* suffix;
    ExportFormat format;
};

// The first entry is the fallback when the dialog reports no known filter.
constexpr SaveChoice SaveChoices[] = {
    {"CSV (*.csv)", "csv", ExportFormat::Csv},
    {"JSON lines (*.jsonl *.json)", "jsonl", ExportFormat::JsonLines},
    {"Text report (*.txt)", "txt", ExportFormat::TextReport},
};

// The widest a column grows to fit its texts, and the least it keeps of its header.
constexpr int MaxColumnWidth = 260;
constexpr int MinColumnWidth = 48;

// A cell whose text is cut shows it whole as its tool tip.
class ElidedTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Measures the text against the cell: one 100 pixels wide leaves room for 92, so a text of 95
    // gets the tip. A text that fits goes on to the base class, which shows the model's own tool
    // tip, if there is one.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const int room = option.rect.width() - 8; // the cell's margins
            if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room) {
                QToolTip::showText(event->globalPos(), text, view, option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

ResultsView::ResultsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultsView"));
    Model = new ResultsModel(this);
    Shown = new QSortFilterProxyModel(this);
    Shown->setSourceModel(Model);
    // Sorting reads SortRole, while the filter keeps its default, the display role, and so matches
    // the text the user sees.
    Shown->setSortRole(ResultsModel::SortRole);
    Shown->setFilterKeyColumn(-1); // a typed text may stand in any column
    Shown->setFilterCaseSensitivity(Qt::CaseInsensitive);

    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("Filter"));
    Filter->setClearButtonEnabled(true);
    // A fixed string is matched literally, so a typed dot or star has no special meaning.
    connect(Filter, &QLineEdit::textChanged, Shown, &QSortFilterProxyModel::setFilterFixedString);

    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("ResultsTable"));
    Table->setModel(Shown);
    Table->setSortingEnabled(true);
    // Must follow setSortingEnabled, which sorts at once by the header's current column.
    Table->sortByColumn(-1, Qt::AscendingOrder); // the run's order until a header is clicked
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->setTextElideMode(Qt::ElideMiddle);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setItemDelegate(new ElidedTips(Table));
    Table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Table->horizontalHeader()->setMinimumSectionSize(MinColumnWidth);
    // What was done stands next to the file it was done to, before the numbers.
    Table->horizontalHeader()->moveSection(
        Table->horizontalHeader()->visualIndex(ResultsModel::Action), 1);

    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to the table, so that the copy key pressed in the filter field still
    // copies the text selected there.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &ResultsView::CopySelected);
    Table->addAction(copy);

    BtnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    BtnCopy->setObjectName(QStringLiteral("BtnCopy"));
    BtnSave = new QPushButton(QStringLiteral("Sa&ve as ..."), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnOpenFolder = new QPushButton(QStringLiteral("Open containing &folder"), this);
    BtnOpenFolder->setObjectName(QStringLiteral("BtnOpenFolder"));
    for (QPushButton* button : {BtnCopy, BtnSave, BtnOpenFolder}) {
        // In a dialog, an auto-default button could be pressed by Enter typed in the filter field.
        button->setAutoDefault(false);
    }
    connect(BtnCopy, &QPushButton::clicked, this, &ResultsView::CopySelected);
    connect(BtnSave, &QPushButton::clicked, this, &ResultsView::SaveAs);
    connect(BtnOpenFolder, &QPushButton::clicked, this, &ResultsView::OpenContainingFolder);
    // The selection model exists from setModel on. Another setModel call would give the table a
    // new one, without this connection.
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsView::SelectionChanged);
    // BtnSave depends on the row count, and a reset drops the selection without a selectionChanged
    // signal, so both model signals refresh the buttons too.
    connect(Shown, &QAbstractItemModel::modelReset, this, &ResultsView::SelectionChanged);
    connect(Shown, &QAbstractItemModel::rowsInserted, this, &ResultsView::SelectionChanged);

    OpenFolder = [](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(Filter, 1);
    tools->addWidget(BtnCopy);
    tools->addWidget(BtnSave);
    tools->addWidget(BtnOpenFolder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addLayout(tools);
    column->addWidget(Table, 1);
    // Sets the buttons for the empty table, as no signal has arrived yet.
    SelectionChanged();
    resize(minimumSizeHint().expandedTo(QSize(454, 200)));
    layout()->activate(); // the buttons have their widths before the tab is first shown
}

void ResultsView::FitColumns() {
    QHeaderView* header = Table->horizontalHeader();
    // These are the model's column numbers, which stay the same wherever a column is moved on
    // screen.
    for (int column = 0; column < Model->columnCount(); ++column) {
        Table->resizeColumnToContents(column);
        // The fit to contents comes first and is then clamped: a column that needs 300 pixels gets
        // 260.
        header->resizeSection(
            column, std::clamp(header->sectionSize(column), MinColumnWidth, MaxColumnWidth));
    }
}

std::vector<ResultRow> ResultsView::ShownRows() const {
    std::vector<ResultRow> rows;
    for (int i = 0; i < Shown->rowCount(); ++i) {
        // Column 0 serves just to form an index; the source row is the same for each cell of the
        // row.
        const QModelIndex source = Shown->mapToSource(Shown->index(i, 0));
        rows.push_back(Model->Rows()[static_cast<std::size_t>(source.row())]);
    }
    return rows;
}

std::vector<ResultRow> ResultsView::SelectedRows() const {
    // selectedRows promises no order, so the set sorts by shown row: clicking row 5 and then row 2
    // gives 2, 5.
    std::set<int> shownRows; // in the table's order
    for (const QModelIndex& index : Table->selectionModel()->selectedRows()) {
        shownRows.insert(index.row());
    }
    std::vector<ResultRow> rows;
    for (const int shown : shownRows) {
        const QModelIndex source = Shown->mapToSource(Shown->index(shown, 0));
        rows.push_back(Model->Rows()[static_cast<std::size_t>(source.row())]);
    }
    return rows;
}

QString ResultsView::SelectedText() const {
    QStringList lines;
    QStringList header;
    // Columns follow the enum, so Action is copied last although the table shows it second.
    for (int column = 0; column < ResultsModel::Count; ++column) {
        header.append(Model->headerData(column, Qt::Horizontal).toString());
    }
    lines.append(header.join(QLatin1Char('\t')));
    for (const ResultRow& row : SelectedRows()) {
        QStringList cells;
        for (int column = 0; column < ResultsModel::Count; ++column) {
            cells.append(CellText(row, static_cast<ResultsModel::Column>(column)));
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ResultsView::CopySelected() {
    // SelectedText returns its header line even for no rows; without this test that line would
    // replace what the clipboard holds.
    if (!SelectedRows().empty()) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

// Format and name are settled in steps. With the CSV filter, "out" is saved as out.csv, "out.json"
// becomes JSON lines under that name, and "out.dat" stays as typed and holds CSV. Cancelling
// either dialog writes nothing.
void ResultsView::SaveAs() {
    QStringList filters;
    for (const SaveChoice& choice : SaveChoices) {
        filters.append(QString::fromLatin1(choice.filter));
    }
    FileChoice choice;
    choice.Title = QStringLiteral("Save the results");
    choice.Filter = filters.join(QStringLiteral(";;"));
    choice.DefaultSuffix = QString::fromLatin1(SaveChoices[0].suffix);
    for (const SaveChoice& saveChoice : SaveChoices) {
        choice.FilterSuffixes.append(QString::fromLatin1(saveChoice.suffix));
    }
    choice.ForSaving = true;
    QString chosenFilter;
    const auto chosen = ChooseFile(this, choice, &chosenFilter);
    if (!chosen) {
        return;
    }
    // The filter left selected decides; a name typed with another known suffix overrides it.
    ExportFormat format = ExportFormat::Csv;
    QString path = *chosen;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const SaveChoice* filterChoice = &SaveChoices[0];
    for (const SaveChoice& saveChoice : SaveChoices) {
        // The dialog hands back the filter's text, so it is compared with the same texts that were
        // offered; with no match, CSV stays.
        if (chosenFilter == QString::fromLatin1(saveChoice.filter)) {
            filterChoice = &saveChoice;
        }
    }
    format = filterChoice->format;
    bool knownSuffix = false;
    for (const SaveChoice& saveChoice : SaveChoices) {
        // JSON lines go by two suffixes, but the table holds one, so json is tested apart.
        if (suffix == QString::fromLatin1(saveChoice.suffix) ||
            (saveChoice.format == ExportFormat::JsonLines && suffix == QLatin1String("json"))) {
            format = saveChoice.format;
            knownSuffix = true;
        }
    }
    // The suffix is the filter's own, and a name that already has one, known or not, is left
    // alone.
    if (suffix.isEmpty() && !knownSuffix) {
        path += QLatin1Char('.') + QString::fromLatin1(filterChoice->suffix);
    }
    bool allRows = false;
    // The text report is built from Messages, not from rows, so there is nothing to ask.
    if (format != ExportFormat::TextReport) {
        const std::optional<bool> which = AskWhichRows();
        if (!which) {
            return;
        }
        allRows = *which;
    }
    Save(path, format, allRows);
}

std::optional<bool> ResultsView::AskWhichRows() {
    const int all = Model->rowCount();
    const int shown = Shown->rowCount();
    // A filter that hides no row needs no question either.
    if (Filter->text().isEmpty() || shown == all) {
        return false; // the shown rows are all rows
    }
    TCenteredMessageBox box(QMessageBox::Question, QStringLiteral("Save the results"),
                            QStringLiteral("The filter shows %1 of the %2 rows. Save all rows or "
                                           "only the shown ones?")
                                .arg(shown)
                                .arg(all),
                            QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("SaveRowsBox"));
    QPushButton* allButton = box.addButton(QStringLiteral("&All rows"), QMessageBox::AcceptRole);
    QPushButton* shownButton =
        box.addButton(QStringLiteral("&Shown rows"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(shownButton);
    box.exec();
    // Two buttons share the accept role, so the clicked button itself is compared. Cancel, or
    // closing the box, matches neither and gives no value.
    if (box.clickedButton() == allButton) {
        return true;
    }
    if (box.clickedButton() == shownButton) {
        return false;
    }
    return std::nullopt;
}

// All rows go out in the run's order, the shown ones in the table's current sort order. The text
// report ignores both and takes Messages.
bool ResultsView::Save(const QString& path, ExportFormat format, bool allRows) {
    QString error;
    if (SaveResults(path, format, allRows ? Model->Rows() : ShownRows(), Messages, error)) {
        return true;
    }
    ShowErrorBox(this, "File " + path.toStdString() + " Write Error: " + error.toStdString());
    return false;
}

void ResultsView::OpenContainingFolder() {
    const std::vector<ResultRow> selected = SelectedRows();
    if (selected.empty()) {
        return;
    }
    // With several rows selected, the one highest in the table decides the folder. A relative path
    // is resolved against the program's current directory.
    const QString folder = QFileInfo(QString::fromStdString(selected.front().Path)).absolutePath();
    if (!OpenFolder(folder)) {
        ShowErrorBox(this, "Can not open the folder " + folder.toStdString() +
                               ": no program to show folders is set up");
    }
}

void ResultsView::SelectionChanged() {
    const bool any = Table->selectionModel()->hasSelection();
    BtnCopy->setEnabled(any);
    BtnOpenFolder->setEnabled(any);
    // Counts the model's rows, not the shown ones: a filter that hides everything still leaves all
    // rows to save.
    BtnSave->setEnabled(Model->rowCount() > 0);
}

} // namespace dw::ui
