#include "app/viewpictures.h"

#include "app/formcontrol.h"
#include "app/mainwindow.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace app {

namespace {

const char* const kCaptions[kViewButtonCount] = {"Meter", "Scope", "Chart", "Outlets", "Data", "Settings", "COM"};

const char kSheetKind[] = "ZBDT view button pictures\n";
const quint32 kByteOrderMark = 0x01020304;

QByteArray sizesLine(const ViewButtonSizes& sizes) {
    QByteArray line;
    for (const QSize& s : sizes) {
        if (!line.isEmpty()) line += ' ';
        line += QByteArray::number(s.width()) + 'x' + QByteArray::number(s.height());
    }
    return line + '\n';
}

QImage emptyFace(QSize size) {
    QImage face(size * kViewPictureScale, QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(kViewPictureScale);
    return face;
}

QImage drawPicture(int kind, const QString& caption, QSize size, bool on) {
    const qreal dpr = kViewPictureScale;
    QImage pm(size * dpr, QImage::Format_ARGB32_Premultiplied);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = on ? QColor(255, 255, 255) : QColor(35, 45, 60);
    const QColor accent = on ? QColor(255, 230, 120) : QColor(200, 90, 20);
    const qreal w = size.width(), h = size.height();
    const qreal iconH = h * 0.58;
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
    QFont f(QStringLiteral("Carlito"));
    f.setPixelSize(qMax(8, int(h * 0.26)));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(0, iconH, w, h - iconH - 1), Qt::AlignHCenter | Qt::AlignVCenter, caption);
    return pm;
}

} // namespace

QString viewButtonCaption(int i) {
    return i >= 0 && i < kViewButtonCount ? QString::fromLatin1(kCaptions[i]) : QString();
}

ViewButtonSizes designViewButtonSizes() {
    // The units the window declares on its design before it builds its
    // controls, and the view buttons' places along the bottom.
    FormControl form(nullptr);
    form.declareUnits(Main::kDesignWidthUnits, Main::kDesignHeightUnits,
                      QSize(qRound(Main::kDesignWidthTwips * Main::kPixelsPerTwip),
                            qRound(Main::kDesignHeightTwips * Main::kPixelsPerTwip)));
    ViewButtonSizes sizes;
    for (int i = 0; i < kViewButtonCount; ++i)
        sizes[size_t(i)] = form.toPixels(QRectF(720.0 * i, 5400, 735, 720)).size();
    return sizes;
}

QImage viewButtonPicture(int i, QSize size, bool on) {
    return drawPicture(i, viewButtonCaption(i), size, on);
}

ViewPictures drawViewPictures(const ViewButtonSizes& sizes) {
    ViewPictures s;
    for (int i = 0; i < kViewButtonCount; ++i) {
        s.off[size_t(i)] = viewButtonPicture(i, sizes[size_t(i)], false);
        s.on[size_t(i)] = viewButtonPicture(i, sizes[size_t(i)], true);
    }
    return s;
}

QByteArray viewSheetBytes(const ViewButtonSizes& sizes) {
    QByteArray out = QByteArray(kSheetKind) + sizesLine(sizes);
    out.append(reinterpret_cast<const char*>(&kByteOrderMark), sizeof kByteOrderMark);
    for (int i = 0; i < kViewButtonCount; ++i)
        for (bool on : {false, true}) {
            const QImage face = viewButtonPicture(i, sizes[size_t(i)], on);
            out.append(reinterpret_cast<const char*>(face.constBits()), face.sizeInBytes());
        }
    return out;
}

std::optional<ViewPictures> readViewSheet(const QString& file, const ViewButtonSizes& sizes) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    if (f.readLine(64) != kSheetKind || f.readLine(256) != sizesLine(sizes)) return std::nullopt;
    quint32 mark = 0;
    if (f.read(reinterpret_cast<char*>(&mark), sizeof mark) != sizeof mark || mark != kByteOrderMark)
        return std::nullopt;
    qint64 expected = f.pos();
    for (const QSize& s : sizes) expected += 2 * qint64(s.width()) * s.height() * kViewPictureScale * kViewPictureScale * 4;
    if (f.size() != expected) return std::nullopt;
    ViewPictures pictures;
    for (int i = 0; i < kViewButtonCount; ++i)
        for (bool on : {false, true}) {
            // Each face is read straight into its own image (its rows lie
            // back to back: four bytes a pixel).
            QImage face = emptyFace(sizes[size_t(i)]);
            if (f.read(reinterpret_cast<char*>(face.bits()), face.sizeInBytes()) != face.sizeInBytes())
                return std::nullopt;
            (on ? pictures.on : pictures.off)[size_t(i)] = std::move(face);
        }
    return pictures;
}

ViewPictures viewPictures(const QString& sheetFile, const ViewButtonSizes& sizes) {
    if (std::optional<ViewPictures> read = readViewSheet(sheetFile, sizes)) return std::move(*read);
    return drawViewPictures(sizes);
}

QString viewSheetName() { return QStringLiteral("ViewButtons.argb"); }

} // namespace app
