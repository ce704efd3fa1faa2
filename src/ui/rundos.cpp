/*
 * Asks for a DOS program, an optional clock setting and a window year, and runs the program in
 * DOSBox. Request turns the form's fields into a DosRunRequest; StartDosboxWindow makes a
 * DosSession from such a request, starts the session's command line and returns without waiting.
 * From then on the process's signals decide when the session is let go.
 */
#include "ui/rundos.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSpinBox>
#include <memory>

namespace dw::ui {

TRunDosForm::TRunDosForm(QWidget* parent, std::int16_t windowYear) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("RunDosForm"));
    setWindowTitle(QStringLiteral("Run in DOSBox"));

    EditProgram = new QLineEdit(this);
    EditProgram->setObjectName(QStringLiteral("EditProgram"));
    EditProgram->setMinimumWidth(260);
    BtnBrowse = new QPushButton(QStringLiteral("..."), this);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    BtnBrowse->setFixedWidth(24);
    BtnBrowse->setAutoDefault(false);
    connect(BtnBrowse, &QPushButton::clicked, this, &TRunDosForm::BtnBrowseClick);
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(EditProgram);
    programRow->addWidget(BtnBrowse);

    CheckDate = new QCheckBox(QStringLiteral("&Set the DOS clock to"), this);
    CheckDate->setObjectName(QStringLiteral("CheckDate"));
    // Set before toggled is connected; the date field starts enabled, so the two agree from the
    // beginning.
    CheckDate->setChecked(true);
    EditDate = new QDateTimeEdit(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), this);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The span of a DOS file date, whose year is seven bits counted from 1980: 1980 + 127 = 2107.
    EditDate->setDateRange(QDate(1980, 1, 1), QDate(2107, 12, 31));
    connect(CheckDate, &QCheckBox::toggled, EditDate, &QWidget::setEnabled);

    EditWindow = new QSpinBox(this);
    EditWindow->setObjectName(QStringLiteral("EditWindow"));
    EditWindow->setRange(100, 9899);
    // The range is set first, so a windowYear outside it is clamped: 50 becomes 100.
    EditWindow->setValue(windowYear);

    OKBtn = ResultButton(this, QStringLiteral("OK"), ModalResult::OK, {}, "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = ResultButton(this, QStringLiteral("Cancel"), ModalResult::Cancel, {}, "CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* form = new QFormLayout(this);
    // A row of a field and a button has no buddy of its own: the label is given its field, so
    // that it shows "Program:" with its mnemonic instead of the "&".
    auto* programLabel = new QLabel(QStringLiteral("&Program:"), this);
    programLabel->setObjectName(QStringLiteral("LabelProgram"));
    programLabel->setBuddy(EditProgram);
    form->addRow(programLabel, programRow);
    form->addRow(CheckDate, EditDate);
    form->addRow(QStringLiteral("&Window from:"), EditWindow);
    form->addRow(buttons);
}

DosRunRequest TRunDosForm::Request() const {
    DosRunRequest request;
    request.Program = EditProgram->text().toStdString();
    // Unchecked, Date keeps its default. Checked, the form's initial value gives 2000-01-01T00:00.
    if (CheckDate->isChecked()) {
        request.Date =
            EditDate->dateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toStdString();
    }
    // The spin box stops at 9899, so the cast to 16 bits loses nothing.
    request.WindowYear = static_cast<std::int16_t>(EditWindow->value());
    return request;
}

void TRunDosForm::BtnBrowseClick() {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Choose the DOS program to run"), EditProgram->text(),
        QStringLiteral("DOS Programs (*.COM *.EXE *.com *.exe);;All Files (*)"));
    // A cancelled dialog returns an empty name, and the typed program stays.
    if (!chosen.isEmpty()) {
        EditProgram->setText(chosen);
    }
}

void StartDosboxWindow(QObject* owner, const DosRunRequest& request, const std::string& homeDir) {
    // Shared, because the two signal handlers below each hold a copy after this function has
    // returned.
    auto session = std::make_shared<DosSession>(request, homeDir);
    auto* process = new QProcess(owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& variable : session->Environment()) {
        // Splits at the first equals sign, so A=b=c sets A to b=c. insert replaces a value
        // inherited from the system under the same name.
        const auto equals = variable.find('=');
        environment.insert(QString::fromStdString(variable.substr(0, equals)),
                           QString::fromStdString(variable.substr(equals + 1)));
    }
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(QString::fromStdString(session->Folder()));
    // Output and, through the merged channels, errors go to the session's log. Like the
    // environment and folder, this must be set before start.
    process->setStandardOutputFile(QString::fromStdString(session->LogPath()));
    process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    // Entry 0 is the program itself, which start takes separately.
    for (std::size_t i = 1; i < session->CommandLine().size(); ++i) {
        arguments << QString::fromStdString(session->CommandLine()[i]);
    }
    // The session (and its folder) lives as long as DOSBox runs.
    auto finish = [process, session]() mutable {
        // Releases this handler's hold on the session; the other handler's copy goes when the
        // process object is deleted and its connections with it.
        session.reset();
        // Deferred, since this runs inside a signal the process is still emitting.
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, finish);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [finish](QProcess::ProcessError error) mutable {
                         // A failed start sends no finished signal, so the cleanup is done here. A
                         // crash sends both signals and is left to finished.
                         if (error == QProcess::FailedToStart) {
                             finish();
                         }
                     });
    process->start(QString::fromStdString(session->CommandLine().front()), arguments);
}

} // namespace dw::ui
