// Every text the window shows fits its control, whole, at every window size:
// the font keeps its size where the text fits and shrinks where it would not.
#include "simfixture.h"

#include "app/formcontrol.h"
#include "controls/cwbutton.h"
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
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// The window sizes to try: the design, a user's drags, and the sizes start-up
// fits the window to on a 1280 x 800 screen at the scale factors 1.5 and 2
// (the screen then measures 853 x 533 and 640 x 400 of the window's pixels).
struct Size { const char* name; QSize size; };
std::vector<Size> sizes() {
    const QSize design(659, 473);
    return {
        {"design", design},
        {"659x420", QSize(659, 420)},
        {"500x360", QSize(500, 360)},
        {"scale 1.5", app::fitFirstSize(design, QSize(853, 533), app::Main::kFrameAllowance)},
        {"scale 2", app::fitFirstSize(design, QSize(640, 400), app::Main::kFrameAllowance)},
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
        if (need.width() > room.width() || need.height() > room.height())
            cut << QStringLiteral("%1 '%2' %3x%4 in %5x%6 at %7 pt")
                       .arg(w->objectName(), text)
                       .arg(need.width(), 0, 'f', 1).arg(need.height(), 0, 'f', 1)
                       .arg(room.width()).arg(room.height())
                       .arg(font.pointSizeF());
    }
    return cut;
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
            m.grab();  // every visible control paints (and fits its text)
            const QStringList cut = cutTexts(m) + cutTreeLines(m.TreeView1);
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
};

TEST_F(TextFit, EveryTextOfTheFirstFamilyFitsAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(startWide(unitsim::Family::TQ));
    ASSERT_NO_FATAL_FAILURE(everyView(true));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(TextFit, EveryTextOfTheSecondFamilyFitsAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(startWide(unitsim::Family::NU));
    ASSERT_NO_FATAL_FAILURE(everyView(false));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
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
