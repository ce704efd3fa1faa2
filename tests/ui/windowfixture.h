#pragma once

// The desktop program started the way the program block starts it, over real temporary folders:
// the program's home (with a small pattern file), drive C: (with the device line unless a test
// says otherwise) and a tree to scan.

#include "commands/devicereg.h"
#include "commands/drivec.h"
#include "modalanswerer.h"
#include "platform/datedevice.h"
#include "support/tempdir.h"
#include "ui/application.h"
#include "ui/mainform.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dw::testing {

// A pattern file of one anchor and one match: SUB AX,1900 becomes INT 81h and a NOP.
inline const std::string SubPatternFile =
    "@ 0\r\n2D 6C 07\r\n# SUB1900\r\n2D 6C 07\r\nCD 81 90\r\n";
inline const std::string SubBytes = "\x2D\x6C\x07";
inline const std::string SubFixed = "\xCD\x81\x90";

// Around each instance the code that proves its fix, as a Fix reads it: today's year from the
// DOS date call before it (MOV AH,2Ah / INT 21h / MOV AX,CX), two digits by AAM behind it.
inline const std::string DateCall = "\xB4\x2A\xCD\x21\x89\xC8";
inline const std::string ShownByAam = "\xD4\x0A";
inline std::string DatedSub() {
    return DateCall + SubBytes + ShownByAam;
}

// size bytes without any pattern bytes, with the instance bytes at each offset (at least 6), the
// date call before each and AAM behind it.
inline std::string ProgramBytes(std::size_t size, const std::vector<std::size_t>& instances = {}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('A' + i % 26);
    }
    for (const std::size_t at : instances) {
        const std::size_t from = at >= DateCall.size() ? at - DateCall.size() : 0;
        const std::string dated = DatedSub().substr(DateCall.size() - (at - from));
        bytes.replace(from, std::min(dated.size(), size - from), dated.substr(0, size - from));
    }
    return bytes;
}

inline const std::string ShippedDriver = "the driver";
inline const std::string ShippedLoader = "the loader";

// Lets the window's event loop run until the command it runs has finished, its result window
// and error box included.
inline void AwaitIdle(const ui::TMainForm& form) {
    while (form.Busy) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

class WindowFixture {
public:
    TempDir home;
    TempDir drive;
    TempDir tree;
    TempDir userHome;         // the user's home folder, the first target
    std::string userHomePath; // instead of userHome, where set
    std::vector<int> sessionEnds;
    bool refuseSessionEnd = true;

    explicit WindowFixture(std::optional<std::string> config = DeviceLine(1950) + "\r\n") {
        ui::ResetApplicationTermination();
        // Whatever a window keeps goes to the test's own settings file; should anything still
        // reach the user's settings, test mode puts it elsewhere.
        QStandardPaths::setTestModeEnabled(true);
        SetDriveCDir(drive.Path());
        // The shipped driver and loader beside the program; an earlier registration put the
        // driver into drive C: with its line.
        WriteBytes(home / "KORVA.SYS", ShippedDriver);
        WriteBytes(home / "KORVALD.COM", ShippedLoader);
        if (config) {
            WriteBytes(ConfigSysPath(), *config);
            WriteBytes(drive / "KORVA.SYS", ShippedDriver);
        }
        WriteBytes(home / "Pattern.KRV", SubPatternFile);
        WriteBytes(home / "Search.KRV", SubPatternFile);
        SetEndSessionHandler([this](int code) {
            sessionEnds.push_back(code);
            if (!refuseSessionEnd) {
                ui::TerminateApplication();
            }
            return !refuseSessionEnd;
        });
    }
    ~WindowFixture() {
        form.reset();
        SetEndSessionHandler({});
        SetDriveCDir({});
        ui::ResetApplicationTermination();
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Creates the main window and runs its creation handler; the splash is closed by a key.
    ui::TMainForm& Start(ModalAnswerer& answerer) {
        answerer.ExpectFirst(QStringLiteral("SplashForm"),
                             [](QWidget* splash) { QTest::keyClick(splash, Qt::Key_Space); });
        form = std::make_unique<ui::TMainForm>(
            ui::TMainForm::Setup{home.Path(), home / "settings.ini",
                                 userHomePath.empty() ? userHome.Path() : userHomePath});
        form->FormCreate();
        return *form;
    }

    // Started and shown, the target set to the tree with mask.
    ui::TMainForm& Open(ModalAnswerer& answerer, const QString& mask = QStringLiteral("*.*")) {
        Start(answerer);
        form->show();
        form->EditDir->setText(QString::fromStdString(tree.Path()));
        form->EditFile->setText(mask);
        return *form;
    }

    std::unique_ptr<ui::TMainForm> form;
};

} // namespace dw::testing
