#include "controls/textfit.h"
#include "controls/cwbutton.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace controls {

namespace {

constexpr double kStep = 0.25;
constexpr int kCacheLimit = 4096;

int flagsFor(bool wrap) { return Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0); }

// The font's widest digit, so that a text measured with it in place of every
// digit fits whatever digits it shows.
QChar widestDigit(const QFont& font) {
    static QHash<QString, QChar> known;
    const QString key = font.key();
    const auto it = known.constFind(key);
    if (it != known.constEnd()) return *it;
    const QFontMetricsF fm(font);
    QChar widest = QLatin1Char('0');
    qreal most = -1;
    for (char c = '0'; c <= '9'; ++c) {
        const qreal a = fm.horizontalAdvance(QLatin1Char(c));
        if (a > most) { most = a; widest = QLatin1Char(c); }
    }
    known.insert(key, widest);
    return widest;
}

QString shapeOf(const QString& text) {
    QString s = text;
    for (QChar& c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = QLatin1Char('0');
    return s;
}

struct Key {
    QString font, shape;
    int w, h;
    bool wrap;
    int vertical;
    bool operator==(const Key& o) const {
        return w == o.w && h == o.h && wrap == o.wrap && vertical == o.vertical && shape == o.shape &&
               font == o.font;
    }
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.font, k.shape, k.w, k.h, k.wrap, k.vertical);
}

bool atAnEdge(Qt::Alignment vertical) { return vertical & (Qt::AlignTop | Qt::AlignBottom); }

bool usesPixels(const QFont& f) { return f.pointSizeF() <= 0 && f.pixelSize() > 0; }

QFont withSize(const QFont& design, double size) {
    QFont f = design;
    if (usesPixels(design)) f.setPixelSize(std::max(1, int(size)));
    else f.setPointSizeF(size);
    return f;
}

double sizeOf(const QFont& f) { return usesPixels(f) ? f.pixelSize() : f.pointSizeF(); }

// The largest size in [smallest, design] (steps of `step` down from the
// design) at which `fits` holds; `smallest` when none does.
template <class Fits>
double largestFitting(double design, double smallest, double step, Fits fits) {
    if (design <= smallest || fits(design)) return design;
    // Sizes are design - k * step, k = 1 .. n; fits() holds from some k on.
    const int n = int(std::floor((design - smallest) / step));
    int lo = 1, hi = n, found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fits(design - mid * step)) { found = mid; hi = mid - 1; }
        else lo = mid + 1;
    }
    return found < 0 ? smallest : design - found * step;
}

QLineEdit* editFieldOf(const QWidget* w) {
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

QRect lineEditRoom(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    r = r.marginsRemoved(e->textMargins());
    // The edit's own margins (two pixels across, one down) and the pixel it
    // keeps for its cursor: a text wider than that scrolls.
    return r.adjusted(2, 1, -3, -1);
}

} // namespace

bool readable(const QFont& font) {
    return QFontMetricsF(font).capHeight() >= kSmallestCapHeight - 1e-6;
}

QFont smallestReadable(const QFont& design) {
    static QHash<QString, double> known;  // by the font without its size
    QFont probe = design;
    probe.setPointSizeF(12);
    const QString key = probe.key() + (usesPixels(design) ? QStringLiteral("/px") : QStringLiteral("/pt"));
    const auto it = known.constFind(key);
    if (it != known.constEnd()) return withSize(design, *it);
    // Capitals grow with the size: start from the size that one measure at
    // a middle size gives, then step to the exact edge (a font's metrics are
    // made anew for each size, so a climb from the smallest is slow).
    const double step = usesPixels(design) ? 1.0 : kStep;
    const double middle = usesPixels(design) ? 16.0 : 12.0;
    const double capAtMiddle = QFontMetricsF(withSize(design, middle)).capHeight();
    double size = capAtMiddle > 0 ? std::ceil(kSmallestCapHeight * middle / capAtMiddle / step) * step : step;
    size = std::clamp(size, step, 200.0);
    while (size < 200 && !readable(withSize(design, size))) size += step;
    while (size > step && readable(withSize(design, size - step))) size -= step;
    known.insert(key, size);
    return withSize(design, size);
}

bool textFits(const QFont& font, const QString& text, QSize room, bool wrap, Qt::Alignment vertical) {
    if (room.width() <= 0 || room.height() <= 0) return text.isEmpty();
    const QFontMetricsF fm(font);
    const QRectF need = fm.boundingRect(QRectF(0, 0, room.width(), 1e6), flagsFor(wrap), text);
    if (need.width() > room.width() + 1e-6) return false;
    // A path (a word holding a slash) is never broken over two lines, as Qt
    // would break it after a slash or a hyphen: it must fit a line whole.
    if (wrap && text.contains(QLatin1Char('/'))) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
            if (word.contains(QLatin1Char('/')) && fm.horizontalAdvance(word) > room.width() + 1e-6) return false;
    }
    if (atAnEdge(vertical)) {
        // A label's document sets its lines a whole number of pixels apart.
        const int lines = std::max(1, int(std::lround((need.height() - fm.height()) / fm.lineSpacing())) + 1);
        return (lines - 1) * std::ceil(fm.lineSpacing()) + fm.ascent() + fm.descent() <= room.height() + 1e-6;
    }
    // Across, the lines stand centred in the room; what must stay inside it
    // is their ink, not the font's whole line height (its leading and the
    // room for accents above capitals may pass the edges, as they do at the
    // design size).
    const int lines = std::max(1, int(std::lround((need.height() - fm.height()) / fm.lineSpacing())) + 1);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRectF ink = fm.tightBoundingRect(flat);  // about the baseline
    const qreal block = (lines - 1) * fm.lineSpacing() + fm.ascent() + fm.descent();
    const qreal top = (room.height() - block) / 2;
    const qreal inkTop = top + fm.ascent() + ink.top();
    const qreal inkBottom = top + (lines - 1) * fm.lineSpacing() + fm.ascent() + ink.bottom();
    return inkTop >= -1e-6 && inkBottom <= room.height() + 1e-6;
}

QFont fittedFont(const QFont& design, const QString& text, QSize room, bool wrap, Qt::Alignment vertical) {
    if (text.isEmpty() || room.width() <= 0 || room.height() <= 0) return design;
    static QHash<Key, double> sizes;
    vertical &= Qt::AlignVertical_Mask;
    const Key key{design.key(), shapeOf(text), room.width(), room.height(), wrap, int(vertical)};
    const auto it = sizes.constFind(key);
    const bool pixels = usesPixels(design);
    if (it != sizes.constEnd()) return withSize(design, *it);

    QString measured = key.shape;
    measured.replace(QLatin1Char('0'), widestDigit(design));
    // Never below the smallest readable size, a design font smaller than
    // that included.
    const double smallest = sizeOf(smallestReadable(design));
    const double designSize = std::max(sizeOf(design), smallest);
    const double size = largestFitting(designSize, smallest, pixels ? 1.0 : kStep,
                                       [&](double s) { return textFits(withSize(design, s), measured, room, wrap, vertical); });
    if (sizes.size() >= kCacheLimit) sizes.clear();
    sizes.insert(key, size);
    return withSize(design, size);
}

QString shownText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        return rich ? QString() : l->text();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->displayText().isEmpty() ? e->placeholderText() : e->displayText();
    if (auto* e = editFieldOf(w)) return e->displayText();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<const CWButton*>(w)) return b->text();
    return {};
}

QRect textRoom(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        QRect r = l->contentsRect();
        const int m = l->margin();
        r.adjust(m, m, -m, -m);
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0) indent = QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            const Qt::Alignment a = l->alignment();
            if (a & Qt::AlignLeft) r.setLeft(r.left() + indent);
            else if (a & Qt::AlignRight) r.setRight(r.right() - indent);
            if (a & Qt::AlignTop) r.setTop(r.top() + indent);
            else if (a & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
        }
        return r;
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return lineEditRoom(e);
    if (auto* e = editFieldOf(w)) return lineEditRoom(e).translated(e->pos());
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        opt.currentText = c->currentText();
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return r.adjusted(1, 0, -1, 0);
    }
    if (auto* b = qobject_cast<const CWButton*>(w)) return b->textRoom();
    return {};
}

Qt::Alignment verticalPlace(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const Qt::Alignment v = l->alignment() & Qt::AlignVertical_Mask;
        if (v == Qt::AlignTop || v == Qt::AlignBottom) return v;
    }
    return Qt::AlignVCenter;
}

bool wrapsText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->wordWrap();
    // A caption below a picture stands on one line.
    if (auto* b = qobject_cast<const CWButton*>(w)) return !b->captionOnOneLine();
    return false;
}

namespace {

// One watcher for every control: it keeps each one's design font and sets
// the fitted one before the control paints.
class Fitter : public QObject {
public:
    static Fitter& instance() {
        static Fitter* f = new Fitter;  // lives as long as the program
        return *f;
    }

    void add(QWidget* w) {
        if (entries_.contains(w)) return;
        QWidget* painter = w;
        if (qobject_cast<QAbstractSpinBox*>(w)) {
            painter = editFieldOf(w);
            if (!painter) return;
        } else if (!qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) &&
                   !qobject_cast<QComboBox*>(w) && !qobject_cast<CWButton*>(w)) {
            return;
        }
        entries_.insert(w, Entry{w->font(), sizeOf(w->font()), painter});
        owners_.insert(painter, w);
        w->installEventFilter(this);
        if (painter != w) painter->installEventFilter(this);
        connect(w, &QObject::destroyed, this, [this, w, painter] {
            entries_.remove(w);
            owners_.remove(painter);
            for (QList<QWidget*>& g : groups_) g.removeAll(w);
        });
        w->update();
    }

    void group(const QList<QWidget*>& members) {
        const int id = int(groups_.size());
        QList<QWidget*> kept;
        for (QWidget* w : members) {
            add(w);
            const auto it = entries_.find(w);
            if (it == entries_.end() || it->group >= 0) continue;
            it->group = id;
            kept << w;
        }
        groups_.append(kept);
        for (QWidget* w : kept) w->update();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            if (QWidget* owner = owners_.value(static_cast<QWidget*>(o))) fit(owner);
        } else if (e->type() == QEvent::FontChange && !applying_) {
            const auto it = entries_.find(static_cast<QWidget*>(o));
            if (it != entries_.end()) {
                // Set by code: the control's new design font.
                QWidget* w = it.key();
                it->design = w->font();
                it->applied = sizeOf(it->design);
                w->update();
            }
        }
        return false;
    }

private:
    struct Entry {
        QFont design;
        double applied;  // the size last set (the design's until a fit)
        QWidget* painter;
        int group = -1;  // index in groups_, or none
    };

    double fittedSize(QWidget* w, const Entry& e) const {
        return sizeOf(fittedFont(e.design, shownText(w), textRoom(w).size(), wrapsText(w), verticalPlace(w)));
    }

    void apply(QWidget* w, Entry& e, double size) {
        if (size == e.applied) return;
        e.applied = size;
        applying_ = true;
        w->setFont(withSize(e.design, size));
        applying_ = false;
    }

    // A control alone takes the size its own text needs; the controls of a
    // group take the smallest size one of its shown members needs, each in
    // its own design font.
    void fit(QWidget* w) {
        const auto it = entries_.find(w);
        if (it == entries_.end()) return;
        if (it->group < 0) {
            apply(w, *it, fittedSize(w, *it));
            return;
        }
        const QList<QWidget*>& members = groups_.at(it->group);
        double size = fittedSize(w, *it);
        for (QWidget* m : members) {
            if (m == w || m->isHidden() || shownText(m).isEmpty()) continue;
            size = std::min(size, fittedSize(m, entries_[m]));
        }
        for (QWidget* m : members) apply(m, entries_[m], size);
    }

    QHash<QWidget*, Entry> entries_;
    QList<QList<QWidget*>> groups_;
    QHash<QWidget*, QWidget*> owners_;  // the widget that paints -> the control
    bool applying_ = false;
};

} // namespace

void keepTextInside(QWidget* w) {
    if (w) Fitter::instance().add(w);
}

void keepTextsAlike(const QList<QWidget*>& group) {
    Fitter::instance().group(group);
}

} // namespace controls
