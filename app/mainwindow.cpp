#include "app/mainwindow.h"

#include <QCoreApplication>
#include "app/dataviewwiring.h"

#include "app/captions.h"
#include "app/chartwiring.h"
#include "app/commandline.h"
#include "app/devicebridge.h"
#include "app/expertbutton.h"
#include "app/helpbox.h"
#include "app/liveviews.h"
#include "app/logsave.h"
#include "app/modebuttons.h"
#include "app/savebutton.h"
#include "app/userinput.h"
#include "app/scopewiring.h"
#include "app/viewlayout.h"
#include "app/viewpictures.h"
#include "controls/textfit.h"
#include "controls/cwcolor.h"
#include "controls/cwgraph.h"
#include "controls/cp1252validator.h"
#include "controls/serialday.h"
#include "core/cp1252.h"
#include "core/numfmt.h"
#include "core/paths.h"
#include "platform/uiport.h"
#include "link/meterdisplay.h"
#include "link/modcomm.h"
#include "logdata/dataview.h"
#include "platform/cablestore.h"
#include "platform/fileexist.h"
#include "platform/serialport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QHeaderView>
#include <QTreeWidget>
#include <array>
#include <utility>

namespace app {

using controls::fromBgr;

void TextBox::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && isEnabled()) emit clicked();
}

namespace {

// Inner area in pixels at the design size (9885 x 7095 twips at 96 dpi).
QSize designInnerPixels() {
    return QSize(qRound(Main::kDesignWidthTwips * Main::kPixelsPerTwip),
                 qRound(Main::kDesignHeightTwips * Main::kPixelsPerTwip));
}

// The inner height in pixels for an outer height in twips: the design's
// frame (title bar and borders) takes 7500 - 7095 twips.
int innerPixelsForOuter(double outerTwips) {
    const double frame = Main::kOuterHeightTallTwips - Main::kDesignHeightTwips;
    return qRound((outerTwips - frame) * Main::kPixelsPerTwip);
}

// The view buttons' captions: the size they keep wherever they fit.
constexpr double kViewCaptionPoints = 9;
// The view buttons' width, and where the controls right of their row begin
// (the language list, the energy count, the chart's interval slide).
constexpr double kViewButtonWidth = 800;
constexpr double kRowRight = kViewButtonCount * kViewButtonWidth + 15;

// The largest picture file the window reads (its banners are a few kB).
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

QFont calibri(double points) {
    QFont f(QStringLiteral("Carlito"));
    f.setPointSizeF(points);
    return f;
}

// A picture of the program's Fonts folder (`name` relative to it) or one
// given by its path; a null pixmap when there is no such picture. The file is
// read only when it is an ordinary file: a pipe or a device named so never
// holds the window.
QPixmap fontsPicture(const QString& name) {
    QString file = name;
    if (QFileInfo(file).isRelative()) file = core::programFolder() + QStringLiteral("/Fonts/") + name;
    const platform::FileRead read = platform::readRegularFile(file, kMaxPictureBytes);
    QPixmap pm;
    if (read.check == platform::FileCheck::Present) pm.loadFromData(read.bytes);
    return pm;
}

} // namespace

Main::Main(QWidget* parent, Build build)
    : QMainWindow(parent), conn(link, unit, *this) {
    // A new window holds no unit: every identity field is zero or empty.
    unit.voltageRating = 0;
    // A failed connect is said in errorSub's one message.
    conn.openFailureInErrorSub = true;
    setWindowTitle(QStringLiteral("Zarn Brontil Diagnostic Tool"));
    setFont(calibri(12));
    inner_ = new QWidget(this);
    inner_->setObjectName(QStringLiteral("innerArea"));
    inner_->setAutoFillBackground(true);
    setCentralWidget(inner_);
    const QSize px = designInnerPixels();
    inner_->setMinimumSize(1, 1);
    setInnerPixels(px);
    form_ = std::make_unique<FormControl>(inner_);
    form_->declareUnits(kDesignWidthUnits, kDesignHeightUnits, px);

    buildStartControls();
    form_->setControls(controls_);
    form_->setBanners(adBanner998, adBanner999);
    inner_->installEventFilter(this);

    measurementTimer.setInterval(200);
    outletTimer.setInterval(1000);
    Timer2.setInterval(1000);
    Timer2.setSingleShot(true);
    Timer3.setInterval(1000);

    // A polling cycle ends at its next command boundary when a person's
    // input waits for it (app/userinput.h).
    link::setCommInputProbe(&userInputWaiting);

    bridge_ = std::make_unique<DeviceBridge>(*this);
    device_ = std::make_unique<link::Device>(link::Device{link, unit, *bridge_});
    cableStore_ = std::make_unique<platform::SysfsCableStore>();

    if (build == Build::StartScreenFirst) {
        // Whatever a start-screen button is about to do finds every control
        // built: connected ahead of the buttons' own handlers.
        const auto complete = [this] { completeControls(); };
        for (CWButton* b : viewButtons()) connect(b, &CWButton::valueChanged, this, complete);
        connect(helpBtn, &CWButton::valueChanged, this, complete);
    }
    wireModeButtons(*this);
    wireHelpButton(*this);
    if (build == Build::Whole) completeControls();
}

void Main::completeControls() {
    if (complete_) return;
    complete_ = true;
    // Placed in the design's own units, as if built with the window: the
    // declaration of start-up then reads them as it reads the others.
    const QSizeF units = form_->unitSize();
    form_->declareUnits(kDesignWidthUnits, kDesignHeightUnits, designInnerPixels());
    const qsizetype first = controls_.size();
    buildViewControls();
    form_->setUnitSize(units);
    const QList<QWidget*> late = controls_.mid(first);
    // The graph and the tree lie under every other control, first in the
    // window's order.
    TreeView1->lower();
    CWGraph2->lower();
    controls_.removeOne(CWGraph2);
    controls_.removeOne(TreeView1);
    controls_.insert(0, TreeView1);
    controls_.insert(0, CWGraph2);
    form_->setControls(controls_);
    wireViewControls();
    if (settingsRead_) applySettingsToControls();
    if (loaded_) {
        form_->scaleFrom(late, designUnits_);
        form_->recordNewControls();
        resetMeters();
    }
}

void Main::wireViewControls() {
    wireDevice(*this);
    wireLiveChart(*this);
    wireDataView(*this);
    wireExpertButton(*this);
    wireLiveViews(*this);
    scope_ = makeScopeView(*this);
    wireSaveButton(*this);
    wireLogSaves(*this);
    // A language chosen during an exchange is applied once it has ended: the
    // exchange's captions and busy texts are not renamed under it.
    connect(langCombo, &QComboBox::activated, this, [this](int index) {
        if (!langCombo->isEnabled() || index < 0) return;
        link.turns.whenFree([this, code = langCombo->itemText(index)] { changeLanguage(code); });
    });
}

void Main::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The other controls are built once the window has been drawn on screen
    // the first time (drawing follows the first expose at once).
    if (!complete_ && windowHandle()) windowHandle()->installEventFilter(this);
}

Main::~Main() {
    shutDown();
}

void Main::setCableStore(std::unique_ptr<platform::CableStore> store) {
    if (store) cableStore_ = std::move(store);
}

// ---------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------

template <class W>
W* Main::add(W* w, const char* name, double l, double t, double wd, double h) {
    w->setObjectName(QString::fromLatin1(name));
    place(w, l, t, wd, h);
    controls_.append(w);
    // Its text shrinks where the window leaves it too little room.
    controls::keepTextInside(w);
    return w;
}

CWButton* Main::button(const char* name, double l, double t, double w, double h, bool latch) {
    auto* b = add(new CWButton(inner_), name, l, t, w, h);
    b->setMode(latch ? CWButton::Mode::Latch : CWButton::Mode::Momentary);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* Main::label(const char* name, double l, double t, double w, double h, const QString& text) {
    auto* lb = add(new QLabel(text, inner_), name, l, t, w, h);
    return lb;
}

TextBox* Main::textBox(const char* name, double l, double t, double w, double h) {
    return add(new TextBox(inner_), name, l, t, w, h);
}

CWSlide* Main::meter(const char* name, double l, double t, double w, double h, double lo, double hi) {
    auto* s = add(new CWSlide(inner_), name, l, t, w, h);
    s->axis().setRange(lo, hi);
    s->setSlideColor(fromBgr(0x836D6D));
    // A small scale font leaves the needle's track room in the meter's height.
    s->setFont(calibri(7.5));
    return s;
}

CWNumEdit* Main::numEdit(const char* name, double l, double t, double w, double h,
                         double value, double lo, double hi) {
    auto* e = add(new CWNumEdit(inner_), name, l, t, w, h);
    e->setFormat(QStringLiteral("###."));
    e->setIncrement(1);
    e->setRange(lo, hi);
    e->setValue(value);
    return e;
}

void Main::buildStartControls() {
    // View buttons along the bottom: a picture above the caption.
    const char* viewNames[] = {"measBtn", "ScopeBtn", "ChartBtn", "outletsBtn", "dataBtn", "setupBtn", "comBtn"};
    CWButton** viewPtrs[] = {&measBtn, &ScopeBtn, &ChartBtn, &outletsBtn, &dataBtn, &setupBtn, &comBtn};
    for (int i = 0; i < kViewButtonCount; ++i) {
        // Side by side, none over its neighbour, each wide enough for its
        // caption at the smallest readable size a pixel inside its frame in
        // the smallest window (500 x 360, or start-up's at scale factor 2).
        *viewPtrs[i] = button(viewNames[i], kViewButtonWidth * i, 5400, kViewButtonWidth, 720, i < 6);
        (*viewPtrs[i])->setCaptionBelowImage(true);
        (*viewPtrs[i])->setFont(calibri(kViewCaptionPoints));
    }
    controls::keepTextsAlike({measBtn, ScopeBtn, ChartBtn, outletsBtn, dataBtn, setupBtn, comBtn});
    expertBtn = button("expertBtn", 8299, 5400, 735, 720, false);
    saveBtn = button("saveBtn", 9120, 5400, 735, 720, false);
    helpBtn = button("helpBtn", 9600, 0, 390, 345, false);

    adBanner998 = add(new QLabel(inner_), "adBanner", 148, 6315, 3150, 570);
    adBanner998->setProperty("bannerIndex", 998);
    adBanner999 = add(new QLabel(inner_), "adBanner", 5040, 6459, 4650, 405);
    adBanner999->setProperty("bannerIndex", 999);
    for (QLabel* b : {adBanner998, adBanner999}) b->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // As the window starts: only the view buttons, the help button and the
    // banners are shown.
    for (QWidget* w : controls_) w->setVisible(w != expertBtn && w != saveBtn);
    setStartPicturesAndTexts();
}

void Main::setStartPicturesAndTexts() {
    // The view buttons' drawings at the screen's pixel ratio; their captions
    // are their own texts.
    const auto view = viewButtons();
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < kViewButtonCount; ++i) {
        CWButton* b = view[size_t(i)];
        b->setOffImage(QPixmap::fromImage(viewButtonPicture(i, b->size(), false, ratio)));
        b->setOnImage(QPixmap::fromImage(viewButtonPicture(i, b->size(), true, ratio)));
        b->setImageVisible(true);
        b->setTexts(viewButtonCaption(i), viewButtonCaption(i));
    }
    adBanner998->setPixmap(fontsPicture(QStringLiteral("LowerTQ.gif")));
    adBanner999->setPixmap(fontsPicture(QStringLiteral("Banner.gif")));
    expertBtn->setTexts(QStringLiteral("Expert"), QStringLiteral("Expert"));
    saveBtn->setTexts(QStringLiteral("Save"), QStringLiteral("Save"));
    helpBtn->setTexts(QStringLiteral("?"), QStringLiteral("?"));
}

void Main::buildViewControls() {
    const qsizetype first = controls_.size();
    // The graph and the tree share the main area (they lie under the rest).
    CWGraph2 = add(new CWGraph(inner_), "CWGraph2", 0, 0, 7335, 5370);
    TreeView1 = add(new QTreeWidget(inner_), "TreeView1", 0, 0, 7335, 5370);
    TreeView1->setHeaderHidden(true);
    // A line wider than the tree is scrolled to, never cut short: an event's
    // value and an interval's numbers stand at the end of their lines.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    COMlbl = label("COMlbl", 0, 0, 255, 375, QStringLiteral("1"));
    langLbl = label("langLbl", kRowRight, 5280, 1215, 270);
    langLbl->setFont(calibri(9.75));
    langCombo = add(new QComboBox(inner_), "langCombo", kRowRight, 5640, 1215, 465);
    langCombo->setFont(calibri(14.25));

    // Multimeter: meters and their value labels.
    VlnSlide = meter("VlnSlide", 1080, 240, 5955, 615, 0, 280);
    VlnLbl = label("VlnLbl", 145, 315, 880, 375);
    ISlide = meter("ISlide", 1140, 960, 5835, 615, 0, 30);
    Ilbl = label("Ilbl", 225, 1035, 795, 375);
    PSlide = meter("PSlide", 1035, 1680, 6045, 615, 0, 3200);
    Plbl = label("Plbl", 10, 1755, 1000, 375);
    VngSlide = meter("VngSlide", 1140, 2400, 5835, 615, 0, 10);
    VngLbl = label("VngLbl", 145, 2475, 880, 375);
    fSlide = meter("fSlide", 1140, 3120, 5835, 615, 55, 65);
    fLbl = label("fLbl", 145, 3195, 880, 375);
    pfSlide = meter("pfSlide", 1110, 3840, 5895, 615, 0, 1);
    pfLbl = label("pfLbl", 60, 3915, 960, 375);
    cfSlide = meter("cfSlide", 1080, 4560, 5895, 615, 0, 2);
    cfLbl = label("cfLbl", 60, 4635, 960, 375);
    controls::keepTextsAlike({VlnLbl, Ilbl, Plbl, VngLbl, fLbl, pfLbl, cfLbl});
    for (QLabel* l : {VlnLbl, Ilbl, Plbl, VngLbl, fLbl, pfLbl, cfLbl}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Filled with the window's own background, a reading that changes
        // repaints the label alone, not the window beneath it.
        l->setAutoFillBackground(true);
    }
    VlnSlide->axis().setTicks(40, 20);
    ISlide->axis().setTicks(5, 1);
    PSlide->axis().setTicks(400, 200);
    VngSlide->axis().setTicks(1, 1);
    fSlide->axis().setTicks(1, 0.5);
    pfSlide->axis().setTicks(0.2, 0.1);
    cfSlide->axis().setTicks(0.2, 0.1);

    // Event counts: the stacked slide and the seven count boxes.
    recSlide = add(new CWSlide(inner_), "recSlide", 7560, 225, 795, 4695);
    recSlide->setOrientation(Qt::Vertical);
    recSlide->axis().setRange(0, 100);
    recSlide->axis().setTicks(20, 10);
    recSlide->setPointerCount(7);
    recSlide->setSlideColor(fromBgr(0xCBB3A9));
    recSlide->setFont(calibri(7.5));
    struct CountKind { const char* box; const char* lbl; const char* caption; uint32_t back; bool whiteText; int pointer; };
    const CountKind kinds[] = {
        {"SGrecTxt", "PDlbl1", "SG", 0x0000FFFF, false, 7},
        {"OVcorecTxt", "PDlbl2", "OVoff", 0x000000FF, false, 6},
        {"OVrerecTxt", "PDlbl3", "OVrec", 0x000080FF, false, 5},
        {"UVrerecTxt", "PDlbl4", "UVrec", 0x00FF9224, true, 4},
        {"UVcorecTxt", "PDlbl5", "UVoff", 0x00FF0000, true, 3},
        {"POrecTxt", "PDlbl6", "PO", 0x00000000, true, 2},
        {"OLrecTxt", "PDlbl7", "OL", 0x00FFFFFF, false, 1},
    };
    TextBox** boxes[] = {&SGrecTxt, &OVcorecTxt, &OVrerecTxt, &UVrerecTxt, &UVcorecTxt, &POrecTxt, &OLrecTxt};
    QLabel** lbls[] = {&PDlbl1, &PDlbl2, &PDlbl3, &PDlbl4, &PDlbl5, &PDlbl6, &PDlbl7};
    // Design tops of the boxes and of their labels.
    const double boxTops[] = {360, 1040, 1720, 2400, 3080, 3760, 4440};
    const double lblTops[] = {433, 1112, 1792, 2472, 3152, 3832, 4512};
    for (int i = 0; i < 7; ++i) {
        TextBox* box = textBox(kinds[i].box, 8520, boxTops[i], 735, 405);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setReadOnly(true);
        box->setText(QStringLiteral("0"));
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, fromBgr(kinds[i].back));
        pal.setColor(QPalette::Text, kinds[i].whiteText ? Qt::white : Qt::black);
        box->setPalette(pal);
        *boxes[i] = box;
        *lbls[i] = label(kinds[i].lbl, i == 6 ? 9300 : 9307, lblTops[i], 675, 375,
                         QString::fromLatin1(kinds[i].caption));
        recSlide->pointers(kinds[i].pointer).setColor(fromBgr(kinds[i].back));
    }
    // The kinds' names are one column: one size.
    controls::keepTextsAlike({PDlbl1, PDlbl2, PDlbl3, PDlbl4, PDlbl5, PDlbl6, PDlbl7});
    clrCountBtn = button("clrCountBtn", 8040, 4925, 1215, 375, false);

    EUtxt = textBox("EUtxt", kRowRight, 5400, 1260, 405);
    EUtxt->setAlignment(Qt::AlignCenter);
    EUtxt->setReadOnly(true);
    {
        QPalette pal = EUtxt->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        EUtxt->setPalette(pal);
    }
    clrEUbtn = button("clrEUbtn", kRowRight, 5810, 1260, 325, false);
    // The count start time beside the energy box, on two lines where one
    // would be too small to read; it ends before the Save button of the
    // settings view, which shows the clock battery here.
    EUlbl = label("EUlbl", kRowRight + 1280, 5300, 9105 - (kRowRight + 1280), 540);
    EUlbl->setFont(calibri(7.5));
    EUlbl->setWordWrap(true);
    EnRateTxt = textBox("EnRateTxt", 7320, 5850, 790, 325);
    EnRateTxt->setAlignment(Qt::AlignCenter);
    EnRateTxt->setText(core::formatNumber(link::kStartEnergyRate, u"0.00"));
    EnCostLbl = label("EnCostLbl", 8150, 5905, 1450, 255);
    EnCostLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPointSizeF(9.75);
        EnCostLbl->setFont(f);
    }

    // Live chart: trace buttons at the right of the graph, interval slide below.
    const char* traceNames[] = {"vlnChartBtn", "aChartBtn", "pChartBtn", "vngChartBtn",
                                "fChartBtn", "pfChartBtn", "cfChartBtn", "euChartBtn"};
    CWButton** tracePtrs[] = {&vlnChartBtn, &aChartBtn, &pChartBtn, &vngChartBtn,
                              &fChartBtn, &pfChartBtn, &cfChartBtn, &euChartBtn};
    for (int i = 0; i < 8; ++i) {
        *tracePtrs[i] = button(traceNames[i], 7440, 360 + 600.0 * i, 2415, 495, true);
        (*tracePtrs[i])->setValue(true);
    }
    controls::keepTextsAlike({vlnChartBtn, aChartBtn, pChartBtn, vngChartBtn, fChartBtn, pfChartBtn, cfChartBtn, euChartBtn});
    chartIntervalSlide = add(new CWSlide(inner_), "chartIntervalSlide", kRowRight, 5400, 8200 - kRowRight, 720);
    chartIntervalSlide->axis().setRange(0, 60);
    chartIntervalSlide->axis().setTicks(10, 5);
    chartIntervalSlide->setInteractive(true);
    chartIntervalSlide->setReadoutVisible(true);
    chartIntervalSlide->setReadoutFormat(QStringLiteral("0"));
    chartIntervalSlide->setUnitText(QStringLiteral(" s"));
    chartIntervalSlide->setValue(1);
    chartIntervalSlide->setToolTip(QStringLiteral("Data Sampling Interval (Every 1 Seconds)"));

    // Scope: channel buttons with their scale steps, trigger, time base, hold.
    const char* chNames[] = {"CH1togBtn", "CH2togBtn", "CH3togBtn"};
    const char* chTexts[] = {"Ch1: 100V/Div", "Ch2: 4A/Div", "Ch3: 400W/Div"};
    CWButton** chPtrs[] = {&CH1togBtn, &CH2togBtn, &CH3togBtn};
    const char* upNames[] = {"p1upBtn", "p2upBtn", "p3upBtn"};
    const char* downNames[] = {"p1downBtn", "p2downBtn", "p3downBtn"};
    CWButton** upPtrs[] = {&p1upBtn, &p2upBtn, &p3upBtn};
    CWButton** downPtrs[] = {&p1downBtn, &p2downBtn, &p3downBtn};
    for (int i = 0; i < 3; ++i) {
        const double top = 360 + 840.0 * i;
        *chPtrs[i] = button(chNames[i], 7440, top, 1860, 495, true);
        (*chPtrs[i])->setTexts(QString::fromLatin1(chTexts[i]), QString::fromLatin1(chTexts[i]));
        // The pair beside its channel button, the first below the help button.
        *upPtrs[i] = button(upNames[i], 9360, top - 15, 495, 285, false);
        (*upPtrs[i])->setTexts(QStringLiteral("+"), QStringLiteral("+"));
        *downPtrs[i] = button(downNames[i], 9360, top + 270, 495, 285, false);
        (*downPtrs[i])->setTexts(QStringLiteral("-"), QStringLiteral("-"));
    }
    controls::keepTextsAlike({CH1togBtn, CH2togBtn, CH3togBtn});
    oneShotVbtn = button("oneShotVbtn", 7440, 2880, 1185, 495, true);
    oneShotAbtn = button("oneShotAbtn", 8670, 2880, 1185, 495, true);
    XinBtn = button("XinBtn", 7440, 3600, 600, 495, false);
    XinBtn->setTexts(QStringLiteral("<>"), QStringLiteral("<>"));
    xTimeLbl = label("xTimeLbl", 8070, 3660, 1170, 375);
    xTimeLbl->setAlignment(Qt::AlignCenter);
    XoutBtn = button("XoutBtn", 9255, 3600, 600, 495, false);
    XoutBtn->setTexts(QStringLiteral("><"), QStringLiteral("><"));
    holdBtn = button("holdBtn", 7440, 4320, 2415, 600, true);

    // Outlets: three large buttons across the main area.
    const char* outletNames[] = {"oOnBtn", "oCycBtn", "oFltBtn"};
    CWButton** outletPtrs[] = {&oOnBtn, &oCycBtn, &oFltBtn};
    for (int i = 0; i < 3; ++i)
        *outletPtrs[i] = button(outletNames[i], 500 + 3200.0 * i, 1500, 2600, 1800, true);

    // Settings: threshold editors with their labels on the left, identity,
    // clock and feature switches on the right.
    struct EditRow { const char* edit; const char* lbl; double value, lo, hi; CWNumEdit** e; QLabel** l; };
    const EditRow rows[] = {
        {"OVcoNumEdit", "OVcoLbl", 150, 130, 160, &OVcoNumEdit, &OVcoLbl},
        {"OVreNumEdit", "OVreLbl", 135, 130, 160, &OVreNumEdit, &OVreLbl},
        {"OVrsNumEdit", "OVrslbl", 130, 130, 160, &OVrsNumEdit, &OVrslbl},
        {"UVrsNumEdit", "UVrsLbl", 105, 80, 110, &UVrsNumEdit, &UVrsLbl},
        {"UVreNumEdit", "UVreLbl", 100, 0, 110, &UVreNumEdit, &UVreLbl},
        {"UVcoNumEdit", "UVcoLbl", 80, 0, 110, &UVcoNumEdit, &UVcoLbl},
        {"OLreNumEdit", "OLreLbl", 25, 2, 40, &OLreNumEdit, &OLreLbl},
    };
    for (int i = 0; i < 7; ++i) {
        const double top = 300 + 600.0 * i;
        *rows[i].l = label(rows[i].lbl, 240, top + 30, 2700, 375);
        *rows[i].e = numEdit(rows[i].edit, 3000, top, 1200, 435, rows[i].value, rows[i].lo, rows[i].hi);
    }
    controls::keepTextsAlike({OVcoLbl, OVreLbl, OVrslbl, UVrsLbl, UVreLbl, UVcoLbl, OLreLbl});
    updateLimsBtn = button("updateLimsBtn", 240, 4620, 1900, 600, false);
    defaultBtn = button("defaultBtn", 2300, 4620, 1900, 600, false);
    defaultBtn->setTexts(QStringLiteral("Defaults"), QStringLiteral("Defaults"));
    userIDtxt = textBox("userIDtxt", 4700, 300, 2300, 435);
    // The unit keeps ten characters of its code page.
    userIDtxt->setValidator(new controls::Cp1252Validator(userIDtxt));
    userIDtxt->setMaxLength(10);
    updateIDBtn = button("updateIDBtn", 7140, 300, 2300, 435, false);
    timeNumEdit = add(new CWNumEdit(inner_), "timeNumEdit", 4700, 900, 2300, 435);
    timeNumEdit->setDateTimeMode(true);
    timeNumEdit->setRange(controls::serialDay(QDate(2000, 1, 1), QTime(0, 0, 0)),
                          controls::serialDay(QDate(2099, 12, 31), QTime(23, 59, 59)));
    timeNumEdit->setValue(controls::serialDay(QDate(2000, 1, 1), QTime(0, 0, 0)));
    setTimeBtn = button("setTimeBtn", 7140, 900, 2300, 435, false);
    setTimeAutoBtn = button("setTimeAutoBtn", 7140, 1440, 2300, 435, false);
    // Feature switches: two lines of text each (name and state).
    enableAutoTXbtn = button("enableAutoTXbtn", 4700, 2040, 2300, 660, true);
    startInternalCMbtn = button("startInternalCMbtn", 7140, 2040, 2300, 660, false);
    enableGndBtn = button("enableGndBtn", 4700, 2820, 2300, 660, true);
    enableOLcoBtn = button("enableOLcoBtn", 7140, 2820, 2300, 660, true);
    enablePowerFailHoldBtn = button("enablePowerFailHoldBtn", 4700, 3600, 2300, 660, true);
    for (CWButton* b : {enableAutoTXbtn, startInternalCMbtn, enableGndBtn, enableOLcoBtn, enablePowerFailHoldBtn})
        b->setFont(calibri(10));
    yLbl = label("yLbl", 4700, 4500, 1300, 375, QStringLiteral("Wye"));
    yLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    YorCTbutton = button("YorCTbutton", 6100, 4440, 900, 495, true);
    YorCTbutton->setTexts(QStringLiteral("CT"), QStringLiteral("Y"));
    ctLbl = label("ctLbl", 7140, 4500, 1500, 375, QStringLiteral("Center Tap"));

    // Data view: request and erase buttons at the right edge, then the history
    // graph buttons, one row each, so that no button of the view lies over
    // another in any state. The request buttons have the height of two lines
    // (the texts that open saved files wrap in a small window). The max/min
    // graph's four series toggles take the rows of the two average graphs; the
    // progress slide takes the place of the erase button of its transfer.
    tsDataBtn = button("tsDataBtn", 7440, 360, 2415, 670, false);
    clrTsDataBtn = button("clrTsDataBtn", 9000, 1080, 840, 495, false);
    dataProgSlide = add(new CWSlide(inner_), "dataProgSlide", 7440, 1080, 2415, 495);
    dataProgSlide->axis().setRange(0, 100);
    dataProgSlide->setScaleLabelsVisible(false);
    histDataBtn = button("histDataBtn", 7440, 1625, 2415, 670, false);
    clrHistDataBtn = button("clrHistDataBtn", 9000, 2345, 840, 495, false);
    cmDataBtn = button("cmDataBtn", 7440, 2890, 2415, 670, false);
    PavgHistBtn = button("PavgHistBtn", 7440, 3610, 2415, 495, true);
    VavgHistBtn = button("VavgHistBtn", 7440, 4155, 2415, 495, true);
    maxMinHistBtn = button("maxMinHistBtn", 7440, 4700, 2415, 495, true);
    vMaxBtn = button("vMaxBtn", 7440, 3610, 1185, 495, true);
    vMinBtn = button("vMinBtn", 8665, 3610, 1185, 495, true);
    iMaxBtn = button("iMaxBtn", 7440, 4155, 1185, 495, true);
    pMaxBtn = button("pMaxBtn", 8665, 4155, 1185, 495, true);
    controls::keepTextsAlike({PavgHistBtn, VavgHistBtn, maxMinHistBtn});
    controls::keepTextsAlike({vMaxBtn, vMinBtn, iMaxBtn, pMaxBtn});
    vMaxBtn->setTexts(QStringLiteral("V Max"), QStringLiteral("V Max"));
    vMinBtn->setTexts(QStringLiteral("V Min"), QStringLiteral("V Min"));
    iMaxBtn->setTexts(QStringLiteral("I Max"), QStringLiteral("I Max"));
    pMaxBtn->setTexts(QStringLiteral("P Max"), QStringLiteral("P Max"));

    // COM setup.
    comNumEdit = numEdit("comNumEdit", 2400, 1500, 1500, 495, 1, 1, 256);
    saveComBtn = button("saveComBtn", 4100, 1500, 1800, 495, false);
    detectComBtn = button("detectComBtn", 2400, 2280, 3500, 600, false);
    configComBtn = button("configComBtn", 2400, 3060, 3500, 600, false);
    comPathTxt = textBox("comPathTxt", 6100, 1500, 3000, 495);
    comPathTxt->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    comPathTxt->setToolTip(QStringLiteral(
        "Device path for the chosen COM port, used in place of its usual device when saved. "
        "Leave empty for the usual device."));
    comDeviceLbl = label("comDeviceLbl", 6100, 2100, 3000, 2400, QString());
    comDeviceLbl->setWordWrap(true);
    comDeviceLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Every view's controls start hidden.
    for (qsizetype i = first; i < controls_.size(); ++i) controls_[i]->setVisible(false);
}


// ---------------------------------------------------------------------
// Layout units
// ---------------------------------------------------------------------

void Main::setInnerPixels(const QSize& px) {
    // The window has no menu, tool or status bar: its client area is the
    // inner area. Sized directly too, so the size holds before the window
    // is first shown.
    resize(px);
    inner_->resize(px);
}

void Main::place(QWidget* w, double left, double top, double width, double height) {
    form_->place(w, left, top, width, height);
}

QRectF Main::unitGeometry(const QWidget* w) const {
    return form_->unitGeometry(w);
}

QSizeF Main::innerSizeUnits() const {
    return form_->innerSizeUnits();
}

QWidget* Main::control(const QString& name) const {
    if (name == QLatin1String("adBanner998")) return adBanner998;
    if (name == QLatin1String("adBanner999")) return adBanner999;
    for (QWidget* w : controls_)
        if (w->objectName() == name) return w;
    return nullptr;
}

void Main::captureLayout() { form_->captureLayout(); }
void Main::scaleControls() { form_->scaleControls(); }
void Main::scaleControlsSafe() { form_->scaleControlsSafe(); }

bool Main::eventFilter(QObject* watched, QEvent* e) {
    if (watched == inner_ && e->type() == QEvent::Resize) handleResize();
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // Queued: the window draws itself on this expose first.
        QMetaObject::invokeMethod(this, [this] { completeControls(); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, e);
}

void Main::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) handleResize();
}

void Main::handleResize() {
    uiInterrupted = true;
    if (!loaded_) return;
    if (form_->handleResize(windowState())) {
        if (hooks.placeChartLabels) hooks.placeChartLabels();
        update();
    }
    lastWindowState = form_->lastWindowState();
}

// ---------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------

void Main::setStartState() {
    link.comPort = 1;
    unit.connected = false;
    unit.firmwareVersion.clear();
    unit.chipId.clear();
    unit.userId.clear();
    scopeRunningFlag = false;
    scopeModeCode = 0;
    scopeModeRequest = 0;
    chartMode = false;
    meterMode = false;
    settingsMode = false;
    voltsPerDiv = 100;
    ampsPerDiv = 4;
    wattsPerDiv = 400;
    timeBase = 1;
    timeBaseRequest = 1;
    scopeModeChangePending = false;
    unit.deviceModel = 0;
    unit.centerTap = false;
}

std::optional<int> Main::load(const QString& cmdLine) {
    // 1. Start state.
    setStartState();

    // 2. config.txt and the dictionary.
    chartTraceOn.fill(true);
    scopeChannelOn = {true, false, false};
    ConfigRead read = loadConfig();
    settleLanguage(read);
    config = read.config;
    // A device path saved for the configured port applies from the start.
    if (!config.comDevicePath.isEmpty())
        platform::setComDevicePath(int(core::roundHalfEvenToInt(comPortValue(config.comPortText))),
                                   config.comDevicePath);
    LanguageList list;
    if (!startupDictionary(config.languageCode, expert, &list)) return 1;
    // A config.txt that could not be read in full: the defaults stand in,
    // and the user is told once (the file is rewritten at the next change).
    if (const QString broken = configDefaultsText(read, core::configReadPath()); !broken.isEmpty())
        platform::ui().message(broken, QString(), platform::MsgIcon::Warning);
    languages_ = list.items;
    languageSelected_ = list.selected;
    settingsRead_ = true;
    applySettingsToControls();

    // 3. The command line.
    commandLine = cmdLine;
    const StartDecision decision = decideStart(cmdLine);
    if (decision == StartDecision::Export && !hooks.commandLineExport)
        hooks.commandLineExport = [this](const QString&) {
            // Whole arguments: a file name may hold blanks.
            return runCommandLineExport(QCoreApplication::arguments().mid(1));
        };
    if (decision != StartDecision::Window) {
        // The export works on the window's controls (never shown).
        completeControls();
        return runWithoutWindow(decision, cmdLine, hooks.commandLineExport);
    }

    // 4. Window height by the banner setting.
    const QSize design = designInnerPixels();
    QSize px;
    if (config.bannerShown) {
        px = QSize(design.width(), innerPixelsForOuter(kOuterHeightTallTwips));
        setInnerPixels(px);
        form_->declareUnits(kDesignWidthUnits, kDesignHeightUnits, px);
    } else {
        px = QSize(design.width(), innerPixelsForOuter(kOuterHeightShortTwips));
        setInnerPixels(px);
        form_->declareUnits(kDesignWidthUnits, kShortHeightUnits, px);
        adBanner999->hide();
    }
    setWindowTitle(QStringLiteral("Zarn Brontil Diagnostic Tool"));

    // 5. Layout record, one rescale: onto the first size, which fits the
    // screen's free area (a small or scaled desktop) in the same proportions.
    form_->captureLayout();
    const QRect area = hooks.availableScreenArea ? hooks.availableScreenArea()
                                                 : (screen() ? screen()->availableGeometry() : QRect());
    const QSize first = fitFirstSize(px, area.size(), kFrameAllowance);
    if (first != px) setInnerPixels(first);
    designUnits_ = form_->savedSize();
    form_->scaleControlsSafe();
    if (first != px) form_->captureLayout();
    loaded_ = true;

    // 6, 7.
    resetMeters();
    conn.showComButton();
    return std::nullopt;
}

void Main::applySettingsToControls() {
    if (COMlbl) COMlbl->setText(config.comPortText);
    if (comPathTxt) comPathTxt->setText(config.comDevicePath);
    if (langCombo) fillLanguageList(languages_, languageSelected_);
    applyCaptions(*this);
}

void Main::fillLanguageList(const QStringList& items, int selected) {
    langCombo->setEnabled(false);
    langCombo->clear();
    langCombo->addItems(items);
    langCombo->setCurrentIndex(selected);
    langCombo->setEnabled(true);
}

void Main::changeLanguage(const QString& code) {
    if (!langCombo->isEnabled()) return;
    const core::Dictionary old = core::dictionary();
    config.comPortText = COMlbl->text();
    langCombo->setEnabled(false);
    langCombo->clear();
    LanguageChange change = app::changeLanguage(code, config, expert);
    fillLanguageList(change.list.items, change.list.selected);
    if (!change.changed) return;
    applyCaptions(*this);
    EUlbl->setText(relabelEnergyLabel(EUlbl->text(), old, core::dictionary()));
}

void Main::shutDown() {
    if (shutDownDone_) return;
    shutDownDone_ = true;
    scopeRunningFlag = false;
    link.shuttingDown = true;
    measurementTimer.stop();
    chartTimer.stop();
    outletTimer.stop();
    Timer2.stop();
    Timer3.stop();
    link.Timer1.stop();
    // Drop RTS, then DTR, then close; results are not looked at and a port
    // that was never opened is left alone.
    const int port = link.comPort;
    if (port >= 1 && port <= 256 && link::commIsOpen(port)) {
        link::CommSetLine(port, 3, false);
        link::CommSetLine(port, 2, false);
    }
    if (port >= 1 && port <= 256) link::CommClose(port);
}

void Main::closeEvent(QCloseEvent* e) {
    // Closing during an exchange waits for its end: the port is not closed
    // under a command the unit is carrying out. A download is stopped as its
    // busy button stops it ("Stopping..." while the rest of the reply is
    // drained), so the window closes once the line is quiet, not once the
    // whole log has come.
    if (link.turns.busy()) {
        e->ignore();
        if (closePending_) return;
        closePending_ = true;
        if (logdata::DataView* view = dataView(*this)) view->stop();
        link.turns.hold([this] {
            closePending_ = false;
            close();
        });
        return;
    }
    link.turns.dropAll();
    shutDown();
    e->accept();
}

void Main::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
}

// ---------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------

View Main::activeView() const {
    if (scopeRunningFlag) return View::Scope;
    if (chartMode) return View::Chart;
    if (settingsMode) return View::Settings;
    if (meterMode) return View::Meter;
    if (outletsMode) return View::Outlets;
    if (dataMode) return View::Data;
    if (comSetupMode) return View::ComSetup;
    return View::None;
}

void Main::resetMeters() {
    // The displays once they are built (completeControls resets them then).
    if (complete_) {
        const char* units[] = {"V", "A", "W", "V", "Hz", "PF", "CF"};
        QLabel* labels[] = {VlnLbl, Ilbl, Plbl, VngLbl, fLbl, pfLbl, cfLbl};
        CWSlide* slides[] = {VlnSlide, ISlide, PSlide, VngSlide, fSlide, pfSlide, cfSlide};
        for (int i = 0; i < 7; ++i) {
            labels[i]->setText(QString::fromLatin1(units[i]));
            slides[i]->setValue(0);
        }
        for (int p = 1; p <= 7; ++p) recSlide->pointers(p).setValue(0);
    }
    unit.surgeCount = unit.ovCutoffCount = unit.ovRecordCount = unit.uvRecordCount = 0;
    unit.uvCutoffCount = unit.powerOffCount = unit.overloadCount = 0;
}

// ---------------------------------------------------------------------
// LinkHost
// ---------------------------------------------------------------------

bool Main::checkCOMsettings() {
    return hooks.checkCOMsettings ? hooks.checkCOMsettings() : true;
}

QString Main::comLabelCaption() const { return COMlbl ? COMlbl->text() : config.comPortText; }

bool Main::dataButtonPressed() const { return dataBtn->value(); }

CWButton* Main::viewButton(link::ViewButton b) const {
    switch (b) {
    case link::ViewButton::Meas: return measBtn;
    case link::ViewButton::Scope: return ScopeBtn;
    case link::ViewButton::Chart: return ChartBtn;
    case link::ViewButton::Outlets: return outletsBtn;
    case link::ViewButton::Data: return dataBtn;
    case link::ViewButton::Setup: return setupBtn;
    }
    return nullptr;
}

void Main::setViewButtonValue(link::ViewButton b, bool value) {
    if (CWButton* btn = viewButton(b)) btn->setValue(value);
}

void Main::setComButtonVisible(bool visible) { comBtn->setVisible(visible); }

bool Main::setBannerPicture(int slot, const QString& path) {
    QLabel* banner = adBanner(slot);
    if (!banner) return false;
    if (path.isEmpty()) {
        banner->setPixmap(QPixmap());
        return true;
    }
    const QPixmap pm = fontsPicture(path);
    if (pm.isNull()) return false;
    banner->setPixmap(pm);
    return true;
}

// An ID read from the unit may hold control characters (set by other
// means): shown as blanks, so the title stays one line and the box shows
// what Update ID would send.
void Main::setWindowCaption(const QString& caption) { setWindowTitle(core::controlsBlanked(caption)); }

void Main::setUserIdText(const QString& text) { userIDtxt->setText(core::controlsBlanked(text)); }

void Main::setYorCTbuttonValue(bool value) { YorCTbutton->setValue(value); }

void Main::setYorCTbuttonEnabled(bool enabled) { YorCTbutton->setEnabled(enabled); }

} // namespace app
