/*
 * Turns each question into a modal dialog and its outcome into a ModalResult. The asking methods
 * share one path: give None if the application is terminating, force a refresh of the window, then
 * run the dialog through Asked, which tells the shown_ listener before and after. ProcessMessages
 * uses the same refresh callback unforced and then lets the event loop run.
 */
#include "ui/windowquestions.h"

#include "platform/format.h"
#include "ui/application.h"
#include "ui/dialogparts.h"
#include "ui/infobox.h"
#include "ui/modask.h"
#include "ui/reportrows.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace dw::ui {

namespace {

struct ButtonLook {
    ModalResult result;
    QMessageBox::StandardButton standard;
    const char* caption;
};

// Links the three names of a button: the result returned, Qt's standard button and the caption put
// on it. A ModalResult without a row here gets no button in MessageBox.
constexpr ButtonLook ButtonLooks[] = {
    {ModalResult::Yes, QMessageBox::Yes, "&Yes"},
    {ModalResult::No, QMessageBox::No, "&No"},
    {ModalResult::OK, QMessageBox::Ok, "OK"},
    {ModalResult::Cancel, QMessageBox::Cancel, "Cancel"},
    {ModalResult::Retry, QMessageBox::Retry, "&Retry"},
    {ModalResult::Ignore, QMessageBox::Ignore, "&Ignore"},
};

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the four kinds, which then has no icon and, in CaptionOf, an
    // empty title.
    return QMessageBox::NoIcon;
}

QString CaptionOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QStringLiteral("Warning");
    case BoxKind::Error:
        return QStringLiteral("Error");
    case BoxKind::Information:
        return QStringLiteral("Information");
    case BoxKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

} // namespace

// refresh is called without a test for empty, so it must hold a function; shown_ may stay empty.
WindowQuestions::WindowQuestions(QWidget* owner, std::function<void(bool)> refresh)
    : owner_(owner), refresh_(std::move(refresh)) {}

ModalResult WindowQuestions::MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                                        const std::string& text) {
    if (ApplicationTerminated()) {
        return ModalResult::None; // the program is ending: a box would close at once
    }
    refresh_(true);
    TCenteredMessageBox box(IconOf(kind), CaptionOf(kind), QString::fromStdString(text),
                            QMessageBox::NoButton, owner_);
    box.setObjectName(QStringLiteral("MessageBox"));
    QMessageBox::StandardButtons shown;
    for (const ModalResult wanted : buttons) {
        for (const ButtonLook& look : ButtonLooks) {
            if (look.result == wanted) {
                box.addButton(look.standard)->setText(QString::fromLatin1(look.caption));
                shown |= look.standard;
            }
        }
    }
    for (const ButtonLook& look : ButtonLooks) {
        // The first button asked for becomes the default, so the caller's order matters. The empty
        // test comes first because front() on an empty vector is undefined.
        if (!buttons.empty() && look.result == buttons.front()) {
            box.setDefaultButton(look.standard);
        }
    }
    // The value Asked returns is dropped here; the answer is read below from the button that was
    // clicked.
    Asked([&box] { return ResultOf(box.exec()); });
    const QAbstractButton* pressed = box.clickedButton();
    for (const ButtonLook& look : ButtonLooks) {
        // button() gives null for a button that was not added, which would equal a null pressed:
        // in a box with OK alone, the Yes row would match. Testing shown first rules that out. It
        // also makes an empty button list end in None, since the OK that Qt then adds by itself is
        // not in shown.
        if ((shown & look.standard) && pressed == box.button(look.standard)) {
            return look.result;
        }
    }
    return ModalResult::None;
}

ModalResult WindowQuestions::AskModifyBox(const std::string& question,
                                          const InstanceReport& details) {
    if (ApplicationTerminated()) {
        return ModalResult::None;
    }
    refresh_(true);
    // The box names the instance by its file offset, the number its details and the instances
    // table give, not by the start of the context before it.
    const std::string asked =
        details.Path.empty() ? question
                             : Format("Found in file %s at position %d,Do you want to modify now?",
                                      {details.Path, details.MatchOffset});
    // With a path, the question parameter is not used: path A.EXE and offset 1000 give "Found in
    // file A.EXE at position 1000,Do you want to modify now?".
    return Asked([&] {
        return TInfoBoxForm::Ask(owner_, QString::fromStdString(asked), ToModifyDetails(details));
    });
}

ModalResult WindowQuestions::AskInUseBox(const std::string& label) {
    if (ApplicationTerminated()) {
        return ModalResult::None;
    }
    refresh_(true);
    return Asked([&] { return TModAskBox::Ask(owner_, QString::fromStdString(label)); });
}

ModalResult WindowQuestions::Asked(const std::function<ModalResult()>& ask) {
    if (shown_) {
        shown_(true);
    }
    // The destructor sends shown_(false) after ask has produced its result, and also when ask
    // throws, so the listener is not left believing that a box is open.
    struct Answered {
        const std::function<void(bool)>& shown;
        ~Answered() {
            if (shown) {
                shown(false);
            }
        }
    } answered{shown_};
    return ask();
}

void WindowQuestions::ProcessMessages() {
    refresh_(false);
    // Handlers of waiting events run inside this call, so the caller's state can change before it
    // returns.
    QCoreApplication::processEvents();
}

} // namespace dw::ui
