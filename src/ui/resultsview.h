#pragma once

// The instances table of the result window: sortable, filtered by a typed text, selected rows
// copied, all shown rows saved, and the folder of a file opened.

#include "ui/resultexport.h"
#include "ui/resultrow.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace dw::ui {

class ResultsModel;

class ResultsView : public QWidget {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);

    ResultsModel* Model;
    QSortFilterProxyModel* Shown; // sorted and filtered
    QLineEdit* Filter;
    QTableView* Table;
    QPushButton* BtnCopy;
    QPushButton* BtnSave;
    QPushButton* BtnOpenFolder;

    // The message area's lines, for the text report.
    std::vector<std::string> Messages;

    // The rows the table shows, in its order.
    std::vector<ResultRow> ShownRows() const;
    std::vector<ResultRow> SelectedRows() const;
    // Selected rows as tab-separated lines with a header, as the clipboard receives them.
    QString SelectedText() const;

    void CopySelected();
    void SaveAs();
    void OpenContainingFolder();
    // Writes the shown rows, or all of them; errors are shown in the error box with the file and
    // the reason.
    bool Save(const QString& path, ExportFormat format, bool allRows = false);
    // Each column as wide as its texts, within limits; long texts are cut in the middle and shown
    // whole in their tool tip.
    void FitColumns();

    // Opens a folder; the program replaces it in tests.
    std::function<bool(const QString& folder)> OpenFolder;

private:
    void SelectionChanged();
    // With a filter set: whether to save all rows (true) or the shown ones; none for Cancel.
    std::optional<bool> AskWhichRows();
};

} // namespace dw::ui
