#include "about/AboutTexts.h"

#include "settings/BuildSettings.h"

namespace AboutTexts {

QString title() { return QStringLiteral("Parlant de..."); }
QString productName() { return QStringLiteral("Vistrall"); }
QString version() { return QStringLiteral("Versió 1.0 (16-12-2026)"); }

QString webAddress() { return makerWebAddress(); }

// withAddress receives the maker line and the same address that the two hints return.
QString copyright() { return withAddress(QStringLiteral("© 2026 Arnau Vilaverd"), webAddress()); }

QString motto()
{
    return QStringLiteral(
        "Qui mira el món amb calma hi troba bellesa arreu, i qui la comparteix amb els altres "
        "la multiplica.");
}

QString creditsText()
{
    return QStringLiteral(
        "Vistrall és un regal d'Ombrix Programari, fet amb l'ajuda dels alumnes i mestres de "
        "l'Escola Els Til·lers de Vilaclara.");
}

QString brandHint() { return webAddress(); }
QString makerHint() { return webAddress(); }
QString clownHint() { return QStringLiteral("Sóc el Pallasso Pirot :)"); }
QString okCaption() { return QStringLiteral("D'acord"); }

// Each block is broken by hand into lines short enough for the memo's width. Between blocks the
// separator adds an empty line, two rules and another empty line. A final empty entry ends the
// list, so joining it with newlines leaves a trailing newline.
QStringList memoLines()
{
    // A rule of 31 dashes. Each separator holds it twice, one rule per line.
    const QString rule(31, QLatin1Char('-'));
    const QStringList separator{QString(), rule, rule, QString()};
    QStringList m;
    m << QStringLiteral("Una imatge no val mil paraules:")
      << QStringLiteral("val les mil mirades que la")
      << QStringLiteral("faran seva quan la comparteixis.") << QString()
      << QStringLiteral("L'avi Ramon de Can Rovell (1962)");
    // Streaming a QStringList into a QStringList appends its four entries one by one, not one
    // nested item.
    m << separator;
    m << QStringLiteral("Look twice at the ordinary:")
      << QStringLiteral("that is where the small wonders")
      << QStringLiteral("quietly keep their house.") << QString()
      << QStringLiteral("Edwina M. Thistlewood") << QStringLiteral("\"Notes from a Window Seat:")
      << QStringLiteral("Small Essays on Seeing") << QStringLiteral("What Is Already There\"");
    m << separator;
    m << QStringLiteral("El que guardes en un calaix")
      << QStringLiteral("s'oblida aviat; el que regales")
      << QStringLiteral("a un amic et torna un dia") << QStringLiteral("multiplicat per dos.")
      << QString() << QStringLiteral("Rosalia Bosquets i Serra")
      << QStringLiteral("\"Contes de la finestra\"");
    m << separator;
    m << QStringLiteral("Quirvel és el projecte")
      << QStringLiteral("d'accessibilitat d'Ombrix: eines")
      << QStringLiteral("senzilles i gratuïtes perquè") << QStringLiteral("tothom pugui fer servir")
      << QStringLiteral("l'ordinador, vegi, senti o es")
      << QStringLiteral("mogui com pugui. Les fem amb")
      << QStringLiteral("mestres i alumnes de les escoles,")
      << QStringLiteral("les provem a les aules i les")
      << QStringLiteral("millorem amb tot el que ells") << QStringLiteral("ens ensenyen cada dia.");
    m << separator;
    // The same words as the picture ImageInteligencia.
    m << QStringLiteral("La intel·ligència no és") << QStringLiteral("saber-ho tot, sinó saber")
      << QStringLiteral("mirar amb atenció allò") << QStringLiteral("que tens al davant.")
      << QStringLiteral("(Ombrix)");
    m << separator;
    m << QStringLiteral("Quien mira con el corazón")
      << QStringLiteral("ve lo que a otros se les escapa.") << QStringLiteral("(Anónimo)");
    // The closing empty entry gives the joined text its final newline.
    m << QString();
    return m;
}

} // namespace AboutTexts
