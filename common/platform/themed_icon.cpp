#include "common/platform/themed_icon.h"

QIcon ThemedIcon(const char *name)
{
    // Without a theme of the desktop's, Qt looks up no themed icon at all.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    else if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const QString plain = QString::fromLatin1(name);
    for (const QString &candidate : {plain, plain + QStringLiteral("-symbolic")}) {
        QIcon icon = QIcon::fromTheme(candidate);
        if (!icon.isNull())
            return icon;
    }
    return QIcon();
}
