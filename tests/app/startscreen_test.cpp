// The window as its program builds it: the start screen's controls, with
// their pictures and texts, first and the others once the window has been
// drawn, or at once when a start-screen button changes before that.
// Finished, it must be the window built whole; a press that comes before
// the rest is built must find it built. The view buttons' captions are
// whole and readable at every window size.
#include "simfixture.h"

#include "app/viewpictures.h"
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/textfit.h"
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

QRect differences(const QImage& a, const QImage& b) {
    QRect out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) out |= QRect(x, y, 1, 1);
    return out;
}

QImage face(CWButton* b) { return b->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Where a view button draws its caption and its picture: what changes when
// the caption gives way to a blank one, and when the pictures give way to
// clear ones of their size.
struct Ink {
    QRect caption, picture;
};
Ink viewButtonInk(CWButton* b) {
    const QString caption = b->text();
    const QPixmap off = b->offImage(), on = b->onImage();
    const QImage whole = face(b);
    QPixmap clear(off.size());
    clear.fill(Qt::transparent);
    b->setOffImage(clear);
    b->setOnImage(clear);
    const QImage captionOnly = face(b);
    b->setTexts(QStringLiteral(" "), QStringLiteral(" "));
    const QImage neither = face(b);
    b->setTexts(caption, caption);
    b->setOffImage(off);
    b->setOnImage(on);
    return {differences(captionOnly, neither), differences(whole, captionOnly)};
}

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
// been drawn, without any input. Shown, it is the window built whole and
// shown, with every picture and text in place from its first paint.
TEST_F(AppFixture, StartScreenFirstBuildsTheRestOnceShown) {
    app::Main whole;
    ASSERT_FALSE(whole.load(QString()).has_value());
    whole.show();

    win = startScreenFirst();
    ASSERT_FALSE(win->load(QString()).has_value());
    QStringList firstPaint;
    struct PaintSpy : QObject {
        app::Main* w;
        QStringList* seen;
        PaintSpy(app::Main* m, QStringList* s) : w(m), seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && seen->isEmpty())
                *seen << w->helpBtn->text() << w->expertBtn->offText() << w->saveBtn->offText()
                      << w->measBtn->text() << w->comBtn->text()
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

// A caption is the button's own text under its picture: whole inside the
// button at every window size, at its point size wherever that fits, and
// never drawn over the picture.
TEST_F(AppFixture, ViewButtonCaptionsAreWholeAndReadableAtEverySize) {
    win = startScreenFirst();
    ASSERT_FALSE(win->load(QString()).has_value());
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    const QSize design = win->size();
    struct Case { const char* name; QSize size; bool keepsPoints; };
    const Case cases[] = {
        {"design size", design, true},
        {"659 x 420", QSize(659, 420), true},
        {"500 x 360", QSize(500, 360), false},
        {"twice as wide", QSize(2 * design.width(), design.height()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->resize(c.size);
        QApplication::processEvents();
        for (CWButton* b : {win->measBtn, win->ScopeBtn, win->ChartBtn, win->outletsBtn, win->dataBtn,
                            win->setupBtn, win->comBtn}) {
            SCOPED_TRACE(b->text().toStdString());
            const QRect content = b->textRoom();
            const Ink ink = viewButtonInk(b);
            ASSERT_FALSE(ink.caption.isEmpty());
            ASSERT_FALSE(ink.picture.isEmpty());
            // Inside the button and not cut: as wide as its text in the font
            // it is drawn in (whose bounds round each letter's outline out,
            // a pixel at either end at the smallest sizes).
            EXPECT_TRUE(content.contains(ink.caption));
            const QFont drawn = controls::fittedFont(b->font(), b->text(), b->captionRoom(content));
            EXPECT_GE(ink.caption.width(), QFontMetrics(drawn).tightBoundingRect(b->text()).width() - 2);
            // Below the picture, in the lower half.
            EXPECT_GT(ink.caption.top(), ink.picture.bottom());
            EXPECT_GE(ink.caption.top(), content.top() + content.height() / 2);
            // Readable: letters at least 6 pixels high (capitals of the
            // point size itself are 8 or 9 pixels).
            EXPECT_GE(ink.caption.height(), 6);
            const QFont fitted = controls::fittedFont(b->font(), b->text(), b->captionRoom(content));
            if (c.keepsPoints) EXPECT_EQ(fitted.pointSizeF(), b->font().pointSizeF());
        }
    }
}
