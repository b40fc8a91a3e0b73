#pragma once
// The two CSS readers the style sheet parser and the validator share: stepping over a quoted
// string and checking a "url(" value. Both are pure functions of their arguments, so the
// scanner thread and the user-interface thread may call them at once. Positions are 1-based
// indexes of UTF-16 code units into Text.
#include <QStringView>

// Pos stands on an opening Quote; it moves past the Quote that closes the string. A backslash
// lets the character after it through, so an escaped quote (or an escaped backslash before the
// closing one) is read as CSS reads it. False when the text ends first: Pos is then
// Length(Text) + 1 and the caller reports the unterminated string at the opening quote.
bool SkipCssString(QStringView Text, int& Pos, QChar Quote);

// True when Text begins with a valid "url(" value (also "url" and blanks before the "("):
// blanks may follow the "(" and precede the ")", the address is quoted (either quote) or
// unquoted (a backslash lets the next character through). Mode 1 on entry selects the strict
// form, in which blanks around an unquoted address are refused (and two spaces after the "(").
// When valid, EndPos becomes the larger of its old value and the position just after the ")",
// and Mode the same value.
bool CheckCssUrl(QStringView Text, int& EndPos, int& Mode);
