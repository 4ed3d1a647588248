/*
 * A small always-on-top tool window that shows a hint text without taking focus. Clicking the text
 * opens a font chooser; the chosen font is stored under the form's section and the key "Font", and
 * it is read back at construction. KeepWindowGeometry keeps the window's placement in the same
 * settings section. Close requests are refused unless mayClose_ is true.
 */
#include "client/windows/hint_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/ini_file.h"
#include "common/platform/dialogs.h"
#include "common/platform/window_geometry.h"

namespace {
constexpr const char *kFontKey = "Font";
}

THintForm::THintForm(IniFile &settings, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), settings_(settings), text_(new QLabel(this))
{
    setObjectName(QLatin1String(kSection));
    setWindowTitle(QStringLiteral("提示窗体"));
    setAttribute(Qt::WA_ShowWithoutActivating);  // hints must not take the focus from the panes
    resize(240, 120);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setCursor(Qt::PointingHandCursor);
    text_->setToolTip(QStringLiteral("单击选择字体"));
    text_->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(text_);
    const QString stored = QString::fromStdString(settings_.ReadString(kSection, kFontKey, ""));
    // An empty or unparsable stored value leaves the default label font in place.
    if (QFont font; !stored.isEmpty() && font.fromString(stored))
        text_->setFont(font);
    KeepWindowGeometry(*this, settings_, kSection);
}

void THintForm::SetHintText(const QString &text)
{
    text_->setText(text);
}

QString THintForm::HintText() const
{
    return text_->text();
}

void THintForm::ChooseTextFont()
{
    QFont font = text_->font();
    if (!AppDialogs().ChooseFont(QStringLiteral("字体"), font))
        return;
    text_->setFont(font);
    // The font is saved only when the dialog is accepted, because a cancel returns earlier.
    settings_.WriteString(kSection, kFontKey, font.toString().toStdString());
}

void THintForm::closeEvent(QCloseEvent *event)
{
    // While mayClose_ is false, a close from the title bar is ignored and the window stays open.
    if (mayClose_)
        event->accept();
    else
        event->ignore();
}

bool THintForm::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on the label opens the font chooser and consumes the event; every
    // other event passes on to the base filter.
    if (watched == text_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ChooseTextFont();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
