#pragma once
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <string>

#include "client/windows/url_history.h"

class IniFile;
class QAction;
class QComboBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

// A page view that fetches the pictures of a page in the background and
// shows them as they arrive.
class PageView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 100;
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

    PageView(QNetworkAccessManager &network, QWidget *parent);
    // Starts a new page: forgets the pictures of the last one.
    void StartPage(const QUrl &base);
    void StopImages();

signals:
    void DownloadLinkRequested(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QNetworkAccessManager &network_;
    QUrl base_;
    QHash<QUrl, QImage> images_;
    QSet<QUrl> requested_;
    QList<QPointer<QNetworkReply>> replies_;

    void FetchImage(const QUrl &url, const QUrl &name);
};

// The built-in web browser (caption "WEB浏览器"): shows HTML pages fetched
// over HTTP(S) or read from local files, keeps the address history, saves
// pages and link targets, and searches the page text.
class TWebBrowseForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kSection = "WebBrowseForm";
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

    // historyFile: the "URL.txt" to keep the addresses in.
    TWebBrowseForm(IniFile &settings, const std::string &historyFile, QWidget *parent = nullptr);
    ~TWebBrowseForm() override;

    // Opens an address; "www.x.org" means "http://www.x.org".
    void Navigate(const QString &address);
    void Stop();
    // Saves the page shown, or a link target, to a file the user chooses.
    void DownloadPage();
    void DownloadLink(const QUrl &url);
    // Asks for a text and selects its next occurrence in the page.
    void Search();

    bool IsLoading() const { return !pageReply_.isNull(); }
    QUrl CurrentUrl() const { return url_; }
    QString PageText() const;
    const UrlHistory &History() const { return history_; }
    QComboBox *AddressBox() const { return address_; }
    PageView *View() const { return view_; }

    // The address as the browser would open it; empty when unusable.
    static QUrl AddressToUrl(const QString &address);

signals:
    void PageFinished(bool ok);
    void DownloadFinished(bool ok);

private:
    IniFile &settings_;
    UrlHistory history_;
    QNetworkAccessManager *network_;
    PageView *view_;
    QComboBox *address_;
    QLabel *status_;
    QPointer<QNetworkReply> pageReply_;
    QPointer<QNetworkReply> downloadReply_;
    QUrl url_;
    QByteArray pageBytes_;
    QString lastSearch_;

    void BuildLayout();
    void PageReplyFinished(QNetworkReply *reply);
    void ShowPage(const QByteArray &bytes, const QString &contentType);
    void RememberAddress(const QUrl &url);
    void SetStatus(const QString &text);
};
