// Files and documents the technician chooses: the desktop's own dialogs and viewer, on every
// system.
#include "UserPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace zx {

QString SystemUserPrompts::FileToOpen(QWidget* parent, const QString& caption,
                                      const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString SystemUserPrompts::FileToSave(QWidget* parent, const QString& caption,
                                      const QString& filter) {
    // Never confirms an overwrite: the file is written only where none is (the writer refuses).
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool SystemUserPrompts::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace zx
