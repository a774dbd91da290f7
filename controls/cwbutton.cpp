#include "controls/cwbutton.h"
#include "controls/mousecodes.h"
#include "controls/textfit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

QSize CWButton::captionRoom(const QRect& content) const {
    // Its width limits a caption on one line; its letters stand inside the
    // button's room as any caption's do.
    return content.size();
}

using controls::buttonCode;
using controls::shiftCode;

CWButton::CWButton(QWidget* parent)
    : QAbstractButton(parent), onColor_(70, 170, 80), offColor_(214, 214, 210) {
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, &CWButton::onToggled);
}

CWButton::CWButton(const QString& offText, const QString& onText, QWidget* parent)
    : CWButton(parent) {
    setTexts(offText, onText);
}

CWButton::~CWButton() = default;

void CWButton::setValue(bool v) {
    setChecked(v); // toggled() runs onToggled() synchronously when it changes
}

void CWButton::onToggled(bool checked) {
    setText(checked ? onText_ : offText_);
    update();
    emit stateChanged(checked);
    if (isEnabled() && !takenBack_) emit valueChanged(checked);
}

void CWButton::setOnText(const QString& text) {
    onText_ = text;
    if (isChecked()) setText(text);
    update();
}

void CWButton::setOffText(const QString& text) {
    offText_ = text;
    if (!isChecked()) setText(text);
    update();
}

void CWButton::setTexts(const QString& offText, const QString& onText) {
    offText_ = offText;
    onText_ = onText;
    setText(isChecked() ? onText_ : offText_);
    update();
}

void CWButton::setOnImage(const QPixmap& pm) { onImage_ = pm; update(); }
void CWButton::setOffImage(const QPixmap& pm) { offImage_ = pm; update(); }
void CWButton::setImageVisible(bool on) { imageVisible_ = on; update(); }
void CWButton::setCaptionBelowImage(bool on) { captionBelow_ = on; update(); }
void CWButton::setMode(Mode m) { mode_ = m; }
void CWButton::setOnColor(const QColor& c) { onColor_ = c; update(); }
void CWButton::setOffColor(const QColor& c) { offColor_ = c; update(); }

void CWButton::nextCheckState() {
    // A momentary button follows the mouse button, not clicks.
    if (mode_ == Mode::Latch) setChecked(!isChecked());
}

void CWButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept(); // keep the release for mouseUp
        return;
    }
    if (mode_ == Mode::Momentary) {
        setDown(true);
        setValue(true);
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void CWButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const bool over = rect().contains(pos);
    if (e->button() == Qt::LeftButton) {
        if (mode_ == Mode::Momentary) {
            setDown(false);
            // Let go off the button: the press is taken back, and a handler
            // that acts on the release makes nothing, as with a latching one.
            takenBack_ = !over;
            setValue(false);
            takenBack_ = false;
            e->accept();
        } else {
            QAbstractButton::mouseReleaseEvent(e);
        }
    } else {
        e->accept();
    }
    // The value change of this click has run; a handler that disabled the
    // button meanwhile stops the mouse-up as well.
    if (over && isEnabled())
        emit mouseUp(buttonCode(e->button()), shiftCode(e->modifiers()), pos.x(), pos.y());
}

void CWButton::keyPressEvent(QKeyEvent* e) {
    if (mode_ == Mode::Momentary && e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        setDown(true);
        setValue(true);
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void CWButton::keyReleaseEvent(QKeyEvent* e) {
    if (mode_ == Mode::Momentary && e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        setDown(false);
        setValue(false);
        e->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(e);
}

QSize CWButton::sizeHint() const {
    const QFontMetrics fm(font());
    const int w = qMax(fm.horizontalAdvance(offText_), fm.horizontalAdvance(onText_));
    return {w + 16, fm.height() + 12};
}

QSize CWButton::minimumSizeHint() const { return {16, 12}; }

void CWButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool on = isChecked() || isDown();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor face = on ? onColor_ : offColor_;

    // Face: raised while released, sunken and coloured while pressed.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (on) {
        g.setColorAt(0, face.darker(135));
        g.setColorAt(1, face.lighter(105));
    } else {
        g.setColorAt(0, face.lighter(112));
        g.setColorAt(1, face.darker(112));
    }
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);

    // Bevel: light top-left and dark bottom-right when raised, the reverse
    // when sunken; the pixel inside the outline.
    const QRectF in = r.adjusted(1, 1, -1, -1);
    const QColor light(255, 255, 255, 170), dark(0, 0, 0, 110);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on ? dark : light, 1));
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(QPen(on ? light : dark, 1));
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());

    // The caption and the picture keep their place when pressed: the face
    // and the bevel show the state, and the caption keeps its margin.
    const QRect content = textRoom();

    const QPixmap& pm = on ? onImage_ : offImage_;
    const bool picture = imageVisible_ && !pm.isNull();
    QColor textColor = on ? QColor(255, 255, 255) : QColor(20, 20, 20);
    // Disabled: the state's caption colour faded, grey on the raised face and
    // a pale tint on the pressed, coloured one, so that a busy caption such
    // as a power cycle's stays readable.
    if (!isEnabled()) textColor = on ? QColor(225, 235, 225) : QColor(130, 130, 130);
    QRect pictureArea = content;
    if (picture && captionBelow_ && !text().isEmpty()) {
        // One line of caption at the bottom, in a font that fits it whole;
        // the picture above it.
        const QFont f = controls::fittedFont(font(), text(), captionRoom(content));
        const int line = QFontMetrics(f).height();
        const QRect caption(content.left(), content.bottom() + 1 - line, content.width(), line);
        pictureArea.setBottom(caption.top() - 1);
        p.setPen(textColor);
        p.setFont(f);
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter, text());
    }
    if (picture && !pictureArea.isEmpty()) {
        const QSize s = pm.size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
        const QRect ir(QPoint(pictureArea.center().x() - s.width() / 2, pictureArea.center().y() - s.height() / 2), s);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawPixmap(ir, pm);
    }
    if (!(picture && captionBelow_)) {
        p.setPen(textColor);
        p.setFont(font());
        p.drawText(content, Qt::AlignCenter | Qt::TextWordWrap, text());
    }

    if (hasFocus()) {
        p.setPen(QPen(QColor(40, 90, 200), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    }
}
