#pragma once
// CWNumEdit: the window's numeric editor.
//
// Value within Minimum..Maximum, stepped by Increment (arrows, keys, wheel;
// a page step is PageIncrement). The text is the value in the digit pattern
// of format() (core::formatNumber; "###." shows whole numbers); an empty
// format uses the general number form.
//
// valueChanged(new, previous) runs on every change of Value, whether typed,
// stepped or set by code, but never while the editor is disabled (code that
// sets a value without its handler acting disables the editor first).
// editStarted() tells that the user began to edit (the first key, step or
// wheel turn since the value was last settled). Typed text is taken when the
// user presses Enter or leaves the editor.
//
// Values outside the range are clamped to it, by code as by the user. A
// Minimum above the Maximum (while limits are being changed one at a time)
// leaves the value alone until the two agree again.
//
// Date-time mode (the clock editor): the value is a serial day number (days
// since 30 December 1899, the fraction the time of day, local time) shown as
// "MM/dd/yy hh:mm:ss"; Increment becomes one second and the page step one
// minute, and stepped values land on whole seconds.
#include <QAbstractSpinBox>
#include <QString>

class CWNumEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double increment READ increment WRITE setIncrement)

public:
    explicit CWNumEdit(QWidget* parent = nullptr);
    ~CWNumEdit() override;

    double value() const { return value_; }
    void setValue(double v);

    double minimum() const { return min_; }
    void setMinimum(double v);
    double maximum() const { return max_; }
    void setMaximum(double v);
    void setRange(double minimum, double maximum);
    double increment() const { return inc_; }
    void setIncrement(double v);
    double pageIncrement() const { return pageInc_; }
    void setPageIncrement(double v);

    // Digit pattern of the shown value (for example "###." or "0.00").
    QString format() const { return format_; }
    void setFormat(const QString& pattern);

    bool isDateTimeMode() const { return dateTime_; }
    // Switches the date-time form on or off (sets the step sizes for it).
    void setDateTimeMode(bool on);

    // The text the editor shows for a value.
    QString textForValue(double v) const;
    // The value a text stands for; false when the text is no value.
    bool valueForText(const QString& text, double* v) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Redraws at once (the window's Refresh).
    void refresh() { repaint(); }

    QSize sizeHint() const override;

signals:
    void valueChanged(double newValue, double previousValue);
    void editStarted();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void applyValue(double v, bool fromUser);
    void commitText();
    void showValue();
    void noteEditStart();
    double clamped(double v) const;

    double value_ = 0;
    double min_ = 0, max_ = 100;
    double inc_ = 1, pageInc_ = 10;
    QString format_;
    bool dateTime_ = false;
    bool editing_ = false;
};
