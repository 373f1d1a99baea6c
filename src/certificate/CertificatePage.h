#pragma once

#include "Json.h"

#include <filesystem>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QString>

#include <string>
#include <vector>

namespace zx {

// One certificate's work: the run record of a module (apply, verify or check) and the records
// of the changes that run made to it.
struct CertificateWork {
    Json Run;
    std::vector<Json> Changes;
};

// The certificate's number: the same for the same work, whenever and wherever it is made again,
// and another for every other module and run ("ZX-3F2A9C1B7E").
std::string CertificateNumber(const Json& run);

// The file name of a module's certificate, without its extension: its tag, or its port in
// brackets where it has none (which no tag can give), then its number. Characters a file name
// cannot hold are written as %XX, so that no two tags meet on one name.
std::string CertificateFileName(const Json& run);

// The language a certificate is written in: English, or a language whose translation of the
// whole page is there. Words and numbers, dates and times follow it together.
QLocale CertificateLocale();

struct CertificateModel;

// The certificate as HTML: the laboratory, the verdict, the item and its configuration as asked
// for, as found and as left, the results with their uncertainties, the reference's
// traceability, the switches, the calibration of every range, the changes made, the statements
// and who performed and authorised it. The picture is named "switches.png", or carried inline.
QString CertificateHtml(const CertificateModel& model, bool inlineImage);
// The same, drawn on one A4 page of PDF with its fonts embedded.
QByteArray CertificatePdf(const CertificateModel& model);

// SW1 and JP6 as the configured ranges need them, drawn from the hardware picture the window is
// built from, scale times its size.
QImage SwitchPicture(int inputRange, int outputRange, int scale);

} // namespace zx
