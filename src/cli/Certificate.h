#pragma once

#include "Arguments.h"
#include "Json.h"

#include <QImage>
#include <QString>

#include <vector>

namespace zx {

// zentrix-cli certificate: one page per module from the records of apply (by tag, by work
// order, or the last run), as PDF and as self-contained HTML. Prints what it made; returns the
// exit status.
int RunCertificate(const Options& options);

// SW1 and JP6 as the configured ranges need them, drawn from the hardware picture the window is
// built from, scale times its size.
QImage SwitchPicture(int inputRange, int outputRange, int scale);

// The certificate of a module's run record (and the records of the changes that run made to
// it) as HTML; images name the picture "switches.png", or carry it inline.
QString CertificateHtml(const Json& run, const std::vector<Json>& changes, bool inlineImage);

} // namespace zx
