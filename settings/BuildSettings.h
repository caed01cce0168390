#pragma once
#include <QString>

// Settings fixed when the program is built (see VISTRALL_WEB_ADDRESS in CMakeLists.txt).

// The maker's web page, opened by the credits' links.
QString makerWebAddress();

// The same address as a reader would write it: no scheme, no closing slash.
QString makerWebAddressShort();
