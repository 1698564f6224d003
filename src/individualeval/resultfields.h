#pragma once

#include <QValidator>

namespace tz::individualeval {

// What a year-6 field lets be typed: the text must be reachable key by key under the field's rules
// (see acceptsGlobalKey / acceptsPartialKey), so a value pasted or typed at the caret's start cannot
// slip past them.
class ResultValidator : public QValidator {
public:
    enum class Kind { Global, Partial };
    ResultValidator(Kind kind, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    Kind m_kind;
};

} // namespace tz::individualeval
