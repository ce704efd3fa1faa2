#include "ui/resultsview.h"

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
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

namespace dw::ui {

namespace {

struct SaveChoice {
    const char* filter;
    const char* suffix;
    ExportFormat format;
};

constexpr SaveChoice SaveChoices[] = {
    {"CSV (*.csv)", "csv", ExportFormat::Csv},
    {"JSON lines (*.jsonl *.json)", "jsonl", ExportFormat::JsonLines},
    {"Text report (*.txt)", "txt", ExportFormat::TextReport},
};

} // namespace

ResultsView::ResultsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultsView"));
    Model = new ResultsModel(this);
    Shown = new QSortFilterProxyModel(this);
    Shown->setSourceModel(Model);
    Shown->setSortRole(ResultsModel::SortRole);
    Shown->setFilterKeyColumn(-1); // a typed text may stand in any column
    Shown->setFilterCaseSensitivity(Qt::CaseInsensitive);

    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("Filter"));
    Filter->setClearButtonEnabled(true);
    connect(Filter, &QLineEdit::textChanged, Shown, &QSortFilterProxyModel::setFilterFixedString);

    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("ResultsTable"));
    Table->setModel(Shown);
    Table->setSortingEnabled(true);
    Table->sortByColumn(-1, Qt::AscendingOrder); // the run's order until a header is clicked
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->setTextElideMode(Qt::ElideMiddle);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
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
        button->setAutoDefault(false);
    }
    connect(BtnCopy, &QPushButton::clicked, this, &ResultsView::CopySelected);
    connect(BtnSave, &QPushButton::clicked, this, &ResultsView::SaveAs);
    connect(BtnOpenFolder, &QPushButton::clicked, this, &ResultsView::OpenContainingFolder);
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsView::SelectionChanged);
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
    SelectionChanged();
    resize(minimumSizeHint().expandedTo(QSize(454, 200)));
    layout()->activate(); // the buttons have their widths before the tab is first shown
}

std::vector<ResultRow> ResultsView::ShownRows() const {
    std::vector<ResultRow> rows;
    for (int i = 0; i < Shown->rowCount(); ++i) {
        const QModelIndex source = Shown->mapToSource(Shown->index(i, 0));
        rows.push_back(Model->Rows()[static_cast<std::size_t>(source.row())]);
    }
    return rows;
}

std::vector<ResultRow> ResultsView::SelectedRows() const {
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
    if (!SelectedRows().empty()) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

void ResultsView::SaveAs() {
    QStringList filters;
    for (const SaveChoice& choice : SaveChoices) {
        filters.append(QString::fromLatin1(choice.filter));
    }
    FileChoice choice;
    choice.Title = QStringLiteral("Save the results");
    choice.Filter = filters.join(QStringLiteral(";;"));
    choice.DefaultSuffix = QString::fromLatin1(SaveChoices[0].suffix);
    choice.ForSaving = true;
    QString chosenFilter;
    const auto chosen = ChooseFile(this, choice, &chosenFilter);
    if (!chosen) {
        return;
    }
    // The filter left selected decides; a name typed with another known suffix overrides it.
    ExportFormat format = ExportFormat::Csv;
    const QString suffix = QFileInfo(*chosen).suffix().toLower();
    for (const SaveChoice& saveChoice : SaveChoices) {
        if (chosenFilter == QString::fromLatin1(saveChoice.filter)) {
            format = saveChoice.format;
        }
    }
    for (const SaveChoice& saveChoice : SaveChoices) {
        if (suffix == QString::fromLatin1(saveChoice.suffix)) {
            format = saveChoice.format;
        }
    }
    Save(*chosen, format);
}

bool ResultsView::Save(const QString& path, ExportFormat format) {
    QString error;
    if (SaveResults(path, format, ShownRows(), Messages, error)) {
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
    OpenFolder(QFileInfo(QString::fromStdString(selected.front().Path)).absolutePath());
}

void ResultsView::SelectionChanged() {
    const bool any = Table->selectionModel()->hasSelection();
    BtnCopy->setEnabled(any);
    BtnOpenFolder->setEnabled(any);
    BtnSave->setEnabled(Model->rowCount() > 0);
}

} // namespace dw::ui
