/*
 * Builds the help box's title and text from the unit's identity and the active view, and shows the
 * box when helpBtn is released. viewHelp joins dictionary entries chosen per view, and some of
 * them only while their buttons are visible.
 */
#include "app/helpbox.h"

#include "app/mainwindow.h"
#include "core/dictionary.h"
#include "platform/uiport.h"

#include <QStringList>

namespace app {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString entry(int k) { return core::dictionary().text(k); }

// Settings and Data add their extra paragraphs after a blank line, and only for visible buttons or
// for device model 1. Outlets and None give no help, and helpText skips them.
QString viewHelp(const Main& m) {
    switch (m.activeView()) {
    case View::Scope:
        return entry(1) + kCrLf + entry(2);
    case View::Chart: {
        QStringList parts;
        for (int k : {3, 4, 5, 6, 7, 1, 9}) parts << entry(k);
        return parts.join(kCrLf);
    }
    case View::Settings: {
        QString t = entry(10) + kCrLf + entry(11) + kCrLf + entry(12) + kCrLf;
        if (!m.enableAutoTXbtn->isHidden()) t += kCrLf + entry(13);
        if (!m.startInternalCMbtn->isHidden()) t += kCrLf + kCrLf + entry(14);
        if (!m.enableOLcoBtn->isHidden()) t += kCrLf + kCrLf + entry(203);
        if (!m.enablePowerFailHoldBtn->isHidden()) t += kCrLf + kCrLf + entry(213);
        return t;
    }
    case View::Meter:
        return entry(15);
    case View::Outlets:
        return QString();
    case View::Data: {
        QStringList parts;
        for (int k : {3, 4, 5, 6, 7, 9}) parts << entry(k);
        QString t = parts.join(kCrLf);
        if (m.unit.deviceModel == 1) t += kCrLf + kCrLf + entry(214);
        return t;
    }
    case View::ComSetup:
        return QStringLiteral("1. ") + entry(16) + kCrLf + QStringLiteral("2. ") + entry(17) + kCrLf +
               QStringLiteral("3. ") + entry(18) + kCrLf + QStringLiteral("4. ") + entry(19);
    case View::None:
        break;
    }
    return QString();
}

} // namespace

QString helpTitle(const Main& m) {
    // Model 1 selects the first title, and every other value selects the second.
    return m.unit.deviceModel == 1 ? QStringLiteral("Vantrel ZQM") : QStringLiteral("Tessora ZQM");
}

QString helpText(const Main& m) {
    QString rating;
    // Ratings other than 120 and 240 leave this line empty, but it still takes its place in the
    // join.
    if (m.unit.voltageRating == 120) rating = QStringLiteral("120V ") + entry(0);
    else if (m.unit.voltageRating == 240) rating = QStringLiteral("208/240V ") + entry(0);
    const QStringList lines = {
        entry(20),
        entry(21) + QStringLiteral(" 4.4"),
        QString(),
        helpTitle(m),
        entry(22) + QStringLiteral(": Rev. ") + m.unit.firmwareVersion,
        entry(23) + QStringLiteral(": ") + m.unit.chipId,
        rating,
        QString(),
    };
    QString text = lines.join(kCrLf);
    const View v = m.activeView();
    // The list ends in an empty element, so the view help follows a blank line.
    if (v != View::None && v != View::Outlets) text += kCrLf + viewHelp(m);
    return text;
}

void onHelpBtn(Main& m, bool value) {
    m.uiInterrupted = true;
    // The interruption is marked on the press as well as on the release, but only the release
    // opens the box.
    if (value) return;
    platform::ui().message(helpText(m), helpTitle(m), platform::MsgIcon::None);
}

void wireHelpButton(Main& m) {
    QObject::connect(m.helpBtn, &CWButton::valueChanged, &m, [&m](bool v) { onHelpBtn(m, v); });
}

} // namespace app
