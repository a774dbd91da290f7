#pragma once
// A line edit's validator that takes only the printable characters of
// Windows-1252 (the unit's code page, core::inCp1252): anything else, a
// control character (C0, DEL, C1) included, typed, pasted or dropped, is
// refused whole and the text stays as it was. Such characters are each one
// UTF-16 unit, so a line edit's maximum length then counts characters.
#include <QValidator>

namespace controls {

class Cp1252Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace controls
