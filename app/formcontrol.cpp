#include "app/formcontrol.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {
bool sameSize(const QSizeF& a, const QSizeF& b) {
    return std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
}
} // namespace

QSize fitFirstSize(QSize design, QSize available, QSize frame) {
    if (design.isEmpty() || available.isEmpty()) return design;
    const double room = std::min(double(available.width() - frame.width()) / design.width(),
                                 double(available.height() - frame.height()) / design.height());
    if (room >= 1.0) return design;
    const double f = std::max(room, 0.1);  // a desktop smaller than any window: still a window
    return QSize(int(std::floor(design.width() * f)), int(std::floor(design.height() * f)));
}

FormControl::FormControl(QWidget* area) : area_(area) {}

void FormControl::declareUnits(double widthUnits, double heightUnits, QSize pixels) {
    const QSize s = pixels.isValid() ? pixels : (area_ ? area_->size() : QSize());
    if (widthUnits > 0 && s.width() > 0) ppuX_ = s.width() / widthUnits;
    if (heightUnits > 0 && s.height() > 0) ppuY_ = s.height() / heightUnits;
}

void FormControl::setUnitSize(QSizeF pixelsPerUnit) {
    if (pixelsPerUnit.width() > 0) ppuX_ = pixelsPerUnit.width();
    if (pixelsPerUnit.height() > 0) ppuY_ = pixelsPerUnit.height();
}

QRect FormControl::toPixels(const QRectF& u) const {
    // Each edge rounded on its own: controls that meet in units meet in
    // pixels, never one over the other.
    const int left = int(std::lround(u.x() * ppuX_));
    const int top = int(std::lround(u.y() * ppuY_));
    return QRect(left, top, int(std::lround((u.x() + u.width()) * ppuX_)) - left,
                 int(std::lround((u.y() + u.height()) * ppuY_)) - top);
}

QRectF FormControl::toUnits(const QRect& p) const {
    return QRectF(p.x() / ppuX_, p.y() / ppuY_, p.width() / ppuX_, p.height() / ppuY_);
}

void FormControl::remember(QWidget* w, const QRectF& units) const {
    for (auto it = lastSet_.begin(); it != lastSet_.end();) {
        if (!it->first) it = lastSet_.erase(it);
        else if (it->first == w) it = lastSet_.erase(it);
        else ++it;
    }
    lastSet_.append({QPointer<QWidget>(w), units});
}

void FormControl::place(QWidget* w, double left, double top, double width, double height) const {
    place(w, QRectF(left, top, width, height));
}

void FormControl::place(QWidget* w, const QRectF& units) const {
    if (!w) return;
    w->setGeometry(toPixels(units));
    remember(w, units);
}

QRectF FormControl::unitGeometry(const QWidget* w) const {
    if (!w) return QRectF();
    // The exact value last set, as long as the control still stands where
    // that value put it; otherwise what the control shows now.
    // Each of the four is judged on its own, so a control that refused one
    // (a fixed height) keeps the exact values of the others.
    const QRect g = w->geometry();
    const QRectF now = toUnits(g);
    for (const auto& p : lastSet_) {
        if (p.first != w) continue;
        const QRect want = toPixels(p.second);
        // A size counts as kept whether its edges or the size itself were
        // rounded (a banner keeps its picture's own pixel size).
        const bool sameWidth = want.width() == g.width() || std::lround(p.second.width() * ppuX_) == g.width();
        const bool sameHeight = want.height() == g.height() || std::lround(p.second.height() * ppuY_) == g.height();
        return QRectF(want.x() == g.x() ? p.second.x() : now.x(),
                      want.y() == g.y() ? p.second.y() : now.y(),
                      sameWidth ? p.second.width() : now.width(),
                      sameHeight ? p.second.height() : now.height());
    }
    return now;
}

QSizeF FormControl::innerSizeUnits() const {
    if (!area_) return QSizeF();
    return QSizeF(area_->width() / ppuX_, area_->height() / ppuY_);
}

void FormControl::setControls(const QList<QWidget*>& controls) {
    explicit_.clear();
    for (QWidget* w : controls) explicit_.append(QPointer<QWidget>(w));
    useExplicit_ = true;
}

void FormControl::setBanners(QWidget* left, QWidget* right) {
    bannerLeft_ = left;
    bannerRight_ = right;
}

QList<QWidget*> FormControl::controlsInOrder() const {
    QList<QWidget*> out;
    if (useExplicit_) {
        for (const auto& p : explicit_)
            if (p) out.append(p.data());
        return out;
    }
    if (!area_) return out;
    for (QObject* o : area_->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (w->objectName().contains(QLatin1String("Menu"), Qt::CaseSensitive)) continue;
        out.append(w);
    }
    return out;
}

void FormControl::captureLayout() {
    records_.clear();
    for (QWidget* w : controlsInOrder()) {
        const QRectF g = unitGeometry(w);
        // The right banner is recorded at its own height, not below the left one.
        const double drop = w == bannerRight_ ? rightBannerDrop_ : 0.0;
        records_.append(Record{QPointer<QWidget>(w), g.x(), g.y() - drop, g.width(), g.height()});
    }
    saved_ = innerSizeUnits();
}

void FormControl::recordNewControls() {
    QList<Record> out;
    for (QWidget* w : controlsInOrder()) {
        const auto old = std::find_if(records_.cbegin(), records_.cend(), [w](const Record& r) { return r.widget == w; });
        if (old != records_.cend()) {
            out.append(*old);
        } else {
            const QRectF g = unitGeometry(w);
            out.append(Record{QPointer<QWidget>(w), g.x(), g.y(), g.width(), g.height()});
        }
    }
    records_ = out;
}

bool FormControl::scaleControls() {
    if (!(saved_.width() > 0 && saved_.height() > 0)) return false;
    const QSizeF now = innerSizeUnits();
    // A collapsed area (some window systems report 0 while minimised) would
    // squash every control to nothing and lose the layout for good.
    if (!(now.width() > 0 && now.height() > 0)) return false;
    ratioX_ = now.width() / saved_.width();
    ratioY_ = now.height() / saved_.height();
    const double W = now.width();
    // The banners' new places: moved, not resized; the right one against the
    // right edge, and below the left one where the window is too narrow for
    // the two side by side.
    const auto bannerPlace = [&](const Record& r) {
        const QRectF cur = unitGeometry(r.widget.data());
        const double left = r.widget == bannerRight_ ? W - (W * 0.02 + cur.width()) : r.left * ratioX_;
        return QRectF(left, r.top * ratioY_, cur.width(), cur.height());
    };
    QRectF leftBanner;
    for (const Record& r : records_)
        if (r.widget && r.widget == bannerLeft_) leftBanner = bannerPlace(r);
    for (const Record& r : records_) {
        QWidget* w = r.widget.data();
        if (!w) continue;
        if (w == bannerLeft_ || w == bannerRight_) {
            QRectF g = bannerPlace(r);
            if (w == bannerRight_) {
                rightBannerDrop_ = g.intersects(leftBanner) ? leftBanner.bottom() - g.top() : 0.0;
                g.translate(0, rightBannerDrop_);
            }
            // The picture's own size in pixels, however its edges round.
            w->setGeometry(QRect(toPixels(g).topLeft(), w->size()));
            remember(w, g);
        } else {
            place(w, QRectF(r.left * ratioX_, r.top * ratioY_, r.width * ratioX_,
                            r.height * ratioY_));
        }
    }
    return true;
}

void FormControl::scaleFrom(const QList<QWidget*>& controls, QSizeF from) {
    const QSizeF now = innerSizeUnits();
    if (!(from.width() > 0 && from.height() > 0 && now.width() > 0 && now.height() > 0)) return;
    const double rx = now.width() / from.width();
    const double ry = now.height() / from.height();
    for (QWidget* w : controls) {
        if (!w) continue;
        const QRectF r = unitGeometry(w);
        place(w, QRectF(r.x() * rx, r.y() * ry, r.width() * rx, r.height() * ry));
    }
}

void FormControl::scaleControlsSafe() noexcept {
    try {
        scaleControls();
    } catch (...) {
    }
}

bool FormControl::handleResize(Qt::WindowStates state) {
    if (state & Qt::WindowMinimized) {
        lastState_ = 1;
        return false;
    }
    lastState_ = (state & Qt::WindowMaximized) ? 2 : 0;
    const QSizeF now = innerSizeUnits();
    if (!(now.width() > 0 && now.height() > 0)) return false;
    if (!(saved_.width() > 0 && saved_.height() > 0)) return false;
    if (sameSize(now, saved_)) return false;
    if (!scaleControls()) return false;
    captureLayout();
    return true;
}

} // namespace app
