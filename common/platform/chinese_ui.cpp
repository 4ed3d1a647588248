/*
 * Sets the application font to WenQuanYi Micro Hei when it is installed, then installs Qt's
 * Chinese translation; the translator is owned by app and is deleted at once when it cannot load.
 */
#include "common/platform/chinese_ui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

bool SetUpChineseInterface(QApplication &app)
{
    const QString chineseFont = "WenQuanYi Micro Hei";
    if (QFontDatabase::families().contains(chineseFont)) {
        QFont font = QApplication::font();
        font.setFamilies({chineseFont});
        QApplication::setFont(font);
    }
    auto *translator = new QTranslator(&app);
    if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
