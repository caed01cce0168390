#pragma once
#include <QString>
#include <QStringList>

// The about box's texts, all in one place. Catalan, whatever the interface language.
namespace AboutTexts {
QString title(); // window caption
QString productName(); // ProductName
QString version(); // Version: version number and release date
QString copyright(); // Copyright: the maker and the web address
QString motto(); // Comments at start: one sentence of 99 characters
QString creditsText(); // Comments later: the brand and the school that helped
QString brandHint(); // ProductName's hint: the brand's web address
QString makerHint(); // Copyright's hint: the maker's web address
QString clownHint(); // ImagePallassoPirot's hint
QString okCaption(); // OKButton
QStringList memoLines(); // Memo1, line by line
QString webAddress(); // the maker's web page, opened by both links
} // namespace AboutTexts
