#pragma once

class QApplication;

// Every program's main() calls this once after creating the application:
// Qt's own texts (standard buttons 是/否/取消, dialog labels) in Chinese, and
// the WenQuanYi Micro Hei font for the interface when it is installed.
// Returns false when Qt's Chinese translation could not be loaded; the
// programs then still work, with Qt's English standard texts.
bool SetUpChineseInterface(QApplication &app);
