#pragma once

// Answers the modal dialogs of a window test: a timer finds the active modal widget and, when it
// is the one the next step expects, runs that step's action on it (pressing a button, typing).
// A dialog that no step expects is recorded and closed, so a test never hangs on it. The result
// window is not modal; a step that expects it answers it the same way once it shows.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace dw::testing {

// The text a dialog asks with: a message box's text, else the text of its labels.
inline QString DialogText(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        return box->text();
    }
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts.join(QLatin1Char('|'));
}

// The visible button of dialog whose caption is caption (with its & marks).
inline QAbstractButton* ButtonOf(QWidget* dialog, const QString& caption) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == caption && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

class ModalAnswerer : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    struct Seen {
        QString name;    // the dialog's object name
        QString caption; // its window title
        QString text;    // DialogText
    };

    ModalAnswerer() {
        poll_.setInterval(2);
        connect(&poll_, &QTimer::timeout, this, [this] { Tick(); });
        poll_.start();
    }

    // The next dialog named name gets action.
    ModalAnswerer& Expect(const QString& name, Action action) {
        steps_.push_back({name, std::move(action)});
        return *this;
    }
    // Before every step given so far.
    ModalAnswerer& ExpectFirst(const QString& name, Action action) {
        steps_.push_front({name, std::move(action)});
        return *this;
    }
    // The next dialog named name: press the button captioned caption.
    ModalAnswerer& Press(const QString& name, const QString& caption) {
        return Expect(name, [caption](QWidget* dialog) {
            QAbstractButton* button = ButtonOf(dialog, caption);
            QVERIFY2(button != nullptr, qPrintable("no button " + caption));
            button->click();
        });
    }

    // Waits a while for steps whose window opens after the command has returned.
    bool AllAnswered() {
        return QTest::qWaitFor([this] { return steps_.empty() && acting_ == nullptr; }, 5000);
    }
    std::vector<Seen> Answered;   // in order
    std::vector<Seen> Unexpected; // closed without a step

private:
    struct Step {
        QString name;
        Action action;
    };

    // The active modal dialog, else the shown result window when the next step expects it (an
    // open result window is no question: it may stay).
    QWidget* Waiting() const {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            return modal;
        }
        if (steps_.empty() || steps_.front().name != QLatin1String("InfoForm")) {
            return nullptr;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QLatin1String("InfoForm")) {
                return window;
            }
        }
        return nullptr;
    }

    void Tick() {
        QWidget* modal = Waiting();
        if (modal == nullptr || !modal->isVisible() || modal == acting_) {
            return;
        }
        const Seen seen{modal->objectName(), modal->windowTitle(), DialogText(modal)};
        QPointer<QWidget> target(modal);
        acting_ = target;
        if (steps_.empty() || steps_.front().name != modal->objectName()) {
            Unexpected.push_back(seen);
            RunLater(target, [](QWidget* dialog) {
                if (auto* asDialog = qobject_cast<QDialog*>(dialog)) {
                    asDialog->done(0);
                } else {
                    dialog->close();
                }
            });
            return;
        }
        Answered.push_back(seen);
        Action action = std::move(steps_.front().action);
        steps_.pop_front();
        RunLater(target, std::move(action));
    }

    // Acting from a fresh event lets an action open a dialog of its own, which the poll timer
    // then answers too.
    void RunLater(QPointer<QWidget> target, Action action) {
        QTimer::singleShot(0, this, [this, target, action = std::move(action)] {
            if (target) {
                action(target); // the dialog stays taken while its action runs
            }
            acting_ = nullptr;
        });
    }

    QTimer poll_;
    std::deque<Step> steps_;
    QPointer<QWidget> acting_;
};

} // namespace dw::testing

namespace dw::testing {

// What the answerer met, for a failure message.
inline QString Report(const ModalAnswerer& answerer) {
    QStringList lines;
    for (const auto& seen : answerer.Answered) {
        lines << "answered " + seen.name + " [" + seen.caption + "] " + seen.text;
    }
    for (const auto& seen : answerer.Unexpected) {
        lines << "UNEXPECTED " + seen.name + " [" + seen.caption + "] " + seen.text;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace dw::testing
