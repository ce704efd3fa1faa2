// Every caption of the fixed-size windows fits its designed width in the design font, also where
// only the regular face of that font is installed (CTest runs this once more with the condensed
// faces hidden from the font configuration).

#include "ui/about.h"
#include "ui/infobox.h"
#include "ui/infounit.h"
#include "ui/modask.h"
#include "ui/option.h"
#include "ui/yearset.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <functional>
#include <memory>

namespace dw::testing {

namespace {

QString Shown(QString caption) {
    return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The captions of window's buttons and check boxes that do not fit; empty when all fit.
QStringList ClippedCaptions(QWidget& window) {
    QStringList clipped;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) {
            continue;
        }
        const int text = button->fontMetrics().horizontalAdvance(Shown(button->text()));
        int needed = 0;
        if (qobject_cast<const QCheckBox*>(button) != nullptr) {
            const QStyle* style = button->style();
            needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button) + text;
        } else {
            constexpr int Margins = 8; // the frame and a little room on both sides
            needed = text + Margins;
        }
        if (needed > button->width()) {
            clipped << QStringLiteral("%1 \"%2\" needs %3 of %4")
                           .arg(button->objectName(), button->text())
                           .arg(needed)
                           .arg(button->width());
        }
    }
    return clipped;
}

} // namespace

class FontsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    void captionsFitTheirDesignedWidths() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        using Make = std::function<std::unique_ptr<QWidget>()>;
        const std::pair<const char*, Make> windows[] = {
            {"options", [] { return std::make_unique<ui::TOptionForm>(); }},
            {"set range", [] { return std::make_unique<ui::TYearSetForm>(); }},
            {"confirmation", [] { return std::make_unique<ui::TInfoBoxForm>(); }},
            {"in use", [] { return std::make_unique<ui::TModAskBox>(); }},
            {"result", [&form] { return std::make_unique<ui::TInfoForm>(form); }},
            {"about", [] { return std::make_unique<ui::TAboutBox>(); }},
        };
        for (const auto& [name, make] : windows) {
            const std::unique_ptr<QWidget> window = make();
            const QStringList clipped = ClippedCaptions(*window);
            QVERIFY2(clipped.isEmpty(), qPrintable(QString::fromLatin1(name) + ": " +
                                                   clipped.join(QStringLiteral("; "))));
        }
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::FontsTest)
#include "fonts_test.moc"
