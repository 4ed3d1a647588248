/*
 * A dialog web browser: the address box feeds Navigate, which sends one page request through the
 * window's QNetworkAccessManager, and PageReplyFinished decodes the reply into a PageView, a
 * QTextBrowser that fetches pictures on demand through the same manager. Each page shown is added
 * to the history file, which is re-read first so other windows' entries survive. Pages are saved
 * from the bytes already held; link targets are streamed into a file by a separate request, one at
 * a time. Outcomes go to the status line and the PageFinished and DownloadFinished signals.
 */
#include "client/windows/web_browse_form.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include "client/windows/text_file.h"
#include "common/encoding.h"
#include "common/ini_file.h"
#include "common/platform/dialogs.h"
#include "common/platform/themed_icon.h"
#include "common/platform/window_geometry.h"

namespace {

const QString kBrowserCaption = QStringLiteral("WEB浏览器");
const QByteArray kUserAgent = "Mozilla/5.0 (compatible; AMBL2000)";
constexpr const char *kTooLarge = "tooLarge";  // reply property: stopped for its size

QNetworkRequest MakeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Only these schemes are ever requested; others, such as mailto:, are refused by AddressToUrl,
// picture loading and link downloads alike.
bool IsFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

QString CharsetOf(const QString &contentType)
{
    for (const QString &part : contentType.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        // For `text/html; charset="GBK"` the text after the eight characters of "charset=" is
        // taken and its quotes stripped, giving GBK; only the key is matched case-insensitively.
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            return p.mid(8).remove(QLatin1Char('"')).trimmed();
    }
    return QString();
}

// Chinese pages that say GB2312 often hold GBK characters; GB18030 reads all.
QByteArray DecoderName(const QString &charset)
{
    const QString lower = charset.toLower();
    if (lower == QLatin1String("gb2312") || lower == QLatin1String("gbk") || lower == QLatin1String("x-gbk"))
        return "GB18030";
    return charset.toLatin1();
}

// Page text: the charset the server names, else the one the page names,
// else UTF-8 when valid, else GBK.
QString DecodePage(const QByteArray &bytes, const QString &contentType, bool html)
{
    const QString charset = CharsetOf(contentType);
    if (!charset.isEmpty()) {
        // A charset Qt does not know gives an invalid decoder, and the search falls through to the
        // next source instead of failing.
        QStringDecoder decoder(DecoderName(charset).constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    if (html) {
        // decoderForHtml answers UTF-8 when the page declares nothing, so a UTF-8 answer is left
        // to the last step, which can still fall back when the bytes are not valid UTF-8.
        QStringDecoder fromPage = QStringDecoder::decoderForHtml(bytes);
        const QString name = QString::fromLatin1(fromPage.name());
        if (fromPage.isValid() && name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
            QStringDecoder decoder(DecoderName(name).constData());
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
    }
    return QString::fromStdString(DecodeLegacyText(bytes.toStdString()));
}

void ShowError(const QString &text)
{
    AppDialogs().Inform(MessageKind::Error, kBrowserCaption, text);
}

// Asks where to save a page or link target; empty when the user cancels.
std::string ChooseTarget(const QUrl &url)
{
    const QString name = url.fileName().isEmpty() ? QStringLiteral("index.html") : url.fileName();
    return AppDialogs().ChooseFileToSave(QStringLiteral("下载"), name, QStringLiteral("所有文件 (*)")).toStdString();
}

}  // namespace

// PageView -------------------------------------------------------------------

PageView::PageView(QNetworkAccessManager &network, QWidget *parent) : QTextBrowser(parent), network_(network)
{
    // The view does not follow links itself; the form's anchorClicked handler decides what a click
    // does.
    setOpenLinks(false);
}

void PageView::StartPage(const QUrl &base)
{
    // Aborting the old page's picture requests makes them finish with an error, so none of them
    // adds a picture to the new page; the caches are emptied so the new page fetches its own.
    StopImages();
    base_ = base;
    images_.clear();
    requested_.clear();
    document()->setBaseUrl(base);
}

void PageView::StopImages()
{
    for (const auto &reply : replies_) {
        if (reply)
            reply->abort();
    }
    replies_.clear();
}

QVariant PageView::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QUrl url = base_.resolved(name);
    const auto it = images_.constFind(url);
    if (it != images_.constEnd())
        return *it;
    // Each URL is requested at most once per page and no more than kMaxImages per page; until the
    // reply arrives the view gets no image.
    if (IsFetchable(url) && !requested_.contains(url) && requested_.size() < kMaxImages)
        FetchImage(url, name);
    return QVariant();
}

void PageView::FetchImage(const QUrl &url, const QUrl &name)
{
    requested_.insert(url);
    QNetworkReply *reply = network_.get(MakeRequest(url));
    replies_.append(reply);
    // The size check runs in the reply's own context as data arrives, cutting off an oversized
    // picture early; its finished handler then sees an error and drops it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, name] {
        reply->deleteLater();
        replies_.removeAll(reply);
        if (reply->error() != QNetworkReply::NoError)
            return;  // a missing picture leaves its placeholder, as browsers do
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull())
            return;
        images_.insert(url, image);
        // The picture is registered both under the name the page used and under its resolved URL
        // so either lookup finds it; marking the whole document dirty then forces a relayout at
        // the picture's real size.
        document()->addResource(QTextDocument::ImageResource, name, image);
        document()->addResource(QTextDocument::ImageResource, url, image);
        document()->markContentsDirty(0, document()->characterCount());
        viewport()->update();
    });
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is built for each event and deleted after exec returns, since exec blocks until the
    // menu closes.
    QMenu *menu = createStandardContextMenu(event->pos());
    const QString link = anchorAt(event->pos());
    if (!link.isEmpty()) {
        const QUrl target = base_.resolved(QUrl(link));
        menu->addSeparator();
        menu->addAction(QStringLiteral("下载链接目标..."), this,
                        [this, target] { emit DownloadLinkRequested(target); });
    }
    menu->exec(event->globalPos());
    delete menu;
}

// TWebBrowseForm -----------------------------------------------------------

TWebBrowseForm::TWebBrowseForm(IniFile &settings, const std::string &historyFile, QWidget *parent)
    : QDialog(parent), settings_(settings), history_(historyFile), network_(new QNetworkAccessManager(this)),
      view_(new PageView(*network_, this)), address_(new QComboBox(this)), status_(new QLabel(this))
{
    setObjectName(QLatin1String(kSection));
    setWindowTitle(kBrowserCaption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    resize(760, 560);
    BuildLayout();
    // A read failure is only reported in the status line; Load has already emptied the list, so
    // the browser opens with no history.
    if (!history_.Load())
        SetStatus(QStringLiteral("无法读取地址记录 ") + QString::fromStdString(historyFile) + QStringLiteral("：") +
                  QString::fromLocal8Bit(std::strerror(errno)));
    for (const auto &entry : history_.Entries())
        address_->addItem(QString::fromStdString(entry));
    // Adding the first item makes it current, so the address field is cleared afterward to start
    // empty.
    address_->setCurrentText(QString());
    KeepWindowGeometry(*this, settings_, kSection);
}

// Replies still running are dropped without their handlers: a closing
// window reports nothing, and an unfinished download leaves no file.
TWebBrowseForm::~TWebBrowseForm()
{
    for (const QPointer<QNetworkReply> &reply : {pageReply_, downloadReply_}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
    }
    view_->StopImages();
}

void TWebBrowseForm::BuildLayout()
{
    auto *exit = new QAction(ThemedIcon("application-exit"), QStringLiteral("退出(&X)"), this);
    auto *stop = new QAction(ThemedIcon("process-stop"), QStringLiteral("停止(&S)"), this);
    auto *download = new QAction(ThemedIcon("document-save"), QStringLiteral("下载(&D)..."), this);
    auto *navigate = new QAction(ThemedIcon("go-jump"), QStringLiteral("转到(&G)"), this);
    auto *search = new QAction(ThemedIcon("edit-find"), QStringLiteral("搜索(&F)..."), this);
    stop->setShortcut(Qt::Key_Escape);
    search->setShortcut(QKeySequence::Find);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(stop, &QAction::triggered, this, &TWebBrowseForm::Stop);
    connect(download, &QAction::triggered, this, &TWebBrowseForm::DownloadPage);
    connect(navigate, &QAction::triggered, this, [this] { Navigate(address_->currentText()); });
    connect(search, &QAction::triggered, this, &TWebBrowseForm::Search);

    auto *menus = new QMenuBar(this);
    QMenu *file = menus->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(download);
    file->addSeparator();
    file->addAction(exit);
    QMenu *go = menus->addMenu(QStringLiteral("浏览(&B)"));
    go->addAction(navigate);
    go->addAction(stop);
    go->addAction(search);

    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->setIconSize(QSize(16, 16));
    for (QAction *a : {exit, stop, download, navigate, search})
        tools->addAction(a);

    address_->setEditable(true);
    // NoInsert keeps typed text out of the list; addresses are added only by RememberAddress once
    // a page has loaded.
    address_->setInsertPolicy(QComboBox::NoInsert);
    address_->setMaxVisibleItems(20);
    address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(address_->lineEdit(), &QLineEdit::returnPressed, this, [this] { Navigate(address_->currentText()); });
    connect(address_, &QComboBox::activated, this, [this](int index) { Navigate(address_->itemText(index)); });
    auto *addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(4, 0, 4, 0);
    addressRow->addWidget(new QLabel(QStringLiteral("地址："), this));
    addressRow->addWidget(address_, 1);

    connect(view_, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QUrl target = url_.resolved(link);
        // A link that is only a fragment, such as "#top", scrolls within the page with no request;
        // every other link, relative ones included, is resolved against the current page and
        // loaded.
        if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment())
            view_->scrollToAnchor(link.fragment());
        else
            Navigate(target.toString());
    });
    connect(view_, &QTextBrowser::highlighted, this,
            [this](const QUrl &link) { SetStatus(link.isEmpty() ? QString() : url_.resolved(link).toString()); });
    connect(view_, &PageView::DownloadLinkRequested, this, &TWebBrowseForm::DownloadLink);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(2);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addLayout(addressRow);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
}

QUrl TWebBrowseForm::AddressToUrl(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl();
    // fromUserInput turns "example.com" into an http URL and an existing local path into a file
    // URL; URLs with other schemes are refused.
    QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid() || !IsFetchable(url))
        return QUrl();
    return url;
}

void TWebBrowseForm::Navigate(const QString &address)
{
    const QUrl url = AddressToUrl(address);
    if (url.isEmpty()) {
        SetStatus(QStringLiteral("无法识别的地址：") + address);
        emit PageFinished(false);
        return;
    }
    // Aborting the previous request makes its finished handler run with a cancel error; since that
    // handler compares pageReply_ before clearing it, a late finish cannot clear the new request.
    Stop();
    address_->setCurrentText(url.toString());
    QNetworkReply *reply = network_->get(MakeRequest(url));
    pageReply_ = reply;
    // The reply is marked before it is aborted so PageReplyFinished can tell a size stop from the
    // user's Stop.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { PageReplyFinished(reply); });
    SetStatus(QStringLiteral("正在打开 ") + url.toString() + QStringLiteral(" ..."));
}

void TWebBrowseForm::Stop()
{
    view_->StopImages();
    if (pageReply_)
        pageReply_->abort();
}

void TWebBrowseForm::PageReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (pageReply_ == reply)
        pageReply_.clear();
    // The size mark is checked before the error code, because an oversized page also ends with the
    // cancel error.
    if (reply->property(kTooLarge).toBool()) {
        SetStatus(QStringLiteral("文件太大，不能显示"));
        emit PageFinished(false);
        if (AppDialogs().Ask(MessageKind::Question, kBrowserCaption,
                             QStringLiteral("这个文件太大，不能显示。要把它保存到磁盘吗？"),
                             DialogButton::Yes | DialogButton::No) == DialogButton::Yes)
            DownloadLink(reply->url());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            SetStatus(QStringLiteral("已停止"));
        else
            SetStatus(QStringLiteral("无法打开 ") + reply->url().toString() + QStringLiteral("：") +
                      reply->errorString());
        emit PageFinished(false);
        return;
    }
    // The reply's URL is the address after any redirects, so relative links and the history use
    // the final address.
    url_ = reply->url();
    // The raw bytes are kept so DownloadPage saves exactly what was received rather than the
    // displayed text.
    pageBytes_ = reply->readAll();
    ShowPage(pageBytes_, reply->header(QNetworkRequest::ContentTypeHeader).toString());
    RememberAddress(url_);
    if (url_.hasFragment())
        view_->scrollToAnchor(url_.fragment());
    emit PageFinished(true);
}

void TWebBrowseForm::ShowPage(const QByteArray &bytes, const QString &contentType)
{
    // Without a Content-Type header the type is guessed from the file name and the bytes;
    // otherwise parameters are cut off, so "Text/HTML; charset=gbk" gives text/html.
    const QString mime = contentType.isEmpty()
        ? QMimeDatabase().mimeTypeForFileNameAndData(url_.fileName(), bytes).name()
        : contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    // StartPage must come before the content is set, because setting HTML starts picture lookups
    // through loadResource, and they must resolve against the new page.
    view_->StartPage(url_);
    view_->clear();
    if (mime == QLatin1String("text/html") || mime == QLatin1String("application/xhtml+xml")) {
        view_->setHtml(DecodePage(bytes, contentType, true));
    } else if (mime.startsWith(QLatin1String("text/"))) {
        view_->setPlainText(DecodePage(bytes, contentType, false));
    } else if (const QImage image = QImage::fromData(bytes);
               mime.startsWith(QLatin1String("image/")) && !image.isNull()) {
        view_->document()->addResource(QTextDocument::ImageResource, url_, image);
        view_->setHtml(QStringLiteral("<img src=\"%1\">").arg(url_.toString().toHtmlEscaped()));
    } else {
        view_->setPlainText(QStringLiteral("这个文件不是网页（%1，%2 字节），可以用“下载”把它保存到磁盘。")
                                .arg(mime)
                                .arg(bytes.size()));
    }
    // The title comes from the HTML title element; plain text and pictures have none and leave the
    // bare caption.
    const QString title = view_->documentTitle().trimmed();
    setWindowTitle(title.isEmpty() ? kBrowserCaption : kBrowserCaption + QStringLiteral(" - ") + title);
    SetStatus(QStringLiteral("完成"));
}

// Other browser windows may have added addresses since; theirs are kept.
void TWebBrowseForm::RememberAddress(const QUrl &url)
{
    const QString text = url.toString();
    // The file is loaded into a copy so that a failed read keeps the history in memory instead of
    // emptying it.
    if (UrlHistory latest = history_; latest.Load())
        history_ = std::move(latest);
    history_.Add(text.toStdString());
    if (!history_.Save())
        SetStatus(QStringLiteral("无法保存地址记录：") + QString::fromLocal8Bit(std::strerror(errno)));
    // The combo box mirrors the history: an existing copy is removed so the address appears once,
    // at the top.
    const int old = address_->findText(text);
    if (old >= 0)
        address_->removeItem(old);
    address_->insertItem(0, text);
    address_->setCurrentIndex(0);
}

QString TWebBrowseForm::PageText() const
{
    return view_->toPlainText();
}

void TWebBrowseForm::DownloadPage()
{
    // url_ is set only when a page has loaded successfully, so it stays empty until the first page
    // arrives.
    if (url_.isEmpty()) {
        SetStatus(QStringLiteral("没有可以下载的页面"));
        emit DownloadFinished(false);
        return;
    }
    const std::string path = ChooseTarget(url_);
    if (path.empty()) {
        emit DownloadFinished(false);
        return;
    }
    const bool ok = WriteFileBytes(path, pageBytes_);
    if (ok)
        SetStatus(QStringLiteral("已保存到 ") + QString::fromStdString(path));
    else
        ShowError(QStringLiteral("无法保存文件 ") + QString::fromStdString(path) + QStringLiteral("：") +
                  QString::fromLocal8Bit(std::strerror(errno)));
    emit DownloadFinished(ok);
}

void TWebBrowseForm::DownloadLink(const QUrl &url)
{
    // Only one link download runs at a time; downloadReply_ is a guarded pointer that also becomes
    // null once the reply is deleted.
    if (downloadReply_) {
        ShowError(QStringLiteral("正在下载另一个文件，请稍候。"));
        emit DownloadFinished(false);
        return;
    }
    // A link with another scheme ends here as if the user had cancelled, with no dialog shown.
    const std::string path = IsFetchable(url) ? ChooseTarget(url) : std::string();
    if (path.empty()) {
        emit DownloadFinished(false);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled download leaves any existing file as it was.
    auto *file = new QSaveFile(QString::fromStdString(path), this);
    if (!file->open(QIODevice::WriteOnly)) {
        ShowError(QStringLiteral("无法保存文件 ") + QString::fromStdString(path) + QStringLiteral("：") +
                  file->errorString());
        delete file;
        emit DownloadFinished(false);
        return;
    }
    QNetworkReply *reply = network_->get(MakeRequest(url));
    downloadReply_ = reply;
    SetStatus(QStringLiteral("正在下载 ") + url.toString() + QStringLiteral(" ..."));
    // Data is written as it arrives, so a large download is never held whole in memory; a write
    // error aborts the transfer.
    connect(reply, &QNetworkReply::readyRead, file, [reply, file] {
        if (file->write(reply->readAll()) < 0)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, path] {
        reply->deleteLater();
        file->deleteLater();
        downloadReply_.clear();
        bool ok = reply->error() == QNetworkReply::NoError;
        // Bytes that readyRead has not yet taken are written before the commit.
        if (ok)
            ok = file->write(reply->readAll()) >= 0 && file->commit();
        else
            file->cancelWriting();
        if (ok) {
            SetStatus(QStringLiteral("已保存到 ") + QString::fromStdString(path));
        } else {
            // The file's error comes first because a write failure is what aborted the reply;
            // otherwise the network error explains the failure.
            const QString reason = file->error() != QFileDevice::NoError ? file->errorString() : reply->errorString();
            ShowError(QStringLiteral("下载失败：") + reason);
        }
        emit DownloadFinished(ok);
    });
}

void TWebBrowseForm::Search()
{
    QString text = lastSearch_;
    if (!AppDialogs().InputText(QStringLiteral("搜索"), QStringLiteral("查找内容："), text) || text.isEmpty())
        return;
    lastSearch_ = text;
    // find searches forward from the cursor; on a miss the search restarts once from the top, and
    // if that misses too the cursor returns to where it was.
    if (view_->find(text))
        return;
    QTextCursor start = view_->textCursor();
    view_->moveCursor(QTextCursor::Start);
    if (!view_->find(text)) {
        view_->setTextCursor(start);
        AppDialogs().Inform(MessageKind::Information, QStringLiteral("搜索"),
                            QStringLiteral("找不到“") + text + QStringLiteral("”"));
    }
}

void TWebBrowseForm::SetStatus(const QString &text)
{
    status_->setText(text);
}
