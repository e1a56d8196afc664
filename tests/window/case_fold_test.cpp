// The Stations window's search matched memory names with Qt's case-insensitive comparison;
// the Qt-free fold that does it now gives the same answers over the alphabets it folds.
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "stations/CaseFold.h"

namespace varnox {
namespace {

// Code points that fold differently are gathered as hex text and compared with an empty list, so
// one failing run names each of them instead of stopping at the first.
TEST(CaseFold, EachLetterFoldsAsQtFoldsIt)
{
    std::vector<std::string> differ;
    for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x0000, 0x058F}, {0x1E00, 0x1FFF}})
        for (char32_t c = first; c <= last; ++c)
            if (FoldCase(c) != QChar::toCaseFolded(c))
                differ.push_back(QString::number(c, 16).toStdString());
    EXPECT_EQ(differ, std::vector<std::string>{});
}

TEST(CaseFold, NamesHoldWhatQtFindsInThem)
{
    // Where a letter after an escaped byte is itself a hex digit, it is escaped too (\x64 for d)
    // or the literal is split, as before "enfunk"; otherwise the compiler would read it into the
    // escape.
    const char* const names[] = {
        "Radio \xC3\x96sterreich International", "Polskie Radio \xC5\x81\xC3\xB3\x64\xC5\xBA",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAE \xCE\xA1\xCE\xB1\xCE\xB4\xCE\xB9\xCE\xBF"
        "\xCF\x86\xCF\x89\xCE\xBD\xCE\xAF\xCE\xB1\xCF\x82",                                 // Ελληνική Ραδιοφωνίας
        "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE \xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8",  // Радио России
        "Stra\xC3\x9F" "enfunk", "T\xC3\xBCrkiye'nin Sesi", "R\xC3\xA1\x64i\xC3\xB3 Budapest",
        "\xC4\x90\xC3\xA0i Ti\xE1\xBA\xBFng n\xC3\xB3i Vi\xE1\xBB\x87t Nam", "\xC4\xB0stanbul", "\xC3\xBF\xC3\xA6 \xC2\xB5",
    };
    // The hard pairs are here: a capital sigma sought in a word ending in the final form, a
    // capital mu against the micro sign, and STRASSE against a single sharp s.
    const char* const searches[] = {
        "\xC3\x96STERREICH", "\xC5\x81\xC3\x93\x44\xC5\xB9", "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x89",
        "\xCE\xA6\xCE\xA9\xCE\x9D\xCE\x8A\xCE\x91\xCE\xA3", "\xD1\x80\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8", "STRASSE",
        "STRA\xE1\xBA\x9E", "T\xC3\x9CRKIYE", "r\xC3\x81\x44I\xC3\x93", "\xC4\x91\xC3\x80I TI\xE1\xBA\xBENG", "VI\xE1\xBB\x86T",
        "istanbul", "\xC4\xB1stanbul", "\xC4\xB0", "\xC5\xB8\xC3\x86", "\xCE\x9C", "radio",
    };
    for (const char* name : names)
        for (const char* search : searches) {
            SCOPED_TRACE(std::string(name) + " / " + search);
            // Qt supplies the expected answer for each pair, so searches that must find nothing
            // count as much as hits.
            EXPECT_EQ(HoldsFolded(name, search),
                      QString::fromUtf8(name).contains(QString::fromUtf8(search), Qt::CaseInsensitive));
        }
}

}  // namespace
}  // namespace varnox
