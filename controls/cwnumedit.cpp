/*
 * A numeric editor on QAbstractSpinBox that keeps one value held inside the minimum and maximum
 * and shows it as formatted text. Values reach applyValue from code (setValue, limit changes),
 * from committed text (commitText on editingFinished), from arrow steps (stepBy) and from page
 * keys. applyValue clamps the value, redraws the text and emits valueChanged only when the value
 * differs. The editing_ flag makes editStarted fire once per edit, and it is cleared when code
 * sets a value or focus leaves. In date-time mode the value is a day count whose fraction is the
 * time of day.
 */
#include "controls/cwnumedit.h"

#include "controls/serialday.h"
#include "core/numfmt.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QWheelEvent>
#include <cmath>

namespace {
const QString kDateTimeFormat = QStringLiteral("MM/dd/yy hh:mm:ss");
// One second as a fraction of a day, because a date-time value counts days.
constexpr double kSecond = 1.0 / 86400.0;
} // namespace

CWNumEdit::CWNumEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(false);
    // editingFinished comes on Enter or loss of focus, so typed text becomes the value only then.
    connect(this, &QAbstractSpinBox::editingFinished, this, &CWNumEdit::commitText);
    // textEdited fires only for user typing and not for setText, so showValue's own rewrites never
    // start an edit.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { noteEditStart(); });
    showValue();
}

CWNumEdit::~CWNumEdit() = default;

double CWNumEdit::clamped(double v) const {
    // With inverted limits, std::clamp would be undefined, so no clamping takes place.
    if (min_ <= max_) return std::clamp(v, min_, max_);
    return v; // limits in transition: leave the value alone
}

void CWNumEdit::applyValue(double v, bool fromUser) {
    if (!std::isfinite(v)) {
        showValue();
        return;
    }
    v = clamped(v);
    // A value set by code settles the edit, so the next keystroke emits editStarted again.
    if (!fromUser) editing_ = false;
    // An unchanged value still redraws, so typed "5.0" that parses to the current 5 is shown again
    // in the format.
    if (v == value_) {
        showValue();
        return;
    }
    const double previous = value_;
    value_ = v;
    showValue();
    // When the editor is disabled, the value is stored and shown, but no handler hears of it.
    if (isEnabled()) emit valueChanged(v, previous);
}

void CWNumEdit::setValue(double v) { applyValue(v, false); }

void CWNumEdit::setMinimum(double v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    // The value is reclamped only when it now lies outside limits that are in order.
    if (min_ <= max_ && (value_ < min_ || value_ > max_)) applyValue(clamped(value_), false);
    update();
}

void CWNumEdit::setMaximum(double v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    if (min_ <= max_ && (value_ < min_ || value_ > max_)) applyValue(clamped(value_), false);
    update();
}

void CWNumEdit::setRange(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
    min_ = minimum;
    max_ = maximum;
    if (min_ <= max_ && (value_ < min_ || value_ > max_)) applyValue(clamped(value_), false);
    update();
}

void CWNumEdit::setIncrement(double v) {
    if (std::isfinite(v) && v > 0) inc_ = v;
}

void CWNumEdit::setPageIncrement(double v) {
    if (std::isfinite(v) && v > 0) pageInc_ = v;
}

void CWNumEdit::setFormat(const QString& pattern) {
    format_ = pattern;
    showValue();
}

void CWNumEdit::setDateTimeMode(bool on) {
    dateTime_ = on;
    if (on) {
        inc_ = kSecond;
        pageInc_ = 60 * kSecond;
        setAlignment(Qt::AlignCenter);
    }
    showValue();
}

QString CWNumEdit::textForValue(double v) const {
    if (dateTime_) return controls::formatSerialDay(v, kDateTimeFormat);
    QString s = format_.isEmpty() ? core::formatGeneral(v) : core::formatNumber(v, format_);
    // A pattern without required digits ("###.") writes zero as nothing.
    bool digit = false;
    for (QChar c : s) if (c.isDigit()) { digit = true; break; }
    if (!digit) s = QStringLiteral("0");
    return s;
}

bool CWNumEdit::valueForText(const QString& text, double* v) const {
    const QString t = text.trimmed();
    if (dateTime_) {
        static const QRegularExpression re(QStringLiteral(
            R"(^(\d{1,2})\D(\d{1,2})\D(\d{2}|\d{4})\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
        const auto m = re.match(t);
        if (!m.hasMatch()) return false;
        int year = m.captured(3).toInt();
        // A two-digit year is taken as 20yy, so "24" becomes 2024.
        if (m.captured(3).size() == 2) year += 2000;
        const QDate d(year, m.captured(1).toInt(), m.captured(2).toInt());
        const QTime tm(m.captured(4).toInt(), m.captured(5).toInt(),
                       m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!d.isValid() || !tm.isValid()) return false;
        // A local time the clocks skip when they go forward does not exist:
        // refused as an impossible date is.
        const QDateTime local(d, tm);
        // QDateTime shifts a skipped local time to another hour, so a round-trip mismatch reveals
        // it.
        if (!local.isValid() || local.date() != d || local.time() != tm) return false;
        *v = controls::serialDay(d, tm);
        return true;
    }
    if (t.isEmpty()) return false;
    QString s = t;
    const QChar dec = core::numLocale().decimal;
    // With a comma as the decimal mark, "3,5" becomes "3.5", and a typed '.' is also kept as a
    // point.
    if (dec != QLatin1Char('.')) s.replace(dec, QLatin1Char('.'));
    // Only plain decimals pass, so "5." and ".5" are accepted but exponents and group separators
    // are not. Parsing with the C locale then ignores the user's locale.
    static const QRegularExpression num(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
    if (!num.match(s).hasMatch()) return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

QValidator::State CWNumEdit::validate(QString& input, int&) const {
    double v = 0;
    if (valueForText(input, &v)) return QValidator::Acceptable;
    const QChar dec = core::numLocale().decimal;
    for (QChar c : input) {
        // Characters that can start a value leave partial text such as "-" or "12/" as
        // Intermediate. Any other character is refused outright.
        if (c.isDigit() || c == dec || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
            c.isSpace() || (dateTime_ && (c == QLatin1Char('/') || c == QLatin1Char(':'))))
            continue;
        return QValidator::Invalid;
    }
    return QValidator::Intermediate;
}

void CWNumEdit::fixup(QString& input) const {
    double v = 0;
    // Text that does not parse is replaced by the current value's text.
    if (!valueForText(input, &v)) input = textForValue(value_);
}

void CWNumEdit::noteEditStart() {
    if (editing_) return;
    editing_ = true;
    if (isEnabled()) emit editStarted();
}

void CWNumEdit::commitText() {
    double v = 0;
    if (valueForText(lineEdit()->text(), &v)) applyValue(v, true);
    else showValue();
}

void CWNumEdit::showValue() {
    const QString s = textForValue(value_);
    if (lineEdit()->text() != s) lineEdit()->setText(s);
}

void CWNumEdit::stepBy(int steps) {
    if (steps == 0) return;
    noteEditStart();
    // Take typed but unconfirmed text first, so the step starts from it.
    double base = value_;
    double typed = 0;
    const QString shown = lineEdit()->text();
    // Unconfirmed text counts only if it differs from the shown value and parses. For example,
    // with value 10 and "12" typed, one step up gives 13.
    if (shown != textForValue(value_) && valueForText(shown, &typed)) base = clamped(typed);
    double v = base + steps * inc_;
    // Rounds to whole seconds. Half a second after a time (value·86400 ending in .5) goes to the
    // next second.
    if (dateTime_) v = std::round(v * 86400.0) / 86400.0;
    applyValue(v, true);
}

CWNumEdit::StepEnabled CWNumEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    // Without clamping, every step is allowed while the limits are inverted.
    if (min_ > max_) return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (value_ < max_) e |= StepUpEnabled;
    if (value_ > min_) e |= StepDownEnabled;
    return e;
}

void CWNumEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
        noteEditStart();
        // Unlike stepBy, a page step starts from the settled value and ignores any typed text.
        double v = value_ + (e->key() == Qt::Key_PageUp ? pageInc_ : -pageInc_);
        if (dateTime_) v = std::round(v * 86400.0) / 86400.0;
        applyValue(v, true);
        e->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(e);
}

// The base class turns wheel turns into stepBy calls, which note the edit start.
void CWNumEdit::wheelEvent(QWheelEvent* e) { QAbstractSpinBox::wheelEvent(e); }

void CWNumEdit::focusOutEvent(QFocusEvent* e) {
    QAbstractSpinBox::focusOutEvent(e); // emits editingFinished, which commits
    // This runs after the commit, so the next edit emits editStarted again.
    editing_ = false;
}

QSize CWNumEdit::sizeHint() const {
    const QFontMetrics fm(font());
    const QString sample = dateTime_ ? QStringLiteral("00/00/00 00:00:00") : QStringLiteral("00000.00");
    QSize s = QAbstractSpinBox::sizeHint();
    // The width comes from a sample text of the mode's form. The base class's width is replaced,
    // and its height is kept.
    s.setWidth(fm.horizontalAdvance(sample) + 40);
    return s;
}
