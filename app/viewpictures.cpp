/*
 * Draws the view buttons' pictures with QPainter. viewButtonPicture hands any index to
 * drawPicture, which allocates a transparent ARGB image as wide as the button and 58 % of its
 * height, scaled by the pixel ratio. It draws one line drawing in it: white with a yellow accent
 * when on, dark with an orange accent when off. Indexes 0 to 5 pick the meter, scope, chart,
 * outlet, data and settings drawings; every other index, 6 included, draws the COM plug.
 */
#include "app/viewpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace app {

namespace {

// Indexed like drawPicture's kinds, from 0 Meter through 6 COM.
const char* const kCaptions[kViewButtonCount] = {"Meter", "Scope", "Chart", "Outlets", "Data", "Settings", "COM"};

QImage drawPicture(int kind, QSize size, bool on, qreal dpr) {
    // The drawing above the caption: the upper 58 % of the button.
    const qreal w = size.width(), h = size.height();
    const qreal iconH = h * 0.58;
    // The image holds device pixels and carries the ratio, so all drawing below uses logical
    // units. For example, a 100 by 60 button at ratio 2 gives iconH 34.8 and a 200 by 70 image
    // (69.6 rounded).
    QImage pm(QSizeF(w * dpr, iconH * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = on ? QColor(255, 255, 255) : QColor(35, 45, 60);
    const QColor accent = on ? QColor(255, 230, 120) : QColor(200, 90, 20);
    // The drawing box spans the middle 56 % of the width, from 8 % of the height down to the
    // picture's bottom: x 22 to 78 and y 4.8 to 34.8 for that 100 by 60 button.
    const QRectF box(w * 0.22, h * 0.08, w * 0.56, iconH - h * 0.08);
    QPen pen(ink, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    switch (kind) {
    case 0: {  // multimeter: a dial with its needle
        const QRectF arc(box.left(), box.top() + 2, box.width(), box.width());
        // Qt angles are sixteenths of a degree, counterclockwise from three o'clock, so the dial
        // is the upper arc from 20° to 160°.
        p.drawArc(arc, 20 * 16, 140 * 16);
        const QPointF hub(arc.center().x(), box.bottom());
        p.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hub, QPointF(hub.x() + box.width() * 0.28, box.top() + 4));
        p.setPen(pen);
        p.setBrush(ink);
        p.drawEllipse(hub, 1.6, 1.6);
        break;
    }
    case 1: {  // scope: a wave on a screen
        p.drawRoundedRect(box, 2, 2);
        QPainterPath wave;
        // Forty-one points spread over the box, less 2 px on each side, trace 1.5 sine periods
        // with an amplitude of 32 % of the box height; y subtracts, so the wave starts by rising.
        for (int i = 0; i <= 40; ++i) {
            const qreal x = box.left() + 2 + (box.width() - 4) * i / 40.0;
            const qreal y = c.y() - (box.height() * 0.32) * std::sin(i / 40.0 * 2 * M_PI * 1.5);
            if (i == 0) wave.moveTo(x, y);
            else wave.lineTo(x, y);
        }
        p.setPen(QPen(accent, 1.4));
        p.drawPath(wave);
        break;
    }
    case 2: {  // live chart: axes and a trace
        p.drawLine(box.bottomLeft(), box.topLeft());
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.setPen(QPen(accent, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF pts[] = {{box.left() + 2, box.bottom() - 3}, {box.left() + box.width() * 0.3, c.y()},
                               {box.left() + box.width() * 0.55, box.bottom() - box.height() * 0.35},
                               {box.right() - 1, box.top() + 2}};
        p.drawPolyline(pts, 4);
        break;
    }
    case 3: {  // outlets: a socket face
        // The socket face is a square with the box's height as its side, centred on the box.
        const QRectF face(c.x() - box.height() * 0.5, box.top(), box.height(), box.height());
        p.drawRoundedRect(face, 3, 3);
        p.setBrush(ink);
        p.drawRect(QRectF(face.left() + face.width() * 0.25, face.top() + face.height() * 0.2, 1.6,
                          face.height() * 0.3));
        p.drawRect(QRectF(face.right() - face.width() * 0.25 - 1.6, face.top() + face.height() * 0.2, 1.6,
                          face.height() * 0.3));
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(c.x(), face.bottom() - face.height() * 0.24), 1.8, 1.8);
        break;
    }
    case 4: {  // logged data: stacked records
        const qreal rw = box.width() * 0.7, rh = box.height() * 0.22;
        for (int i = 0; i < 3; ++i) {
            // Three ellipses, each 1.25 of their heights below the last and the top one filled,
            // with two side lines joining them into a stack.
            const QRectF disc(c.x() - rw / 2, box.top() + i * rh * 1.25, rw, rh);
            p.setBrush(i == 0 ? accent : Qt::NoBrush);
            p.drawEllipse(disc);
        }
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(c.x() - rw / 2, box.top() + rh / 2), QPointF(c.x() - rw / 2, box.top() + rh * 3));
        p.drawLine(QPointF(c.x() + rw / 2, box.top() + rh / 2), QPointF(c.x() + rw / 2, box.top() + rh * 3));
        break;
    }
    case 5: {  // settings: a gear
        const qreal r = box.height() * 0.42;
        QPainterPath gear;
        // Sixteen vertices 22.5° apart alternate between full and 74 % radius, giving eight teeth.
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * 2 * M_PI / 16;
            const qreal rr = (i % 2 == 0) ? r : r * 0.74;
            const QPointF q(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
            if (i == 0) gear.moveTo(q);
            else gear.lineTo(q);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.setPen(QPen(accent, 1.4));
        p.drawEllipse(c, r * 0.3, r * 0.3);
        break;
    }
    // Any kind outside 0 to 5 lands here.
    default: {  // COM setup: a cable plug
        const QRectF plug(c.x() - box.width() * 0.3, c.y() - box.height() * 0.25, box.width() * 0.42,
                          box.height() * 0.5);
        p.drawRoundedRect(plug, 2, 2);
        p.drawLine(QPointF(plug.right(), plug.top() + plug.height() * 0.3),
                   QPointF(plug.right() + box.width() * 0.16, plug.top() + plug.height() * 0.3));
        p.drawLine(QPointF(plug.right(), plug.bottom() - plug.height() * 0.3),
                   QPointF(plug.right() + box.width() * 0.16, plug.bottom() - plug.height() * 0.3));
        p.setPen(QPen(accent, 1.4));
        p.drawLine(QPointF(plug.left(), c.y()), QPointF(box.left() - 2, c.y()));
        break;
    }
    }
    return pm;
}

} // namespace

QString viewButtonCaption(int i) {
    // An out-of-range index gives an empty caption.
    return i >= 0 && i < kViewButtonCount ? QString::fromLatin1(kCaptions[i]) : QString();
}

QImage viewButtonPicture(int i, QSize size, bool on, qreal devicePixelRatio) {
    return drawPicture(i, size, on, devicePixelRatio);
}

} // namespace app
