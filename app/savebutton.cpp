/*
 * Sets up the Save button and, on its release, copies the window's and unit's state into reports
 * inputs, lets reports::chooseWriter pick a writer and calls it. The button's two pictures are
 * drawn here. A mouse-up with button code 2 swaps the picture for the caption "Raw", and
 * rawSaveMode reads that caption back, so the raw mode lives only in the button's text.
 * setSaveProgress replaces the picture with a busy caption and later restores it.
 */
#include "app/savebutton.h"

#include "app/captions.h"
#include "app/mainwindow.h"
#include "core/dictionary.h"
#include "reports/chartfiles.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <exception>

namespace app {

namespace {

// Both the caption shown in raw mode and the value rawSaveMode compares against, so the two cannot
// drift apart.
const QString kRaw = QStringLiteral("Raw");

// The Save button's picture: a disk with its label and shutter.
QPixmap savePicture(QSize size, bool on) {
    // Painted at twice the pixel count with a device pixel ratio of 2, so the coordinates below
    // stay in button units: a 40x30 button gets an 80x60 pixmap that is still drawn as 40x30.
    const qreal dpr = 2.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = on ? QColor(255, 255, 255) : QColor(35, 45, 60);
    const QColor accent = on ? QColor(255, 230, 120) : QColor(40, 110, 190);
    // The disk is a centred square at 62% of the shorter side: for 40x30, side is 18.6 and the
    // disk starts at (10.7, 5.7).
    const qreal side = qMin(size.width(), size.height()) * 0.62;
    const QRectF disk((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    QPainterPath body;
    body.moveTo(disk.topLeft());
    body.lineTo(disk.right() - side * 0.18, disk.top());
    body.lineTo(disk.right(), disk.top() + side * 0.18);
    body.lineTo(disk.bottomRight());
    body.lineTo(disk.bottomLeft());
    body.closeSubpath();
    p.setPen(QPen(ink, 1.4));
    p.setBrush(accent);
    p.drawPath(body);
    p.setBrush(on ? QColor(70, 70, 70) : QColor(245, 245, 245));
    p.drawRect(QRectF(disk.left() + side * 0.18, disk.top() + side * 0.52, side * 0.64, side * 0.40));
    p.setBrush(ink);
    p.drawRect(QRectF(disk.left() + side * 0.26, disk.top(), side * 0.40, side * 0.28));
    p.setBrush(accent);
    p.drawRect(QRectF(disk.left() + side * 0.50, disk.top() + side * 0.04, side * 0.10, side * 0.20));
    return pm;
}

// Present means the table has at least the given number of fields and its first field holds
// entries; histRows relies on this before it reads field 0.
bool tablePresent(const DataTable& t, int fields) {
    return t.size() >= fields && !t[0].isEmpty();
}

} // namespace

void wireSaveButton(Main& m) {
    CWButton* b = m.saveBtn;
    b->setOffImage(savePicture(b->size(), false));
    b->setOnImage(savePicture(b->size(), true));
    b->setImageVisible(true);
    b->setTexts(QString(), QString());
    QObject::connect(b, &CWButton::mouseUp, &m, [&m](int button, int, int, int) {
        // Only button code 2 toggles the mode; any other mouse-up leaves it as it is.
        if (button == 2) toggleRawSaveMode(m);
    });
    QObject::connect(b, &CWButton::valueChanged, &m, [&m](bool pressed) {
        // The save runs on release (false), not on press.
        if (!pressed) saveDispatch(m);
    });
}

void setSaveProgress(Main& m, bool busy) {
    CWButton* b = m.saveBtn;
    if (busy) {
        const QString text = core::dictionary().text(50);
        b->setImageVisible(false);
        setCaptionFontSize(b, captionSize(text, 12, 8, 7));
        b->setTexts(text, text);
        // Repainting at once lets the busy caption show before the work that follows holds up the
        // window.
        m.repaint();
    } else {
        b->setImageVisible(true);
        setCaptionFontSize(b, 16);
        // Clearing the texts also leaves raw mode, because rawSaveMode compares the off text with
        // kRaw.
        b->setTexts(QString(), QString());
    }
}

bool rawSaveMode(const Main& m) { return m.saveBtn->offText() == kRaw; }

void toggleRawSaveMode(Main& m) {
    CWButton* b = m.saveBtn;
    // The image's visibility, not the text, decides which way to switch.
    if (b->imageVisible()) {
        b->setImageVisible(false);
        b->setTexts(kRaw, kRaw);
    } else {
        b->setImageVisible(true);
        b->setTexts(QString(), QString());
    }
}

reports::Identity identityOf(const Main& m) {
    return {m.unit.userId, m.unit.firmwareVersion, m.unit.chipId, m.unit.voltageRating};
}

reports::ScopeCapture scopeCaptureOf(const Main& m) {
    reports::ScopeCapture c;
    c.volts = m.scopeVolts;
    c.amps = m.scopeAmps;
    c.watts = m.scopeWatts;
    // The frame's own mode and factor; before the first frame, those in effect.
    const bool frame = !m.scopeVolts.isEmpty();
    c.mode = frame ? m.scopeFrameMode : m.scopeModeCode;
    c.timeBase = frame ? m.scopeFrameTimeBase : m.timeBase;
    c.voltsPerDiv = m.voltsPerDiv;
    c.ampsPerDiv = m.ampsPerDiv;
    c.wattsPerDiv = m.wattsPerDiv;
    c.rawData = m.unit.rawData;
    return c;
}

reports::SettingsSummaryInput settingsSummaryOf(const Main& m) {
    reports::SettingsSummaryInput s;
    s.deviceModel = m.unit.deviceModel;
    s.id = identityOf(m);
    s.ovCutoff = m.unit.ovCutoff;
    s.ovRecord = m.unit.ovRecord;
    s.ovRestore = m.unit.ovRestore;
    s.uvRestore = m.unit.uvRestore;
    s.uvRecord = m.unit.uvRecord;
    s.uvCutoff = m.unit.uvCutoff;
    s.overloadRecord = m.OLreNumEdit->value();
    s.autoTx = m.enableAutoTXbtn->value();
    s.internalChartOnText = m.startInternalCMbtn->onText();
    s.gndDetect = m.enableGndBtn->value();
    s.olShutdown = m.enableOLcoBtn->value();
    s.powerFailHold = m.enablePowerFailHoldBtn->value();
    s.wiringShown = !m.YorCTbutton->isHidden();
    s.wiringWye = m.YorCTbutton->value();
    return s;
}

reports::DispatchInput dispatchInput(const Main& m) {
    reports::DispatchInput in;
    in.scopeShown = !m.CH1togBtn->isHidden();
    in.chartShown = !m.vlnChartBtn->isHidden();
    in.histButtonShown = !m.histDataBtn->isHidden();
    in.tsButtonShown = !m.tsDataBtn->isHidden();
    in.deviceModel = m.unit.deviceModel;
    in.settingsMode = m.settingsMode;
    in.rawDataLength = m.unit.rawData.size();
    in.chartSource = m.chartData.source;
    in.histPresent = tablePresent(m.histData, core::hist::FieldCount);
    // Zero rows when the table is absent, so field 0 is never read from an empty table.
    in.histRows = in.histPresent ? int(m.histData[0].size()) : 0;
    in.tsPresent = tablePresent(m.tsData, core::ts::FieldCount);
    in.rawMode = rawSaveMode(m);
    return in;
}

reports::SaveChoice saveDispatch(Main& m) {
    reports::SaveChoice choice;
    try {
        choice = reports::chooseWriter(dispatchInput(m));
        // Returning here leaves uiInterrupted untouched, so the scope loop sees no interruption
        // when nothing is saved.
        if (choice.writer == reports::Writer::None) return choice;
        // The writer's dialogs hold up the scope loop underneath.
        m.uiInterrupted = true;
        using W = reports::Writer;
        switch (choice.writer) {
        case W::Scope: reports::saveScopeData(scopeCaptureOf(m), identityOf(m), choice.raw); break;
        case W::Chart: reports::saveChartData(m.chartData, identityOf(m), m.unit.deviceModel); break;
        case W::ChartMemory:
            reports::saveCMdata(m.chartData, identityOf(m), m.unit.rawData, choice.raw);
            break;
        case W::EventReport:
            // With the hook unset, this choice writes nothing and raises no error.
            if (m.hooks.saveEventReport) m.hooks.saveEventReport(choice.raw);
            break;
        case W::History:
            if (m.hooks.saveHistData) m.hooks.saveHistData(choice.raw);
            break;
        case W::SettingsSummary: reports::saveSettingsSummary(settingsSummaryOf(m)); break;
        case W::None: break;
        }
    } catch (const std::exception&) {
        // A failure in the dispatch itself ends it silently.
    }
    // After a caught exception the choice is still returned: either the default or the writer
    // already chosen.
    return choice;
}

} // namespace app
