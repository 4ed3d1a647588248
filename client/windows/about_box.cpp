/*
 * Draws the about dialog and the splash window in code rather than from picture files; both use
 * PaintMark for the round badge. TAboutBox stacks the mark, program name, edition and version
 * above an OK button and fixes its size. TStartingTitleForm paints a gradient, the mark, the title
 * lines and a loading message in paintEvent. ShowNow places the splash window and forces it on
 * screen, so it stays visible while startup continues outside the event loop.
 */
#include "client/windows/about_box.h"
#include "client/core/product.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The program's mark: a white "A" on a round badge.
void PaintMark(QPainter &painter, const QRectF &box)
{
    // save and restore hand the caller's painter back with its pen, brush, font and hints
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is half the box width, so a square box reaches the outer colour exactly at the
    // circle's edge.
    QRadialGradient badge(box.center(), box.width() / 2);
    badge.setColorAt(0, QColor(255, 196, 64));
    badge.setColorAt(1, QColor(214, 96, 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge);
    painter.drawEllipse(box);
    QFont font = painter.font();
    font.setBold(true);
    // The letter is sized to the box height: a 60-pixel box gives int(37.2) = 37 pixels.
    font.setPixelSize(static_cast<int>(box.height() * 0.62));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("A"));
    painter.restore();
}

}  // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于"));
    auto *mark = new QLabel(this);
    QPixmap picture(64, 64);
    // A transparent fill keeps the corners outside the circle showing the dialog background.
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before setPixmap, so the drawing on the pixmap is complete
        // when the label takes it.
        QPainter painter(&picture);
        // A 60-pixel box at offset 2 leaves a 2-pixel margin inside the 64-pixel picture for the
        // antialiased edge.
        PaintMark(painter, QRectF(2, 2, 60, 60));
    }
    mark->setPixmap(picture);
    mark->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QString::fromUtf8(kProductTitle), this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto *edition = new QLabel(QString::fromUtf8(kProgramEdition), this);
    edition->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(QStringLiteral("版本 ") + QString::fromUtf8(kProgramVersion), this);
    version->setAlignment(Qt::AlignCenter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 12);
    layout->setSpacing(8);
    layout->addWidget(mark);
    layout->addWidget(name);
    layout->addWidget(edition);
    layout->addWidget(version);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The dialog is at least 300 pixels wide, its height comes from the layout, and the user
    // cannot resize it.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

TStartingTitleForm::TStartingTitleForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("StartingTitleForm"));
    setFixedSize(kWidth, kHeight);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TStartingTitleForm::ShowNow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window's centre is put on the centre of the usable screen area. For example, an area
        // centred at (960, 540) gives a top-left corner of (960-152, 540-98) = (808, 442).
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    show();
    raise();
    // repaint paints synchronously instead of waiting for the event loop.
    repaint();
    // Pending window and paint events are handled, but user input stays queued, so clicks and keys
    // are not acted on before the main window exists.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TStartingTitleForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(16, 44, 104));
    sky.setColorAt(1, QColor(40, 120, 168));
    painter.fillRect(rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // The rectangle is shrunk by one pixel because a 1-pixel rectangle outline extends one pixel
    // past the given size; without this the right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    PaintMark(painter, QRectF(16, 18, 56, 56));

    QFont title = font();
    title.setBold(true);
    title.setPixelSize(15);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // The text box runs from x 82 to kWidth-10, and word wrap lets a long title take a second line
    // within its 38-pixel height.
    painter.drawText(QRect(82, 18, kWidth - 92, 38), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     QStringLiteral("(GB) ") + QString::fromUtf8(kProductTitle) + QLatin1Char(' ') +
                         QString::fromUtf8(kProgramVersion));
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(QColor(200, 224, 255));
    painter.drawText(QRect(82, 56, kWidth - 92, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("for(GB)win95,win98,win2000,winNT"));

    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // A faint divider separates the title area from the loading message below it.
    painter.drawLine(16, 120, kWidth - 16, 120);
    QFont loading = font();
    loading.setPixelSize(13);
    painter.setFont(loading);
    painter.setPen(Qt::white);
    painter.drawText(QRect(16, 140, kWidth - 32, 30), Qt::AlignCenter, QStringLiteral("系统载入中..."));
}
