#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace testsupport {

// Runs a program to its end; returns its standard output (and exit code through status).
QByteArray run(const QString& program, const QStringList& args, int* status = nullptr,
               const QByteArray& input = {}, int timeoutMs = 30000);

// A fresh empty folder that lives until the test program ends.
QString tempDir();

} // namespace testsupport
