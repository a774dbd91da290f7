/*
 * Turns the settings view's values into the lines of a text summary and saves it. The device model
 * picks the layout: any model but 1 gets the first family's lines, and model 1 gets the shorter
 * form with an optional wiring line. saveSettingsSummary takes one timestamp, names the file from
 * the user id and entry 156, and passes the encoded lines to saveWith.
 */
#include "reports/settingssummary.h"

namespace reports {

namespace {

// The switch states are written as the fixed words True and False, whatever the dictionary's
// language.
QString state(bool pressed) { return pressed ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

QStringList settingsSummaryLines(const SettingsSummaryInput& in, const link::SystemTime& now,
                                 const core::NumLocale& loc, const core::Dictionary& dict) {
    // Any model other than 1 counts as the first family, including the default 0.
    const bool first = in.deviceModel != 1;
    const QString sep = QStringLiteral(": ");
    const auto labelled = [&](int entry, const QString& value) { return dict.text(entry) + sep + value; };
    // Thresholds are printed as plain integers with a V suffix: 132 becomes "132V".
    const auto volts = [](int v) { return QString::number(v) + QLatin1Char('V'); };

    QStringList lines;
    lines << (first ? QStringLiteral("Tessora ") : QStringLiteral("Vantrel ")) + dict.text(156);
    QStringList header = fileHeader(in.id, now, dict);
    // The V is appended to whatever line fileHeader puts last.
    header.last() += QLatin1Char('V');
    lines << header;
    lines << labelled(158, volts(in.ovCutoff)) << labelled(159, volts(in.ovRecord))
          << labelled(160, volts(in.ovRestore)) << labelled(161, volts(in.uvRestore))
          << labelled(162, volts(in.uvRecord)) << labelled(163, volts(in.uvCutoff));
    if (first) {
        // Unlike the thresholds, the overload point goes through the locale's general number form,
        // followed by A.
        lines << labelled(164, core::formatGeneral(in.overloadRecord, loc) + QLatin1Char('A'));
        lines << labelled(92, state(in.autoTx));
        // The chart line shows entry 98 when the button's pressed caption contains entry 157's
        // text, matched case-sensitively; otherwise it shows entry 96.
        lines << (in.internalChartOnText.contains(dict.text(157), Qt::CaseSensitive) ? dict.text(98)
                                                                                    : dict.text(96));
        lines << labelled(165, state(in.gndDetect)) << labelled(204, state(in.olShutdown))
              << labelled(209, state(in.powerFailHold));
    } else {
        lines << labelled(92, state(in.autoTx));
        // The wiring line is added only while its button is visible, which is what makes the
        // second family's count vary by one.
        if (in.wiringShown)
            lines << (in.wiringWye ? QStringLiteral("120/208 Wye") : QStringLiteral("120/240 Center Tap"));
    }
    return lines;
}

SaveResult saveSettingsSummary(const SettingsSummaryInput& in) {
    const core::Dictionary& dict = core::dictionary();
    const link::SystemTime now = localNow();
    const SaveTarget target{{in.id.userId, dict.text(156)}, QStringLiteral(".txt"),
                            QStringLiteral("Text Documents (*.txt)"), true};
    return saveWith(target, now, [&]() -> std::optional<QByteArray> {
        return ansiLines(settingsSummaryLines(in, now, core::numLocale(), dict));
    });
}

} // namespace reports
