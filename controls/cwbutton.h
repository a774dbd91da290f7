#pragma once
// CWButton: the window's two-state button.
//
// Value is true while the button is pressed (latched down). OnText is the
// caption while pressed, OffText while released; the caption follows Value.
// Optional state pictures (OnImage / OffImage) are drawn when ImageVisible:
// behind the caption, or above it with CaptionBelowImage, where the caption
// takes one line at the bottom and the picture the rest. A caption too wide
// for the button is drawn in a smaller font until it fits whole
// (controls/textfit.h).
//
// valueChanged(bool) runs synchronously on every change of Value, whether by a
// click or by setValue(), but never while the button is disabled: code that
// wants to set Value or texts without its handler acting disables the button
// first and enables it afterwards. stateChanged(bool) is the same change
// without that rule (for displays that must always follow Value).
//
// mouseUp(button, shift, x, y) follows every mouse release over an enabled
// button (button 1 left, 2 right, 4 middle; shift bits 1 Shift, 2 Ctrl,
// 4 Alt), after the Value change of that click. A right click does not
// change Value.
//
// Mode Latch (the default): a left click toggles Value. Mode Momentary:
// Value is true while the left button is held down and false on release; let
// go off the button, Value goes false without valueChanged (the press is
// taken back, as a latching button's is).
// There is no exclusive grouping: view buttons release each other in code.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class CWButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY stateChanged)
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(bool imageVisible READ imageVisible WRITE setImageVisible)

public:
    enum class Mode { Latch, Momentary };

    explicit CWButton(QWidget* parent = nullptr);
    CWButton(const QString& offText, const QString& onText, QWidget* parent = nullptr);
    ~CWButton() override;

    bool value() const { return isChecked(); }
    // Sets Value; when it changes, the caption follows and valueChanged runs
    // before this returns (unless the button is disabled).
    void setValue(bool v);

    QString onText() const { return onText_; }
    void setOnText(const QString& text);
    QString offText() const { return offText_; }
    void setOffText(const QString& text);
    // Sets both captions at once.
    void setTexts(const QString& offText, const QString& onText);

    QPixmap onImage() const { return onImage_; }
    void setOnImage(const QPixmap& pm);
    QPixmap offImage() const { return offImage_; }
    void setOffImage(const QPixmap& pm);
    bool imageVisible() const { return imageVisible_; }
    void setImageVisible(bool on);

    bool captionBelowImage() const { return captionBelow_; }
    void setCaptionBelowImage(bool on);

    Mode mode() const { return mode_; }
    void setMode(Mode m);

    // Colours of the pressed and released faces (defaults: a green pressed
    // face and a grey released one).
    QColor onColor() const { return onColor_; }
    void setOnColor(const QColor& c);
    QColor offColor() const { return offColor_; }
    void setOffColor(const QColor& c);

    // Redraws at once (the window's Refresh).
    void refresh() { repaint(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether the caption stands on one line below the picture.
    bool captionOnOneLine() const { return captionBelow_ && imageVisible_ && !offImage_.isNull(); }
    // The face inside the frame (the outline and the bevel just inside it,
    // a pixel each), pressed or not.
    QRect insideFrame() const { return rect().adjusted(2, 2, -2, -2); }
    // Where the caption is drawn (wrapped at its blanks), the picture too:
    // a pixel inside the frame all round, in either state, so that no letter
    // touches the bevel.
    QRect textRoom() const { return insideFrame().adjusted(1, 1, -1, -1); }
    // The room of a caption below the picture: one line as wide as
    // `content`, its letters inside it.
    QSize captionRoom(const QRect& content) const;

signals:
    // Every change of Value while the button is enabled.
    void valueChanged(bool value);
    // Every change of Value, enabled or not.
    void stateChanged(bool value);
    // A mouse button was released over the (enabled) button.
    void mouseUp(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void nextCheckState() override;

private:
    void onToggled(bool checked);

    QString onText_, offText_;
    QPixmap onImage_, offImage_;
    bool imageVisible_ = false;
    bool captionBelow_ = false;
    Mode mode_ = Mode::Latch;
    QColor onColor_, offColor_;
    bool takenBack_ = false;  // a momentary press let go off the button
};
