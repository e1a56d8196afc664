/*
 * Turns typed text into a number: the locale's separator becomes a dot, anything but digits and
 * one dot is refused, and the C locale converts the rest.
 */
#include "window/FrequencyInput.h"

#include <cmath>

namespace varnox {

std::optional<double> ParseKhzInput(const QString& text, const QLocale& locale)
{
    QString plain = text.trimmed();
    const QString separator = locale.decimalPoint();
    if (separator != QStringLiteral("."))
        plain.replace(separator, QStringLiteral("."));
    // With a decimal comma, "1.234,5" has become "1.234.5" and is refused.
    if (plain.isEmpty() || plain.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    for (const QChar c : plain)
        if (!c.isDigit() && c != QLatin1Char('.'))
            return std::nullopt;
    bool ok = false;
    const double kHz = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(kHz))
        return std::nullopt;
    return kHz;
}

}  // namespace varnox
