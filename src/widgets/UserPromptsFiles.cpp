// Files and documents the technician chooses, and the reasons they give: the desktop's own
// dialogs and viewer, on every system.
#include "UserPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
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

QString SystemUserPrompts::Reason(QWidget* parent, const QString& caption, const QString& text,
                                  const QStringList& usual) {
    bool ok = false;
    // The usual reasons to choose from, and room to type another; nothing chosen is no reason.
    const QString chosen =
        QInputDialog::getItem(parent, caption, text, usual, -1, true, &ok).trimmed();
    return ok ? chosen : QString();
}

} // namespace zx
