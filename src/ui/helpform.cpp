#include "ui/helpform.h"

#include "ui/application.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace dw::ui {

THelpForm::THelpForm(QWidget* parent) : QDialog(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Orvane DateWise Plus Help"));
    resize(620, 520);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    Browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
}

bool THelpForm::ShowContents(const QString& helpFile) {
    const QFileInfo file(helpFile);
    if (!file.isFile() || !file.isReadable()) {
        return false;
    }
    // The file's name does not say HTML, so the kind is given.
    Browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()), QTextDocument::HtmlResource);
    Browser->scrollToAnchor(QStringLiteral("contents"));
    show();
    raise();
    activateWindow();
    return true;
}

void THelpForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnFirstShow(*this); // over the main window, and no taller than its screen
}

} // namespace dw::ui
