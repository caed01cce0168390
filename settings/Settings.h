#pragma once
#include <QByteArray>

// The program's two remembered choices, section [Vistrall] of Vistrall.ini.
// Values are Windows-1252 bytes: "S\xCD" (SÍ), "NO", "Catal\xE0" (Català), "Castellano".

extern char ValorLlegit[256]; // every read lands here
extern QByteArray LlenguaLlegida; // the language read at start-up

// Reads key into ValorLlegit (at most limit - 1 bytes; def when missing) and returns it.
QByteArray LlegirValor(const QByteArray& key, const QByteArray& def, int limit);
// Sets key to value; a failure to write goes unnoticed.
void EscriureValor(const QByteArray& key, const QByteArray& value);
