#pragma once
#include <QString>

// Settings fixed when the program is built (see VISTRALL_WEB_ADDRESS in CMakeLists.txt).

// The maker's web page, opened by the credits' links; empty when the build names none.
QString makerWebAddress();

// The address as a reader would write it: no scheme, no closing slash.
QString addressAsWritten(const QString& address);

// A credit followed by " · " and the address as written; the credit alone without an address.
QString withAddress(const QString& credit, const QString& address);
