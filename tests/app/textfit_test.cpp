// Every text the window shows fits its control, whole, at every window size:
// the font keeps its size where the text fits and shrinks where it would not.
#include "simfixture.h"

#include "app/formcontrol.h"
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "controls/textfit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QStyle>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <functional>

namespace {

// The window sizes to try: the design, a user's drags, and the sizes start-up
// fits the window to on a 1920 x 1080 screen at the scale factor 1.25 and on
// a 1280 x 800 screen at 1.5 and 2 (the screen then measures 1536 x 864,
// 853 x 533 and 640 x 400 of the window's pixels). Run at a scale factor
// (QT_SCALE_FACTOR, as ctest runs the fit tests again), the tests try the
// size start-up picks at it, drawn at its pixel ratio; run without one, every
// size, the scaled ones at their size in pixels of the plain ratio.
struct Size { const char* name; QSize size; };
std::vector<Size> sizes() {
    const QSize design(659, 473);
    const auto startSize = [&](QSize screen) {
        return app::fitFirstSize(design, screen, app::Main::kFrameAllowance);
    };
    const qreal ratio = qApp->devicePixelRatio();
    if (std::abs(ratio - 1.25) < 1e-3) return {{"scale 1.25", startSize(QSize(1536, 864))}};
    if (std::abs(ratio - 1.5) < 1e-3) return {{"scale 1.5", startSize(QSize(853, 533))}};
    if (std::abs(ratio - 2) < 1e-3) return {{"scale 2", startSize(QSize(640, 400))}};
    return {
        {"design", design},
        {"659x420", QSize(659, 420)},
        {"500x360", QSize(500, 360)},
        {"scale 1.5 size", startSize(QSize(853, 533))},
        {"scale 2 size", startSize(QSize(640, 400))},
    };
}

bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    return true;
}

bool hasDigit(const QString& s) {
    for (QChar c : s)
        if (c.isDigit()) return true;
    return false;
}

// Each visible text that its control's room cannot hold in the font it is
// drawn with: "control 'text' WxH > WxH".
QStringList cutTexts(app::Main& m) {
    QStringList cut;
    for (QWidget* w : m.inner()->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;  // checked with its editor
        const QString text = controls::shownText(w);
        if (text.isEmpty()) continue;
        const QRect room = controls::textRoom(w);
        QFont font = w->font();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            font = s->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->font();
        // Across: the widest line. Down: the ink of the lines (a line's
        // leading may pass the edges, as it does at the design size).
        const QFontMetricsF fm(font);
        QSizeF need;
        const qreal ink = fm.tightBoundingRect(QString(text).replace(u'\n', u' ')).height();
        if (controls::wrapsText(w)) {
            const QRectF r = fm.boundingRect(QRectF(0, 0, room.width(), 1e6), Qt::TextWordWrap, text);
            const int lines = int(std::lround((r.height() - fm.height()) / fm.lineSpacing())) + 1;
            need = QSizeF(r.width(), (lines - 1) * fm.lineSpacing() + ink);
        } else {
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (const QString& l : lines) need.setWidth(std::max(need.width(), fm.horizontalAdvance(l)));
            need.setHeight((lines.size() - 1) * fm.lineSpacing() + ink);
        }
        // A wrapped label that stands at its top draws its lines from there
        // down, each a whole line high (as its document lays them out): the
        // last line's room below its baseline (an underscore) must be inside.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && (l->alignment() & Qt::AlignTop)) {
            QTextDocument doc;
            doc.setDefaultFont(font);
            doc.setDocumentMargin(0);
            doc.setPlainText(text);
            doc.setTextWidth(room.width());
            doc.size();  // laid out
            const QTextBlock last = doc.lastBlock();
            const QTextLine line = last.layout()->lineAt(last.layout()->lineCount() - 1);
            const qreal bottom = doc.documentLayout()->blockBoundingRect(last).top() + line.y() + line.ascent() +
                                 line.descent();
            need.setHeight(std::max(need.height(), bottom));
        }
        if (need.width() > room.width() || need.height() > room.height())
            cut << QStringLiteral("%1 '%2' %3x%4 in %5x%6 at %7 pt")
                       .arg(w->objectName(), text)
                       .arg(need.width(), 0, 'f', 1).arg(need.height(), 0, 'f', 1)
                       .arg(room.width()).arg(room.height())
                       .arg(font.pointSizeF());
    }
    return cut;
}

// The smallest capital height a text of the window is drawn with, in the
// window's pixels: below it letters cannot be told apart.
constexpr double kReadableCapHeight = 6.0;

// The font a control's text is drawn in: a numeric editor's is its edit
// field's; a caption below a picture is drawn on one line at the bottom.
QFont drawnFont(QWidget* w) {
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->font();
    if (auto* b = qobject_cast<CWButton*>(w); b && b->captionBelowImage() && b->imageVisible())
        return controls::fittedFont(b->font(), b->text(), b->captionRoom(b->textRoom()));
    return w->font();
}

bool readable(const QFont& f) { return QFontMetricsF(f).capHeight() >= kReadableCapHeight - 1e-6; }

// Each visible text drawn in letters too small to read; each slide whose
// scale numbers are left off or drawn too small.
QStringList smallTexts(app::Main& m) {
    QStringList small;
    for (QWidget* w : m.inner()->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
        if (auto* s = qobject_cast<CWSlide*>(w)) {
            if (!s->scaleLabelsVisible() || s->axis().majorTicks() <= 0) continue;
            if (!s->scaleLabelsDrawn())
                small << QStringLiteral("%1 without its scale numbers").arg(w->objectName());
            else if (!readable(s->scaleLabelFont()))
                small << QStringLiteral("%1 scale numbers at %2 px capitals")
                             .arg(w->objectName()).arg(QFontMetricsF(s->scaleLabelFont()).capHeight(), 0, 'f', 2);
            continue;
        }
        const QString text = controls::shownText(w);
        if (text.isEmpty()) continue;
        const QFont font = drawnFont(w);
        if (!readable(font))
            small << QStringLiteral("%1 '%2' at %3 px capitals")
                         .arg(w->objectName(), text).arg(QFontMetricsF(font).capHeight(), 0, 'f', 2);
    }
    return small;
}

// Each two visible controls whose rectangles overlap. The graph and the tree
// are the views' backgrounds: only another background may not overlap them.
QStringList overlaps(app::Main& m) {
    QList<QWidget*> shown;
    for (QWidget* w : m.controlList())
        if (w->isVisible() && w->parentWidget() == m.inner()) shown << w;
    QStringList out;
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            const auto background = [&m](QWidget* w) {
                return w == static_cast<QWidget*>(m.CWGraph2) || w == static_cast<QWidget*>(m.TreeView1);
            };
            if (background(a) != background(b)) continue;
            if (a->geometry().intersects(b->geometry()))
                out << QStringLiteral("%1 over %2").arg(a->objectName(), b->objectName());
        }
    return out;
}

// The texts drawn at one size: the view buttons' captions, the meter
// readings, the names of the event counts, the threshold labels, the chart's
// trace buttons, the scope's channel buttons, the history graph buttons and
// their series toggles.
QList<QList<QWidget*>> groups(app::Main& m) {
    return {
        {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn, m.comBtn},
        {m.VlnLbl, m.Ilbl, m.Plbl, m.VngLbl, m.fLbl, m.pfLbl, m.cfLbl},
        {m.PDlbl1, m.PDlbl2, m.PDlbl3, m.PDlbl4, m.PDlbl5, m.PDlbl6, m.PDlbl7},
        {m.OVcoLbl, m.OVreLbl, m.OVrslbl, m.UVrsLbl, m.UVreLbl, m.UVcoLbl, m.OLreLbl},
        {m.vlnChartBtn, m.aChartBtn, m.pChartBtn, m.vngChartBtn, m.fChartBtn, m.pfChartBtn, m.cfChartBtn, m.euChartBtn},
        {m.CH1togBtn, m.CH2togBtn, m.CH3togBtn},
        {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn},
        {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn},
    };
}

// Each group whose shown texts are drawn at different sizes.
QStringList unevenGroups(app::Main& m) {
    QStringList out;
    for (const QList<QWidget*>& g : groups(m)) {
        QStringList sizes;
        double first = -1;
        bool uneven = false;
        for (QWidget* w : g) {
            if (!w->isVisible() || controls::shownText(w).isEmpty()) continue;
            // A caption below a picture is drawn in the font fitted to its line.
            const double pt = drawnFont(w).pointSizeF();
            if (first < 0) first = pt;
            else if (std::abs(pt - first) > 1e-6) uneven = true;
            sizes << QStringLiteral("%1 %2").arg(w->objectName()).arg(pt);
        }
        if (uneven) out << QStringLiteral("uneven {%1}").arg(sizes.join(u", "));
    }
    return out;
}

// The pixels where two pictures of a control differ by at least a quarter of
// their largest difference, as rectangles in the control's own (logical)
// coordinates: the ink of what alone changed between them.
QList<QRectF> changedInk(const QImage& a, const QImage& b) {
    QList<QRectF> ink;
    if (a.size() != b.size()) return ink;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    const auto diff = [&](int i, int j) {
        const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
        return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    };
    int most = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) most = std::max(most, diff(i, j));
    if (most == 0) return ink;
    const double r = a.devicePixelRatio();
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            if (4 * diff(i, j) >= most) ink << QRectF(i / r, j / r, 1 / r, 1 / r);
    return ink;
}

// "x0..x1 / y0..y1" of the ink outside `allowed` (empty when none is).
QString inkOutside(const QList<QRectF>& ink, const QRectF& allowed) {
    QRectF out;
    for (const QRectF& p : ink)
        if (!allowed.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(p)) out = out.isNull() ? p : out.united(p);
    if (out.isNull()) return {};
    return QStringLiteral("ink at %1..%2 / %3..%4")
        .arg(out.left()).arg(out.right()).arg(out.top()).arg(out.bottom());
}

// Each shown button whose caption comes closer than a pixel to its frame, as
// the button stands and, released, in its pressed look (its signals blocked:
// its handler and caption stay as they are). The caption's ink is what
// changes when the caption alone does: a disabled button draws its caption
// faded, and all else as it was.
QStringList captionsOnTheFrame(app::Main& m) {
    QStringList out;
    for (CWButton* b : m.inner()->findChildren<CWButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        const auto check = [&](const char* look) {
            const bool enabled = b->isEnabled();
            const QImage shown = b->grab().toImage();
            b->setEnabled(!enabled);
            const QImage other = b->grab().toImage();
            b->setEnabled(enabled);
            const QList<QRectF> ink = changedInk(shown, other);
            const QRectF allowed = QRectF(b->insideFrame()).adjusted(1, 1, -1, -1);
            if (ink.isEmpty())
                out << QStringLiteral("%1 '%2' %3: no caption drawn").arg(b->objectName(), b->text(), QLatin1String(look));
            else if (const QString off = inkOutside(ink, allowed); !off.isEmpty())
                out << QStringLiteral("%1 '%2' %3: %4 in %5x%6, a pixel inside the frame is %7..%8 / %9..%10")
                           .arg(b->objectName(), b->text(), QLatin1String(look), off)
                           .arg(b->width()).arg(b->height())
                           .arg(allowed.left()).arg(allowed.right()).arg(allowed.top()).arg(allowed.bottom());
        };
        check(b->value() ? "pressed" : "released");
        if (!b->value()) {
            const QSignalBlocker quiet(b);
            b->setChecked(true);
            check("pressed");
            b->setChecked(false);
        }
    }
    return out;
}

// Each shown slide with a readout that draws none, or draws it closer than a
// pixel to its track's border or outside the track. The readout's ink is
// what changes between the value with its unit and the unit alone (ReadoutOn
// 0), both readouts the slide shows.
QStringList readoutsOffTheTrack(app::Main& m) {
    QStringList out;
    for (CWSlide* s : m.inner()->findChildren<CWSlide*>()) {
        if (!s->isVisible() || !s->readoutVisible()) continue;
        CWSlidePointer p = s->pointers(1);
        const int on = p.readoutOn();
        const QImage with = s->grab().toImage();
        p.setReadoutOn(1 - on);
        const QImage without = s->grab().toImage();
        p.setReadoutOn(on);
        const QList<QRectF> ink = changedInk(with, without);
        const QRectF allowed = QRectF(s->trackRect()).adjusted(2, 2, -2, -2);
        if (ink.isEmpty())
            out << QStringLiteral("%1: its value is not drawn (%2x%3)").arg(s->objectName()).arg(s->width()).arg(s->height());
        else if (const QString off = inkOutside(ink, allowed); !off.isEmpty())
            out << QStringLiteral("%1: its value's %2, inside the track's border %3..%4 / %5..%6")
                       .arg(s->objectName(), off)
                       .arg(allowed.left()).arg(allowed.right()).arg(allowed.top()).arg(allowed.bottom());
    }
    return out;
}

// Each path (a word holding a slash) that a shown wrapping text breaks over
// two lines: the text laid out as its control lays it out, in its font and
// room.
QStringList brokenPaths(app::Main& m) {
    QStringList out;
    for (QWidget* w : m.inner()->findChildren<QWidget*>()) {
        if (!w->isVisible() || !controls::wrapsText(w)) continue;
        const QString text = controls::shownText(w);
        if (!text.contains(QLatin1Char('/'))) continue;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, w->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QList<int> starts;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(controls::textRoom(w).width());
                starts << line.textStart();
            }
            layout.endLayout();
            static const QRegularExpression word(QStringLiteral("\\S*/\\S*"));
            for (auto it = word.globalMatch(paragraph); it.hasNext();) {
                const QRegularExpressionMatch path = it.next();
                for (int start : starts)
                    if (start > path.capturedStart() && start < path.capturedEnd())
                        out << QStringLiteral("%1 breaks '%2' after '%3'")
                                   .arg(w->objectName(), path.captured(),
                                        paragraph.mid(path.capturedStart(), start - path.capturedStart()));
            }
        }
    }
    return out;
}

// Each shown line of the data view's tree whose text its row cannot hold
// (the tree then shows it cut short, with an ellipsis).
QStringList cutTreeLines(QTreeWidget* tree) {
    QStringList cut;
    if (!tree->isVisible()) return cut;
    const QFontMetrics fm(tree->font());
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        const int need = fm.horizontalAdvance(it->text(0)) + margins;
        const int room = tree->visualItemRect(it).width();
        if (need > room) cut << QStringLiteral("tree '%1' %2 in %3").arg(it->text(0)).arg(need).arg(room);
        if (it->isExpanded())
            for (int i = 0; i < it->childCount(); ++i) walk(it->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
    return cut;
}

// Opens every branch (a day's or an interval's lines come when it opens).
void openAll(QTreeWidgetItem* it) {
    it->setExpanded(true);
    for (int i = 0; i < it->childCount(); ++i) openAll(it->child(i));
}

class TextFit : public apptest::SimAppFixture {
protected:
    // A unit whose readings are as wide as they come.
    void startWide(unitsim::Family family) {
        unitsim::Config cfg = unitsim::makeConfig(family, family == unitsim::Family::TQ ? 240 : 120);
        unitsim::UnitState& s = cfg.state;
        s.lineVolts = family == unitsim::Family::TQ ? 241.61 : 121.61;
        s.amps = 9.516;
        s.watts = 2116.0;
        s.neutralGroundVolts = 86.57;
        s.frequency = 60.03;
        s.powerFactor = -0.95;
        s.energyKwh = 12345.678;
        s.surgeCount = s.powerOutCount = s.uvRecordCount = s.ovRecordCount = 88888;
        s.uvCutoffCount = s.ovCutoffCount = s.overloadCount = 88888;
        for (int i = 0; i < 40; ++i)
            s.tsRecords.push_back({uint8_t(1 << (i % 7)), std::time_t(1703980800 + i * 5000), uint8_t(100 + i)});
        for (int i = 0; i < 96; ++i)
            s.histRecords.push_back({std::time_t(1717200000 + i * 1800), 15.5, 98.0, 126.0, 121.0, 1800.0, 1296.0});
        ASSERT_NO_FATAL_FAILURE(startUnit(cfg));
        ASSERT_FALSE(start().has_value());
        win->show();
        QApplication::processEvents();
    }

    // Lays the window out at every size, draws it and notes every text cut.
    void checkSizes(const QString& view) {
        app::Main& m = *win;
        for (const Size& s : sizes()) {
            m.resize(s.size);
            QApplication::processEvents();
            const QPixmap shot = m.grab();  // every visible control paints (and fits its text)
            // ZBDT_SHOTS names a folder that keeps each view's picture at each size.
            if (const QString shots = qEnvironmentVariable("ZBDT_SHOTS"); !shots.isEmpty())
                shot.save(QStringLiteral("%1/%2-%3-%4.png")
                              .arg(shots, shotPrefix, view.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_")),
                                   QString::fromLatin1(s.name).replace(u' ', u'_')));
            const QStringList cut = cutTexts(m) + cutTreeLines(m.TreeView1) + smallTexts(m) + overlaps(m) +
                                    unevenGroups(m) + captionsOnTheFrame(m) + readoutsOffTheTrack(m) +
                                    brokenPaths(m);
            if (!cut.isEmpty()) failures << QStringLiteral("%1 @ %2: %3").arg(view, QLatin1String(s.name), cut.join(u"; "));
        }
        m.resize(659, 473);
        QApplication::processEvents();
    }

    void enter(CWButton* b) {
        b->setValue(true);
        QApplication::processEvents();
    }
    void leave(CWButton* b) {
        b->setValue(false);
        QApplication::processEvents();
    }

    // Every view of a family, each checked at every size.
    void everyView(bool first) {
        app::Main& m = *win;
        checkSizes(QStringLiteral("start screen"));

        enter(m.measBtn);
        // The second family reads no current; the first one's energy line
        // ends in the date its count started.
        ASSERT_TRUE(waitFor([&] { return hasDigit(m.VlnLbl->text()) && (!first || hasDigit(m.Ilbl->text())); }))
            << ui.messages().join(u'|').toStdString();
        if (m.EUlbl->isHidden()) emit m.EUtxt->clicked();
        if (m.recSlide->pointer().readoutOn() == 0) emit m.recSlide->clicked();
        if (first) ASSERT_TRUE(waitFor([&] { return m.EUlbl->text().contains(u'/'); }));
        checkSizes(QStringLiteral("meter"));

        enter(m.ChartBtn);
        ASSERT_TRUE(m.chartMode);
        waitFor([&] { return m.chartData.samples() >= 2; }, 10000);
        checkSizes(QStringLiteral("chart"));

        if (first) {
            // The scope runs inside its button's press: sizes are tried from
            // its loop once a frame is in, then the scope is released.
            auto* t = new QTimer(win.get());
            t->setInterval(5);
            QObject::connect(t, &QTimer::timeout, t, [this, t, &m] {
                if (m.unit.rawData.isEmpty()) return;
                t->stop();
                checkSizes(QStringLiteral("scope"));
                m.ScopeBtn->setValue(false);
            });
            t->start();
            m.ScopeBtn->setValue(true);
            delete t;
        }

        enter(m.outletsBtn);
        // The outlet buttons' captions come with the first read of their state.
        waitFor([&] { return !m.oOnBtn->text().isEmpty(); }, 10000);
        checkSizes(QStringLiteral("outlets"));

        enter(m.setupBtn);
        ASSERT_TRUE(m.settingsMode);
        checkSizes(QStringLiteral("settings"));

        enter(m.dataBtn);
        ASSERT_TRUE(m.dataMode);
        checkSizes(QStringLiteral("data"));
        m.tsDataBtn->setValue(true);
        m.tsDataBtn->setValue(false);
        for (int i = 0; i < m.TreeView1->topLevelItemCount(); ++i) openAll(m.TreeView1->topLevelItem(i));
        checkSizes(QStringLiteral("data, events"));
        if (!m.histDataBtn->isHidden()) {
            m.histDataBtn->setValue(true);
            m.histDataBtn->setValue(false);
            for (int i = 0; i < m.TreeView1->topLevelItemCount(); ++i) openAll(m.TreeView1->topLevelItem(i));
            checkSizes(QStringLiteral("data, history"));
            if (!m.maxMinHistBtn->isHidden()) {
                m.maxMinHistBtn->setValue(true);
                checkSizes(QStringLiteral("data, max/min graph"));
            }
        }
        leave(m.dataBtn);

        enter(m.comBtn);
        checkSizes(QStringLiteral("COM setup"));
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    }

    QStringList failures;
    QString shotPrefix = QStringLiteral("window");
};

TEST_F(TextFit, EveryTextOfTheFirstFamilyFitsAtEverySize) {
    shotPrefix = QStringLiteral("first");
    ASSERT_NO_FATAL_FAILURE(startWide(unitsim::Family::TQ));
    ASSERT_NO_FATAL_FAILURE(everyView(true));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(TextFit, EveryTextOfTheSecondFamilyFitsAtEverySize) {
    shotPrefix = QStringLiteral("second");
    ASSERT_NO_FATAL_FAILURE(startWide(unitsim::Family::NU));
    ASSERT_NO_FATAL_FAILURE(everyView(false));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// With no unit the data view opens saved files: its buttons say so in longer
// texts; the start screen and the COM setup view show without a unit too.
TEST_F(TextFit, EveryTextWithoutAUnitFitsAtEverySize) {
    shotPrefix = QStringLiteral("nounit");
    noUnit();
    ASSERT_FALSE(start().has_value());
    win->show();
    QApplication::processEvents();
    app::Main& m = *win;
    m.dataBtn->setValue(true);
    ASSERT_TRUE(m.dataMode);
    ASSERT_FALSE(m.cmDataBtn->isHidden());
    checkSizes(QStringLiteral("data, offline"));
    m.dataBtn->setValue(false);
    enter(m.comBtn);
    checkSizes(QStringLiteral("COM setup, offline"));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The fitted size is the largest that fits, to the quarter point: for a
// table of design sizes and room widths, the text fits the room in the fitted
// font and a quarter point more does not.
TEST(TextFitControl, FittedSizeIsTheLargestThatFits) {
    const QString text = QStringLiteral("Average Power Graph");
    int checked = 0;
    for (double design : {14.0, 13.5, 12.25, 12.0}) {
        QFont font(QStringLiteral("Carlito"));
        font.setPointSizeF(design);
        const int full = QFontMetrics(font).horizontalAdvance(text);
        for (int w = full / 2; w < full; ++w) {
            const QSize room(w, 60);
            const QFont f = controls::fittedFont(font, text, room);
            // No text is drawn smaller than that, fitting or not.
            if (f.pointSizeF() == controls::smallestReadable(font).pointSizeF()) continue;
            ASSERT_TRUE(controls::textFits(f, text, room)) << "design " << design << " width " << w;
            ++checked;
            EXPECT_LT(f.pointSizeF(), design);
            QFont larger = f;
            larger.setPointSizeF(f.pointSizeF() + 0.25);
            EXPECT_FALSE(controls::textFits(larger, text, room))
                << "design " << design << " width " << w << " fitted " << f.pointSizeF();
        }
    }
    EXPECT_GT(checked, 100);
}

// The smallest readable size is the first step whose capitals reach the
// floor: readable there, not one step below, whatever the face, weight or
// unit of the design font.
TEST(TextFitControl, SmallestReadableIsTheFirstStepAtTheFloor) {
    struct Case {
        const char* family;
        bool bold;
        double points;  // 0: sized in pixels
        int pixels;
    };
    const Case cases[] = {{"Carlito", false, 12, 0},          {"Carlito", true, 7, 0},
                          {"Liberation Sans", false, 10, 0},  {"Liberation Sans", true, 14, 0},
                          {"Liberation Mono", false, 9, 0},   {"Carlito", false, 0, 20},
                          {"Liberation Sans", false, 0, 11}};
    for (const Case& c : cases) {
        QFont font{QString::fromLatin1(c.family)};
        font.setBold(c.bold);
        if (c.points > 0) font.setPointSizeF(c.points);
        else font.setPixelSize(c.pixels);
        const QFont f = controls::smallestReadable(font);
        SCOPED_TRACE(font.toString().toStdString());
        EXPECT_TRUE(controls::readable(f));
        QFont below = f;
        if (c.points > 0) below.setPointSizeF(f.pointSizeF() - 0.25);
        else below.setPixelSize(f.pixelSize() - 1);
        EXPECT_FALSE(controls::readable(below));
        EXPECT_EQ(f.family(), font.family());
        EXPECT_EQ(f.bold(), c.bold);
    }
}

// The font keeps the size it was given while the text fits, shrinks no
// further than it must, and comes back once the room does; a font set by
// code afterwards is the new design.
TEST(TextFitControl, ShrinksOnlyAsFarAsNeededAndComesBack) {
    QWidget top;
    auto* l = new QLabel(QStringLiteral("241.61 V"), &top);
    QFont design = l->font();
    design.setPointSizeF(12);
    l->setFont(design);
    controls::keepTextInside(l);
    l->resize(300, 40);
    top.show();
    l->grab();
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 12.0);

    const int wide = QFontMetrics(design).horizontalAdvance(l->text());
    l->resize(wide * 2 / 3, 40);
    l->grab();
    const double shrunk = l->font().pointSizeF();
    EXPECT_LT(shrunk, 12.0);
    EXPECT_LE(QFontMetricsF(l->font()).horizontalAdvance(l->text()), l->contentsRect().width());
    // A quarter point larger would not fit.
    QFont larger = l->font();
    larger.setPointSizeF(shrunk + 0.25);
    EXPECT_GT(QFontMetricsF(larger).horizontalAdvance(l->text()), l->contentsRect().width());

    // A wider reading in the same room shrinks the font again; the room back
    // brings the design size back.
    l->setText(QStringLiteral("2241.61 V"));
    l->grab();
    EXPECT_LT(l->font().pointSizeF(), shrunk);
    l->resize(300, 40);
    l->grab();
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 12.0);

    QFont other = design;
    other.setPointSizeF(9);
    l->setFont(other);
    l->grab();
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 9.0);
}

} // namespace
