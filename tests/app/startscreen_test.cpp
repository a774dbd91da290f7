// The window as its program builds it: the start screen's controls first and
// the others once the window has been drawn, or at once when a start-screen
// button changes before that. Finished, it must be the window built whole;
// a press that comes before the rest is built must find it built.
#include "simfixture.h"

#include "app/viewpictures.h"
#include "controls/cwgraph.h"
#include "link/modcomm.h"

#include <QDebug>
#include <QLabel>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

using apptest::AppFixture;
using apptest::SimAppFixture;

namespace {

std::unique_ptr<app::Main> startScreenFirst() {
    return std::make_unique<app::Main>(nullptr, app::Main::Build::StartScreenFirst);
}

// Everything a control shows and how it is set: its class, every property
// Qt knows of it (geometry, visibility, texts, fonts, values, ...) and its
// place in layout units.
QString describeControl(const app::Main& m, QWidget* w) {
    QString out;
    {
        QDebug d(&out);
        d << w->metaObject()->className() << w->objectName() << w->isHidden() << m.unitGeometry(w);
        for (const QMetaObject* mo = w->metaObject(); mo; mo = mo->superClass())
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
                const QMetaProperty p = mo->property(i);
                d << p.name() << p.read(w);
            }
    }
    // Not the settings: which pixmap in the cache, where an object lies.
    static const QRegularExpression volatileParts(QStringLiteral("cacheKey=0x[0-9a-f]+|0x[0-9a-f]{6,}"));
    return out.replace(volatileParts, QStringLiteral("*"));
}

// The window's controls in its order, and every widget of the inner area in
// its stacking order.
QStringList describeWindow(const app::Main& m) {
    QStringList out;
    for (QWidget* w : m.controlList()) out << describeControl(m, w);
    for (QObject* o : m.inner()->children())
        if (auto* w = qobject_cast<QWidget*>(o)) out << QStringLiteral("stack ") + w->objectName();
    for (const app::FormControl::Record& r : m.form().records()) {
        QString line;
        QDebug(&line) << "record" << r.widget->objectName() << r.left << r.top << r.width << r.height;
        out << line;
    }
    const app::ViewHooks& h = m.hooks;
    for (bool set : {bool(h.setupLiveChart), bool(h.applyChartInterval), bool(h.placeChartLabels),
                     bool(h.getThresholds), bool(h.getTime), bool(h.getBattery), bool(h.getInternalChartState),
                     bool(h.getGndDetectState), bool(h.getOLcoState), bool(h.getPowerFailHold),
                     bool(h.getAutoTXstate), bool(h.runScopeLoop), bool(h.scopeRelease), bool(h.checkCOMsettings),
                     bool(h.cableCheckAdvice), bool(h.downloadEventTable), bool(h.saveEventReport),
                     bool(h.saveHistData)})
        out << QStringLiteral("hook %1").arg(set);
    return out;
}

} // namespace

TEST_F(AppFixture, StartScreenFirstCompletesToTheWindowBuiltWhole) {
    struct Case { const char* name; bool banner; QRect area; };
    const Case cases[] = {
        {"tall window", true, QRect(0, 0, 1280, 1024)},
        {"short window", false, QRect(0, 0, 1280, 1024)},
        {"tall window on a small desktop", true, QRect(0, 0, 640, 400)},
        {"short window on a small desktop", false, QRect(0, 28, 640, 372)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(QByteArray("3\t;COM Port\r\n") + (c.banner ? "True" : "False") +
                    "\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\nEN\t;Language\r\n");
        app::Main whole;
        whole.hooks.availableScreenArea = [&] { return c.area; };
        ASSERT_FALSE(whole.load(QString()).has_value());

        const auto first = startScreenFirst();
        first->hooks.availableScreenArea = [&] { return c.area; };
        ASSERT_FALSE(first->load(QString()).has_value());
        // Started: the start screen's controls only, in place and with their pictures.
        EXPECT_FALSE(first->controlsComplete());
        EXPECT_EQ(first->controlList().size(), 12);
        EXPECT_EQ(first->CWGraph2, nullptr);
        EXPECT_EQ(first->VlnSlide, nullptr);
        EXPECT_EQ(first->COMlbl, nullptr);
        EXPECT_EQ(first->comLabelCaption(), QStringLiteral("3"));
        for (CWButton* b : {first->measBtn, first->comBtn, first->helpBtn}) {
            EXPECT_EQ(b->geometry(), whole.control(b->objectName())->geometry()) << b->objectName().toStdString();
            EXPECT_FALSE(b->isHidden());
        }
        EXPECT_EQ(first->adBanner999->isHidden(), !c.banner);

        first->completeControls();
        ASSERT_TRUE(first->controlsComplete());
        const QStringList a = describeWindow(whole), b = describeWindow(*first);
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]);
        // The graph and the tree first in the window's order and under every
        // other control.
        const QObjectList stack = first->inner()->children();
        ASSERT_GE(stack.size(), 2);
        EXPECT_EQ(stack[0], first->CWGraph2);
        EXPECT_EQ(stack[1], first->TreeView1);
        EXPECT_EQ(first->controlList().first(), first->CWGraph2);
        EXPECT_EQ(first->COMlbl->text(), QStringLiteral("3"));
        EXPECT_EQ(first->VlnLbl->text(), QStringLiteral("V"));
        EXPECT_EQ(first->langCombo->currentText(), QStringLiteral("EN"));
    }
}

// Shown and left to the event loop, the window builds the rest once it has
// been drawn, without any input.
// Shown, it is the window built whole and shown, with every picture, text
// and name in place from its first paint.
TEST_F(AppFixture, StartScreenFirstBuildsTheRestOnceShown) {
    app::Main whole;
    ASSERT_FALSE(whole.load(QString()).has_value());
    whole.show();

    win = startScreenFirst();
    ASSERT_FALSE(win->load(QString()).has_value());
    EXPECT_EQ(win->helpBtn->text(), QString());  // set as it is shown
    EXPECT_TRUE(win->measBtn->offImage().isNull());
    QStringList firstPaint;
    struct PaintSpy : QObject {
        app::Main* w;
        QStringList* seen;
        PaintSpy(app::Main* m, QStringList* s) : w(m), seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && seen->isEmpty())
                *seen << w->helpBtn->text() << w->expertBtn->offText() << w->saveBtn->offText()
                      << w->measBtn->accessibleName() << w->comBtn->accessibleName()
                      << QString::number(!w->measBtn->offImage().isNull() && !w->comBtn->onImage().isNull() &&
                                         !w->adBanner998->pixmap().isNull() && !w->adBanner999->pixmap().isNull());
            return false;
        }
    } spy(win.get(), &firstPaint);
    win->helpBtn->installEventFilter(&spy);
    win->show();
    EXPECT_FALSE(win->controlsComplete());
    EXPECT_TRUE(win->inner()->isVisible());
    EXPECT_TRUE(win->helpBtn->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->controlsComplete(); }, 20000));
    win->helpBtn->removeEventFilter(&spy);
    EXPECT_EQ(firstPaint, QStringList({QStringLiteral("?"), QStringLiteral("Expert"), QStringLiteral("Save"),
                                       QStringLiteral("Meter"), QStringLiteral("COM"), QStringLiteral("1")}));
    EXPECT_TRUE(win->VlnSlide->isHidden());
    EXPECT_EQ(win->activeView(), app::View::None);
    EXPECT_TRUE(ui.messages().isEmpty());

    // Not compared: which of the two windows is active, and the size hints
    // (a hidden graph built after the window was shown computes its axes'
    // margins when it is first shown; the controls are placed, not laid out).
    static const QRegularExpression shownParts(
        QStringLiteral(" (isActiveWindow|sizeHint|minimumSizeHint) QVariant\\([^()]*(\\([^()]*\\))?\\)"));
    QStringList a = describeWindow(whole), b = describeWindow(*win);
    a.replaceInStrings(shownParts, QString());
    b.replaceInStrings(shownParts, QString());
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]);
}

// A window with a command line is never shown: it builds everything for the
// export, which finds the settings it read on every control.
TEST_F(AppFixture, StartScreenFirstWithAnExportBuildsEverythingFirst) {
    writeConfig("3\t;COM Port\r\nTrue\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\n"
                "EN\t;Language\r\n");
    win = startScreenFirst();
    bool ran = false;
    win->hooks.commandLineExport = [&](const QString&) {
        ran = true;
        EXPECT_TRUE(win->controlsComplete());
        EXPECT_EQ(win->COMlbl->text(), QStringLiteral("3"));
        EXPECT_EQ(win->comLabelCaption(), QStringLiteral("3"));
        EXPECT_EQ(win->VlnLbl->text(), QString());  // no meter reset: not shown
        return 0;
    };
    const auto code = win->load(QStringLiteral("/o out.csv"));
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(win->isHidden());
}

// A press on a view button the moment the window is shown, before the event
// loop ran once: the rest is built before the view button's own handler
// runs, and the view works against the unit.
TEST_F(SimAppFixture, APressBeforeTheRestIsBuiltFindsEveryViewBuilt) {
    struct Case { const char* button; app::View view; const char* control; bool talks; };
    const Case cases[] = {
        {"measBtn", app::View::Meter, "VlnSlide", true},
        {"ScopeBtn", app::View::Scope, "holdBtn", true},
        {"ChartBtn", app::View::Chart, "chartIntervalSlide", true},
        {"outletsBtn", app::View::Outlets, "oOnBtn", true},
        {"dataBtn", app::View::Data, "tsDataBtn", true},
        {"setupBtn", app::View::Settings, "updateLimsBtn", true},
        {"comBtn", app::View::ComSetup, "comNumEdit", false},
    };
    startUnit(unitsim::Family::TQ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        sim->clearLog();
        win = startScreenFirst();
        ASSERT_FALSE(win->load(QString()).has_value());
        win->show();
        ASSERT_FALSE(win->controlsComplete());
        QSignalSpy shown(win.get(), &app::Main::viewShown);
        auto* button = qobject_cast<CWButton*>(win->control(QString::fromLatin1(c.button)));
        ASSERT_NE(button, nullptr);
        // The scope's view runs its capture loop inside the press until released.
        QObject::connect(win.get(), &app::Main::viewShown, win.get(), [&](app::View v) {
            if (v == app::View::Scope) QTimer::singleShot(0, win.get(), [&] { win->ScopeBtn->setValue(false); });
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(win->controlsComplete());
        ASSERT_GE(shown.count(), 1);
        EXPECT_EQ(shown.first().at(0).value<app::View>(), c.view);
        QWidget* control = win->control(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        if (c.view != app::View::Scope) {
            EXPECT_EQ(win->activeView(), c.view);
            EXPECT_FALSE(control->isHidden());
        }
        EXPECT_EQ(!sim->commands().empty(), c.talks);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        win->shutDown();
        win.reset();
    }
}

// The view buttons' pictures: the file the build writes holds exactly what
// the window would draw, the window takes its pictures from it, and a file
// that is missing, foreign, cut short, longer, or written for other sizes is
// never used: the window then draws them itself.
TEST_F(AppFixture, ViewButtonPicturesComeFromTheBuiltFileOrAreDrawn) {
    const app::ViewButtonSizes sizes = app::designViewButtonSizes();
    const app::ViewPictures drawn = app::drawViewPictures(sizes);
    const auto same = [&](const app::ViewPictures& p) {
        for (size_t k = 0; k < size_t(app::kViewButtonCount); ++k)
            if (p.off[k] != drawn.off[k] || p.on[k] != drawn.on[k] ||
                p.off[k].devicePixelRatio() != app::kViewPictureScale)
                return false;
        return true;
    };
    const QString built = QStringLiteral(ZB_BIN_DIR "/Fonts/") + app::viewSheetName();
    const auto fromBuild = app::readViewSheet(built, sizes);
    ASSERT_TRUE(fromBuild.has_value()) << built.toStdString();
    EXPECT_TRUE(same(*fromBuild));

    const QByteArray bytes = app::viewSheetBytes(sizes);
    const qsizetype mark = bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1;

    // The window's buttons show the file's pictures, not drawings of their
    // own: every pixel of this file is one grey.
    {
        QByteArray grey = bytes;
        std::fill(grey.begin() + mark + 4, grey.end(), char(0x7f));
        QFile f(folder + QStringLiteral("/Fonts/") + app::viewSheetName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(grey), grey.size());
    }
    win = startScreenFirst();
    ASSERT_FALSE(win->load(QString()).has_value());
    win->show();
    for (CWButton* b : {win->measBtn, win->comBtn})
        for (const QPixmap& face : {b->offImage(), b->onImage()}) {
            QImage expected(b->size() * app::kViewPictureScale, QImage::Format_ARGB32_Premultiplied);
            expected.fill(0x7f7f7f7fu);
            EXPECT_EQ(face.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected)
                << b->objectName().toStdString();
        }
    win.reset();

    app::ViewButtonSizes other = sizes;
    other[3] = QSize(sizes[3].width() + 1, sizes[3].height());
    QByteArray otherOrder = bytes;
    std::reverse(otherOrder.begin() + mark, otherOrder.begin() + mark + 4);
    struct Bad { const char* name; QByteArray bytes; };
    const Bad bad[] = {
        {"missing", QByteArray()},
        {"a banner under its name", [] {
             QFile f(QStringLiteral(ZB_BIN_DIR "/Fonts/Banner.gif"));
             return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
         }()},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"longer", bytes + '\0'},
        {"written for other sizes", app::viewSheetBytes(other)},
        {"in the other byte order", otherOrder},
    };
    const QString path = folder + QStringLiteral("/pictures");
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        QFile::remove(path);
        if (!b.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.bytes);
        }
        EXPECT_FALSE(app::readViewSheet(path, sizes).has_value());
        EXPECT_TRUE(same(app::viewPictures(path, sizes)));
    }
}
