#pragma once

// The file-open dialogs of the windows: a name offered cut to the dialog's 79 characters, the
// chosen name back, or nothing on Cancel.

#include <QFileDialog>
#include <QString>
#include <optional>

namespace dw::ui {

inline constexpr int DialogNameLimit = 79;

struct FileChoice {
    QString Title;
    QString Filter;         // Qt form: "Name (*.X);;All Files (*)"
    QString DefaultSuffix;  // empty: none
    QString Directory;      // empty: the dialog's own choice
    QString FileName;       // offered; cut to DialogNameLimit
    bool ForSaving = false; // asks before an existing file is overwritten
    // For each filter in turn, the suffix a bare name gets while that filter is chosen; empty:
    // DefaultSuffix whatever the filter.
    QStringList FilterSuffixes;
};

// chosenFilter, when given, receives the filter the user left selected.
std::optional<QString> ChooseFile(QWidget* parent, const FileChoice& choice,
                                  QString* chosenFilter = nullptr);

// The directory-selection dialog, starting at start.
std::optional<QString> ChooseDirectory(QWidget* parent, const QString& start);

} // namespace dw::ui
