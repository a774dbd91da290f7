#pragma once
// A line edit's validator that takes only characters Windows-1252 has a code
// for (the unit's code page): anything else, typed, pasted or dropped, is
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
