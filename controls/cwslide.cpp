#include "controls/cwslide.h"
#include "controls/textfit.h"

#include "core/numfmt.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

// ---- pointer and axis handles ----

bool CWSlidePointer::isValid() const {
    return slide_ && index_ >= 1 && index_ <= slide_->pointerCount();
}
double CWSlidePointer::value() const {
    return isValid() ? slide_->pointers_[size_t(index_ - 1)].value : 0.0;
}
void CWSlidePointer::setValue(double v) {
    if (isValid()) slide_->setPointerValue(index_, v);
}
int CWSlidePointer::readoutOn() const {
    return isValid() ? slide_->pointers_[size_t(index_ - 1)].readoutOn : 0;
}
void CWSlidePointer::setReadoutOn(int on) {
    if (!isValid()) return;
    int& readout = slide_->pointers_[size_t(index_ - 1)].readoutOn;
    if (readout == (on ? 1 : 0)) return;
    readout = on ? 1 : 0;
    slide_->changed();
}
QColor CWSlidePointer::color() const {
    return isValid() ? slide_->pointers_[size_t(index_ - 1)].color : QColor(Qt::black);
}
void CWSlidePointer::setColor(const QColor& c) {
    if (!isValid()) return;
    QColor& colour = slide_->pointers_[size_t(index_ - 1)].color;
    if (colour == c) return;
    colour = c;
    slide_->changed();
}

double CWSlideAxis::minimum() const { return slide_ ? slide_->min_ : 0.0; }
double CWSlideAxis::maximum() const { return slide_ ? slide_->max_ : 0.0; }
bool CWSlideAxis::autoScale() const { return slide_ && slide_->autoScale_; }
double CWSlideAxis::majorTicks() const { return slide_ ? slide_->major_ : 0.0; }
double CWSlideAxis::minorTicks() const { return slide_ ? slide_->minor_ : 0.0; }

void CWSlideAxis::setMinimum(double v) {
    if (!slide_ || !std::isfinite(v) || slide_->min_ == v) return;
    slide_->min_ = v;
    slide_->reclampAll();
}
void CWSlideAxis::setMaximum(double v) {
    if (!slide_ || !std::isfinite(v) || slide_->max_ == v) return;
    slide_->max_ = v;
    slide_->reclampAll();
}
void CWSlideAxis::setRange(double minimum, double maximum) {
    if (!slide_ || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
    if (slide_->min_ == minimum && slide_->max_ == maximum) return;
    slide_->min_ = minimum;
    slide_->max_ = maximum;
    slide_->reclampAll();
}
void CWSlideAxis::setAutoScale(bool on) {
    if (!slide_ || slide_->autoScale_ == on) return;
    slide_->autoScale_ = on;
    slide_->changed();
}
void CWSlideAxis::setMajorTicks(double spacing) {
    const double major = std::isfinite(spacing) ? spacing : 0;
    if (!slide_ || slide_->major_ == major) return;
    slide_->major_ = major;
    slide_->changed();
}
void CWSlideAxis::setMinorTicks(double spacing) {
    const double minor = std::isfinite(spacing) ? spacing : 0;
    if (!slide_ || slide_->minor_ == minor) return;
    slide_->minor_ = minor;
    slide_->changed();
}
void CWSlideAxis::setTicks(double major, double minor) {
    setMajorTicks(major);
    setMinorTicks(minor);
}

// ---- slide ----

CWSlide::CWSlide(QWidget* parent) : QWidget(parent), pointers_(1), slideColor_(0x6D, 0x6D, 0x83) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CWSlide::~CWSlide() = default;

double CWSlide::value() const { return pointers_.front().value; }
void CWSlide::setValue(double v) { setPointerValue(1, v); }

void CWSlide::setPointerIndex(int index) {
    if (index >= 1 && index <= pointerCount()) current_ = index;
}

void CWSlide::setPointerCount(int n) {
    n = std::clamp(n, 1, 64);
    if (size_t(n) == pointers_.size()) return;
    const size_t old = pointers_.size();
    pointers_.resize(size_t(n));
    for (size_t i = old; i < pointers_.size(); ++i) pointers_[i].value = std::min(min_, max_);
    if (current_ > n) current_ = 1;
    changed();
}

void CWSlide::changed() {
    dirty_ = true;
    update();
}

void CWSlide::refresh() {
    if (dirty_) repaint();
}

// A setter that changes nothing asks for no paint.
template <typename T>
void CWSlide::setAndRepaint(T& field, const T& value) {
    if (field == value) return;
    field = value;
    changed();
}

void CWSlide::setSlideColor(const QColor& c) { setAndRepaint(slideColor_, c); }
void CWSlide::setOrientation(Qt::Orientation o) { setAndRepaint(orientation_, o); }
void CWSlide::setInteractive(bool on) {
    interactive_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
void CWSlide::setDragStep(double step) { dragStep_ = (std::isfinite(step) && step > 0) ? step : 0; }
void CWSlide::setReadoutVisible(bool on) { setAndRepaint(readoutVisible_, on); }
void CWSlide::setUnitText(const QString& unit) { setAndRepaint(unitText_, unit); }
void CWSlide::setReadoutFormat(const QString& pattern) { setAndRepaint(readoutFormat_, pattern); }
void CWSlide::setScaleLabelsVisible(bool on) { setAndRepaint(scaleLabels_, on); }

double CWSlide::clampToScale(double v) {
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    if (!std::isfinite(v)) return lo;
    if (autoScale_) {
        if (v < min_) min_ = v;
        if (v > max_) max_ = v;
        return v;
    }
    return std::clamp(v, lo, hi);
}

void CWSlide::setPointerValue(int index, double v) {
    if (index < 1 || index > pointerCount()) return;
    const double lo = min_, hi = max_;
    v = clampToScale(v);
    Pointer& p = pointers_[size_t(index - 1)];
    if (p.value == v) return;
    const bool sameScale = lo == min_ && hi == max_;
    const double old = p.value;
    p.value = v;
    // A value that moves its bar by less than a pixel (a download's progress
    // in small steps) asks for no paint.
    if (!sameScale || !drawnAlike(index, old, v)) changed();
    if (!isEnabled()) return;
    emit pointerValueChanged(index, v);
    if (index == 1) emit valueChanged(v);
}

int CWSlide::barLength(double v) const {
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    const double span = hi - lo;
    const double f = span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0.0;
    return orientation_ == Qt::Horizontal ? int(std::round(paintedBar_.width() * f))
                                          : int(std::round(paintedBar_.height() * f));
}

QString CWSlide::readoutText() const {
    const Pointer& p1 = pointers_.front();
    return p1.readoutOn ? core::formatNumber(p1.value, readoutFormat_) + unitText_ : unitText_.trimmed();
}

bool CWSlide::drawnAlike(int index, double before, double after) const {
    // Only what the last paint drew is known; anything else changed since
    // then has asked for a paint already.
    if (dirty_ || barLength(before) != barLength(after)) return false;
    // The bars are stacked by value: an order that changes may show another colour.
    for (size_t i = 0; i < pointers_.size(); ++i) {
        if (int(i) == index - 1) continue;
        const double w = pointers_[i].value;
        if ((before < w) != (after < w) || (before > w) != (after > w)) return false;
    }
    return !(readoutVisible_ && index == 1 && paintedReadout_ != readoutText());
}

void CWSlide::reclampAll() {
    if (autoScale_) { changed(); return; }
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    for (int i = 1; i <= pointerCount(); ++i) {
        const double v = pointers_[size_t(i - 1)].value;
        if (v < lo || v > hi) setPointerValue(i, std::clamp(v, lo, hi));
    }
    changed();
}

QSize CWSlide::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(240, 40) : QSize(40, 240);
}

namespace {
// Tick positions from lo to hi at a spacing, at most a few hundred.
std::vector<double> tickValues(double lo, double hi, double step) {
    std::vector<double> out;
    if (!(step > 0) || !(hi > lo) || (hi - lo) / step > 400) return out;
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0;; ++i) {
        const double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        out.push_back(v);
    }
    return out;
}

constexpr int kTickLength = 6;
// From a tick's end to the top of its number below a horizontal track.
constexpr int kLabelGap = 3;

// How far the scale's numbers reach above and below their baseline.
struct DigitsInk { int above, below; };
DigitsInk digitsInk(const QFont& f) {
    const QRectF ink = QFontMetricsF(f).tightBoundingRect(QStringLiteral("0123456789.-"));
    return {int(std::ceil(-ink.top())), std::max(0, int(std::ceil(ink.bottom())))};
}
} // namespace

int CWSlide::readoutBreadth(const QFont& f) const {
    if (!readoutVisible_) return 0;
    // Any reading is as tall as a zero; across a vertical track the widest
    // takes a few digits.
    const QString sample = QStringLiteral("0") + unitText_;
    if (orientation_ == Qt::Vertical)
        return int(std::ceil(QFontMetricsF(f).horizontalAdvance(QStringLiteral("0000") + unitText_))) +
               2 * kReadoutInset;
    // The least room in which the letters stand whole as fittedFont places
    // them (their line centred in the room): from the measures, then checked.
    const QFontMetricsF fm(f);
    const QRectF ink = fm.tightBoundingRect(sample);  // about the baseline
    const qreal line = fm.ascent() + fm.descent();
    int h = int(std::ceil(std::max({ink.height(), line - 2 * (fm.ascent() + ink.top()),
                                    2 * (fm.ascent() + ink.bottom()) - line})));
    for (const int most = h + 8; h < most && !controls::textFits(f, sample, QSize(1 << 20, h));) ++h;
    return h + 2 * kReadoutInset;
}

CWSlide::Layout CWSlide::layout() const {
    // The track keeps a visible share of the control's breadth (across the
    // track) whatever the font, and the room its readout needs; the room
    // around it gives way first: the margins, then the labels' spare room,
    // then the labels' size (down to the smallest readable one, the
    // readout's with them), then the labels, then the ticks.
    const bool horiz = orientation_ == Qt::Horizontal;
    const int breadth = horiz ? height() : width();
    const int shareOfBreadth = std::max(4, breadth / 5);
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    const std::vector<double> labelValues = scaleLabels_ ? tickValues(lo, hi, major_) : std::vector<double>{};

    struct Try { int pad; int scale; bool ticks; bool labels; int ends; };
    // The layout of a try, or none when it leaves the track too little room
    // (the last try is taken whatever it leaves).
    auto place = [&](const Try& t, const QFont& labelFont, bool last) -> std::optional<Layout> {
        const int track = breadth - 2 * t.pad - t.scale;
        const int minTrack = std::max(shareOfBreadth, readoutBreadth(labelFont));
        if (track < minTrack && !last) return std::nullopt;
        const int endRoom = std::max(t.ends, t.pad);
        QRect r;
        if (horiz) r = QRect(endRoom, t.pad, width() - 2 * endRoom, track);
        else r = QRect(t.pad, endRoom, track, height() - 2 * endRoom);
        if (r.width() < 1) r.setWidth(1);
        if (r.height() < 1) r.setHeight(1);
        return Layout{r, t.ticks, t.labels, labelFont};
    };

    const QFont design = font();
    const double smallest = design.pointSizeF() > 0 ? controls::smallestReadable(design).pointSizeF() : 0;
    if (!labelValues.empty()) {
        for (double size = std::max(design.pointSizeF(), smallest);; size -= 0.25) {
            QFont lf = design;
            if (smallest > 0) lf.setPointSizeF(std::max(size, smallest));
            const QFontMetrics fm(lf);
            int widestLabel = 0;
            for (double v : labelValues) widestLabel = std::max(widestLabel, fm.horizontalAdvance(core::formatGeneral(v)));
            // Room at the track's ends for the end labels.
            const int ends = horiz ? fm.horizontalAdvance(QStringLiteral("0000")) / 2 : fm.height() / 2;
            // Below a horizontal track, the numbers' own letters (digits,
            // a point and a sign) under the ticks.
            const DigitsInk digits = digitsInk(lf);
            const int labelled = horiz ? kTickLength + kLabelGap - 1 + digits.above + digits.below
                                       : fm.horizontalAdvance(QStringLiteral("00000")) + 8;
            std::vector<Try> tries = {{4, labelled, true, true, ends}, {1, labelled, true, true, ends}};
            if (!horiz) tries.push_back({1, widestLabel + kTickLength + 3, true, true, ends});
            for (const Try& t : tries) {
                const std::optional<Layout> l = place(t, lf, false);
                if (!l) continue;
                // Neighbouring numbers keep a gap between them.
                const int along = horiz ? l->track.width() : l->track.height();
                const double step = labelValues.size() > 1 ? (along - 1) * major_ / (hi - lo) : along;
                if (step >= (horiz ? widestLabel + 3 : fm.ascent())) return *l;
            }
            if (smallest <= 0 || size <= smallest) break;
        }
    }
    // Without numbers: the readout, where there is one, at the smallest
    // readable size at least.
    QFont readoutFont = design;
    if (smallest > 0 && readoutVisible_) readoutFont.setPointSizeF(smallest);
    const int ends = horiz ? QFontMetrics(design).horizontalAdvance(QStringLiteral("0000")) / 2
                           : QFontMetrics(design).height() / 2;
    const Try last[] = {{4, 8, true, false, ends}, {1, 8, true, false, 1}, {1, 0, false, false, 1}};
    for (size_t i = 0; i < std::size(last); ++i)
        if (const std::optional<Layout> l = place(last[i], readoutFont, i + 1 == std::size(last))) {
            Layout out = *l;
            out.labelFont = design;
            return out;
        }
    return Layout{};
}

QRect CWSlide::trackRect() const { return layout().track; }

QRect CWSlide::readoutRoom(const QRect& track) {
    return track.adjusted(kReadoutInset, kReadoutInset, -kReadoutInset, -kReadoutInset);
}

double CWSlide::valueAtPixel(const QPoint& p) const {
    const QRect t = trackRect();
    double f = orientation_ == Qt::Horizontal ? double(p.x() - t.left()) / std::max(1, t.width())
                                              : double(t.bottom() - p.y()) / std::max(1, t.height());
    f = std::clamp(f, 0.0, 1.0);
    double v = min_ + f * (max_ - min_);
    if (dragStep_ > 0) v = min_ + std::round((v - min_) / dragStep_) * dragStep_;
    return v;
}

void CWSlide::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && interactive_ && isEnabled()) {
        dragging_ = true;
        setPointerValue(1, valueAtPixel(e->position().toPoint()));
    }
    e->accept();
}

void CWSlide::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) setPointerValue(1, valueAtPixel(e->position().toPoint()));
    e->accept();
}

void CWSlide::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (dragging_) {
            dragging_ = false;
            setPointerValue(1, valueAtPixel(e->position().toPoint()));
        }
        if (rect().contains(e->position().toPoint()) && isEnabled()) emit clicked();
    }
    e->accept();
}

const CWSlide::ScaleCache& CWSlide::scaleCache() {
    const QColor ink = palette().color(QPalette::WindowText);
    const qreal dpr = devicePixelRatioF();
    ScaleCache& c = scale_;
    if (c.valid && c.size == size() && c.dpr == dpr && c.orientation == orientation_ && c.min == min_ &&
        c.max == max_ && c.major == major_ && c.minor == minor_ && c.labels == scaleLabels_ && c.font == font() &&
        c.ink == ink && c.readout == readoutVisible_ && c.unit == unitText_)
        return c;
    c.size = size();
    c.dpr = dpr;
    c.orientation = orientation_;
    c.min = min_;
    c.max = max_;
    c.major = major_;
    c.minor = minor_;
    c.labels = scaleLabels_;
    c.readout = readoutVisible_;
    c.unit = unitText_;
    c.font = font();
    c.ink = ink;
    c.layout = layout();
    c.valid = true;
    c.pixmap = QPixmap();

    const QRect t = c.layout.track;
    const bool horiz = orientation_ == Qt::Horizontal;
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    const std::vector<double> minors = c.layout.ticks && minor_ > 0 ? tickValues(lo, hi, minor_) : std::vector<double>{};
    const std::vector<double> majors = c.layout.ticks && major_ > 0 ? tickValues(lo, hi, major_) : std::vector<double>{};
    if ((minors.empty() && majors.empty()) || width() < 1 || height() < 1) return c;

    c.pixmap = QPixmap(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))));
    c.pixmap.setDevicePixelRatio(dpr);
    c.pixmap.fill(Qt::transparent);
    QPainter p(&c.pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font());
    const double span = hi - lo;
    auto frac = [&](double v) { return span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0.0; };
    p.setFont(c.layout.labelFont);
    const QFontMetrics fm(c.layout.labelFont);
    const int above = digitsInk(c.layout.labelFont).above;
    p.setPen(QPen(ink, 1));
    auto drawTicks = [&](const std::vector<double>& values, int len, bool labels) {
        for (double v : values) {
            const double f = frac(v);
            if (horiz) {
                const int x = t.left() + int(std::round(f * (t.width() - 1)));
                p.drawLine(x, t.bottom() + 1, x, t.bottom() + len);
                if (labels) {
                    const QString s = core::formatGeneral(v);
                    const int w = fm.horizontalAdvance(s);
                    p.drawText(x - w / 2, t.bottom() + len + kLabelGap + above, s);
                }
            } else {
                const int y = t.bottom() - int(std::round(f * (t.height() - 1)));
                p.drawLine(t.right() + 1, y, t.right() + len, y);
                if (labels) p.drawText(t.right() + len + 3, y + fm.ascent() / 2 - 1, core::formatGeneral(v));
            }
        }
    };
    drawTicks(minors, 3, false);
    drawTicks(majors, kTickLength, c.layout.labels);
    return c;
}

void CWSlide::paintEvent(QPaintEvent*) {
    dirty_ = false;
    const ScaleCache& scale = scaleCache();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect t = scale.layout.track;
    const bool horiz = orientation_ == Qt::Horizontal;
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    const double span = hi - lo;
    auto frac = [&](double v) { return span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0.0; };

    // Track body.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(isEnabled() ? slideColor_ : slideColor_.lighter(130));
    p.drawRect(t.adjusted(0, 0, -1, -1));

    // Pointers as bars from the scale's start, largest first so that smaller
    // (lower) running values stay visible on top of larger ones. Of equal
    // values the higher pointer goes first: pointer k ends the k-th segment
    // of a running total, so an empty segment (a pointer equal to the one
    // before it) must not cover the segment below it.
    std::vector<int> order(pointers_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double va = pointers_[size_t(a)].value, vb = pointers_[size_t(b)].value;
        return va > vb || (va == vb && a > b);
    });
    // The bar inside the track's border; a thin track gives all of itself.
    const int across = horiz ? t.height() : t.width();
    const int inset = across >= 8 ? 2 : across >= 4 ? 1 : 0;
    const QRect inner = t.adjusted(inset, inset, -inset, -inset);
    paintedBar_ = inner;
    for (int i : order) {
        const double f = frac(pointers_[size_t(i)].value);
        QRect bar = inner;
        if (horiz) bar.setWidth(int(std::round(inner.width() * f)));
        else bar.setTop(inner.bottom() - int(std::round(inner.height() * f)) + 1);
        if (bar.width() <= 0 || bar.height() <= 0) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(pointers_[size_t(i)].color);
        p.drawRect(bar);
    }

    // Scale.
    if (!scale.pixmap.isNull()) p.drawPixmap(0, 0, scale.pixmap);

    if (readoutVisible_) {
        const QString s = readoutText();
        paintedReadout_ = s;
        const QRect room = readoutRoom(t);
        // The readout is drawn in the scale's numbers' font, shrunk with
        // them and further where the track is short; a track too small to
        // hold it whole shows none: a readout cut off or over the track's
        // border reads wrong (the chart's interval slide gives its value in
        // its tooltip as well). The layout gives the track the room.
        const QFont rf = controls::fittedFont(scale.layout.labelFont, s, room.size());
        if (controls::textFits(rf, s, room.size())) {
            // The letters centred in the room, whatever the font's line.
            const QRectF ink = QFontMetricsF(rf).tightBoundingRect(s);
            const double x = room.left() + std::floor((room.width() - ink.width()) / 2) - ink.left();
            const double y = room.top() + std::floor((room.height() - ink.height()) / 2) - ink.top();
            p.setPen(Qt::white);
            p.setFont(rf);
            p.drawText(QPointF(x, y), s);
        }
    }
}
