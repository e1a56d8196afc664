// A frequency the user types in kHz: the locale's decimal separator or a dot.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace varnox {

// "7050", "7050,5" (where the locale writes a comma), "9410.0", blanks around allowed. No
// grouping, no exponent, no sign; nothing for anything else.
std::optional<double> ParseKhzInput(const QString& text, const QLocale& locale);

}  // namespace varnox
